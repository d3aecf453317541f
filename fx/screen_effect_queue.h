#pragma once
#include <cstdint>

// The frame's queue of weighted full-screen effect settings, at most five.

constexpr int32_t kScreenEffectQueueSize = 5;

// Appends the pair; further ones are dropped.
void FX_QueueScreenEffect(const void* settings, float weight);
// Empties the queue.
void FX_ClearScreenEffectQueue();
// Applies the queued settings (a null record is skipped) and empties it.
void FX_ApplyScreenEffectQueue();
int32_t FX_GetScreenEffectQueueCount();
// Entry i of the queue (the settings record, null for an absent one, and
// its weight); false past the count.
bool FX_GetQueuedScreenEffect(int32_t index, const void** settings, float* weight);
