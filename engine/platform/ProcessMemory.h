// ProcessMemory: what the process holds from the system. By default the C library's heap moves
// its threshold for separately mapped blocks up each time such a block is freed, so that later
// large buffers (pixel surfaces, vertex and particle arrays) land inside the heap, where a level's
// freed buffers stay resident between the blocks still in use. The game fixes the threshold and
// hands free pages back between levels, so its footprint is what the current level needs.
#pragma once

#include <cstddef>

namespace Engine::ProcessMemory {

// Blocks of at least `bytes` get pages of their own, returned to the system when freed, and the
// heap gives back free space at its top beyond `bytes`. Call once at start-up, before the first
// large allocation. A no-op where the C library has no such settings.
void KeepLargeBlocksApart(std::size_t bytes = 128 * 1024);

// Gives the heap's free pages back to the system (a no-op where the C library cannot). Costs a
// walk over the heap, about a millisecond: call it between levels, never every frame.
void ReleaseFreed();

}  // namespace Engine::ProcessMemory
