// loom new: the names a project takes from NAME, the one-line refusals (a NAME that cannot name
// a namespace, a folder that exists and is not empty, a file in the way), which leave nothing
// behind, and the files of a project written into an empty folder. The project's build, its
// modules and its renders are tested from outside (tests/new/).

#include "loom/tool/project_template.hpp"
#include "run_tool.hpp"
#include "wav_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using loom::test::run_loom;
using loom::test::TempDir;

// Reads the whole file as raw bytes so comparisons see exact text, line endings included; a file
// that cannot be opened gives empty text, which the comparisons then catch.
std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// One row per NAME: the display text and the type name project_names must derive from it. In the
// table, "tape_echo_" splits at underscores and drops the trailing one, giving "Tape Echo" and
// "TapeEcho", while "MyDrive" has no underscore and stays whole in both.
struct NameCase {
    const char* name;
    const char* display;
    const char* type;
};

// clang-format off
const NameCase NAMES[] = {
    {"my_drive", "My Drive", "MyDrive"},
    {"crunch", "Crunch", "Crunch"},
    {"MyDrive", "MyDrive", "MyDrive"},
    {"fuzz2_x", "Fuzz2 X", "Fuzz2X"},
    {"tape_echo_", "Tape Echo", "TapeEcho"},
    {"a", "A", "A"},
    {"classic", "Classic", "Classic"}, // begins with a keyword, and is not one
};
// clang-format on

TEST(New, NamesComeFromTheProjectName) {
    // The ASSERT inside the loop stops the test at the first NAME that is refused, since the rows
    // after it would only repeat the error.
    for (const NameCase& row : NAMES) {
        SCOPED_TRACE(row.name);
        const auto names = loom::tool::project_names(row.name);
        ASSERT_TRUE(names.has_value()) << names.error();
        EXPECT_EQ(names->name, row.name);
        EXPECT_EQ(names->display, row.display);
        EXPECT_EQ(names->type, row.type);
    }
}

// A refused command line: the arguments as typed without --dir, the expected exit code (2 for
// every row here), and the exact single line on standard error.
struct RefusalCase {
    std::vector<std::string> args;
    int code;
    std::string err;
};

// clang-format off
const RefusalCase REFUSALS[] = {
    {{"new"}, 2, "loom new: the project NAME is missing. See 'loom new --help'\n"},
    {{"new", "a", "b"}, 2, "loom new: unexpected argument 'b'. See 'loom new --help'\n"},
    {{"new", "my-drive"}, 2, "loom new: 'my-drive' is not a valid name: use letters, digits and underscores, beginning "
                             "with a letter. See 'loom new --help'\n"},
    {{"new", "2x"}, 2, "loom new: '2x' is not a valid name: use letters, digits and underscores, beginning with a "
                       "letter. See 'loom new --help'\n"},
    {{"new", "_x"}, 2, "loom new: '_x' is not a valid name: use letters, digits and underscores, beginning with a "
                       "letter. See 'loom new --help'\n"},
    {{"new", ""}, 2, "loom new: '' is not a valid name: use letters, digits and underscores, beginning with a letter. "
                     "See 'loom new --help'\n"},
    {{"new", "dr\xc3\xafve"}, 2, "loom new: 'dr\xc3\xafve' is not a valid name: use letters, digits and underscores, "
                                 "beginning with a letter. See 'loom new --help'\n"},
    {{"new", "my drive"}, 2, "loom new: 'my drive' is not a valid name: use letters, digits and underscores, "
                             "beginning with a letter. See 'loom new --help'\n"},
    {{"new", "class"}, 2, "loom new: 'class' is not a valid name: it is a C++ keyword. See 'loom new --help'\n"},
    {{"new", "and_eq"}, 2, "loom new: 'and_eq' is not a valid name: it is a C++ keyword. See 'loom new --help'\n"},
    {{"new", "tape__echo"}, 2, "loom new: 'tape__echo' is not a valid name: C++ keeps names with a double "
                               "underscore. See 'loom new --help'\n"},
    {{"new", "main"}, 2, "loom new: 'main' is not a valid name: C++ and loom use main, std and loom. See 'loom new "
                         "--help'\n"},
    {{"new", "std"}, 2, "loom new: 'std' is not a valid name: C++ and loom use main, std and loom. See 'loom new "
                        "--help'\n"},
    {{"new", "loom"}, 2, "loom new: 'loom' is not a valid name: C++ and loom use main, std and loom. See 'loom new "
                         "--help'\n"},
    {{"new", "x", "--dir", ""}, 2, "loom new: --dir needs a folder. See 'loom new --help'\n"},
};
// clang-format on

TEST(New, RefusesAWrongCommandLineInOneLine) {
    // One scratch folder serves every row; its being empty at the end shows that no refusal wrote
    // anything.
    TempDir dir;
    for (const RefusalCase& row : REFUSALS) {
        // Labels the failure with the NAME argument, or "(none)" for the bare command that has
        // none.
        SCOPED_TRACE(row.args.size() > 1 ? row.args[1] : "(none)");
        std::vector<std::string> args = row.args;
        // Only two-argument rows get a --dir, pointing at a folder that does not exist yet, so a
        // refusal that went ahead anyway would create "project" and fail the final check. Rows
        // with more arguments run as given, such as the empty --dir row or the extra-argument row.
        if (args.size() == 2) args.insert(args.end(), {"--dir", dir.file("project")});
        const auto r = run_loom(args);
        EXPECT_EQ(r.code, row.code);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
    }
    // Checked after all rows, so it also shows that no row left files behind for a later row.
    EXPECT_TRUE(dir.names().empty());
}

// Both refusals here exit with 1, not the 2 of a bad command line: the arguments are well formed,
// but the folder is in use.
TEST(New, RefusesAFolderInUseAndChangesNothing) {
    TempDir dir;
    // A non-empty folder and a plain file in the place of a folder, each with content that must
    // survive.
    fs::create_directory(dir.file("full"));
    loom::test::write_bytes(dir.file("full/notes.txt"), "mine\n");
    loom::test::write_bytes(dir.file("file"), "a file\n");
    struct Case {
        std::string folder;
        std::string err;
    };
    const Case cases[] = {
        {dir.file("full"), "loom new: '" + dir.file("full") + "' already exists and is not empty\n"},
        {dir.file("file"), "loom new: '" + dir.file("file") + "' already exists and is not a folder\n"},
    };
    for (const Case& c : cases) {
        const auto r = run_loom({"new", "crunch", "--dir", c.folder});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // The listing holds just the two original entries, so no half-written project folder or file
    // was created beside them.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"file", "full"}));
    EXPECT_EQ(read_file(dir.file("full/notes.txt")), "mine\n");
    EXPECT_EQ(read_file(dir.file("file")), "a file\n");
    // The first entry of the non-empty folder is still the user's file; its contents are checked
    // above.
    EXPECT_EQ(fs::directory_iterator(dir.file("full"))->path().filename(), "notes.txt");
}

// An empty folder is taken; the files are the template's for the name, and nothing else is
// left beside the folder.
TEST(New, WritesTheProjectIntoAnEmptyFolder) {
    // The folder exists but is empty before the run, which is the one existing-folder case that is
    // accepted.
    TempDir dir;
    const std::string folder = dir.file("my_drive");
    fs::create_directory(folder);
    const auto r = run_loom({"new", "my_drive", "--dir", folder});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The files are listed in the template's order, not alphabetically, and the folder is shown
    // with one trailing slash.
    EXPECT_EQ(r.out, "Wrote the plug-in project My Drive into " + folder +
                         "/:\n"
                         "  CMakeLists.txt\n"
                         "  README.md\n"
                         "  .gitignore\n"
                         "  include/my_drive/my_drive.hpp\n"
                         "  include/my_drive/identity.hpp\n"
                         "  src/my_drive.cpp\n"
                         "  src/export_clap.cpp\n"
                         "  src/export_au.cpp\n"
                         "  src/export_lv2.cpp\n"
                         "  src/export_vst3.cpp\n"
                         "  tests/my_drive_test.cpp\n"
                         "Its README.md says how to build it, render a file through it and install it.\n");
    // The listing holds only the project folder, so nothing was written beside it.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"my_drive"});
    const auto names = loom::tool::project_names("my_drive");
    ASSERT_TRUE(names.has_value());
    // Counts regular files at any depth; equal to the template's count, and with each template
    // file matching below, no extra files were written.
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) ++count;
    const std::vector<loom::tool::ProjectFile> files = loom::tool::project_files(*names);
    EXPECT_EQ(count, files.size());
    for (const loom::tool::ProjectFile& f : files) {
        SCOPED_TRACE(f.path);
        EXPECT_EQ(read_file(folder + "/" + f.path), f.text);
        // An '@' left in the text marks a template placeholder that was never filled in for this
        // name.
        EXPECT_EQ(f.text.find('@'), std::string::npos) << "a placeholder is left";
    }
    // The names the project derives, where authors and hosts read them.
    const std::string identity = read_file(folder + "/include/my_drive/identity.hpp");
    // The plug-in id is the NAME under the com.example prefix; the name hosts show is the display
    // text.
    EXPECT_NE(identity.find(".id = \"com.example.my_drive\","), std::string::npos);
    EXPECT_NE(identity.find(".name = \"My Drive\","), std::string::npos);
    // The AU export line uses the namespace from NAME, the type name, and a factory named after
    // the type with "Factory" appended.
    EXPECT_NE(read_file(folder + "/src/export_au.cpp").find("\nLOOM_AU_EXPORT(my_drive::MyDrive, MyDriveFactory);\n"),
              std::string::npos);
    EXPECT_NE(
        read_file(folder + "/src/export_clap.cpp").find("\nLOOM_CLAP_EXPORT(my_drive::MyDrive, my_drive::IDENTITY);\n"),
        std::string::npos);
    EXPECT_NE(read_file(folder + "/CMakeLists.txt").find("\nfind_package(loom 0.1 REQUIRED)\n"), std::string::npos);
}

// The folder may be new under folders that do not exist yet, given with a trailing slash, or
// an empty folder reached through a link; the project lands in it and nothing else is left.
TEST(New, TakesTheFolderInEveryForm) {
    TempDir dir;
    fs::create_directory(dir.file("empty"));
    fs::create_directory(dir.file("target"));
    // "link" is a directory symlink to the empty "target", so files written through it must land
    // in "target".
    fs::create_directory_symlink(dir.file("target"), dir.file("link"));
    struct Case {
        std::string given;
        std::string shown;
        std::string folder; // where the files land
    };
    // Rows: a folder whose parents do not exist yet, which are created; doubled trailing slashes,
    // which the message drops; and the link, which the message shows as given while the files land
    // in "target".
    const Case cases[] = {
        {dir.file("nested/deeper"), dir.file("nested/deeper"), dir.file("nested/deeper")},
        {dir.file("empty") + "//", dir.file("empty"), dir.file("empty")},
        {dir.file("link"), dir.file("link"), dir.file("target")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const auto r = run_loom({"new", "crunch", "--dir", c.given});
        ASSERT_EQ(r.code, 0) << r.err;
        // Only the first line is compared, since the file list after it is checked in full by
        // WritesTheProjectIntoAnEmptyFolder.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Wrote the plug-in project Crunch into " + c.shown + "/:");
        std::vector<std::string> names;
        // directory_iterator gives no order, so the names are sorted before comparing. The listing
        // is one level deep, so "include", "src" and "tests" appear as folders.
        for (const auto& entry : fs::directory_iterator(c.folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names,
                  (std::vector<std::string>{".gitignore", "CMakeLists.txt", "README.md", "include", "src", "tests"}));
    }
    // "nested" now exists because of the first row; no other entry appeared in the scratch folder.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"empty", "link", "nested", "target"}));
}

// Every format's export unit is written, built by a line of CMakeLists.txt and named in the
// README, so a format added to the table reaches all three.
TEST(New, EveryFormatReachesTheBuildAndTheReadme) {
    // Checks the template in memory, without writing to disk, for the NAME "crunch".
    const auto names = loom::tool::project_names("crunch");
    ASSERT_TRUE(names.has_value());
    const std::vector<loom::tool::ProjectFile> files = loom::tool::project_files(*names);
    // A path missing from the template gives empty text, so a format whose export file is not
    // generated fails the check below.
    const auto text_of = [&](std::string_view path) {
        for (const loom::tool::ProjectFile& f : files)
            if (f.path == path) return f.text;
        return std::string();
    };
    const std::string cmake = text_of("CMakeLists.txt");
    const std::string readme = text_of("README.md");
    // Without this check, an empty format table would pass the loop without checking anything.
    ASSERT_FALSE(loom::tool::PROJECT_FORMATS.empty());
    for (const loom::tool::ProjectFormat& format : loom::tool::PROJECT_FORMATS) {
        SCOPED_TRACE(format.name);
        EXPECT_FALSE(text_of(format.file).empty());
        // The CMake target line must name the format's file and link crunch_design, a library
        // named after "crunch".
        EXPECT_NE(cmake.find(" SOURCES " + std::string(format.file) + " LINK crunch_design"), std::string::npos);
        // The README must name the file in one table cell and the format's name in another.
        EXPECT_NE(readme.find("| `" + std::string(format.file) + "` |"), std::string::npos);
        EXPECT_NE(readme.find("| " + std::string(format.name) + " | `"), std::string::npos);
    }
}

} // namespace
