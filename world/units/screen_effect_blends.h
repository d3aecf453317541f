#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The screen-effect blends between units. A distance of -1 makes the blend
// full at once.
void STREAM_TriggerUnitLink(uint32_t effectId, int32_t unitId, float distance);
void STREAM_StopScreenEffectBlend(uint32_t effectId, int32_t unitId);
// The blended fog, clear colour, ambient colour and far distance of the
// frame.
void STREAM_UpdateUnitFog();
// Moves the reference positions of the incoming blends with the world origin.
void STREAM_ShiftScreenEffectBlends(const Vector& offset);
// Empties every blend slot (level start).
void STREAM_ClearScreenEffectBlends();
