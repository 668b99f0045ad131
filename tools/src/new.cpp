// loom new: writes a ready plug-in project (project_template.hpp) into a new folder.

#include "loom/tool/commands.hpp"

#include "loom/tool/project_template.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace loom::tool {

namespace {

namespace fs = std::filesystem;

// The one option, --dir, takes a value shown in the help as DIR.
constexpr OptionSpec OPTIONS[] = {{"--dir", "DIR", false}};

// Writes `text` to `path`, a new file.
Result<void> write_new_file(const fs::path& path, const std::string& text, const std::string& shown) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (file) file.close();
    if (!file) return fail("cannot write '" + shown + "': " + std::strerror(errno != 0 ? errno : EIO));
    return {};
}

// Writes every file into a new hidden folder inside `target` (an empty folder), then moves
// each top-level file and folder up into `target`; on failure everything written is removed
// again, and so is `target` when `created` says this command made it.
Result<void> write_project(const fs::path& target, const std::string& shown, bool created,
                           const std::vector<ProjectFile>& files) {
    std::error_code ec;
    // The staging folder lives inside target because rename cannot move across file systems;
    // mkdtemp fills in the six X's of pattern in place.
    std::string pattern = (target / ".loom-new-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        const int error = errno;
        if (created) fs::remove_all(target, ec);
        return fail("cannot write into '" + shown + "': " + std::strerror(error));
    }
    const fs::path temp = pattern;
    std::vector<std::string> moved;
    // Undoes everything: entries already moved into target, then the staging folder, then target
    // itself if this command created it.
    const auto give_up = [&](std::string message) -> Result<void> {
        std::error_code ignored;
        for (const std::string& entry : moved) fs::remove_all(target / entry, ignored);
        fs::remove_all(temp, ignored);
        if (created) fs::remove_all(target, ignored);
        return fail(std::move(message));
    };
    std::vector<std::string> top;
    for (const ProjectFile& f : files) {
        const fs::path path = temp / f.path;
        const std::string shown_path = shown + "/" + f.path;
        // For a top-level file the parent is the staging folder itself, which already exists, so
        // no error is set.
        fs::create_directories(path.parent_path(), ec);
        if (ec) return give_up("cannot write '" + shown_path + "': " + ec.message());
        errno = 0;
        if (auto written = write_new_file(path, f.text, shown_path); !written) return give_up(written.error());
        // The first path component is what gets moved: 'src/export_clap.cpp' adds 'src' once, and
        // 'CMakeLists.txt' adds itself.
        const std::string first = fs::path(f.path).begin()->string();
        if (std::find(top.begin(), top.end(), first) == top.end()) top.push_back(first);
    }
    for (const std::string& entry : top) {
        // A folder moves whole, so moving only top-level entries places every file. moved records
        // each success so give_up can take it back out of target.
        if (::rename((temp / entry).c_str(), (target / entry).c_str()) != 0)
            return give_up("cannot write '" + shown + "/" + entry + "': " + std::strerror(errno));
        moved.push_back(entry);
    }
    // Only the now-empty staging folder is left; a failure to remove it is ignored because the
    // project is already in place.
    fs::remove(temp, ec);
    return {};
}

// A bad command line goes through usage_error and a folder problem through input_error, matching
// the two failing exit statuses in the help.
int run_new(const Args& args, Console& console) {
    if (args.positional.empty()) return usage_error(NEW, console, "the project NAME is missing");
    if (args.positional.size() > 1)
        return usage_error(NEW, console, "unexpected argument '" + args.positional[1] + "'");
    const auto names = project_names(args.positional[0]);
    if (!names) return usage_error(NEW, console, names.error());
    // Without --dir the folder is the validated NAME, in the current folder.
    std::string shown = args.value("--dir").value_or(names->name);
    if (shown.empty()) return usage_error(NEW, console, "--dir needs a folder");
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    const fs::path target(shown);
    std::error_code ec;
    bool created = false;
    // symlink_status also sees a dangling link. Its status is then not a folder, so it is refused
    // as 'not a folder' instead of being written through.
    if (fs::exists(fs::symlink_status(target, ec))) {
        if (!fs::is_directory(fs::status(target, ec)))
            return input_error(NEW, console, "'" + shown + "' already exists and is not a folder");
        const bool empty = fs::is_empty(target, ec);
        if (ec) return input_error(NEW, console, "cannot read '" + shown + "': " + ec.message());
        if (!empty) return input_error(NEW, console, "'" + shown + "' already exists and is not empty");
    } else {
        fs::create_directories(target, ec);
        if (ec) return input_error(NEW, console, "cannot create '" + shown + "': " + ec.message());
        // Recorded so that write_project removes the folder again on failure; a folder that was
        // already there is left in place.
        created = true;
    }
    // The same list is written and then printed, in project_files order.
    const std::vector<ProjectFile> files = project_files(*names);
    if (auto written = write_project(target, shown, created, files); !written)
        return input_error(NEW, console, written.error());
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
    .help = "Writes a plug-in project into DIR (default: NAME in the current folder), a folder that\n"
            "does not exist yet or is empty: a CMakeLists.txt on find_package(loom), the design (a\n"
            "parameter table and a graph description: a drive with a tone control and a dry/wet\n"
            "mix), its identity texts, a one-line export unit per format, a README with the\n"
            "commands that build it, render a file through it and install it, and a first test.\n"
            "\n"
            "NAME names the project's namespace, files and modules: letters, digits and\n"
            "underscores, beginning with a letter; not a C++ keyword, no double underscore, and\n"
            "none of main, std and loom. The display name comes from it (my_drive gives My Drive),\n"
            "as do the id com.example.my_drive and the Audio Unit factory (MyDriveFactory).\n"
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
