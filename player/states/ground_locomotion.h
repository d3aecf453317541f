#pragma once
// Ground locomotion: standing, walking and running, and the two stances.
// These states do not move her: the animation the blend controller plays
// does. They set her motion mode, collision shape and what she may do, keep
// the stick band and the walk's playback rate, and handle their few actions.
#include <cstdint>

#include "player/states/player_state.h"

class SectionBounds;
struct InterpoBlend;
struct Vector;

// Her velocity (local, y forward negated) turned into the world, and back.
Vector PLAYER_VelocityToWorld(const Vector& local);
Vector PLAYER_VelocityToLocal(const Vector& world);

// The tracker's control lock: while 1 the camera ignores its look actions
// and she skips her markup searches (the edge-jump gate reads it).
extern uint8_t g_playerControlLock;

// The band an Enter argument starts the first classification from: -1 to 4
// as given; anything else (an entry record some callers pass) starts from
// above every threshold, band 5, so the first classification uses the lower
// edges of the hysteresis.
int32_t PLAYER_StartingBand(uintptr_t argument);
// The walk's playback rate at stick magnitude m in a band (1 to 4), from her
// tuning; a result of 0 or less becomes 0.01.
float PLAYER_WalkSpeed(int32_t band, float m);
// Action 108 in 33 and 34: a drop into a hang at the edge behind her when it
// is near enough, within the cone and with no ground beyond it.
void PLAYER_DropIntoHangBehind(PlayerObject* owner);
// The stance interaction choice of 23 and 43 (the interaction button).
void PLAYER_StanceInteraction(PlayerObject* owner);
// The strike at the locked target (0x800129), shared by 23, 24 and 25.
void PLAYER_OnLockedStrike(PlayerObject* owner, uintptr_t data);

// The load check of the tuning these states and their variants read: the
// proxy shapes, the movement profiles, the band thresholds (rising, widths
// not negative), the drop's reach and cone, the edge jump's window.
void PLAYER_CheckGroundStateData(const SectionBounds& bounds, const uint8_t* tuning);

class PlayerStateLocoStance : public PlayerLocalState {  // local 23
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// The default ground state: standing and running. Its Enter starts blend
// set 1 itself.
class PlayerStateGroundMove : public PlayerLocalState {  // local 33
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    int32_t band = 1;
    float bandTimer = 0.0f;
};

class PlayerStateGroundMoveB : public PlayerStateGroundMove {  // local 34
public:
    using PlayerStateGroundMove::PlayerStateGroundMove;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Enter(StateContext* context, const StateMessage& message) override;
};

// Walking: the playback rate follows the stick; an edge ahead may start a
// jump.
class PlayerStateGroundWalkA : public PlayerLocalState {  // local 35
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    int32_t band = 1;
    float bandTimer = 0.0f;

protected:
    // False when the edge jump took over or the gate stopped the frame.
    bool EdgeJumpGate(PlayerObject* owner);
};

class PlayerStateGroundWalkB : public PlayerStateGroundWalkA {  // local 36
public:
    using PlayerStateGroundWalkA::PlayerStateGroundWalkA;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
};

class PlayerStateLowStance : public PlayerLocalState {  // local 43
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext*, uintptr_t) override {}
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
