/*
 * Answers the host's extension_data query; only the state interface URI yields a pointer, to
 * STATE.
 */
#include "loom/lv2/extension_data.hpp"

#include "loom/lv2/state.hpp"

#include <string_view>

namespace loom::lv2 {

const void* extension_data(const char* uri) noexcept {
    if (uri == nullptr) return nullptr;
    if (std::string_view(uri) == LV2_STATE__interface) return &STATE;
    return nullptr;
}

} // namespace loom::lv2
