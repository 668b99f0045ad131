/*
 * Loads shared libraries at run time through one interface: LoadLibraryA, GetProcAddress and
 * FreeLibrary on Windows, dlopen, dlsym and dlclose elsewhere, with handles passed as void*.
 * library_error reads the platform's most recent error, so it belongs right after the failing
 * call.
 */
#include "loom/core/shared_library.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace loom {

#if defined(_WIN32)

void* open_library(const std::string& path) noexcept { return reinterpret_cast<void*>(LoadLibraryA(path.c_str())); }

void* library_symbol(void* library, const char* name) noexcept {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close_library(void* library) noexcept {
    if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

std::string library_error() {
    const DWORD code = GetLastError();
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                   sizeof text, nullptr);
    // FormatMessageA returns 0 when it finds no text, leaving out empty so the numeric code is
    // reported.
    std::string out(text, n);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out.empty() ? "error " + std::to_string(code) : out;
}

#else

// RTLD_NOW resolves every symbol at load, so unresolved ones fail here instead of at first call;
// RTLD_LOCAL keeps the library's symbols out of later lookups.
void* open_library(const std::string& path) noexcept { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* library_symbol(void* library, const char* name) noexcept { return dlsym(library, name); }

void close_library(void* library) noexcept {
    if (library != nullptr) dlclose(library);
}

std::string library_error() {
    const char* why = dlerror();
    return why != nullptr ? why : "cannot load the module";
}

#endif

} // namespace loom
