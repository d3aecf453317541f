#pragma once
// Using equipment and items and operating objects.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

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
class PlayerStateSwitchEquipment : public PlayerLocalState {  // local 9
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateUseItemA : public PlayerLocalState {  // local 45
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateUseItemB : public PlayerLocalState {  // local 46
public:
    using PlayerLocalState::PlayerLocalState;
};
