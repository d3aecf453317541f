#pragma once
// Using equipment and items and operating objects.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"
#include "world/instance/instance.h"

class PlayerStateUseEquippedItem : public PlayerLocalState {  // local 6
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateInteractObject : public PlayerLocalState {  // local 7
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateInteractObjectSimple : public PlayerLocalState {  // local 8
public:
    using PlayerLocalState::PlayerLocalState;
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
class PlayerStateUseItemA : public PlayerLocalState {  // local 45
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateUseItemB : public PlayerLocalState {  // local 46
public:
    using PlayerLocalState::PlayerLocalState;
};
