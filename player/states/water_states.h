#pragma once
// Swimming at the surface and under water, diving, plunging in and climbing
// out. The motion and the air they share are player/swim_motion.h; the swim
// phase and medium live on in PlayerData.waterFlags while she goes from one
// water state to another and are cleared when she leaves the water.
#include <cstdint>

#include "player/states/player_state.h"
#include "world/messages/message_records.h"

// The record message 0x4020000 hands a water state: her place against the
// surface (player/world/water_level.h writes it). The surface word's low
// byte holds the depth bands 0x20 and 0x40; its high byte the crossings
// and the out-of-water bits.
struct PlayerWaterStatus;

class PlayerStateSwimA : public PlayerLocalState {  // local 17: at the surface
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
class PlayerStateSwimB : public PlayerLocalState {  // local 18: diving from the surface
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
class PlayerStateWaterExit : public PlayerLocalState {  // local 19: climbing out
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
class PlayerStateSwimC : public PlayerLocalState {  // local 20: plunging in
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
class PlayerStateSwimD : public PlayerLocalState {  // local 21: under water
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
