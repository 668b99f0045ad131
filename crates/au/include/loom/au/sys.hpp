#pragma once
// Every CoreFoundation call of the Audio Unit wrapper: owned references, strings made from and
// read into UTF-8, numbers, data and the class info dictionary's pieces.

#include "loom/au/sdk.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace loom::au::sys {

// An owned (+1) CoreFoundation reference, released when it goes.
class Owned {
public:
    Owned() noexcept = default;
    explicit Owned(CFTypeRef object) noexcept : ref(object) {}
    Owned(Owned&& other) noexcept : ref(std::exchange(other.ref, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            ref = std::exchange(other.ref, nullptr);
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    CFTypeRef get() const noexcept { return ref; }
    // Hands the reference over to the caller, who must release it.
    CFTypeRef release() noexcept { return std::exchange(ref, nullptr); }
    explicit operator bool() const noexcept { return ref != nullptr; }

private:
    void reset() noexcept {
        if (ref != nullptr) CFRelease(ref);
        ref = nullptr;
    }
    CFTypeRef ref = nullptr;
};

// [any-thread] A new string of UTF-8 `text` (+1), every byte that starts no well-formed UTF-8
// sequence replaced by U+FFFD; never null (exhausted memory ends the process, as for every
// `make_` function here).
CFStringRef make_string(std::string_view text) noexcept;

// [any-thread] The longest text a host string may carry into the wrapper, in UTF-8 bytes.
inline constexpr std::size_t MAX_STRING_BYTES = 1023;

// [any-thread] The text of a borrowed CoreFoundation string: nothing for null, for an object
// that is not a string, or for text needing more than 1023 UTF-8 bytes; otherwise the bytes
// before the first zero byte, every invalid UTF-8 sequence replaced by U+FFFD.
std::optional<std::string> string_from_cf(CFTypeRef object);

// [any-thread] A new signed 32-bit number (+1).
CFNumberRef make_int32(std::int32_t value) noexcept;

// [any-thread] The value of a borrowed object when it is a number readable as a signed 32-bit
// integer; nothing otherwise.
std::optional<std::int32_t> int32_from_cf(CFTypeRef object) noexcept;

// [any-thread] A new data object holding a copy of `bytes` (+1).
CFDataRef make_data(std::span<const std::uint8_t> bytes) noexcept;

// [any-thread] The bytes of a borrowed object when it is a data object; nothing otherwise.
std::optional<std::span<const std::uint8_t>> bytes_from_cf(CFTypeRef object) noexcept;

// [any-thread] Whether a borrowed object is a dictionary.
bool is_dictionary(CFTypeRef object) noexcept;

// [any-thread] A new, empty mutable dictionary with the standard type callbacks (+1).
CFMutableDictionaryRef make_dictionary() noexcept;

// [any-thread] Puts `value` under the string key `key`; the dictionary retains both.
void set_entry(CFMutableDictionaryRef dictionary, std::string_view key, CFTypeRef value) noexcept;

// [any-thread] The borrowed value under the string key `key`, or null.
CFTypeRef entry(CFDictionaryRef dictionary, std::string_view key) noexcept;

// [any-thread] A new array of new strings of `texts`, in order, standard callbacks (+1).
CFArrayRef make_string_array(std::span<const std::string_view> texts) noexcept;

} // namespace loom::au::sys
