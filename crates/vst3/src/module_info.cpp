/*
 * Renders a factory's description as JSON text: the module name passed in, the factory record, and
 * one object per class read through IPluginFactory2. The module version is taken from class 0's
 * record. Classes whose getClassInfo2 fails are left out. The IPluginFactory2 reference that
 * queryInterface added is released once the text is built.
 */
#include "loom/vst3/module_info.hpp"

#include "loom/vst3/factory.hpp"

#include <cstdio>
#include <cstring>

namespace loom::vst3 {

namespace {

// A JSON string of UTF-8 `text`.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The zero-terminated text of a fixed field.
std::string_view field(const char* text, std::size_t size) { return {text, strnlen(text, size)}; }

// Splits at each '|' into a JSON array of quoted pieces. The loop runs while start <= size, so a
// trailing bar yields a final empty string and empty text yields [""]. Example: "Fx|Dynamics"
// gives ["Fx", "Dynamics"].
std::string sub_category_list(std::string_view text) {
    std::string out = "[";
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t bar = text.find('|', start);
        const std::size_t end = bar == std::string_view::npos ? text.size() : bar;
        // `out` is still just "[" before the first piece, so the separator goes before every piece
        // except the first.
        if (out.size() > 1) out += ", ";
        out += quoted(text.substr(start, end - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return out + "]";
}

} // namespace

std::string module_info_json(IPluginFactory& factory, std::string_view name) {
    PFactoryInfo info{};
    factory.getFactoryInfo(&info);
    IPluginFactory2* factory2 = nullptr;
    // On success the query adds a reference, released at the end; on failure factory2 stays null
    // and every class is skipped.
    factory.queryInterface(IPluginFactory2::iid.data(), reinterpret_cast<void**>(&factory2));

    // The module's version is its (first) class's.
    PClassInfo2 first{};
    // If there is no IPluginFactory2, or the call fails, `first` stays zeroed and Version prints
    // as "".
    if (factory2 != nullptr) factory2->getClassInfo2(0, &first);

    std::string out = "{\n";
    out += "  \"Name\": " + quoted(name) + ",\n";
    // field stops at the array's size, so a field without a terminator still ends inside its
    // record.
    out += "  \"Version\": " + quoted(field(first.version, sizeof first.version)) + ",\n";
    out += "  \"Factory Info\": {\n";
    out += "    \"Vendor\": " + quoted(field(info.vendor, sizeof info.vendor)) + ",\n";
    out += "    \"URL\": " + quoted(field(info.url, sizeof info.url)) + ",\n";
    // The record's email is printed as given; Factory::getFactoryInfo leaves it zeroed, so with
    // that factory it is "".
    out += "    \"E-Mail\": " + quoted(field(info.email, sizeof info.email)) + ",\n";
    out += "    \"Flags\": {\n";
    out += std::string("      \"Unicode\": ") + ((info.flags & PFactoryInfo::kUnicode) != 0 ? "true" : "false") + ",\n";
    out += std::string("      \"Classes Discardable\": ") +
           ((info.flags & PFactoryInfo::kClassesDiscardable) != 0 ? "true" : "false") + ",\n";
    out += std::string("      \"Component Non Discardable\": ") +
           ((info.flags & PFactoryInfo::kComponentNonDiscardable) != 0 ? "true" : "false") + "\n";
    out += "    }\n  },\n";
    out += "  \"Classes\": [\n";
    const int32 count = factory.countClasses();
    for (int32 i = 0; i < count; ++i) {
        PClassInfo2 c{};
        // A class that does not report is skipped and writes nothing.
        if (factory2 == nullptr || factory2->getClassInfo2(i, &c) != kResultOk) continue;
        Uid cid{};
        std::memcpy(cid.data(), c.cid, 16);
        out += "    {\n";
        out += "      \"CID\": " + quoted(uid_text(cid)) + ",\n";
        out += "      \"Category\": " + quoted(field(c.category, sizeof c.category)) + ",\n";
        out += "      \"Name\": " + quoted(field(c.name, sizeof c.name)) + ",\n";
        out += "      \"Vendor\": " + quoted(field(c.vendor, sizeof c.vendor)) + ",\n";
        out += "      \"Version\": " + quoted(field(c.version, sizeof c.version)) + ",\n";
        out += "      \"SDKVersion\": " + quoted(field(c.sdkVersion, sizeof c.sdkVersion)) + ",\n";
        out += "      \"Sub Categories\": " + sub_category_list(field(c.subCategories, sizeof c.subCategories)) + ",\n";
        out += "      \"Class Flags\": " + std::to_string(c.classFlags) + ",\n";
        out += "      \"Cardinality\": " + std::to_string(c.cardinality) + "\n";
        // A comma follows every class object except the one at index count - 1.
        out += i + 1 < count ? "    },\n" : "    }\n";
    }
    out += "  ]\n}\n";
    if (factory2 != nullptr) factory2->release();
    return out;
}

} // namespace loom::vst3
