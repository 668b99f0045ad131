// CFData: an immutable copy of a run of bytes. A length of 0 is allowed; CFDataGetBytePtr then
// still gives a valid, non-NULL pointer (to no bytes). A negative length, or NULL bytes with a
// positive length, gives NULL. Data objects compare by their bytes as dictionary keys.

#include "cf_object.hpp"
#include "export.hpp"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

namespace loom::standin {
namespace {

class Data final : public Object {
public:
    static constexpr Kind KIND = Kind::data;

    Data(const UInt8* from, std::size_t length) : Object(KIND), bytes(from, from + length) {}

    bool same_content(const Object& other) const noexcept override {
        return other.kind == KIND && static_cast<const Data&>(other).bytes == bytes;
    }
    CFHashCode content_hash() const noexcept override {
        return std::hash<std::string_view>{}({reinterpret_cast<const char*>(pointer()), bytes.size()});
    }

    const UInt8* pointer() const noexcept {
        static constexpr UInt8 none = 0;
        return bytes.empty() ? &none : bytes.data();
    }

    const std::vector<UInt8> bytes;
};

CFDataRef make_data(const UInt8* bytes, std::size_t length) noexcept {
    return ref_of<CFDataRef>(new Data(bytes, length));
}

} // namespace
} // namespace loom::standin

using namespace loom::standin;

extern "C" {

CFTypeID CFDataGetTypeID(void) { return static_cast<CFTypeID>(Kind::data); }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
    return make_data(bytes, static_cast<std::size_t>(length));
}

const UInt8* CFDataGetBytePtr(CFDataRef theData) { return as<Data>(theData, "CFDataGetBytePtr").pointer(); }

CFIndex CFDataGetLength(CFDataRef theData) {
    return static_cast<CFIndex>(as<Data>(theData, "CFDataGetLength").bytes.size());
}

} // extern "C"
