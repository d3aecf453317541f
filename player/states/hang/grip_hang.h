#pragma once
// Hanging by her grip from a markup link of kind 0x40000 she can hold only
// for a while: the blend controller moves her along it, a hold time runs,
// and when it runs out she starts to lose her grip and must press action
// 125 in time to regain it, or she falls. Local 62 holds her on the link;
// the entry from the air (89), the entry that needs a key press to hold on
// at all (90), the hang itself (88) and the leap off (91) run over it.
#include <cstdint>

#include "player/states/player_state.h"

class PlayerStateMarkupHangE : public PlayerLocalState {  // local 62
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    // She is re-anchored on the link after each move only while set.
    uint8_t followMarkup = 0;
};

class PlayerStateMarkupMoveD : public PlayerState {  // global 89, the entry from the air
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    uint8_t lateWindow = 0;  // the entry's grip window (timer 19) ran out
};

class PlayerStateMarkupMoveE : public PlayerState {  // global 90, the entry with the key prompt
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    uint8_t bodySnapped = 0;  // her body reached its hanging place
    uint8_t holdWindow = 0;   // timer 21 ran out: transition 777 rather than 0
    uint8_t losingGrip = 0;   // the key came too late: the body stops moving
};

class PlayerStateMarkupMoveC : public PlayerState {  // global 88, the hang
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    uint8_t losingGrip = 0;  // the hold time ran out; action 125 regains the grip
};

class PlayerStateGripLetGo : public PlayerState {  // global 91, the leap off
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// Her body from the link's point toward where it hangs, while an entry
// carries her there over the first half of its animation.
void PLAYER_GripMoveBody(PlayerState* state, bool* snapped);

class SectionBounds;
// The load check of the grip hang's tuning: its shape lies inside the file.
void PLAYER_CheckGripHangData(const SectionBounds& bounds, const uint8_t* tuning);
