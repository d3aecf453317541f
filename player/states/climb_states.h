#pragma once
// Ladders, climbable walls and vertical climbs: the bases, the movement over them, the entry alignments and letting go.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateMarkupHangB : public PlayerLocalState {  // local 56
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateMarkupHangC : public PlayerLocalState {  // local 57
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateMarkupHangD : public PlayerLocalState {  // local 58
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateClimbRange : public PlayerState {  // global 64
public:
    using PlayerState::PlayerState;
};
class PlayerStateMarkupAlignA : public PlayerState {  // global 65
public:
    using PlayerState::PlayerState;
};
class PlayerStateLadderLetGo : public PlayerState {  // global 66
public:
    using PlayerState::PlayerState;
};
class PlayerStateMarkupMoveB : public PlayerState {  // global 85
public:
    using PlayerState::PlayerState;
};
class PlayerStateMarkupAlignB : public PlayerState {  // global 86
public:
    using PlayerState::PlayerState;
};
class PlayerStateVerticalLetGo : public PlayerState {  // global 87
public:
    using PlayerState::PlayerState;
};
class PlayerStateHeightLimits : public PlayerState {  // global 92
public:
    using PlayerState::PlayerState;
};
class PlayerStateMarkupAlignC : public PlayerState {  // global 93
public:
    using PlayerState::PlayerState;
};
class PlayerStateWallLetGo : public PlayerState {  // global 94
public:
    using PlayerState::PlayerState;
};
