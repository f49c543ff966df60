/*
 * Reports a failed check on stderr, flushes it so the text is out, then aborts the process.
 */
#include "engine/core/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace Engine {

void AssertFailed(const char* condition, const char* message, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", file, line, condition, message);
    std::fflush(stderr);
    std::abort();
}

}  // namespace Engine
