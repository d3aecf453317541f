#pragma once
#include <cstdint>

struct Instance;

// The effect calls cinematics make: full-screen effects by id and unit,
// effects a cinematic owns, and an instance's soft-body parts. Until the
// effects manager takes them over, each call is noted with its arguments and
// the state it sets is kept for whoever asks.

// Starts a full-screen effect of a unit; a negative strength starts it faded
// out.
void FSFX_Start(int32_t effectId, int32_t unitId, float strength);
void FSFX_Stop(int32_t effectId, int32_t unitId);
void FSFX_SetStrength(int32_t effectId, int32_t unitId, float strength);
// Whether the effect runs, and its strength (0 when it does not).
bool FSFX_IsRunning(int32_t effectId, int32_t unitId);
float FSFX_GetStrength(int32_t effectId, int32_t unitId);

// The mark of effects a cinematic started: bit 0x80 of the high byte of a
// primitive's segment id, which its emitters hand on to their records.
constexpr uint32_t kFxCineOwnedMark = 0x80;
constexpr uint16_t kFxCineOwnedSegment = uint16_t(kFxCineOwnedMark << 8);
// Ends every record of the effects manager's lists carrying the mark.
void FX_EndMarkedEffects(uint32_t mark);

// One soft-body part of an instance (an index among its parts).
bool FX_IsSoftBodyActive(Instance* instance, int32_t part);
void FX_StartSoftBodyPart(Instance* instance, int32_t part);
void FX_StopSoftBodyPart(Instance* instance, int32_t part);
