#pragma once
// The VST 3 factory of a plug-in library: one class, the plug-in, described by its identity
// texts. `Factory` is a static object of the library (`Export` in loom/vst3/export.hpp holds
// it); its references are counted but it is never destroyed.

#include "loom/core/identity.hpp"
#include "loom/core/inner.hpp"
#include "loom/vst3/abi.hpp"

#include <atomic>
#include <memory>
#include <string>

namespace loom::vst3 {

// [any-thread] The class id of the plug-in with reverse-domain id `id`: two 64-bit FNV-1a
// hashes of the id, so the same id always gives the same class id.
Uid class_id(std::string_view id) noexcept;

// [any-thread] The 32-digit text form of an id (the four words in upper-case hex).
std::string uid_text(const Uid& id);

// [any-thread] The class's sub-categories from the identity's feature words: the main type
// ("Fx", or "Instrument" for "instrument"), then the first category the features name
// ("Distortion", "Delay", "EQ"...), then "Mono", "Stereo" or "Surround" when named:
// "audio-effect", "distortion" give "Fx|Distortion".
std::string sub_categories(const Identity& identity);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class Factory final : public IPluginFactory3 {
public:
    constexpr Factory(const Identity& plugin_identity, std::unique_ptr<Inner> (*make_plugin)()) noexcept
        : identity(plugin_identity), make(make_plugin) {}

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    tresult getFactoryInfo(PFactoryInfo* info) override;
    int32 countClasses() override;
    tresult getClassInfo(int32 index, PClassInfo* info) override;
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override;
    tresult getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult setHostContext(FUnknown* context) override;

    const Identity& identity;

private:
    std::unique_ptr<Inner> (*make)();
    std::atomic<std::uint32_t> references{0};
};

#pragma GCC diagnostic pop

// [any-thread] `ModuleEntry` and `ModuleExit`: count nested calls; true.
bool module_entry() noexcept;
bool module_exit() noexcept;

} // namespace loom::vst3
