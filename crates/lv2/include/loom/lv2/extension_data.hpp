#pragma once
// `LV2_Descriptor.extension_data`: the interfaces every loom LV2 plug-in offers.

namespace loom::lv2 {

// [any-thread] The state interface for LV2_STATE__interface; null for any other URI and null.
const void* extension_data(const char* uri) noexcept;

} // namespace loom::lv2
