#pragma once
// What she does while hanging from a ledge: one pushed state over the hang
// base decides it. The grab brings her onto the edge; then she hangs still,
// moves sideways, turns a corner or pulls herself up. Siblings hand over to
// one another; what a behaviour does not handle goes to the base.
#include <cstdint>

#include "core/math/vector.h"
#include "player/player_probes.h"
#include "player/states/player_state.h"

class PlayerStateHangGrab : public PlayerState {  // global 69
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    int32_t entryMode = 0;  // 0 a blend's grab, 1 from a jump, 3 any other
    PlayerTimedOffset settleOffset{};
    int32_t grabClass = 0;
    int32_t gripPromptCopy = 0;
    uint8_t freshGrab = 0;
    uint8_t promptActive = 0;
};

class PlayerStateHangIdle : public PlayerState {  // global 67
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    int32_t pose = 0;  // 0 hanging, 3 looking up, 4 looking down
};

class PlayerStateHangShimmy : public PlayerState {  // global 68
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    int32_t mode = 0;  // 0 shimmying, 1 the variant, 2 the end-of-edge pose
    int32_t lastBracing = 0;
};

// The two corners share everything but their animation and how far the
// stick must lean before the next behaviour is chosen.
class PlayerStateHangCorner : public PlayerState {
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;

protected:
    void EnterCorner(int32_t anim);
};
class PlayerStateQuadrantStepA : public PlayerStateHangCorner {  // global 72
public:
    using PlayerStateHangCorner::PlayerStateHangCorner;
    void Enter(StateContext* context, const StateMessage& message) override;
};
class PlayerStateQuadrantStepB : public PlayerStateHangCorner {  // global 73
public:
    using PlayerStateHangCorner::PlayerStateHangCorner;
    void Enter(StateContext* context, const StateMessage& message) override;
};

class PlayerStateHangClimbUp : public PlayerState {  // global 74
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// The grab has settled onto the edge (its prompt confirmed, its alignment
// done).
bool PLAYER_HangGrabSettled(const PlayerStateHangGrab* grab);
// The grab is on top and waits for its prompt.
bool PLAYER_HangGrabPromptPending();
// The grab is on top and came from a blend transition.
bool PLAYER_HangGrabIsDirect();
// The grab is on top at entry mode 2, which no grab sets today (0, 1 and 3
// are in use); the camera asks it all the same.
bool PLAYER_IsHangGrabAtStage2();
