#pragma once
// Being seized, bitten, choked or pinned by an attacker. The attacker drives
// the scene: Nyra's states follow its records and animation events, tell it
// how the hold ended (0x1000057: 0 the finish, 1 she broke free or was
// thrown, 2 the hold ended in water) and hit back through messages to
// herself. Every record arrives by message; an attacker that is not a live
// instance counts as none.
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"
#include "player/states/player_state.h"
#include "world/messages/message_records.h"

struct AnimEntry;
struct Instance;

// One frame of the struggle: the stick's half and axis 2's end each count
// once per swap (100), both in one frame 175.
struct StruggleInput {
    float stickAngle;      // degrees
    float stickMagnitude;  // percent
    float axis2;
};
struct StruggleMemory {
    int16_t lastHalf = 0;       // 1 or 2
    int16_t lastDirection = 0;  // 1 or 2
};
int32_t PLAYER_StruggleStep(StruggleMemory* memory, const StruggleInput& input);

// Local 49: the hold with its bites; she struggles free, is thrown or
// drowns.
class PlayerStateGrabbedA : public PlayerLocalState {
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    int16_t bites = 0;
    SeizeRecord record{};
    int16_t struggle = 0;
    StruggleMemory memory;
    float sway = 0.0f;
    int32_t notifyOnExit = 1;
};

// Local 50: breaking free, with her counter-hit at the strike frame.
class PlayerStateGrabbedB : public PlayerState {
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    SeizeRecord record{};
};

// Local 51: thrown off after the hold, with the throw's knock-back and
// damage at the strike frame.
class PlayerStateGrabbedC : public PlayerState {
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    SeizeRecord record{};
};

// Local 52: held under by a choke that drowns her; hits on the attacker
// free her.
class PlayerStateGrabbedD : public PlayerLocalState {
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    ChokeRecord record{};
    int16_t hits = 0;
    uint8_t finished = 0;
    uint8_t choking = 0;  // the choke's air runs
};

// Local 53: pinned; waggling the stick from side to side frees her.
class PlayerStateGrabbedE : public PlayerLocalState {
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    int16_t required = 0;
    int16_t count = 0;
    int16_t lastSide = 0;
};
