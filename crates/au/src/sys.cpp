/*
 * Wraps CoreFoundation strings, 32-bit numbers, data, dictionaries and string arrays, converting
 * them to and from standard C++ values. Every create goes through made, which ends the process on
 * a null result, so a caller always gets an object back. Each reader checks the object's type
 * first and returns nothing on a mismatch or a failed conversion. Text crossing in either
 * direction is repaired, so ill-formed UTF-8 becomes U+FFFD.
 */
#include "loom/au/sys.hpp"

#include "loom/core/fatal.hpp"
#include "loom/core/text.hpp"

#include <array>
#include <vector>

namespace loom::au::sys {

namespace {

// CoreFoundation reports exhausted memory as a null object; the wrapper never goes on without
// the object it asked for.
template <class Ref>
Ref made(Ref object) noexcept {
    if (object == nullptr) fatal("out of memory");
    return object;
}

bool is_of_type(CFTypeRef object, CFTypeID type) noexcept { return object != nullptr && CFGetTypeID(object) == type; }

// `text` with every byte that starts no well-formed UTF-8 sequence replaced by U+FFFD.
std::string repaired(std::string_view text) {
    std::string out;
    // Reserving the input length covers the common case, but each replaced byte grows the result,
    // since U+FFFD takes three bytes in UTF-8: one stray byte in a 10-byte text gives 12 bytes.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const text::Decoded d = text::decode_utf8(text, at);
        if (d.valid)
            out.append(text.substr(at, d.length));
        else
            text::append_utf8(out, 0xFFFD);
        at += d.length;
    }
    return out;
}

} // namespace

CFStringRef make_string(std::string_view text) noexcept {
    // Ill-formed text is repaired into a local copy, and the call recurses once; the copy is well
    // formed, so the second call goes straight to the create below.
    if (!text::is_valid_utf8(text)) {
        const std::string valid = repaired(text);
        return make_string(valid);
    }
    return made(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                        static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

std::optional<std::string> string_from_cf(CFTypeRef object) {
    if (!is_of_type(object, CFStringGetTypeID())) return std::nullopt;
    // A string whose UTF-8 form needs more than MAX_STRING_BYTES bytes leaves no room for the
    // terminator, so the conversion fails and nothing is returned rather than a cut-off text.
    std::array<char, MAX_STRING_BYTES + 1> buffer = {};
    if (!CFStringGetCString(static_cast<CFStringRef>(object), buffer.data(), static_cast<CFIndex>(buffer.size()),
                            kCFStringEncodingUTF8))
        return std::nullopt;
    // The terminating zero is always inside the buffer: the last byte is never written over
    // by a successful conversion, and the buffer starts zero-filled.
    std::size_t length = 0;
    while (length < MAX_STRING_BYTES && buffer[length] != '\0') ++length;
    return repaired(std::string_view(buffer.data(), length));
}

CFNumberRef make_int32(std::int32_t value) noexcept {
    return made(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value));
}

std::optional<std::int32_t> int32_from_cf(CFTypeRef object) noexcept {
    if (!is_of_type(object, CFNumberGetTypeID())) return std::nullopt;
    std::int32_t value = 0;
    // CFNumberGetValue reports false when the stored number has no exact 32-bit integer form, such
    // as 1.5 or a 64-bit value above the range, and that counts as no number.
    if (!CFNumberGetValue(static_cast<CFNumberRef>(object), kCFNumberSInt32Type, &value)) return std::nullopt;
    return value;
}

CFDataRef make_data(std::span<const std::uint8_t> bytes) noexcept {
    return made(CFDataCreate(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size())));
}

std::optional<std::span<const std::uint8_t>> bytes_from_cf(CFTypeRef object) noexcept {
    if (!is_of_type(object, CFDataGetTypeID())) return std::nullopt;
    const auto data = static_cast<CFDataRef>(object);
    const CFIndex length = CFDataGetLength(data);
    // An empty data object gives an empty span, which callers can tell apart from nullopt for a
    // non-data object; a nonempty span borrows the object's bytes and lives only as long as the
    // object.
    if (length <= 0) return std::span<const std::uint8_t>{};
    return std::span<const std::uint8_t>(CFDataGetBytePtr(data), static_cast<std::size_t>(length));
}

bool is_dictionary(CFTypeRef object) noexcept { return is_of_type(object, CFDictionaryGetTypeID()); }

CFMutableDictionaryRef make_dictionary() noexcept {
    return made(CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                          &kCFTypeDictionaryValueCallBacks));
}

void set_entry(CFMutableDictionaryRef dictionary, std::string_view key, CFTypeRef value) noexcept {
    const Owned name(make_string(key));
    CFDictionarySetValue(dictionary, name.get(), value);
}

CFTypeRef entry(CFDictionaryRef dictionary, std::string_view key) noexcept {
    const Owned name(make_string(key));
    return CFDictionaryGetValue(dictionary, name.get());
}

CFArrayRef make_string_array(std::span<const std::string_view> texts) noexcept {
    // The array retains each string; ours go when this returns, leaving the array their owner.
    std::vector<Owned> strings;
    std::vector<const void*> values;
    strings.reserve(texts.size());
    values.reserve(texts.size());
    for (const std::string_view text : texts) {
        strings.emplace_back(make_string(text));
        values.push_back(strings.back().get());
    }
    return made(
        CFArrayCreate(kCFAllocatorDefault, values.data(), static_cast<CFIndex>(values.size()), &kCFTypeArrayCallBacks));
}

} // namespace loom::au::sys
