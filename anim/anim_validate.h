#pragma once
#include <cstddef>
#include <cstdint>

// Checks an animation block before it is used: the header (at least one
// frame of at least one tick), the offset table and the mask arrays inside
// the block, and, from each data section's start, the channel blocks a
// layer can read there (up to a walk over every segment, or to the block's
// end): each inside the block, of kind 0, 1 or 2, a keyed one with at least
// one key and spans of at least 1 that cover every frame. Data section 0
// must hold at least the root segment's blocks. False with the problem
// written into `problem` when a check fails.
bool ANIM_ValidateBlock(const uint8_t* block, uint32_t size, char* problem, size_t problemSize);
