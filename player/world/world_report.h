#pragma once
#include <cstdint>

#include "core/math/vector.h"

// What a headless run prints of the heroine against the world: the kind of
// ground her correction found, whenever it changes or the height she stands
// at moves by 8 or more since the last line, and the first frame of each
// run of wall pushes.

enum class PlayerGroundKind : uint8_t { None, Plain, Steep, Pressed, Below };

// The word each kind prints as.
const char* PLAYER_GroundKindName(PlayerGroundKind kind);
void PLAYER_ReportGround(PlayerGroundKind kind, const Vector& position);
// push is this frame's push (zero: none).
void PLAYER_ReportWallPush(const Vector& push, const Vector& position);
// Forgets the last lines (a new player).
void PLAYER_ResetWorldReport();
