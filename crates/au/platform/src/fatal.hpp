#pragma once
// Broken preconditions of callers (a NULL or wrong-kind object handed to a CoreFoundation
// function) end the process with a message, where Apple's frameworks would crash.

namespace loom::standin {

// Writes "loom_au_platform: <function>: <what>" to standard error and aborts.
[[noreturn]] void fatal(const char* function, const char* what) noexcept;

} // namespace loom::standin
