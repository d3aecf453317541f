#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// The effects of instances: the object's start effects, the effects ended
// with an instance, and the soft-body parts (240 bytes each).

// Sets up the effects manager for a level.
void FX_Init();
// Runs one of the object's effect records for the instance.
void FX_RunInstanceEffectCommand(Instance* instance, const void* record, int32_t a, int32_t b);
// Ends the effects owned by or aimed at the instance.
void FX_EndInstanceEffects(Instance* instance);
// Soft-body parts: set-up (false when the part cannot be anchored), start,
// settling, reset, and the moves and turns of their instance.
bool FX_InitSoftBodyAnchor(Instance* instance, void* description, int32_t mode, uint8_t* part);
void FX_StartSoftBody(uint8_t* parts);
void FX_SettleSoftBody(Instance* instance, int32_t steps);
void FX_ResetSoftBody(uint8_t* part);
void FX_MoveSoftBodies(Instance* instance, const Vector& offset);
void FX_TurnSoftBodies(Instance* instance, const Vector& oldRotation, const Vector& newRotation);

// The player's effect sequence: its state (0: not running) and the extra
// draw of the player with the sequence's overlay model while it runs.
int32_t FX_GetSequenceState();
void FX_DrawSequencePass(Instance* instance, int32_t code, float depth, uint32_t flags);
