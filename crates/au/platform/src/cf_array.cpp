// CFArray: an immutable list of values, held with the callbacks it was made with (NULL
// callbacks: the values are held as plain pointers, neither retained nor released). An index
// outside the array ends the process, as Apple's frameworks stop on it.

#include "cf_object.hpp"
#include "export.hpp"
#include "fatal.hpp"

#include <vector>

namespace loom::standin {
namespace {

class Array final : public Object {
public:
    static constexpr Kind KIND = Kind::array;

    Array(const void** values, std::size_t count, const CFArrayCallBacks& array_callbacks)
        : Object(KIND), callbacks(array_callbacks) {
        items.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            items.push_back(callbacks.retain ? callbacks.retain(nullptr, values[i]) : values[i]);
    }

    ~Array() override {
        if (callbacks.release == nullptr) return;
        for (const void* item : items) callbacks.release(nullptr, item);
    }

    const CFArrayCallBacks callbacks;
    std::vector<const void*> items;
};

CFArrayRef make_array(const void** values, std::size_t count, const CFArrayCallBacks* callbacks) noexcept {
    const CFArrayCallBacks chosen = callbacks ? *callbacks : CFArrayCallBacks{};
    return ref_of<CFArrayRef>(new Array(values, count, chosen));
}

} // namespace
} // namespace loom::standin

using namespace loom::standin;

extern "C" {

CFTypeID CFArrayGetTypeID(void) { return static_cast<CFTypeID>(Kind::array); }

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks) {
    if (numValues < 0 || (values == nullptr && numValues > 0)) return nullptr;
    return make_array(values, static_cast<std::size_t>(numValues), callBacks);
}

CFIndex CFArrayGetCount(CFArrayRef theArray) {
    return static_cast<CFIndex>(as<Array>(theArray, "CFArrayGetCount").items.size());
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
    const Array& array = as<Array>(theArray, "CFArrayGetValueAtIndex");
    if (idx < 0 || static_cast<std::size_t>(idx) >= array.items.size())
        fatal("CFArrayGetValueAtIndex", "index out of range");
    return array.items[static_cast<std::size_t>(idx)];
}

} // extern "C"
