// The kCFType callbacks: containers made with them retain what they hold with CFRetain,
// release it with CFRelease, and compare and hash keys by content for strings, numbers and
// data (by identity for dictionaries and arrays). copyDescription is NULL.

#include "cf_object.hpp"
#include "export.hpp"

namespace loom::standin {
namespace {

const void* type_retain(CFAllocatorRef, const void* value) {
    retain(object_of(value, "CFRetain"));
    return value;
}

void type_release(CFAllocatorRef, const void* value) { release(object_of(value, "CFRelease")); }

Boolean type_equal(const void* value1, const void* value2) {
    if (value1 == value2) return 1;
    if (value1 == nullptr || value2 == nullptr) return 0;
    return object_of(value1, "CFEqual").same_content(object_of(value2, "CFEqual")) ? 1 : 0;
}

CFHashCode type_hash(const void* value) { return object_of(value, "CFHash").content_hash(); }

} // namespace
} // namespace loom::standin

using namespace loom::standin;

extern "C" {

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0,       type_retain, type_release,
                                                                nullptr, type_equal,  type_hash};

const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, type_retain, type_release, nullptr, type_equal};

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, type_retain, type_release, nullptr, type_equal};

} // extern "C"
