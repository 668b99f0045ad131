#pragma once
// The plug-in project that `loom new` writes: a CMake project on loom's installed package with a
// design (parameter table, graph description, layout), its identity texts, one export unit per
// format, a README and a first test. Only the text of the files; new.cpp writes them.

#include "loom/core/result.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace loom::tool {

// One format a project ships in: the export unit it adds, the CMake lines that build (and
// install) its module, and the module's place in the project's build folder, for the README.
// Every text may hold the placeholders of `project_files`.
struct ProjectFormat {
    std::string_view name;   // "CLAP"
    std::string_view file;   // the export unit, "src/export_clap.cpp"
    std::string_view unit;   // its text
    std::string_view cmake;  // the lines of CMakeLists.txt that build the module
    std::string_view module; // what the build makes, "build/@NAME@.clap"
    std::string_view hosts;  // where hosts look for it, for the README
};

// Every format a new project ships in, in the order its files list them. A format loom gains is
// one more row here.
extern const std::span<const ProjectFormat> PROJECT_FORMATS;

// One file of a project: its path relative to the project folder and its text.
struct ProjectFile {
    std::string path;
    std::string text;
};

// The names a project derives from its NAME.
struct ProjectNames {
    std::string name;    // NAME itself: namespace, file names, CMake targets, "my_drive"
    std::string display; // words from the underscores, each capitalised: "My Drive"
    std::string type;    // the plug-in type and the Audio Unit factory's stem: "MyDrive"
};

// Checks NAME, which names a namespace: letters, digits and underscores, beginning with a
// letter; not a C++ keyword, no double underscore, and none of main, std and loom. The message is the whole reason, "'my-drive' is not a valid name:
// use letters, digits and underscores, beginning with a letter".
Result<ProjectNames> project_names(std::string_view name);

// The files of a new project, in the order they are written. Placeholders in the templates:
// @NAME@, @DISPLAY@, @TYPE@ (see `ProjectNames`), and in CMakeLists.txt and the README the
// lines every format adds.
std::vector<ProjectFile> project_files(const ProjectNames& names);

} // namespace loom::tool
