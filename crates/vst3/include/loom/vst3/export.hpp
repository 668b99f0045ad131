#pragma once
// A plug-in library's VST 3 export, written once: `Export<ThePlugin, IDENTITY>` holds the
// library's factory over the plug-in's identity texts and object factory. A plug-in's export
// unit (built with `loom_add_vst3_plugin`) is one line:
//
//   LOOM_VST3_EXPORT(kiln::Kiln, kiln::IDENTITY);
//
// which defines the module's exported functions with C linkage: `GetPluginFactory`, and
// `ModuleEntry` and `ModuleExit` on Linux (`bundleEntry` and `bundleExit` on macOS, `InitDll` and
// `ExitDll` on Windows, where the module's export list names them).

#include "loom/core/identity.hpp"
#include "loom/core/inner.hpp"
#include "loom/core/plugin.hpp"
#include "loom/vst3/abi.hpp"
#include "loom/vst3/factory.hpp"

namespace loom::vst3 {

// The VST 3 statics of one plug-in library offering plug-in type `P`, described by `ID`.
template <Plugin P, const Identity& ID>
struct Export {
    static constinit inline Factory FACTORY{ID, make_inner<P>};

    // [any-thread] `GetPluginFactory`: the factory, with a reference for the caller.
    static IPluginFactory* get_factory() noexcept {
        FACTORY.addRef();
        return &FACTORY;
    }
};

} // namespace loom::vst3

#if defined(__APPLE__)
#define LOOM_VST3_MODULE_ENTRY_EXIT                                                                                    \
    extern "C" [[gnu::visibility("default")]] bool bundleEntry(void*) { return ::loom::vst3::module_entry(); }         \
    extern "C" [[gnu::visibility("default")]] bool bundleExit() { return ::loom::vst3::module_exit(); }
#elif defined(_WIN32)
#define LOOM_VST3_MODULE_ENTRY_EXIT                                                                                    \
    extern "C" bool InitDll() { return ::loom::vst3::module_entry(); }                                                 \
    extern "C" bool ExitDll() { return ::loom::vst3::module_exit(); }
#else
#define LOOM_VST3_MODULE_ENTRY_EXIT                                                                                    \
    extern "C" [[gnu::visibility("default")]] bool ModuleEntry(void*) { return ::loom::vst3::module_entry(); }         \
    extern "C" [[gnu::visibility("default")]] bool ModuleExit() { return ::loom::vst3::module_exit(); }
#endif

// Defines the module's exported functions for plug-in type `plugin_type` described by the
// `loom::Identity` `identity` (an object of static storage). Once per library, at namespace scope.
#define LOOM_VST3_EXPORT(plugin_type, identity)                                                                        \
    extern "C" [[gnu::visibility("default")]] ::loom::vst3::IPluginFactory* GetPluginFactory() {                       \
        return ::loom::vst3::Export<plugin_type, identity>::get_factory();                                             \
    }                                                                                                                  \
    LOOM_VST3_MODULE_ENTRY_EXIT                                                                                        \
    static_assert(true, "a semicolon after LOOM_VST3_EXPORT(...)")
