#pragma once
// The jump take-off.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include <cstdint>

#include "core/math/vector.h"
#include "player/states/player_state.h"

struct Instance;
struct LedgeSweepHit;

class PlayerStateJumpTakeoff : public PlayerLocalState {  // local 37
public:
    using PlayerLocalState::PlayerLocalState;
};

// Every jump and fall falls at this rate (units per frame squared).
constexpr float kJumpGravity = -5.72443f;

// The heading a jump of her current jump kind leaves along, in [0, 2π):
// turned round, to a side, along the stick, off a hang, or the way the
// blend controller is turning her.
float PLAYER_GetJumpHeading();

// How high she meets the hit's grab point, 0 to 3, for the hang states to
// choose their entry by.
int32_t PLAYER_ClassifyGrabHeight(const LedgeSweepHit& hit, int32_t kind);

// Sweeps the flight of a jump of the kind with the velocity (lateral,
// forward, up) from the position for something to grab. Found: the target
// is stored in her data (grab markup, point, heading, hang point, flight
// time) and the velocity becomes the launch that brings her hands there, in
// the target's heading frame. Not found: the velocity gets the carrier's
// motion, in the jump heading's frame, and the flight time is 0.
bool PLAYER_FindJumpTarget(int32_t kind, Vector* velocity, const Vector& carrierVelocity, float heading,
                           const Vector& position, bool excludePrevious);

// The launch of her current jump kind: its velocity scaled by the stick
// where the kind asks, the target search with the carrier's motion, and
// the kind's alternate launch toward the markup she holds. Writes her
// launch velocity; answers whether a target was found.
bool PLAYER_SelectJumpLaunch(Instance* carrierOwner);
