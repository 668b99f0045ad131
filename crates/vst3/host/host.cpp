/*
 * Host-side pieces for driving VST 3 plug-ins: an in-memory IBStream, parameter-change queues for
 * ProcessData, a component handler that records calls, a module loader and a UTF-16 to UTF-8
 * conversion. MemoryStream keeps one cursor that read, write and seek all move. ParamChanges hands
 * out preallocated queues through the interface calls, which never grow storage; add grows it
 * while the test sets up, and clear empties the queues while keeping their capacity. Module
 * resolves a bundle to its binary, checks the entry points, calls the entry function and takes the
 * factory, and its destructor undoes these steps in reverse.
 */
#include "loom/vst3/host.hpp"

#include "loom/core/shared_library.hpp"
#include "loom/core/text.hpp"

#if !defined(_WIN32)
#include <sys/utsname.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace loom::vst3::host {

// Copies only the bytes left after the cursor: with 10 bytes at position 8, a request for 4 reads
// 2 and leaves the cursor at 10. A cursor past the end reads 0 bytes and still returns kResultOk.
tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    const std::size_t left = position < bytes.size() ? bytes.size() - position : 0;
    const std::size_t n = std::min(left, static_cast<std::size_t>(numBytes));
    if (n > 0) std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

// Writing past the end grows the buffer, and resize zero-fills any gap. With 4 bytes and the
// cursor at 8, writing 2 leaves 10 bytes, and bytes 4 to 7 are zero.
tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    const auto n = static_cast<std::size_t>(numBytes);
    if (bytes.size() < position + n) bytes.resize(position + n);
    if (n > 0) std::memcpy(bytes.data() + position, buffer, n);
    position += n;
    if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
    return kResultOk;
}

// Only a negative target is refused, and then the cursor stays where it was; seeking past the end
// is allowed, and reads or writes there behave as described above.
tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    int64 base = 0;
    if (mode == IBStream::kIBSeekCur)
        base = static_cast<int64>(position);
    else if (mode == IBStream::kIBSeekEnd)
        base = static_cast<int64>(bytes.size());
    else if (mode != IBStream::kIBSeekSet)
        return kInvalidArgument;
    const int64 target = base + pos;
    if (target < 0) return kInvalidArgument;
    position = static_cast<std::size_t>(target);
    if (result != nullptr) *result = target;
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
    if (pos == nullptr) return kInvalidArgument;
    *pos = static_cast<int64>(position);
    return kResultOk;
}

tresult ParamQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || static_cast<std::size_t>(index) >= points.size()) return kInvalidArgument;
    sampleOffset = points[static_cast<std::size_t>(index)].offset;
    value = points[static_cast<std::size_t>(index)].value;
    return kResultOk;
}

tresult ParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    // The point capacity reserved beforehand is the limit, and a full queue answers kResultFalse.
    if (points.size() == points.capacity()) return kResultFalse; // nothing is allocated here
    points.push_back({sampleOffset, value});
    index = static_cast<int32>(points.size() - 1);
    return kResultOk;
}

// Sets the number of queues, and each queue reserves room for the given number of points.
ParamChanges::ParamChanges(std::size_t count, std::size_t points) : queues(count) {
    for (ParamQueue& q : queues) q.points.reserve(points);
}

// Only the first used queues are visible; preallocated slots beyond them return null.
IParamValueQueue* ParamChanges::getParameterData(int32 index) {
    if (index < 0 || static_cast<std::size_t>(index) >= used) return nullptr;
    return &queues[static_cast<std::size_t>(index)];
}

// An id already in use gets its existing queue back. A new id takes the next free slot, which is
// emptied of points from an earlier use. Null once every slot is taken.
IParamValueQueue* ParamChanges::addParameterData(const ParamID& id, int32& index) {
    for (std::size_t i = 0; i < used; ++i)
        if (queues[i].id == id) {
            index = static_cast<int32>(i);
            return &queues[i];
        }
    if (used == queues.size()) return nullptr;
    queues[used].id = id;
    queues[used].points.clear();
    index = static_cast<int32>(used);
    return &queues[used++];
}

// For setup outside process: add first makes sure a slot and room for a point exist, so addPoint
// cannot refuse. Point capacity grows as 2c + 1, so 0 becomes 1, then 3, then 7.
void ParamChanges::add(ParamID id, int32 offset, ParamValue value) {
    int32 index = 0;
    if (used == queues.size()) {
        queues.emplace_back();
        queues.back().points.reserve(16);
    }
    IParamValueQueue* queue = addParameterData(id, index);
    auto* q = static_cast<ParamQueue*>(queue);
    if (q->points.size() == q->points.capacity()) q->points.reserve(2 * q->points.capacity() + 1);
    int32 point = 0;
    q->addPoint(offset, value, point);
}

// The queues and their reserved capacity stay, so filling them again does not allocate.
void ParamChanges::clear() noexcept {
    for (std::size_t i = 0; i < used; ++i) queues[i].points.clear();
    used = 0;
}

const ParamQueue* ParamChanges::find(ParamID id) const noexcept {
    for (std::size_t i = 0; i < used; ++i)
        if (queues[i].id == id) return &queues[i];
    return nullptr;
}

tresult Handler::beginEdit(ParamID /*id*/) { return kResultOk; }
// Edits are recorded in order as id and normalized-value pairs; begin and end are not recorded.
tresult Handler::performEdit(ParamID id, ParamValue valueNormalized) {
    edits.emplace_back(id, valueNormalized);
    return kResultOk;
}
tresult Handler::endEdit(ParamID /*id*/) { return kResultOk; }
tresult Handler::restartComponent(int32 flags) {
    restarts.push_back(flags);
    return kResultOk;
}

// What differs between platforms: the binary's place in a bundle and the module's entry and
// exit functions (required on Linux, optional on Windows).
#if defined(_WIN32)
namespace {
constexpr const char* ENTRY_NAME = "InitDll";
constexpr const char* EXIT_NAME = "ExitDll";
constexpr bool ENTRY_REQUIRED = false;
std::string machine_folder() { return "x86_64-win"; }
constexpr const char* BINARY_SUFFIX = ".vst3";
} // namespace
#else
namespace {
constexpr const char* ENTRY_NAME = "ModuleEntry";
constexpr const char* EXIT_NAME = "ModuleExit";
constexpr bool ENTRY_REQUIRED = true;
std::string machine_folder() {
    utsname machine{};
    uname(&machine);
    return std::string(machine.machine) + "-linux";
}
constexpr const char* BINARY_SUFFIX = ".so";
} // namespace
#endif

// A path that is not a directory, or cannot be checked, is returned unchanged. A trailing slash
// leaves an empty file name, so the parent is used instead. On x86_64 Linux, "/x/Gain.vst3"
// becomes "/x/Gain.vst3/Contents/x86_64-linux/Gain.so".
std::string Module::binary_path(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(path, error)) return path;
    fs::path bundle(path);
    if (!bundle.has_filename()) bundle = bundle.parent_path();
    return (bundle / "Contents" / machine_folder() / (bundle.stem().string() + BINARY_SUFFIX)).string();
}

// Each failure sets error and returns with factory still null.
Module::Module(const std::string& path) {
    const std::string binary = binary_path(path);
    handle = open_library(binary);
    if (handle == nullptr) {
        error = library_error();
        return;
    }
    auto entry = reinterpret_cast<ModuleEntryFunc>(library_symbol(handle, ENTRY_NAME));
    auto get_factory = reinterpret_cast<GetFactoryProc>(library_symbol(handle, "GetPluginFactory"));
    auto exit = reinterpret_cast<ModuleExitFunc>(library_symbol(handle, EXIT_NAME));
    if (get_factory == nullptr || (ENTRY_REQUIRED && (entry == nullptr || exit == nullptr))) {
        error = ENTRY_REQUIRED ? "not a VST 3 module (ModuleEntry, ModuleExit and GetPluginFactory are needed)"
                               : "not a VST 3 module (GetPluginFactory is needed)";
        return;
    }
    // Where the entry function is optional and missing, this call is skipped and entered stays
    // false.
    if (entry != nullptr && !entry(handle)) {
        error = std::string("the module refused to load (") + ENTRY_NAME + " returned false)";
        return;
    }
    // Recorded so the destructor calls the exit function only after a successful entry call.
    entered = entry != nullptr;
    factory = get_factory();
    if (factory == nullptr) error = "the module has no factory (GetPluginFactory returned null)";
}

Module::~Module() {
    // The factory is released before the exit call and before the library is closed.
    if (factory != nullptr) factory->release();
    if (entered) {
        if (auto exit = reinterpret_cast<ModuleExitFunc>(library_symbol(handle, EXIT_NAME)); exit != nullptr) exit();
    }
    close_library(handle);
}

// Stops at size or at the first zero unit. A valid pair, such as D83D DE00, becomes 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600, and any unpaired surrogate becomes U+FFFD.
std::string utf8(const char16* units, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size && units[i] != 0; ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < size && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        loom::text::append_utf8(out, c);
    }
    return out;
}

} // namespace loom::vst3::host
