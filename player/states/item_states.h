#pragma once
// Using equipment and items and operating objects: her half of a paired
// animation with the object of an interaction slot. Every one ends in
// ground movement, standing or swimming.
#include "player/states/player_state.h"
#include "player/states/state_routines.h"
#include "world/instance/instance.h"

// Uses the primary object of the held equipment slot.
class PlayerStateUseEquippedItem : public PlayerLocalState {  // local 6
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Exit(StateContext*, const StateMessage&) override {}

    InstanceRef item{};
};

// Operates the object of interaction slot 3 (its kinds 6, 8 and 9) by its
// interaction record (query 22). A damage that reaches her meanwhile is
// deferred once; the flags that note it last for one interaction.
class PlayerStateInteractObject : public PlayerLocalState {  // local 7
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// One paired animation with the object of slot 3.
class PlayerStateInteractObjectSimple : public PlayerLocalState {  // local 8
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
// Picking up the item of interaction slot 5: she bends for it (higher or
// crouched as it lies), the item is taken when it says so or, at the
// latest, when she leaves the state.
class PlayerStateSwitchEquipment : public PlayerLocalState {  // local 9
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    InstanceRef item{};

private:
    void TakeItem(Instance* item);
};
// Uses the item object of interaction slot 4 or 13; a short use (argument
// 1) only tells the item and stands her up after four frames.
class PlayerStateUseItemA : public PlayerLocalState {  // local 45
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    ObjectInteraction use{-1, nullptr};
    InstanceRef item{};
    int32_t followUp = 33;
    uint8_t shortUse = 0;
    float shortTimer = 0.0f;
};

// Uses the item object of interaction slot 7 under water while her air
// runs out.
class PlayerStateUseItemB : public PlayerLocalState {  // local 46
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    ObjectInteraction use{-1, nullptr};
    InstanceRef item{};
    int32_t followUp = 33;
    uint32_t savedMoveFlags = 0;
};

// The interaction record of an object of slot 3 (its query 22 answer).
struct InteractRecord {
    uint8_t timer[2];         // kind 8: with and without the far side
    uint8_t pairedAnim[2];    // kind 9: first and second direction
    int16_t segment;          // the segment she aligns to
    uint8_t startAnim[4];     // flag 2 alone, flags 1 and 2, neither, flag 1 alone
    int16_t distance;         // where she stands
};
// Reads the record of an object (null: none); false, with a warning naming
// the object, when it answers none.
bool PLAYER_ReadInteractRecord(Instance* object, InteractRecord* out);
// The side a kind-8 object is worked from: the far side (answer 1, heading
// offset 0.5) when her heading to it is more than 0.25 off its own.
int32_t PLAYER_InteractSide(float headingToObject, float objectHeading, float* headingOffset);
