#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// The player's animation playback, object events and segments, as the shell
// calls them until her animation and blend controller exist: a tuning index
// is its own animation number, nothing plays, no event fires.

// The animation number of a tuning index for the current costume.
int32_t PLAYER_GetCostumeAnim(int32_t tuningIndex);
// Plays a tuning animation on the player (layer or option byte as given).
void PLAYER_PlayAnim(Instance* player, int32_t tuningIndex, int32_t option);
// Fires object event n of the player's object at a segment (255: none).
void PLAYER_FireObjectEvent(Instance* player, int32_t event, int32_t segment, int32_t value);
// The player's segment nearest to a point; 255 without segment matrices.
int32_t PLAYER_FindNearestSegment(Instance* player, const Vector& point);
// Ends the upper-body animation.
void PLAYER_EndUpperBodyAnim();
// Moves the upper layer's weight toward its target while the blend timer runs.
void PLAYER_UpdateUpperLayerWeight();
