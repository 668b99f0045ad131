// CFMutableDictionary: key-value pairs held with the callbacks the dictionary was made with.
// With the kCFType callbacks keys and values are retained while they are held, a replaced
// value is released, and keys compare by content (strings and numbers by value); NULL
// callbacks hold plain pointers compared by identity. Setting a key that is present keeps the
// key object already held and replaces the value. The capacity is a hint only: the dictionary
// grows as needed. Entries are kept in insertion order and found by a linear search, which
// suits the handful of keys that Audio Unit class info holds.

#include "cf_object.hpp"
#include "export.hpp"

#include <algorithm>
#include <vector>

namespace loom::standin {
namespace {

class Dictionary final : public Object {
public:
    static constexpr Kind KIND = Kind::dictionary;

    Dictionary(std::size_t capacity, const CFDictionaryKeyCallBacks& key_callbacks,
               const CFDictionaryValueCallBacks& value_callbacks)
        : Object(KIND), keys(key_callbacks), values(value_callbacks) {
        entries.reserve(std::min<std::size_t>(capacity, 64));
    }

    ~Dictionary() override {
        for (const Entry& entry : entries) {
            if (values.release) values.release(nullptr, entry.value);
            if (keys.release) keys.release(nullptr, entry.key);
        }
    }

    const void* find(const void* key) const noexcept {
        const Entry* entry = entry_of(key);
        return entry ? entry->value : nullptr;
    }

    void set(const void* key, const void* value) noexcept {
        const void* held = values.retain ? values.retain(nullptr, value) : value;
        if (Entry* entry = const_cast<Entry*>(entry_of(key))) {
            const void* old = entry->value;
            entry->value = held;
            if (values.release) values.release(nullptr, old);
            return;
        }
        const void* held_key = keys.retain ? keys.retain(nullptr, key) : key;
        entries.push_back({held_key, held, hash(key)});
    }

    std::size_t count() const noexcept { return entries.size(); }

private:
    struct Entry {
        const void* key = nullptr;
        const void* value = nullptr;
        CFHashCode hash = 0;
    };

    CFHashCode hash(const void* key) const noexcept { return keys.hash ? keys.hash(key) : 0; }

    const Entry* entry_of(const void* key) const noexcept {
        const CFHashCode wanted = hash(key);
        for (const Entry& entry : entries) {
            if (entry.hash != wanted) continue;
            if (entry.key == key || (keys.equal && keys.equal(entry.key, key))) return &entry;
        }
        return nullptr;
    }

    const CFDictionaryKeyCallBacks keys;
    const CFDictionaryValueCallBacks values;
    std::vector<Entry> entries;
};

CFMutableDictionaryRef make_dictionary(std::size_t capacity, const CFDictionaryKeyCallBacks* keys,
                                       const CFDictionaryValueCallBacks* values) noexcept {
    return ref_of<CFMutableDictionaryRef>(new Dictionary(capacity, keys ? *keys : CFDictionaryKeyCallBacks{},
                                                         values ? *values : CFDictionaryValueCallBacks{}));
}

} // namespace
} // namespace loom::standin

using namespace loom::standin;

extern "C" {

CFTypeID CFDictionaryGetTypeID(void) { return static_cast<CFTypeID>(Kind::dictionary); }

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    if (capacity < 0) return nullptr;
    return make_dictionary(static_cast<std::size_t>(capacity), keyCallBacks, valueCallBacks);
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    as_mutable<Dictionary>(theDict, "CFDictionarySetValue").set(key, value);
}

const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key) {
    return as<Dictionary>(theDict, "CFDictionaryGetValue").find(key);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
    return static_cast<CFIndex>(as<Dictionary>(theDict, "CFDictionaryGetCount").count());
}

} // extern "C"
