#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct PlayerData;

// The corrections after the heroine moved, in the order her after-move
// handler runs them: the ground and her carrier, the proxy's move, then
// (after the push-pull and roll placements) walls, water and steps. Each is
// switched on by a bit of the move-flag word her current state sets. Also
// her look target's upkeep and the trail of her recent positions.

// Move flags that switch them.
constexpr uint32_t PLAYERMOVE_GROUND = 0x8;
constexpr uint32_t PLAYERMOVE_WATER = 0x40;
constexpr uint32_t PLAYERMOVE_WALLS = 0x200;
constexpr uint32_t PLAYERMOVE_WALLS_AND_STEPS = 0x800;
constexpr uint32_t PLAYERMOVE_NO_PROXY = 0xC0000000;

// Frame flags they set.
constexpr uint32_t PLAYERTOUCH_STANDING = 0x4;
constexpr uint32_t PLAYERTOUCH_WALL_GROUND = 0x4000;
constexpr uint32_t PLAYERTOUCH_LIMB_WATER_B = 0x40000;
constexpr uint32_t PLAYERTOUCH_LIMB_WATER_A = 0x80000;

// What the water correction found this frame (0x400 without it).
extern uint32_t g_playerWaterResult;

void PLAYER_CorrectGround(Instance* player);
void PLAYER_MoveProxyAfterMove(Instance* player);
void PLAYER_ProbeWallsAfterMove(Instance* player);
void PLAYER_ProbeWaterAfterMove(Instance* player);
void PLAYER_ProbeStepsAfterMove(Instance* player);
// Notes where she stands; a fall that takes her a body's height below the
// lowest point of the world's collision meshes can never land, and ends as
// a deadly fall does. Should she survive that (health off, no damage), she
// is put back where she last stood and falls from there.
void PLAYER_EndFallBelowWorld(Instance* player);
void PLAYER_UpdateLookTarget(Instance* player);
void PLAYER_RecordTrail(PlayerData* data, Instance* player);
// A point of the trail: (1, 0) the newest, further back as a, b and the
// trail weights grow.
void PLAYER_SampleTrail(const PlayerData* data, float a, float b, Vector* out);
