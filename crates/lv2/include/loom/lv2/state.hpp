#pragma once
// The LV2 state interface: the parameter state bytes (loom::state) as one property of type
// atom:Chunk under the plug-in's state key, stored plain and portable.

#include <lv2/state/state.h>

namespace loom::lv2 {

// `save` [any thread but the instantiation class; may run beside run]: stores the state bytes
// with LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, which suits whatever the host asks for.
// Fails with LV2_STATE_ERR_NO_FEATURE when the host gave no urid:map at instantiation, and
// passes on a status the store function fails with.
// `restore` [instantiation class]: a retrieved chunk goes to loom::state::load. No property
// under the key leaves the parameters as the control ports set them (success); another type
// is refused with LV2_STATE_ERR_BAD_TYPE, bytes that are not a state (empty, over
// loom::state::MAX_BYTES or refused by the loader) with LV2_STATE_ERR_UNKNOWN; a refusal
// changes nothing. Restored values stand until a control port changes (see
// Instance::take_controls_as_read).
extern const LV2_State_Interface STATE;

} // namespace loom::lv2
