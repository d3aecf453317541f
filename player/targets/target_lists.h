#pragma once
#include <cstdint>

struct Instance;

// The player's target categories as the machine's messages reach them until
// the categories exist: an instance enabled, disabled or removed is noted.
void PLAYER_EnableTargetInstance(Instance* instance, bool enable);
void PLAYER_RemoveInstanceFromTargetLists(Instance* instance);

// Aiming, focus and heads-up markers, until they exist: no markers, no look
// turn, no focus.
void PLAYER_UpdateHudMarkers();
void PLAYER_ResetHudMarkers();
void PLAYER_UpdateLookDirection(Instance* player);
bool PLAYER_CanStartFocus();
void PLAYER_StartFocus(Instance* instance, int32_t duration, int32_t value);
// The end of the special aim (its timer ran out).
void PLAYER_EndSpecialAim();

// Whether she has a target locked: never, until targeting exists.
bool PLAYER_IsTargetLocked();
