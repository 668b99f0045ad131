#include "loom/lv2/state.hpp"

#include "loom/core/state.hpp"
#include "loom/lv2/instance.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace loom::lv2 {

namespace {

LV2_State_Status state_save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle store_handle,
                            std::uint32_t /*flags*/, const LV2_Feature* const* /*features*/) noexcept {
    const Instance* w = Instance::from(handle);
    if (w == nullptr || store == nullptr) return LV2_STATE_ERR_UNKNOWN;
    if (w->state_key == 0 || w->chunk_type == 0) return LV2_STATE_ERR_NO_FEATURE;
    // Little-endian and free of pointers and paths: plain and portable, whatever the host asks.
    const std::vector<std::uint8_t> bytes = state::save(w->param_set);
    return store(store_handle, w->state_key, bytes.data(), bytes.size(), w->chunk_type,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status state_restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                               LV2_State_Handle retrieve_handle, std::uint32_t /*flags*/,
                               const LV2_Feature* const* /*features*/) noexcept {
    Instance* w = Instance::from(handle);
    if (w == nullptr || retrieve == nullptr) return LV2_STATE_ERR_UNKNOWN;
    if (w->state_key == 0 || w->chunk_type == 0) return LV2_STATE_ERR_NO_FEATURE;
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t value_flags = 0;
    const void* value = retrieve(retrieve_handle, w->state_key, &size, &type, &value_flags);
    // Nothing saved: the control ports, which the host restores itself, hold every value.
    if (value == nullptr) return LV2_STATE_SUCCESS;
    if (type != w->chunk_type) return LV2_STATE_ERR_BAD_TYPE;
    if (size == 0 || size > state::MAX_BYTES) return LV2_STATE_ERR_UNKNOWN;
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(value), size);
    if (!state::load(w->param_set, bytes)) return LV2_STATE_ERR_UNKNOWN;
    // The restored values stand over the ports as they are now; a port the host changes later
    // (restoring its port values after this, say) is read again.
    w->take_controls_as_read();
    return LV2_STATE_SUCCESS;
}

} // namespace

const LV2_State_Interface STATE = {state_save, state_restore};

} // namespace loom::lv2
