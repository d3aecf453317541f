#pragma once
// Holding on to objects of the world: hauling the object her grapple line is
// hooked into (with a motor joint or a rope joint), working a turret with
// both sticks, moving with the carried object and a paired animation with
// her collision proxy off.
#include "core/math/vector.h"
#include "player/states/player_state.h"
#include "player/states/state_routines.h"

class SectionBounds;
struct Instance;
struct PhysicsJoint;
struct RigidBody;

// Moves while holding the interactive object of the action under way.
class PlayerStateHoldObjectMove : public PlayerLocalState {  // local 31
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// Her half of a paired animation with the object of slot 26, her collision
// proxy suspended meanwhile.
class PlayerStateProxyAnim : public PlayerLocalState {  // local 38
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    ObjectInteraction use{26, nullptr};
    int32_t followUp = 33;
};

// Holds the grapple line whose hook is linked to a physical object.
class PlayerStateGrabObject : public PlayerLocalState {  // local 39
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    int32_t groundKind = 0;
    float groundDelay = 0.0f;
};

// Hauls the linked object with a three-axis motor joint. The joint is the
// state's: the world's removal of it clears `joint`, and Exit or the
// destructor destroy what is left.
class PlayerStatePhysicsHoldA : public PlayerLocalState {  // local 40
public:
    using PlayerLocalState::PlayerLocalState;
    ~PlayerStatePhysicsHoldA() override;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    void AttachMotorJoint(RigidBody* body1, RigidBody* body2, const Vector& anchor1, const Vector& anchor2);

    float restDistance = 0.0f;
    float holdTimer = 0.0f;  // frames
    PhysicsJoint* joint = nullptr;
    Vector previousHand{};
};

// Hauls the linked object with a rope joint that reels it in.
class PlayerStatePhysicsHoldB : public PlayerLocalState {  // local 41
public:
    using PlayerLocalState::PlayerLocalState;
    ~PlayerStatePhysicsHoldB() override;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    void AttachRopeJoint(RigidBody* body1, RigidBody* body2, const Vector& anchor1, const Vector& anchor2);

    PhysicsJoint* joint = nullptr;
    Vector entryHand{};
};

// Works the turret of interaction slot 23: phases 0 taking hold, 1 working
// it, 2 letting go, 3 done (PlayerData.statePhase).
class PlayerStateTurnWheel : public PlayerLocalState {  // local 44
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    int32_t slot = 23;
    Instance* device = nullptr;
    int32_t followUp = 33;
    uint8_t follow = 0;
    float pitch = 0.0f;  // radians
    float yaw = 0.0f;
    int32_t useMode = 0;
};

// The instance she stands on: her carrier, else what a short probe through
// her position finds.
Instance* PLAYER_GetObjectUnderFeet();

// The hold states' tuning: the rope's rest length, pull-in speed and force
// limit are finite and positive.
void PLAYER_CheckHoldData(const SectionBounds& bounds, const uint8_t* tuning);
