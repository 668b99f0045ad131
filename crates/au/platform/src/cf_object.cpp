// Reference counting and type identification of every object, and the default allocator.
//
// CFRetain(NULL), CFRelease(NULL), CFGetTypeID(NULL) and CFGetRetainCount(NULL) end the process
// with a message on standard error (Apple's frameworks crash on them), so that a caller's fault
// shows here as it would on macOS instead of passing unnoticed.
//
// There is one allocator, the C++ heap: kCFAllocatorDefault is NULL, and the allocator argument
// of every Create function is not looked at. Exhausted memory ends the process.

#include "cf_object.hpp"

#include "export.hpp"
#include "fatal.hpp"

#include <bit>
#include <cstdint>

namespace loom::standin {

CFHashCode Object::content_hash() const noexcept {
    return static_cast<CFHashCode>(std::bit_cast<std::uintptr_t>(this));
}

void retain(const Object& object) noexcept { object.retain_count.fetch_add(1, std::memory_order_relaxed); }

void release(const Object& object) noexcept {
    if (object.retain_count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete &object;
}

const Object& object_of(CFTypeRef ref, const char* function) noexcept {
    if (ref == nullptr) fatal(function, "NULL object");
    return *static_cast<const Object*>(ref);
}

void fatal_wrong_kind(const char* function) noexcept { fatal(function, "object of another type"); }

} // namespace loom::standin

using namespace loom::standin;

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;

CFTypeID CFGetTypeID(CFTypeRef cf) { return static_cast<CFTypeID>(object_of(cf, "CFGetTypeID").kind); }

CFTypeRef CFRetain(CFTypeRef cf) {
    retain(object_of(cf, "CFRetain"));
    return cf;
}

void CFRelease(CFTypeRef cf) { release(object_of(cf, "CFRelease")); }

CFIndex CFGetRetainCount(CFTypeRef cf) {
    return object_of(cf, "CFGetRetainCount").retain_count.load(std::memory_order_relaxed);
}

} // extern "C"
