// lv2_bundle: writes the Turtle data of a plug-in's LV2 bundle at build time, linked with the
// plug-in's export unit (whose `bundle_registry` it reads) by `loom_add_lv2_plugin`.
//
//   <plugin>_lv2_bundle BUNDLE_DIR BINARY DATA [LICENSE] [--ui=UI_BINARY]
//
// writes BUNDLE_DIR/manifest.ttl, naming the module file BINARY and the data file DATA, and
// BUNDLE_DIR/DATA describing every variant with its ports; LICENSE is a doap:license URI. Each
// file is written whole or not at all: a failure prints one message to standard error and exits
// with status 1.

#include "loom/lv2/registry.hpp"
#include "loom/lv2/turtle.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// Writes `text` to a file beside `path`, then puts it in place.
bool write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::fprintf(stderr, "lv2_bundle: cannot write %s\n", temporary.c_str());
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::fprintf(stderr, "lv2_bundle: cannot write %s: %s\n", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The editor's UI module, when there is one, comes last as --ui=FILE.
    std::string_view ui;
    if (argc > 1 && std::string_view(argv[argc - 1]).starts_with("--ui="))
        ui = std::string_view(argv[--argc]).substr(5);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: lv2_bundle BUNDLE_DIR BINARY DATA [LICENSE] [--ui=UI_BINARY]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const loom::lv2::BundleFiles files{
        .binary = argv[2], .data = argv[3], .license = argc == 5 ? argv[4] : "", .ui = ui};
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "lv2_bundle: cannot make %s: %s\n", dir.c_str(), error.message().c_str());
        return 1;
    }
    loom::lv2::Registry& registry = loom::lv2::bundle_registry();
    if (!write_file(dir / files.data, loom::lv2::plugin_turtle(registry, files)) ||
        !write_file(dir / "manifest.ttl", loom::lv2::manifest_turtle(registry, files)))
        return 1;
    return 0;
}
