/*
 * Tells which plug-in format a module on disk is in, and lists the functions a shared library
 * exports. identify_module first accepts a folder ending in .vst3. Otherwise it loads the file
 * with open_module and asks the loader for clap_entry and GetPluginFactory. Failing both, it walks
 * the file's ELF dynamic symbol tables through exported_functions, looking for a single function
 * whose name ends in Factory. Every read of the mapped bytes goes through MappedFile::records, so
 * a short or malformed file gives null pointers and an empty list rather than reads past the
 * mapping.
 */
#include "loom/tool/module_format.hpp"

#include "loom/tool/format.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace loom::tool {

namespace {

constexpr std::string_view FACTORY_SUFFIX = "Factory";

// The dlerror text without the path it repeats at its start.
std::string loader_error(const std::string& path) {
    // dlerror reports the most recent loader failure and clears it, so this must run right after
    // the failed dlopen; it is null when no failure is pending.
    const char* raw = dlerror();
    std::string text = raw == nullptr ? "unknown loader error" : raw;
    // Both forms are tried because open_module hands dlopen './' plus the path when the path has
    // no slash, and the message may start with either name, e.g. './drive.so: ' for 'drive.so'.
    for (const std::string& prefix : {path + ": ", "./" + path + ": "})
        if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
    return text;
}

// A whole file mapped read-only, unmapped with the object.
class MappedFile {
public:
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    // Only a non-empty file is ever mapped, so data stays null for an empty one and nothing is
    // unmapped.
    ~MappedFile() {
        if (data != nullptr) ::munmap(data, size);
    }

    // The descriptor is closed on every path; a mapping stays valid after its descriptor is
    // closed, so only data and size are kept.
    static Result<std::unique_ptr<MappedFile>> open(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return fail("cannot read '" + path + "': " + std::strerror(errno));
        struct stat st {};
        // Made before fstat so that a later failure frees it through the unique_ptr while data is
        // still null.
        std::unique_ptr<MappedFile> file(new MappedFile());
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            return fail("cannot read '" + path + "': " + std::strerror(error));
        }
        file->size = static_cast<std::size_t>(st.st_size);
        // mmap refuses a length of zero, so an empty file keeps data null and every records call
        // on it returns null.
        if (file->size > 0) {
            void* mapped = ::mmap(nullptr, file->size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped == MAP_FAILED) {
                const int error = errno;
                ::close(fd);
                return fail("cannot read '" + path + "': " + std::strerror(error));
            }
            file->data = mapped;
        }
        ::close(fd);
        return file;
    }

    // The `count` records of type T at `offset`, or null when they do not lie inside the file.
    template <class T>
    const T* records(std::uint64_t offset, std::uint64_t count) const noexcept {
        // offset > size is tested first so that size - offset below cannot wrap; the alignment
        // test keeps the returned pointer valid for T.
        if (data == nullptr || offset > size || offset % alignof(T) != 0) return nullptr;
        // Dividing the space left, instead of multiplying count by the size, cannot overflow: with
        // size 100 and offset 64, (100 - 64) / 64 is 0, so even one 64-byte header is refused.
        if (count > (size - offset) / sizeof(T)) return nullptr;
        return reinterpret_cast<const T*>(static_cast<const char*>(data) + offset);
    }

private:
    // Private, so a MappedFile only comes from open; with copies deleted, the mapping is unmapped
    // exactly once.
    MappedFile() = default;
    void* data = nullptr;
    std::size_t size = 0;
};

bool is_native_elf64(const Elf64_Ehdr& header) noexcept {
    // Fields are read in place, so the byte order must be the host's; e_shentsize must equal
    // sizeof(Elf64_Shdr) for the section headers to be indexed as an array.
    constexpr unsigned char NATIVE_DATA = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
           header.e_ident[EI_DATA] == NATIVE_DATA && header.e_shentsize == sizeof(Elf64_Shdr);
}

// A function defined in this file (not SHN_UNDEF), with global or weak binding and default or
// protected visibility: one that another object can resolve by name.
bool is_exported_function(const Elf64_Sym& symbol) noexcept {
    const unsigned type = ELF64_ST_TYPE(symbol.st_info);
    const unsigned binding = ELF64_ST_BIND(symbol.st_info);
    const unsigned visibility = ELF64_ST_VISIBILITY(symbol.st_other);
    return type == STT_FUNC && symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK) &&
           (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
}

// A bundle folder Name.vst3, with or without a slash at the end.
bool path_is_vst3_bundle(std::string_view path) noexcept {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Trailing slashes go first, but one character is kept. size > 5 needs a name before the
    // suffix, so 'Foo.vst3/' passes and '.vst3' does not.
    return path.size() > 5 && path.substr(path.size() - 5) == ".vst3";
}

// The bare name Factory also counts.
bool ends_with_factory(const std::string& name) noexcept {
    return name.size() >= FACTORY_SUFFIX.size() &&
           std::string_view(name).substr(name.size() - FACTORY_SUFFIX.size()) == FACTORY_SUFFIX;
}

} // namespace

// The stat gives errno-based messages for a missing path and refuses a folder before dlopen sees
// it. RTLD_NOW resolves every symbol at load time, so a module with unresolved references fails
// here. RTLD_LOCAL keeps its symbols from resolving references in libraries loaded later.
Result<void*> open_module(const std::string& path) {
    const std::string what = "cannot load '" + path + "': ";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(what + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return fail(what + std::strerror(EISDIR));
    // A name without a slash would be looked for on the library path instead of here.
    const std::string local = path.find('/') == std::string::npos ? "./" + path : path;
    void* library = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return fail(what + loader_error(path));
    return library;
}

// Only failing to open or map the file is an error. A file that is not 64-bit ELF in the host's
// byte order, has no section header table, or has tables outside the file gives an empty list.
Result<std::vector<std::string>> exported_functions(const std::string& path) {
    auto file = MappedFile::open(path);
    if (!file) return fail(std::move(file).error());
    const MappedFile& f = **file;
    std::vector<std::string> names;
    const Elf64_Ehdr* header = f.records<Elf64_Ehdr>(0, 1);
    if (header == nullptr || !is_native_elf64(*header) || header->e_shoff == 0) return names;

    // With 0xff00 sections or more the count lives in the first section header.
    std::uint64_t section_count = header->e_shnum;
    if (section_count == 0) {
        const Elf64_Shdr* first = f.records<Elf64_Shdr>(header->e_shoff, 1);
        if (first == nullptr) return names;
        section_count = first->sh_size;
    }
    const Elf64_Shdr* sections = f.records<Elf64_Shdr>(header->e_shoff, section_count);
    if (sections == nullptr) return names;

    for (std::uint64_t s = 0; s < section_count; ++s) {
        const Elf64_Shdr& table = sections[s];
        // A symbol table's sh_link names its string table; it is checked against the count before
        // sections is indexed with it.
        if (table.sh_type != SHT_DYNSYM || table.sh_entsize != sizeof(Elf64_Sym) || table.sh_link >= section_count)
            continue;
        const Elf64_Shdr& strings = sections[table.sh_link];
        // A size that is not a multiple of the entry size drops the trailing partial entry.
        const Elf64_Sym* symbols = f.records<Elf64_Sym>(table.sh_offset, table.sh_size / sizeof(Elf64_Sym));
        const char* text = f.records<char>(strings.sh_offset, strings.sh_size);
        if (symbols == nullptr || text == nullptr) continue;
        for (std::uint64_t i = 0; i < table.sh_size / sizeof(Elf64_Sym); ++i) {
            const Elf64_Sym& symbol = symbols[i];
            // st_name is a byte offset into the string table, so it must lie before the table's
            // end.
            if (!is_exported_function(symbol) || symbol.st_name >= strings.sh_size) continue;
            const char* name = text + symbol.st_name;
            // The bound keeps strnlen inside the section: with a 40-byte string table and st_name
            // 30, at most 10 bytes are scanned.
            const std::size_t length = strnlen(name, strings.sh_size - symbol.st_name);
            if (length == strings.sh_size - symbol.st_name) continue; // no terminating NUL
            names.emplace_back(name, length);
        }
    }
    return names;
}

// The checks run from the cheapest test to the broadest: bundle folder, then the two entry points,
// then the ELF scan. GetPluginFactory itself ends in Factory, so testing it before the scan keeps
// a VST 3 module from being taken for an Audio Unit.
Result<ModuleKind> identify_module(const std::string& path) {
    // A failed stat falls through to open_module, which reports it.
    if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && path_is_vst3_bundle(path))
        return ModuleKind{PluginFormat::Vst3, {}};
    auto library = open_module(path);
    if (!library) return fail(std::move(library).error());
    if (dlsym(*library, "clap_entry") != nullptr) return ModuleKind{PluginFormat::Clap, {}};
    if (dlsym(*library, "GetPluginFactory") != nullptr) return ModuleKind{PluginFormat::Vst3, {}};

    auto functions = exported_functions(path);
    if (!functions) return fail(std::move(functions).error());
    std::vector<std::string> factories;
    for (std::string& name : *functions)
        if (ends_with_factory(name)) factories.push_back(std::move(name));
    if (factories.empty())
        return fail("'" + path +
                    "' is neither a CLAP plug-in, a VST 3 module nor an Audio Unit: it exports no clap_entry, no "
                    "GetPluginFactory and no function whose name ends in Factory");
    // Sorted so the error message lists the names alphabetically.
    std::sort(factories.begin(), factories.end());
    if (factories.size() > 1)
        return fail("'" + path + "' exports several functions whose names end in Factory (" + join(factories, ", ") +
                    "): loom cannot tell which one makes its Audio Unit");
    // Exactly one name ends in Factory; it goes back with the kind so the caller knows which
    // function to look up.
    return ModuleKind{PluginFormat::AudioUnit, std::move(factories[0])};
}

} // namespace loom::tool
