#pragma once
// What a small LV2 host offers a plug-in besides its ports: a URID map, and a state dictionary
// for save and restore. Shared by the wrapper's tests and the tests of plug-ins built on it.

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace loom::test {

// URIs mapped to 1, 2, 3... in the order first asked for.
class UridMap {
public:
    UridMap() = default;
    UridMap(const UridMap&) = delete;
    UridMap& operator=(const UridMap&) = delete;

    LV2_URID map(const std::string& uri) {
        for (std::size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
        uris.push_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }
    // The features list offering this map, as a host passes it to instantiate.
    const LV2_Feature* const* features() const { return list; }

private:
    static LV2_URID map_uri(LV2_URID_Map_Handle handle, const char* uri) {
        return static_cast<UridMap*>(handle)->map(uri);
    }

    std::vector<std::string> uris;
    LV2_URID_Map record{this, map_uri};
    LV2_Feature feature{LV2_URID__map, &record};
    const LV2_Feature* list[2] = {&feature, nullptr};
};

// The features list of a host that offers none.
inline const LV2_Feature* const NO_FEATURES[] = {nullptr};

// One stored property.
struct Stored {
    std::vector<std::uint8_t> bytes;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
};

// The state dictionary a host keeps, with the store and retrieve functions it hands over.
struct StateMap {
    std::map<std::uint32_t, Stored> properties;
    std::size_t stores = 0;
    LV2_State_Status store_status = LV2_STATE_SUCCESS; // what store answers

    static LV2_State_Status store(LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                                  std::uint32_t type, std::uint32_t flags) {
        auto* self = static_cast<StateMap*>(handle);
        ++self->stores;
        if (self->store_status != LV2_STATE_SUCCESS) return self->store_status;
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        self->properties[key] = Stored{std::vector<std::uint8_t>(bytes, bytes + size), type, flags};
        return LV2_STATE_SUCCESS;
    }
    static const void* retrieve(LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                                std::uint32_t* flags) {
        auto* self = static_cast<StateMap*>(handle);
        const auto found = self->properties.find(key);
        if (found == self->properties.end()) return nullptr;
        *size = found->second.bytes.size();
        *type = found->second.type;
        *flags = found->second.flags;
        static constexpr std::uint8_t NOTHING = 0; // where an empty value points
        return found->second.bytes.empty() ? &NOTHING : found->second.bytes.data();
    }
};

} // namespace loom::test
