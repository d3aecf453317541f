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

struct AnimEntry;
struct Instance;

// The seizure record of message 0x100006e (48 bytes).
struct SeizeRecord {
    Ptr32<Instance> attacker;        // 0
    float biteDamage;                // 4
    int16_t biteCount;               // 8: bites before the finish
    int16_t struggleNeeded;          // 10: in hundreds; 0 she cannot struggle free
    Ptr32<AnimEntry> seizeAnim;      // 12
    Ptr32<AnimEntry> finishAnim;     // 16
    Ptr32<AnimEntry> biteAnim;       // 20
    Ptr32<AnimEntry> breakFreeAnim;  // 24: or null
    int16_t breakFreeValue;          // 28
    int16_t spare30;
    int32_t counterHit;  // 32: her counter-hit's strength
    int16_t throwValue;  // 36
    int16_t spare38;
    float throwDamage;       // 40
    int16_t throwHeight;     // 44: 0 no throw
    int16_t throwElevation;  // 46: 360ths of a turn
};
static_assert(sizeof(SeizeRecord) == 48);
static_assert(offsetof(SeizeRecord, counterHit) == 32);
static_assert(offsetof(SeizeRecord, throwHeight) == 44);

// The choke record of message 0x100006f.
struct ChokeRecord {
    Ptr32<Instance> attacker;  // 0
    int16_t hitsNeeded;        // 4: hits on the attacker that free her
    int16_t spare6;
    Ptr32<AnimEntry> seizeAnim;    // 8
    Ptr32<AnimEntry> releaseAnim;  // 12
    Ptr32<AnimEntry> loopAnim;     // 16
};
static_assert(sizeof(ChokeRecord) == 20);

// The pin record of message 0x1000072.
struct PinRecord {
    int16_t waggles;
};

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
