// CFString: immutable text held as UTF-8.
//
// Strings are made from UTF-8 or ASCII bytes; bytes that are not valid in the named encoding
// (ill-formed UTF-8, a byte above 0x7F for ASCII) and every other encoding are refused with
// NULL. isExternalRepresentation is not looked at. The length is counted in UTF-16 code units,
// as Apple's strings count it. CFStringGetCString copies the text and a terminating NUL when
// both fit in the buffer and returns 1; otherwise it returns 0 and writes nothing.

#include "cf_object.hpp"
#include "export.hpp"
#include "utf8.hpp"

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace loom::standin {
namespace {

class String final : public Object {
public:
    static constexpr Kind KIND = Kind::string;

    String(std::string_view content, CFIndex utf16_units) : Object(KIND), text(content), length(utf16_units) {}

    bool same_content(const Object& other) const noexcept override {
        return other.kind == KIND && static_cast<const String&>(other).text == text;
    }
    CFHashCode content_hash() const noexcept override { return std::hash<std::string_view>{}(text); }

    const std::string text;
    const CFIndex length; // UTF-16 code units
};

bool is_ascii(std::string_view text) noexcept {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    return true;
}

CFStringRef make_string(std::string_view bytes, CFStringEncoding encoding) noexcept {
    std::optional<CFIndex> length;
    if (encoding == kCFStringEncodingUTF8) {
        length = utf16_length(bytes);
    } else if (encoding == kCFStringEncodingASCII && is_ascii(bytes)) {
        length = static_cast<CFIndex>(bytes.size());
    }
    if (!length) return nullptr;
    return ref_of<CFStringRef>(new String(bytes, *length));
}

} // namespace
} // namespace loom::standin

using namespace loom::standin;

extern "C" {

CFTypeID CFStringGetTypeID(void) { return static_cast<CFTypeID>(Kind::string); }

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean) {
    if (numBytes < 0 || (bytes == nullptr && numBytes > 0)) return nullptr;
    if (numBytes == 0) return make_string({}, encoding);
    return make_string({reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(numBytes)}, encoding);
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
    if (cStr == nullptr) return nullptr;
    return make_string(cStr, encoding);
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    const String& string = as<String>(theString, "CFStringGetCString");
    if (buffer == nullptr || bufferSize <= 0) return 0;
    if (encoding != kCFStringEncodingUTF8 && !(encoding == kCFStringEncodingASCII && is_ascii(string.text))) return 0;
    if (string.text.size() >= static_cast<std::size_t>(bufferSize)) return 0;
    std::memcpy(buffer, string.text.data(), string.text.size());
    buffer[string.text.size()] = '\0';
    return 1;
}

CFIndex CFStringGetLength(CFStringRef theString) { return as<String>(theString, "CFStringGetLength").length; }

// The most bytes that `length` UTF-16 units can take in the encoding, without the terminating
// NUL: 3 per unit for UTF-8 (a surrogate pair, two units, takes 4), 1 for ASCII and MacRoman;
// kCFNotFound for a negative length, an overflow or another encoding.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    if (length < 0) return kCFNotFound;
    if (encoding == kCFStringEncodingASCII || encoding == kCFStringEncodingMacRoman) return length;
    if (encoding != kCFStringEncodingUTF8) return kCFNotFound;
    if (length > std::numeric_limits<CFIndex>::max() / 3) return kCFNotFound;
    return length * 3;
}

} // extern "C"
