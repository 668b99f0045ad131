#pragma once
// The one place that reaches the platform's Audio Unit and CoreFoundation C API: Apple's SDK
// on macOS, our own declarations of the same names elsewhere (backed by the stand-in library).

#if defined(__APPLE__)
#include <AudioToolbox/AudioToolbox.h>
#include <CoreFoundation/CoreFoundation.h>
#else
#include "loom/standin/AudioToolbox.h"
#include "loom/standin/CoreFoundation.h"
#endif
