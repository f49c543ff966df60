#include "engine/platform/ProcessMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <climits>

namespace Engine::ProcessMemory {

void KeepLargeBlocksApart(std::size_t bytes) {
#if defined(__GLIBC__)
    const int value = bytes > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes);
    // Setting either one by hand also stops the library from moving them.
    mallopt(M_MMAP_THRESHOLD, value);
    mallopt(M_TRIM_THRESHOLD, value);
#else
    (void)bytes;
#endif
}

void ReleaseFreed() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace Engine::ProcessMemory
