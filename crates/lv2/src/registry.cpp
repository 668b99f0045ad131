/*
 * Derives plug-in URIs and variants from an identity, and builds the LV2_Descriptor records hosts
 * receive once per registry. `descriptor` calls `descriptors`, which under call_once fills `built`
 * with the state key, the variants and one Descriptor per variant. Each descriptor's URI points
 * into its variant's string, and its function pointers lead into the instance code, with
 * `registry` and `channels` carried along for `instantiate`.
 */
#include "loom/lv2/registry.hpp"

#include "loom/lv2/extension_data.hpp"
#include "loom/lv2/instance.hpp"

namespace loom::lv2 {

namespace {

bool is_unreserved(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// `text` with every byte but the unreserved ones as "%" and two upper-case hex digits.
std::string percent_encoded(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        if (is_unreserved(c)) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            // The high then the low four bits index HEX; casting to unsigned char first keeps
            // bytes above 0x7F from shifting as negative values.
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        }
    }
    return out;
}

} // namespace

std::string base_uri(const Identity& identity) {
    // An empty url takes the whole id, dots kept since '.' is unreserved: id "a.b" gives
    // "urn:loom:a.b".
    if (identity.url.empty()) return "urn:loom:" + percent_encoded(identity.id);
    std::string_view url = identity.url;
    // Only one trailing slash is removed, so a url ending in "//" keeps one.
    if (url.ends_with('/')) url.remove_suffix(1);
    const std::size_t dot = identity.id.rfind('.');
    // Id "vendor.kiln" gives "kiln"; an id without a dot is used whole.
    const std::string_view name = dot == std::string_view::npos ? identity.id : identity.id.substr(dot + 1);
    return std::string(url) + "/plugins/" + percent_encoded(name);
}

std::vector<Variant> variants(const Identity& identity, const Layout& layout) {
    const ChannelRange range = input_range(layout);
    const std::uint32_t channels = default_channels(range);
    const std::string uri = base_uri(identity);
    std::vector<Variant> out;
    out.push_back(Variant{.uri = uri, .name = std::string(identity.name), .channels = channels});
    // A first input whose smallest channel count is 1 and whose default is 2 gives a stereo
    // variant at the base URI plus a mono one at "#mono"; a default of 1 gives only the first.
    if (range.min == 1 && channels != 1)
        out.push_back(Variant{.uri = uri + "#mono", .name = std::string(identity.name) + " (mono)", .channels = 1});
    return out;
}

const Descriptors& Registry::descriptors() {
    // Built once and kept until the library is unloaded: hosts may keep the addresses until then.
    std::call_once(once, [this] {
        Descriptors& d = built.emplace();
        d.state_key = base_uri(identity) + "#state";
        d.variants = variants(identity, layout());
        // Every URI is in place before its address is taken; the lists never grow after.
        d.list.reserve(d.variants.size());
        for (const Variant& v : d.variants)
            d.list.push_back(Descriptor{.raw = LV2_Descriptor{.URI = v.uri.c_str(),
                                                              .instantiate = instantiate,
                                                              .connect_port = connect_port,
                                                              .activate = activate,
                                                              .run = run,
                                                              .deactivate = deactivate,
                                                              .cleanup = cleanup,
                                                              .extension_data = extension_data},
                                        .registry = this,
                                        .channels = v.channels});
    });
    return *built;
}

const LV2_Descriptor* descriptor(Registry& registry, std::uint32_t index) noexcept {
    const Descriptors& d = registry.descriptors();
    // Null past the last variant tells the host the enumeration has ended.
    return index < d.list.size() ? &d.list[index].raw : nullptr;
}

} // namespace loom::lv2
