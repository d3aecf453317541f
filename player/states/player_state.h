#pragma once
#include <cstdint>

#include "world/statemachine/state_machine.h"

struct PlayerObject;

// The heroine's messages: {code, pointer-sized data}. Input codes are n
// (held), 0x80000000 | n (pressed) and 0x20000000 | n (released) for actions
// 1 to 235; 0x10000000 carries the stick.
using PlayerMessage = StateMessage;
constexpr uint32_t kPlayerMessagePressed = 0x80000000u;
constexpr uint32_t kPlayerMessageReleased = 0x20000000u;
constexpr uint32_t kPlayerMessageStick = 0x10000000u;

// The base of every player state. Built in place in a machine block; a state
// reaches the local state at the bottom of its stack through `local` and its
// owner record through `owner`. Building any state clears the hold byte and
// message timers 12 to 15 of PlayerData.
class PlayerState : public MachineState {
public:
    explicit PlayerState(PlayerObject* owner);

    PlayerObject* owner;
    // What the animation graph's natives read of the state on top: a flag
    // byte and two words that a state sets for its graph (its number is the
    // record's type).
    uint8_t graphFlags = 0;
    int32_t graphWords[2] = {0, 0};
};

// The local states of every number until their classes exist: base
// behaviour throughout.
class PlayerLocalStateStandIn : public PlayerState {
public:
    using PlayerState::PlayerState;
};

// Local 33, the ground move, until its class exists: its Enter starts blend
// set 1, as the state's own Enter will (the machine's start selects no set),
// and its Process starts it again while no set runs (the player's init
// resets the controller after the machine has started).
class PlayerStateGroundMoveStandIn : public PlayerLocalStateStandIn {
public:
    using PlayerLocalStateStandIn::PlayerLocalStateStandIn;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Process(StateContext* context, uintptr_t word) override;
};

// The factories of the 64 local numbers and the global registry: entry i
// builds global state 64 + i; registrations fill it and raise the largest
// size. Every factory builds for the machine's current owner.
constexpr int32_t kPlayerLocalStates = 64;
constexpr int32_t kPlayerFirstGlobalState = 64;
constexpr int32_t kPlayerGlobalRegistrySize = 256;
struct PlayerGlobalStateRegistry {
    StateFactory entries[kPlayerGlobalRegistrySize];
    int32_t count;
    uint32_t largestSize;
};
extern PlayerGlobalStateRegistry g_playerGlobalRegistry;
extern const StateFactory g_playerLocalFactories[kPlayerLocalStates];
// The size of each local class.
extern const uint32_t g_playerLocalSizes[kPlayerLocalStates];

// The owner every factory builds for (the attached player object).
PlayerObject* PLAYER_FactoryOwner();
