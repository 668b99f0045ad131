#pragma once
// Which plug-in format a module is, told from the module itself, so that users name only the
// file: a CLAP module exports `clap_entry`; an Audio Unit v2 module exports one factory
// function whose name ends in "Factory" (on macOS the bundle's Info.plist names it; here the
// module's dynamic symbol table does); a VST 3 module exports `GetPluginFactory` and comes as a
// bundle folder Name.vst3 or its shared object. Also the loader the hosts share.

#include "loom/core/result.hpp"

#include <string>
#include <vector>

namespace loom::tool {

enum class PluginFormat { Clap, AudioUnit, Vst3 };

struct ModuleKind {
    PluginFormat format = PluginFormat::Clap;
    std::string factory; // the Audio Unit's factory function; empty for CLAP
};

// Loads a shared library with every symbol bound now and kept local. Fails with "cannot load
// 'x.so': " and the reason ("No such file or directory", "Is a directory", the loader's own
// text without the path it repeats). A name without a slash means the file in the current
// folder, not one on the library path. The library stays loaded until the process ends.
Result<void*> open_module(const std::string& path);

// The names of the functions that a 64-bit ELF shared library defines and exports in its
// dynamic symbol table (.dynsym), in table order: global or weak, default or protected
// visibility, not undefined. Empty for a file that is not such a library; fails only when the
// file cannot be read.
Result<std::vector<std::string>> exported_functions(const std::string& path);

// Loads the module and tells its format: VST 3 for a folder whose name ends in ".vst3" (its
// shared object for this machine is loaded) or a module that exports `GetPluginFactory`; CLAP
// when it has `clap_entry`; else an Audio Unit when exactly one exported function's name ends
// in "Factory". Fails with `open_module`'s message, "'x.so' is neither a CLAP plug-in, a VST 3
// module nor an Audio Unit: it exports no clap_entry, no GetPluginFactory and no function whose
// name ends in Factory", or, for several candidates, a message naming them in alphabetical order.
Result<ModuleKind> identify_module(const std::string& path);

} // namespace loom::tool
