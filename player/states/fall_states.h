#pragma once
// The airborne states without a take-off and the way back to the ground:
// the fall (walking off an edge, letting go, a jump whose target went
// away), which keeps looking for something to grab; the slide down a
// surface too steep to stand on; the landing the flight's ground probe
// found; and the drop after a knock-back or a one-shot action, which
// recovers on the ground.
#include <cstdint>

#include "core/math/vector.h"
#include "player/player_probes.h"
#include "player/states/player_state.h"

struct Instance;

class PlayerStateFall : public PlayerLocalState {  // local 2
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

class PlayerStateSteepFall : public PlayerLocalState {  // local 4
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
};

class PlayerStateLand : public PlayerLocalState {  // local 22
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

class PlayerStateDrop : public PlayerLocalState {  // local 48
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    uint8_t recover = 0;   // 1: she gets up into ground movement, else the action animation
    uint8_t onGround = 0;
    float slideTimer = 0.0f;
    float contactTimer = 0.0f;
    uint32_t microseconds = 0;  // since she last touched the ground, for the recovery window
};

// The fall's own target search (jump kind 26) along her current velocity;
// her launch velocity becomes what the search left in it.
bool PLAYER_FindFallTarget();

// The grab the fall takes this frame: the pending kind to hand over (0 for
// none) and whether a ledge may be taken. With the hold-to-grab switch
// (game variable 33) she grabs only while action 231 is held.
struct FallGrabChoice {
    uint32_t kind;
    bool ledgeAllowed;
};
FallGrabChoice PLAYER_ChooseFallGrab();

// The gravity of a steep slide without its part into the surface, steered
// along the surface when it points into it; the world velocity she should
// have next. Answers false on a surface flat enough to stand on.
bool PLAYER_SteepFallVelocity(const Vector& velocity, const Vector& normal, Vector* out);
