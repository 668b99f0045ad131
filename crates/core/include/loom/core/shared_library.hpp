#pragma once
// Loading a plug-in module and finding its symbols, for loom's own hosts (the tool, the tests):
// dlopen and dlsym on Linux and macOS, LoadLibrary and GetProcAddress on Windows. The one place
// where module loading differs between platforms.
#include <string>

namespace loom {

// The module at `path`, loaded with its symbols resolved now and kept to itself; null if it
// cannot be loaded (`library_error` says why).
void* open_library(const std::string& path) noexcept;
// The address of the exported symbol `name` of `library`, or null.
void* library_symbol(void* library, const char* name) noexcept;
// Unloads `library` (a null one is ignored).
void close_library(void* library) noexcept;
// Why the last `open_library` on this thread failed, as the system says it.
std::string library_error();

} // namespace loom
