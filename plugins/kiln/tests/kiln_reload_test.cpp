// Kiln's modules loaded, used and unloaded again and again, as plug-in scanners do: every load
// leaves nothing behind once the module is gone. Under AddressSanitizer the leak checker runs
// after the last unload; elsewhere the test still proves that each module really unloads.
#include "loom/au/sdk.hpp"
#include "loom/clap/abi.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

namespace lc = loom::clap;
namespace fs = std::filesystem;

// A private copy of the module, so that no other test's handle keeps it loaded.
struct ModuleCopy {
    // The file name carries the process id, so test processes running in parallel do not share a
    // copy.
    fs::path path;

    explicit ModuleCopy(const char* original)
        : path(fs::temp_directory_path() / ("kiln_reload_" + std::to_string(getpid()) + "_" +
                                            fs::path(original).filename().string())) {
        // overwrite_existing replaces any copy left behind by an earlier run.
        fs::copy_file(original, path, fs::copy_options::overwrite_existing);
    }
    ~ModuleCopy() { fs::remove(path); }
};

bool is_loaded(const fs::path& path) {
    // RTLD_NOLOAD returns a handle only if the module is already loaded and never loads it. The
    // handle raises the reference count, which dlclose then lowers again.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// Does something only under AddressSanitizer. The recoverable check reports leaks without ending
// the process; elsewhere this function does nothing.
void expect_no_leaks() {
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// Three full cycles of load, init, get_factory, deinit and dlclose, each followed by a check that
// the module is really gone.
TEST(KilnReload, ClapModuleLeavesNothingBehind) {
    const ModuleCopy copy(KILN_CLAP_PATH);
    for (int load = 0; load < 3; ++load) {
        void* module = dlopen(copy.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        const auto* entry = static_cast<const lc::clap_plugin_entry_t*>(dlsym(module, "clap_entry"));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->init(copy.path.c_str()));
        const auto* factory =
            static_cast<const lc::clap_plugin_factory_t*>(entry->get_factory(lc::CLAP_PLUGIN_FACTORY_ID));
        ASSERT_NE(factory, nullptr);
        const lc::clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, 0);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_STREQ(descriptor->id, "velloran-labs.kiln");
        // A second lookup must return the same descriptor pointer.
        EXPECT_EQ(factory->get_plugin_descriptor(factory, 0), descriptor);
        entry->deinit();
        // dlclose returns 0 on success.
        ASSERT_EQ(dlclose(module), 0);
        EXPECT_FALSE(is_loaded(copy.path)) << "load " << load;
    }
    expect_no_leaks();
}

TEST(KilnReload, AudioUnitModuleLeavesNothingBehind) {
    const ModuleCopy copy(KILN_AU_PATH);
    const AudioComponentDescription kiln = {.componentType = 0x61756678, // 'aufx'
                                            .componentSubType = 0x4B696C6E,
                                            .componentManufacturer = 0x56656C6C,
                                            .componentFlags = 0,
                                            .componentFlagsMask = 0};
    for (int load = 0; load < 3; ++load) {
        void* module = dlopen(copy.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        auto* factory = reinterpret_cast<AudioComponentFactoryFunction>(dlsym(module, "KilnFactory"));
        ASSERT_NE(factory, nullptr);
        // Called with the component description.
        AudioComponentPlugInInterface* unit = factory(&kiln);
        ASSERT_NE(unit, nullptr);
        int handle = 0;
        // The address of a local int serves as the component instance handle.
        ASSERT_EQ(unit->Open(unit, reinterpret_cast<AudioComponentInstance>(&handle)), noErr);
        // The initialize function is fetched by its selector through Lookup.
        const auto initialize = reinterpret_cast<AudioUnitInitializeProc>(unit->Lookup(kAudioUnitInitializeSelect));
        ASSERT_NE(initialize, nullptr);
        EXPECT_EQ(initialize(unit), noErr);
        EXPECT_EQ(unit->Close(unit), noErr);
        ASSERT_EQ(dlclose(module), 0);
        EXPECT_FALSE(is_loaded(copy.path)) << "load " << load;
    }
    expect_no_leaks();
}

} // namespace
