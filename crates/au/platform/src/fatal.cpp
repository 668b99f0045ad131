/*
 * Reports a broken caller precondition on standard error, then aborts the process.
 */
#include "fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace loom::standin {

void fatal(const char* function, const char* what) noexcept {
    std::fprintf(stderr, "loom_au_platform: %s: %s\n", function, what);
    std::abort();
}

} // namespace loom::standin
