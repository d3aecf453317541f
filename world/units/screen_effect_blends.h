#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The screen-effect blends between units: full-screen effect settings that
// units and signals ask for fade in with the player's distance from where
// they were triggered, and fade the others out. At most one blend is
// incoming or full at a time.
struct ScreenEffectBlend {
    Vector position;    // the player's position when it was triggered
    float weight;       // handed to the renderer this frame
    float share;        // kept from the last frame it was incoming or full
    float startShare;   // the share it had when it was triggered again
    float distance;     // over which it fades in; -1 full, 0 outgoing
    uint32_t effectId;  // DTPData id of the settings record; 0 a free slot
    int32_t ownerId;    // the unit that triggered it
};
constexpr int kScreenEffectBlendCount = 4;

// Starts a blend; a distance of -1 makes it full at once. Id 0 does nothing;
// the same effect and owner again while it is not outgoing does nothing.
void STREAM_TriggerUnitLink(uint32_t effectId, int32_t ownerId, float distance);
// Frees the first slot of the effect and owner (its other fields stay).
void STREAM_StopScreenEffectBlend(uint32_t effectId, int32_t ownerId);
// Gives the first full slot of the effect and owner a weight.
void STREAM_SetScreenEffectBlendWeight(uint32_t effectId, int32_t ownerId, float weight);
// Empties every slot but its position (level start).
void STREAM_ClearScreenEffectBlends();
// Moves the reference positions of the incoming blends with the world origin.
void STREAM_ShiftScreenEffectBlends(const Vector& offset);
// Once per drawn frame: the weights of this frame, queued with their
// settings for the effects (under water only the focus unit's under-water
// effect is queued).
void STREAM_UpdateScreenEffectBlends();
const ScreenEffectBlend& STREAM_GetScreenEffectBlend(int index);
