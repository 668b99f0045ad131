/*
 * Builds the plug-in factory the host loads: it offers exactly one class, whose id is a hash of
 * the identity's id string and whose category text comes from the identity's feature words. The
 * host reaches it through queryInterface as any of the four factory interfaces. It reads the
 * vendor record from getFactoryInfo and the class record from the getClassInfo family, then calls
 * createInstance with the class id those records gave, which yields a Component built from
 * `make()`. The factory's reference count moves but never drops below zero. module_entry and
 * module_exit keep a separate count with the same floor.
 */
#include "loom/vst3/factory.hpp"

#include "loom/vst3/component.hpp"
#include "loom/vst3/text.hpp"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace loom::vst3 {

namespace {

// 64-bit FNV-1a over the bytes of `text`, continuing from `hash` so one call's result can seed the
// next. Each byte, read as unsigned, is XORed in and the value multiplied by the FNV prime,
// wrapping modulo 2^64.
std::uint64_t fnv1a(std::string_view text, std::uint64_t hash) noexcept {
    for (const char c : text) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001B3u;
    }
    return hash;
}

// Pairs a feature word with the text it becomes in the sub-category string; used both for
// categories and for channel layouts.
struct Category {
    std::string_view feature;
    std::string_view name;
};

// CLAP-style feature words and the VST 3 category each stands for.
constexpr Category CATEGORIES[] = {
    {"distortion", "Distortion"},
    {"delay", "Delay"},
    {"reverb", "Reverb"},
    {"equalizer", "EQ"},
    {"filter", "Filter"},
    {"compressor", "Dynamics"},
    {"limiter", "Dynamics"},
    {"expander", "Dynamics"},
    {"gate", "Dynamics"},
    {"transient-shaper", "Dynamics"},
    {"chorus", "Modulation"},
    {"flanger", "Modulation"},
    {"phaser", "Modulation"},
    {"tremolo", "Modulation"},
    {"pitch-shifter", "Pitch Shift"},
    {"analyzer", "Analyzer"},
    {"mastering", "Mastering"},
    {"utility", "Tools"},
    {"restoration", "Restoration"},
    {"synthesizer", "Synth"},
    {"sampler", "Sampler"},
    {"drum-machine", "Drum"},
};

// Channel-layout words; sub_categories appends the first one found after the category.
constexpr Category CHANNEL_CONFIGS[] = {{"mono", "Mono"}, {"stereo", "Stereo"}, {"surround", "Surround"}};

// module_entry calls not yet matched by module_exit; module_exit stops at zero, so extra exits do
// nothing.
std::atomic<int> module_entries{0};

// The one class's index check.
bool valid(int32 index) noexcept { return index == 0; }

} // namespace

// Two FNV-1a hashes with different seeds, each first run over its own fixed prefix and then over
// `id`, give the id's four 32-bit words. Hash a gives words one and two (high half, then low),
// hash b gives words three and four. The result depends only on `id`, so createInstance can
// recompute the cid that getClassInfo handed out and compare.
Uid class_id(std::string_view id) noexcept {
    const std::uint64_t a = fnv1a(id, fnv1a("loom.vst3.class:", 0xCBF29CE484222325u));
    const std::uint64_t b = fnv1a(id, fnv1a("loom.vst3.component:", 0x84222325CBF29CE4u));
    return make_tuid(static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
                     static_cast<std::uint32_t>(b >> 32), static_cast<std::uint32_t>(b));
}

// Hex text of an id in the word order make_tuid was given: 32 uppercase digits with no separators.
// The probe's words hold bytes 0 through 15 in order, so probe[i] tells which byte of the word
// form sits at memory position i on this platform. If probe[i] is 3, id[i] becomes the fourth byte
// of the text.
std::string uid_text(const Uid& id) {
    // The words as the platform stores them; make_tuid's inverse.
    const Uid probe = make_tuid(0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F);
    std::array<char, 16> words{};
    for (std::size_t i = 0; i < 16; ++i) words[static_cast<std::size_t>(probe[i])] = id[i];
    std::string text;
    char hex[3];
    for (const char c : words) {
        // The byte is cast to unsigned first, so a char of 0xFF prints as "FF" instead of a
        // sign-extended value; `hex` has room for two digits and the terminator.
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
        text += hex;
    }
    return text;
}

// Pipe-separated sub-categories. The string starts with "Instrument" if any feature is exactly
// "instrument", otherwise "Fx". It then adds the first feature, in the identity's order, that
// names a category, and then the first that names a channel layout. Example: {"stereo",
// "compressor", "limiter"} gives "Fx|Dynamics|Stereo"; features with no known word give just "Fx".
std::string sub_categories(const Identity& identity) {
    bool instrument = false;
    std::string_view category;
    std::string_view channels;
    for (const std::string_view feature : identity.features) {
        if (feature == "instrument") instrument = true;
        for (const Category& c : CATEGORIES)
            if (category.empty() && feature == c.feature) category = c.name;
        for (const Category& c : CHANNEL_CONFIGS)
            if (channels.empty() && feature == c.feature) channels = c.name;
    }
    std::string text = instrument ? "Instrument" : "Fx";
    if (!category.empty()) text.append("|").append(category);
    if (!channels.empty()) text.append("|").append(channels);
    return text;
}

// All four factory ids get the same IPluginFactory3 pointer; the later interfaces extend the
// earlier ones slot by slot, as the slot test checks. Each success adds a reference that the
// caller must release. Any other id sets *obj to null and returns kNoInterface; a null `obj`
// returns kInvalidArgument without writing.
tresult Factory::queryInterface(const TUID wanted, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    if (same_uid(wanted, FUnknown::iid) || same_uid(wanted, IPluginFactory::iid) ||
        same_uid(wanted, IPluginFactory2::iid) || same_uid(wanted, IPluginFactory3::iid)) {
        *obj = static_cast<IPluginFactory3*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Returns the count after the increment.
uint32 Factory::addRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }

// A static object: the count goes down, the object stays.
uint32 Factory::release() {
    // A compare-exchange loop, so concurrent releases never take the count below zero. On failure
    // compare_exchange_weak reloads `count`, and the loop ends once it reads zero. The return is
    // the new count, or 0 if the count was already zero.
    std::uint32_t count = references.load(std::memory_order_relaxed);
    while (count > 0 && !references.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
    }
    return count > 0 ? count - 1 : 0;
}

// The record is cleared first, so email and every byte past each copied string are zero. vendor
// and url are cut by copy_utf8 to fit their fixed fields. kDefaultFactoryFlags is kUnicode (0x10)
// by the constant test.
tresult Factory::getFactoryInfo(PFactoryInfo* info) {
    if (info == nullptr) return kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    copy_utf8(info->vendor, sizeof info->vendor, identity.vendor);
    copy_utf8(info->url, sizeof info->url, identity.url);
    info->flags = kDefaultFactoryFlags;
    return kResultOk;
}

// Exactly one class; valid() accepts index 0 only, to match.
int32 Factory::countClasses() { return 1; }

// Fills the basic record for index 0: the hashed class id, many instances, the audio-module
// category and the name, each text cut to its field.
tresult Factory::getClassInfo(int32 index, PClassInfo* info) {
    if (info == nullptr || !valid(index)) return kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    const Uid cid = class_id(identity.id);
    std::memcpy(info->cid, cid.data(), 16);
    info->cardinality = PClassInfo::kManyInstances;
    copy_utf8(info->category, sizeof info->category, kVstAudioEffectClass);
    copy_utf8(info->name, sizeof info->name, identity.name);
    return kResultOk;
}

// The same fields as getClassInfo, plus the sub-category string built from the features, vendor,
// version and the SDK version string.
tresult Factory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (info == nullptr || !valid(index)) return kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    const Uid cid = class_id(identity.id);
    std::memcpy(info->cid, cid.data(), 16);
    info->cardinality = PClassInfo::kManyInstances;
    copy_utf8(info->category, sizeof info->category, kVstAudioEffectClass);
    copy_utf8(info->name, sizeof info->name, identity.name);
    info->classFlags = 0; // one object, processor and controller: not distributable
    copy_utf8(info->subCategories, sizeof info->subCategories, sub_categories(identity));
    copy_utf8(info->vendor, sizeof info->vendor, identity.vendor);
    copy_utf8(info->version, sizeof info->version, identity.version);
    copy_utf8(info->sdkVersion, sizeof info->sdkVersion, kVstVersionString);
    return kResultOk;
}

// The same as getClassInfo2, except that name, vendor, version and SDK version are UTF-16.
// copy_utf16 takes a count of char16 units, hence std::size rather than sizeof. category and
// sub-categories stay 8-bit, as the record declares them.
tresult Factory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (info == nullptr || !valid(index)) return kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    const Uid cid = class_id(identity.id);
    std::memcpy(info->cid, cid.data(), 16);
    info->cardinality = PClassInfo::kManyInstances;
    copy_utf8(info->category, sizeof info->category, kVstAudioEffectClass);
    copy_utf16(info->name, std::size(info->name), identity.name);
    info->classFlags = 0;
    copy_utf8(info->subCategories, sizeof info->subCategories, sub_categories(identity));
    copy_utf16(info->vendor, std::size(info->vendor), identity.vendor);
    copy_utf16(info->version, std::size(info->version), identity.version);
    copy_utf16(info->sdkVersion, std::size(info->sdkVersion), kVstVersionString);
    return kResultOk;
}

// *obj is cleared before the other checks, so every failure leaves it null. Only the one class id
// is accepted; any other returns kNoInterface. After the release, a successful query leaves
// exactly the caller's reference, and a failed one leaves the component with none.
tresult Factory::createInstance(FIDString cid, FIDString wanted, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || wanted == nullptr) return kInvalidArgument;
    if (!same_uid(cid, class_id(identity.id))) return kNoInterface;
    auto* component = new Component(make());
    const tresult result = component->queryInterface(wanted, obj);
    component->release(); // the reference of `new`; the caller holds the one queryInterface added
    return result;
}

// The host context is accepted and not kept.
tresult Factory::setHostContext(FUnknown* /*context*/) { return kResultOk; }

// Always succeeds; only counts the entry.
bool module_entry() noexcept {
    module_entries.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// The same floor-at-zero compare-exchange loop as Factory::release; it returns true even when
// there was no matching entry.
bool module_exit() noexcept {
    int count = module_entries.load(std::memory_order_relaxed);
    while (count > 0 && !module_entries.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
    }
    return true;
}

} // namespace loom::vst3
