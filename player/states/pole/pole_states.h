#pragma once
// Hanging from a horizontal pole (a markup link of kind 0x2000000): the
// base state that holds her on it and the nine states pushed over it, the
// catch, the idle hang, the turn, three swings, two flips and the let-go.
// The pushed states hand what they do not handle to the base; they change
// into one another, and the base leaves by the release jump (kind 17) or a
// fall.
#include <cstdint>

#include "core/math/vector.h"
#include "player/player_probes.h"
#include "player/states/player_state.h"
#include "player/states/pole/pole_frames.h"

// Bits of the hang's pole flags.
constexpr uint32_t kPoleEndAhead = 0x2;
// The side of the stick while it rests.
constexpr uint8_t kPoleStickAtRest = 4;

// Local 55. The inherited words: localMode 0 across the pole, 1 along it,
// 2 along it facing the other way; localLimits[1] to [3] the values that
// arm the release and flip presses (150 frames); localFlagA raised while
// the swing against the facing is chosen with action 209 held.
class PlayerStatePoleHang : public PlayerLocalState {
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    uint32_t poleFlags = 0;
    Vector savedVelocity{};
    uint8_t stickSide = kPoleStickAtRest;  // 0 to 3 the side of the pole frame, 4 at rest
    uint8_t facing = 0;                    // the side she faces, 0 to 3
    int8_t catchSettled = 0;               // the catch is past its second frame
    int8_t dropRequested = 0;
    int8_t releaseArmed = 0;  // the catch saw the release press
    int8_t poleToPole = 0;    // she came by a release jump from another pole
    // The pole's proxy shape turned with her body; the proxy reads it after
    // this frame's Process, so it lives here.
    PlayerProxyShape bodyShape{};
};

class PlayerStatePoleIdle : public PlayerState {  // global 76
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
};

class PlayerStatePoleTurn : public PlayerState {  // global 77, argument: the side wanted
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;

    float targetHeading = 0.0f;
};

// Swing modes of global 78.
constexpr uint32_t kPoleSwingFromCatch = 0, kPoleSwingUp = 1, kPoleSwinging = 2, kPoleSwingReleaseArmed = 3;

class PlayerStatePoleSwingA : public PlayerState {  // global 78, argument 0, 1 or 2
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;

    FrameBand bands[8]{};
    int16_t previousFrame = 0;
    int16_t currentFrame = 0;
    uint32_t mode = kPoleSwingFromCatch;
    int8_t animationEnded = 0;
    int8_t stopRequested = 0;
};

class PlayerStatePoleSwingB : public PlayerState {  // global 79, argument: the band handed over
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;

    int8_t dropRequested = 0;
    int16_t previousFrame = 0;
    int16_t currentFrame = 0;
};

class PlayerStatePoleSwingC : public PlayerState {  // global 80, argument: the band handed over
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;

    int16_t previousFrame = 0;
    int16_t currentFrame = 0;
    int8_t turnedAside = 0;
    int8_t turnedAway = 0;
};

class PlayerStatePoleFlipA : public PlayerState {  // global 81
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
};

class PlayerStatePoleFlipB : public PlayerState {  // global 82
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
};

// Catch phases of global 83.
constexpr uint32_t kPoleCatchPlain = 0, kPoleCatchAssisted = 1, kPoleCatchPrompted = 2,
                   kPoleCatchPromptTaken = 3, kPoleCatchAssistTaken = 4, kPoleCatchLetGo = 5;

class PlayerStatePoleCatch : public PlayerState {  // global 83
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    int8_t square = 0;  // she faces across the pole
    int8_t swingReady = 0;
    uint32_t phase = kPoleCatchPlain;
    int32_t grabClass = 0;
};

class PlayerStateAnimToStandD : public PlayerState {  // global 84, the let-go
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
};

// The family's routines on the hang.
// The side of the pole frame she faces.
int32_t PLAYER_GetPoleFacing(const PlayerStatePoleHang* hang);
// The stick's frame: along the pole, out of it, up; stickSide from its
// quadrant while it leans past half, else at rest.
void PLAYER_SetPoleStickReference(PlayerStatePoleHang* hang);
// Across or along the pole from her heading (localMode, and the target
// angle her heading keeps from the pole's axis).
void PLAYER_ClassifyPoleHang(PlayerStatePoleHang* hang);
// Sets kPoleEndAhead when she faces along the pole and its end lies within
// the tuning's reach ahead.
void PLAYER_CheckPoleEndAhead(PlayerStatePoleHang* hang);
// Nothing blocks the circle of a flip beside her.
bool PLAYER_HasFlipRoom(const PlayerStatePoleHang* hang);
bool PLAYER_CanStartFlip(const PlayerStatePoleHang* hang);
// The stick's reference axes into PlayerData.poleStickRef.
void PLAYER_SaveStickReference();
// The base section's animation and frame lie in a window of the swing's
// press table.
bool PLAYER_InSwingPressWindow(int32_t frame);
