#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// The soft-body parts of instances (240 bytes each).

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
