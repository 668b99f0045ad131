#pragma once
// The common part of every CoreFoundation object of the stand-in: its kind (the CFTypeID) and
// its atomic reference count. A new object has a count of 1; retain adds one, release takes one
// and destroys the object at 0. References handed to callers (CFTypeRef, CFStringRef, ...)
// are the address of the Object base, converted through void pointers only.

#include "export.hpp"

#include <atomic>

namespace loom::standin {

// The five kinds; the values are the CFTypeIDs that CFGetTypeID and each kind's GetTypeID give.
enum class Kind : CFTypeID { dictionary = 1, number = 2, string = 3, data = 4, array = 5 };

class Object {
public:
    explicit Object(Kind object_kind) noexcept : kind(object_kind) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    // Content equality and hash for container keys; by default the identity of the object.
    virtual bool same_content(const Object& other) const noexcept { return this == &other; }
    virtual CFHashCode content_hash() const noexcept;

    const Kind kind;
    mutable std::atomic<CFIndex> retain_count{1};
};

void retain(const Object& object) noexcept;
void release(const Object& object) noexcept;

// The object behind a reference; a NULL reference ends the process (`function` names the
// caller in the message).
const Object& object_of(CFTypeRef ref, const char* function) noexcept;

[[noreturn]] void fatal_wrong_kind(const char* function) noexcept;

// The object behind a reference of kind T::KIND; NULL or another kind ends the process.
template <class T>
const T& as(CFTypeRef ref, const char* function) noexcept {
    const Object& object = object_of(ref, function);
    if (object.kind != T::KIND) fatal_wrong_kind(function);
    return static_cast<const T&>(object);
}

template <class T>
T& as_mutable(void* ref, const char* function) noexcept {
    return const_cast<T&>(as<T>(ref, function));
}

// The reference handed out for a new object (count 1).
template <class Ref>
Ref ref_of(Object* object) noexcept {
    return static_cast<Ref>(static_cast<void*>(object));
}

} // namespace loom::standin
