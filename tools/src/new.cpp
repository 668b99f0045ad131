// loom new: writes a ready plug-in project (project_template.hpp) into a new folder.

#include "loom/tool/commands.hpp"

#include "loom/tool/project_template.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace loom::tool {

namespace {

namespace fs = std::filesystem;

constexpr OptionSpec OPTIONS[] = {{"--dir", "DIR", false}};

// Writes `text` to `path`, a new file.
Result<void> write_new_file(const fs::path& path, const std::string& text, const std::string& shown) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (file) file.close();
    if (!file) return fail("cannot write '" + shown + "': " + std::strerror(errno != 0 ? errno : EIO));
    return {};
}

// Writes every file into a new hidden folder beside `target`, then renames it to `target` (an
// empty folder there is replaced), so that a failure leaves nothing behind.
Result<void> write_project(const fs::path& target, const std::string& shown, const std::vector<ProjectFile>& files) {
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return fail("cannot create '" + parent.string() + "': " + ec.message());
    std::string pattern = (parent / ("." + target.filename().string() + ".new-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return fail("cannot create a folder in '" + parent.string() + "': " + std::strerror(errno));
    const fs::path temp = pattern;
    const auto give_up = [&](std::string message) -> Result<void> {
        std::error_code ignored;
        fs::remove_all(temp, ignored);
        return fail(std::move(message));
    };
    for (const ProjectFile& f : files) {
        const fs::path path = temp / f.path;
        fs::create_directories(path.parent_path(), ec);
        if (ec)
            return give_up("cannot create '" + (fs::path(shown) / f.path).parent_path().string() +
                           "': " + ec.message());
        errno = 0;
        if (auto written = write_new_file(path, f.text, (fs::path(shown) / f.path).string()); !written)
            return give_up(written.error());
    }
    // mkdtemp made the folder for its owner alone; give it the permissions of a new folder.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temp.c_str(), 0777 & ~mask);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        if (error == ENOTEMPTY || error == EEXIST) return give_up("'" + shown + "' already exists and is not empty");
        return give_up("cannot create '" + shown + "': " + std::strerror(error));
    }
    return {};
}

int run_new(const Args& args, Console& console) {
    if (args.positional.empty()) return usage_error(NEW, console, "the project NAME is missing");
    if (args.positional.size() > 1)
        return usage_error(NEW, console, "unexpected argument '" + args.positional[1] + "'");
    const auto names = project_names(args.positional[0]);
    if (!names) return usage_error(NEW, console, names.error());
    const std::string shown = args.value("--dir").value_or(names->name);
    if (shown.empty()) return usage_error(NEW, console, "--dir needs a folder");
    const fs::path target(shown);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(fs::status(target, ec)))
            return input_error(NEW, console, "'" + shown + "' already exists and is not a folder");
        if (!fs::is_empty(target, ec) || ec)
            return input_error(NEW, console, "'" + shown + "' already exists and is not empty");
        if (fs::is_symlink(status))
            return input_error(NEW, console, "'" + shown + "' is a link to a folder; name the folder itself");
    }
    const std::vector<ProjectFile> files = project_files(*names);
    if (auto written = write_project(target, shown, files); !written) return input_error(NEW, console, written.error());
    console.out << "Wrote the plug-in project " << names->display << " into " << shown << "/:\n";
    for (const ProjectFile& f : files) console.out << "  " << f.path << "\n";
    console.out << "Its README.md says how to build it, render a file through it and install it.\n";
    return EXIT_OK;
}

} // namespace

const Command NEW = {
    .name = "new",
    .summary = "write a new plug-in project, ready to build on the installed loom",
    .usage = "loom new NAME [--dir DIR]",
    .help = "Writes a plug-in project into DIR (default: NAME in the current folder), which must not\n"
            "exist or be empty: a CMakeLists.txt on find_package(loom), the design (a parameter\n"
            "table and a graph description: a drive with a tone control and a dry/wet mix), its\n"
            "identity texts, a one-line export unit per format, a README with the commands that\n"
            "build it, render a file through it and install it, and a first test.\n"
            "\n"
            "NAME names the project's namespace, files and modules: letters, digits and\n"
            "underscores, beginning with a letter, and not a C++ keyword. The display name comes\n"
            "from it (my_drive gives My Drive), as do the id com.example.NAME and the Audio Unit\n"
            "factory (MyDriveFactory).\n"
            "\n"
            "Options:\n"
            "  --dir DIR   the folder to create (default: NAME)\n"
            "  -h, --help  show this help\n"
            "\n"
            "Exit status: 0 written, 1 the folder exists and is not empty or cannot be written,\n"
            "2 a wrong command line (NAME missing or not valid).\n",
    .options = OPTIONS,
    .run = run_new,
};

} // namespace loom::tool
