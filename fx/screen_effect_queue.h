#pragma once
#include <cstdint>

// The frame's queue of weighted full-screen effect settings blocks: several
// sources (ambience levels, the units around the camera) may each want one
// in the same frame. Emptied when the frame's drawing begins, applied after
// the effects are drawn. A negative weight overrides: that entry is applied
// at its own strength and scales the positive entries by its complement.

constexpr int32_t kScreenEffectQueueSize = 5;

struct ScreenEffectQueue {
    struct Entry {
        const void* settings;
        float weight;
    };
    Entry entries[kScreenEffectQueueSize];
    int32_t count;
};

extern ScreenEffectQueue g_screenEffectQueue;
// Where applied blocks go: FSEFFECT_ApplySettings (tests put a recorder here).
extern void (*g_screenEffectApply)(const void* settings, float weight);

// Appends the pair while fewer than five are queued; later ones are dropped.
void FX_QueueScreenEffect(const void* settings, float weight);
void FX_ClearScreenEffectQueue();
// Hands each block to the renderer's effect set at its weight (a null block,
// absent settings, is skipped) and empties the queue.
void FX_ApplyScreenEffectQueue();
int32_t FX_GetScreenEffectQueueCount();
// Entry i of the queue; false past the count.
bool FX_GetQueuedScreenEffect(int32_t index, const void** settings, float* weight);
