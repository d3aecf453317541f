#pragma once
// The jump take-off: the crouch before a jump, the launch it chooses and
// the search of its flight for something to grab; the launch on the
// animation's event hands over to the flight (local 1).
#include <cstdint>

#include "core/math/vector.h"
#include "player/states/player_state.h"

struct Instance;
struct LedgeSweepHit;
struct MarkupLink;
struct PlayerObject;

class PlayerStateJumpTakeoff : public PlayerLocalState {  // local 37
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    float timer = 0.0f;  // frames since Enter
};

// Every jump and fall falls at this rate (units per frame squared).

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

// Ends the take-off: a standing jump with the stick well over turns to it
// and becomes a running one (unless jump compression is off), the carrier
// is let go, a target's launch is solved again from where she is now (a
// moving target has moved on for the frames of the take-off), and the
// flight begins.
void PLAYER_LaunchJump(PlayerStateJumpTakeoff* state, PlayerObject* owner);

// A ledge found late in a jump or fall: how far her hands are from it, the
// link, its edge, the nearest point of the edge and the parameter along the
// link (edge index plus the fraction along it).
struct LateLedge {
    float distance;
    MarkupLink* link;
    int32_t edge;
    Vector point;
    float param;
};
// While she has not dropped too far below where the fall began: the ledge
// edge nearest the reach from her hand ahead and up that she faces, within
// the tuning's distance.
bool PLAYER_FindLateLedge(LateLedge* out);

// The segment the airborne alignment fits to the target: the hand segment
// for a hang-class grab of a ledge and for the hang and point kinds, else
// the root's.
int32_t PLAYER_GetJumpAlignSegment();

// Whether jump compression is switched off in the debug menu (the jump
// then launches without its take-off).
bool PLAYER_JumpCompressionOff();
