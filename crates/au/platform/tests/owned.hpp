/*
 * Wraps CoreFoundation references from the Create calls in std::unique_ptr, so tests release each
 * one once, when its owner leaves scope.
 */
#pragma once
// A CoreFoundation reference released when it goes out of scope, for tests.

#include "loom/standin/CoreFoundation.h"

#include <memory>
#include <type_traits>

namespace loom::test {

struct CfRelease {
    void operator()(const void* ref) const noexcept {
        if (ref != nullptr) CFRelease(ref);
    }
};

template <class Ref>
using Owned = std::unique_ptr<std::remove_pointer_t<Ref>, CfRelease>;

template <class Ref>
Owned<Ref> owned(Ref ref) noexcept {
    return Owned<Ref>(ref);
}

inline Owned<CFStringRef> cf_string(const char* text) noexcept {
    return owned(CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8));
}

template <class T>
Owned<CFNumberRef> cf_number(CFNumberType type, T value) noexcept {
    return owned(CFNumberCreate(kCFAllocatorDefault, type, &value));
}

} // namespace loom::test
