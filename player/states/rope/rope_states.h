#pragma once
// Hanging from a line: a rope hung in the level, or the grapple's line shot
// at a grapple target. One base state holds the line and the climber the
// rope proxy hangs under it; the pushed states on top of it choose the
// animation and what the stick does (swing pushes, climbing, turning, the
// grapple's run-up) and hand everything else down to the base.
#include <cstdint>

#include "core/math/vector.h"
#include "player/states/player_state.h"
#include "world/instance/instance.h"

struct MarkupLink;
struct RopeProxy;

// Local 59. Entered with the allowed line length (an integer) when the
// grapple attaches, else without argument.
class PlayerStateRopeGrab : public PlayerLocalState {
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    InstanceRef rope{};
    float swingAngle = 0.0f;  // signed tilt of her body from the vertical (radians)
    uint8_t moving = 0;       // a climb, turn or push was asked for this frame
    float lastClimberSpeed = 0.0f;
    float climberSpeed = 0.0f;
    float reversalSpeed = 0.0f;  // at the last swing reversal faster than 15
    uint8_t alongFacing = 0;     // the grapple came in along the target's facing
    int32_t savedControllers = 0;
    float stickTimer = 0.0f;
    float noJumpTime = 0.0f;
    float heading = 0.0f;  // of the swing plane the stick is measured against
    uint8_t pushing = 0;
    uint8_t firstSwing = 1;
    int32_t holdState = 0;  // action 169 after its debounce
    float holdDebounce = 0.0f;
    uint8_t holdPending = 0;
    int32_t stickResult = 0;  // 0 nothing, 1 turn, 2 climb, 3 push or run-up
    // The pushed state the last replacement took down (-1 none): some
    // siblings enter differently after a given one.
    int32_t previousPushed = -1;
    uint8_t grapple = 0;  // the line is the grapple's
};

class PlayerStateRopeEnter : public PlayerState {  // global 101
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    int32_t frames = 0;
};
// 102, and the common exit of 102, 104, 111 and 112.
class PlayerStateRopeSwing : public PlayerState {
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
class PlayerStateRopeSwingA : public PlayerState {  // global 103
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
class PlayerStateRopeSwingB : public PlayerStateRopeSwing {  // global 104
public:
    using PlayerStateRopeSwing::PlayerStateRopeSwing;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
};
// 105 and 106 differ in their animations only.
class PlayerStateRopeClimbUp : public PlayerState {  // global 105
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
};
class PlayerStateRopeClimbDown : public PlayerStateRopeClimbUp {  // global 106
public:
    using PlayerStateRopeClimbUp::PlayerStateRopeClimbUp;
    void Enter(StateContext* context, const StateMessage& message) override;
};
class PlayerStateRopeTurnA : public PlayerState {  // global 107
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
};
class PlayerStateRopeTurnB : public PlayerStateRopeTurnA {  // global 108
public:
    using PlayerStateRopeTurnA::PlayerStateRopeTurnA;
    void Enter(StateContext* context, const StateMessage& message) override;
};
class PlayerStateRopeShorten : public PlayerState {  // global 109
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    float length = 0.0f;
};
class PlayerStateRopeAttach : public PlayerState {  // global 110
public:
    using PlayerState::PlayerState;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    float length = 0.0f;
    uint8_t firstFrame = 1;
};
class PlayerStateRopeMoveA : public PlayerStateRopeSwing {  // global 111
public:
    using PlayerStateRopeSwing::PlayerStateRopeSwing;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    float timer = -1.0f;  // -1 stopped
};
class PlayerStateRopeMoveB : public PlayerStateRopeSwing {  // global 112
public:
    using PlayerStateRopeSwing::PlayerStateRopeSwing;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
};
class PlayerStateRopeDrop : public PlayerState {  // global 113
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
};
class PlayerStateGrappleSwing : public PlayerState {  // global 114
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    int32_t side = 0;
    float boost = 0.0f;
    float idleTimer = 0.0f;
    int32_t frameCount = 0;
    uint8_t turnaround = 0;
};
class PlayerStateRopeMoveC : public PlayerState {  // global 115
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
class PlayerStateRopeMoveD : public PlayerState {  // global 116
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    int32_t side = 0;
    float timer = 0.0f;
};

// The rope base under the state on top, or null while local 59 is not the
// base.
PlayerStateRopeGrab* PLAYER_RopeBase();
// The proxy of the base's rope (its query 219), or null.
RopeProxy* PLAYER_RopeProxy(const PlayerStateRopeGrab* state);

// The stick and its outcomes. Every routine returns without effect while
// the rope, its proxy or (where it needs one) the climber body is missing.
void PLAYER_RopeHandleStick(PlayerStateRopeGrab* state, RopeProxy* proxy);
void PLAYER_RopeTurn(PlayerStateRopeGrab* state, RopeProxy* proxy);
void PLAYER_RopeClimb(PlayerStateRopeGrab* state, RopeProxy* proxy);
void PLAYER_RopeSwingPush(PlayerStateRopeGrab* state, RopeProxy* proxy);
void PLAYER_GrappleSwingPush(PlayerStateRopeGrab* state, RopeProxy* proxy);
bool PLAYER_RopeCanSwingPush(const PlayerStateRopeGrab* state, const RopeProxy* proxy);
bool PLAYER_GrappleCanSwingPush(const PlayerStateRopeGrab* state, const RopeProxy* proxy);
// Whether she hangs still on the grapple line: its swing on top, barely
// tilted, the climber barely moving along the rope and the stick at rest.
bool PLAYER_IsGrappleSwingCalm(const PlayerStateRopeGrab* state, const RopeProxy* proxy);
// The push has run its course: the climber slows while still moving the
// way it was pushed.
bool PLAYER_RopeSwingPeaked(const PlayerStateRopeGrab* state, const RopeProxy* proxy);
// Jumps her off the line: kind 16 without a climber or from a line fixed at
// both ends, else 18 (rope) or 7, 8, 9 (grapple) with a launch from the
// swing, a kick to the rope, then the take-off.
void PLAYER_RopeJumpOff(const InstanceRef& rope, PlayerObject* owner, float angle, float reversalSpeed);
void PLAYER_RopeTwistToHeading(PlayerStateRopeGrab* state, RopeProxy* proxy);
void PLAYER_GrappleOrientStick(PlayerStateRopeGrab* state);
// Her facing against the grapple target's: the cosine between her first
// axis and the target's facing line, and between her first axis and the
// target's first axis (0 without a target).
float PLAYER_GrappleAlong(const PlayerStateRopeGrab* state);
float PLAYER_GrappleLateral(const PlayerStateRopeGrab* state);
// The side of the target she swings on: 1, 2, or 0 for none.
int32_t PLAYER_GrappleSide(const PlayerStateRopeGrab* state);
int32_t PLAYER_RopeSwingSide(const PlayerStateRopeGrab* state);
float PLAYER_GrappleStickAlong(const PlayerStateRopeGrab* state, bool across);
bool PLAYER_GrappleStickPushes(const PlayerStateRopeGrab* state, float climberSpeed);
bool PLAYER_SignsOpposite(float a, float b);
bool ROPE_IsNearUpperEnd(const RopeProxy* proxy);
bool ROPE_IsNearLowerEnd(const RopeProxy* proxy);
Vector ROPE_GetClimberVelocity(const RopeProxy* proxy);
// Takes a ledge in reach of a grapple swing (local 54 or 56).
void PLAYER_RopeCatchLedge(PlayerStateRopeGrab* state);
void PLAYER_GrappleSwingAnim(PlayerStateGrappleSwing* state, PlayerStateRopeGrab* base);

// The line of the grapple's hook: the hook's first child rope, else one
// born from the first rope object the hook's object depends on, strung from
// the hook toward the tool in her hand.
Instance* PLAYER_FindGrappleRope(Instance* item);
// While the flight carries her to a rope, the rope's free end is drawn
// toward her grab point over the last `window` frames.
void PLAYER_PullRopeTowardGrab(float timeLeft, const MarkupLink* link, Instance* rope, const Vector& grabPoint,
                               float window);

// How the grapple line is drawn while she hangs from it: 8 while the line
// is pulled taut along the target (112 on top of local 59), 9 while she
// swings on it (114), else 0. Her anchor is then the line's upper end.
int32_t PLAYER_GrappleLineState();
bool PLAYER_GetGrappleAnchor(Vector* anchor);

class SectionBounds;
// The load check of the rope tuning: the hang shape lies inside the file,
// the speeds and lengths are finite.
void PLAYER_CheckRopeData(const SectionBounds& bounds, const uint8_t* tuning);
