// Writes a VST 3 bundle's moduleinfo.json from the module's own factory, linked in from the
// same export unit as the module: module_info_main <file> <module name>.

#include "loom/vst3/abi.hpp"
#include "loom/vst3/module_info.hpp"

#include <cstdio>
#include <fstream>

extern "C" loom::vst3::IPluginFactory* GetPluginFactory();

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: module_info_main FILE NAME\n", stderr);
        return 2;
    }
    loom::vst3::IPluginFactory* factory = GetPluginFactory();
    const std::string text = loom::vst3::module_info_json(*factory, argv[2]);
    factory->release();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "module_info_main: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
