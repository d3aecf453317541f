#pragma once
#include <cstdint>

// Writes the collectable statistics into their game variables; with partial
// set only the per-level ones.
void COLLECT_Publish(int32_t partial);
