#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// The player's damage and her turn into a reaction, as far as her health and
// animation exist: the debug menu's "Hurt Caltho" uses them.

// Fields of the player object's data block.
constexpr uint32_t kPlayerBaseHealthOffset = 164;    // float
constexpr uint32_t kPlayerHitReactionOffset = 2602;  // u16 anim-graph state

// The player object's data block from `offset` on, when its object's file
// holds `size` bytes there; else null with a warning naming the field.
const uint8_t* PLAYER_ObjectField(const Instance* player, uint32_t offset, uint32_t size, const char* what);

// Type 14 changes nothing; any other amount is taken from her health, which
// game variable 63 shows, and heads-up fade group 1 is triggered.
void PLAYER_ApplyDamage(float amount, int32_t type, const void* record);

// The turn from the instance's heading to the point, wrapped into (-pi, pi]
// (0 for a point where she stands),
// and the change of its base section's anim-graph state, mirrored when the
// turn is above 0; the section is drawn at full weight. Returns the turn.
float PLAYER_ChangeStateToward(Instance* instance, const Vector& point, int32_t state);

// The debug menu's "Hurt Caltho": a quarter of her object's base health,
// truncated, as damage of type 0, and her hit reaction toward herself.
void PLAYER_DebugHurt();
