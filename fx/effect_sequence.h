#pragma once
#include <cstdint>

// The player's effect sequence and the effects' request flag as level code
// resets and raises them. The sequence draws the player with an overlay
// model and a per-vertex buffer; that drawing comes with the effects, so the
// record here keeps only what the calls change.
struct EffectSequence {
    int32_t state;            // 1 running, 0 stopped
    int32_t bufferFreeCount;  // how often its buffers were freed
};

extern EffectSequence g_effectSequence;

// Frees the sequence's buffers.
void FX_FreeEffectBuffers(EffectSequence* sequence);
// Starts (1) or stops (0) the sequence.
void FX_SetSequenceState(int32_t on);
// Raises the request flag that the effects take on their next update.
void FX_SetRequestFlag();
// Answers the flag and lowers it (the effects' update; tests).
bool FX_TakeRequestFlag();
