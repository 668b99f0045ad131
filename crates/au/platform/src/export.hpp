#pragma once
// The Apple names that this library implements, declared with default visibility: the library
// builds with hidden visibility, so these names are all it exports. Sources reach the
// declarations only through this header.

#pragma GCC visibility push(default)
#include "loom/standin/AudioToolbox.h"
#include "loom/standin/CoreFoundation.h"
#pragma GCC visibility pop
