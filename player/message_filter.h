#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "player/states/player_state.h"

struct Instance;
struct PlayerObject;
class TargetRecord;

// The player's message filter: what belongs to equipment and weapons,
// whatever state she is in (item buttons, the grab tool, the aim, health
// items, carried items shown and hidden, weapon notices). It answers the
// message to pass it on, null when it consumed it; it never rewrites one.
PlayerMessage* PLAYER_FilterMessage(PlayerObject* owner, PlayerMessage* message);

// What the interaction button starts, by her interaction flags: true when
// an interaction state was entered (or the pickup requested).
bool PLAYER_StartInteraction(PlayerObject* owner);

// While set in the tracker's second flag word, items may not be used.
constexpr uint32_t kGameFlag2ItemsLocked = 0x800;

