#pragma once
// Climbing on markup: ladders (kind 0x400000), climbable walls (0x8000000)
// and vertical climbs (0x4000000). Each has a base local state that holds
// her on the link, an entry state that aligns her when she arrives from a
// jump or a fall, the climb itself between two height limits, and a
// let-go. The blend controller moves her; these states only ask it for
// transitions at the limits, keep her body between them and choose how she
// leaves.
#include <cstdint>

#include "core/math/vector.h"
#include "player/states/player_state.h"

struct MarkupLink;
class PlayerStateMachine;
class SectionBounds;

// The three bases. The ladder's localPhase is its side word: 0 or 1 the
// side the stick leans to, 5 neither.
class PlayerStateMarkupHangB : public PlayerLocalState {  // local 56, ladder
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
class PlayerStateMarkupHangC : public PlayerLocalState {  // local 57, wall
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
class PlayerStateMarkupHangD : public PlayerLocalState {  // local 58, vertical
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// The entries: align her onto the link and hand over to the climb at once.
class PlayerStateMarkupAlignA : public PlayerState {  // global 65, ladder
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
class PlayerStateMarkupAlignC : public PlayerState {  // global 93, wall
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
class PlayerStateMarkupAlignB : public PlayerState {  // global 86, vertical
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// The climbs. Argument 1 of Enter: the body is already aligned.
class PlayerStateClimbRange : public PlayerState {  // global 64, ladder
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    uint8_t stepOffRequest = 0;  // action 177
    float topLimit = 0.0f;
    float bottomLimit = 0.0f;
};
class PlayerStateHeightLimits : public PlayerState {  // global 92, wall
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    uint8_t stepOffRequest = 0;  // action 161
    float topLimit = 0.0f;
    float bottomLimit = 0.0f;
};
class PlayerStateMarkupMoveB : public PlayerState {  // global 85, vertical
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    uint8_t stepOffRequest = 0;  // action 149
    uint8_t promptActive = 0;
};

// The let-go states: play their animation and fall at its end.
class PlayerStateClimbLetGo : public PlayerState {
public:
    using PlayerState::PlayerState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;

protected:
    void PlayLetGo(int32_t anim);
};
class PlayerStateLadderLetGo : public PlayerStateClimbLetGo {  // global 66
public:
    using PlayerStateClimbLetGo::PlayerStateClimbLetGo;
    void Enter(StateContext* context, const StateMessage& message) override;
};
class PlayerStateWallLetGo : public PlayerStateClimbLetGo {  // global 94
public:
    using PlayerStateClimbLetGo::PlayerStateClimbLetGo;
    void Enter(StateContext* context, const StateMessage& message) override;
};
class PlayerStateVerticalLetGo : public PlayerStateClimbLetGo {  // global 87
public:
    using PlayerStateClimbLetGo::PlayerStateClimbLetGo;
    void Enter(StateContext* context, const StateMessage& message) override;
};

// What the climbs and the grip hang share.
// Value n (4 to 9) of the current difficulty row; 0 outside it.
float PLAYER_GetDifficultyValue(int32_t n);
// Plays an animation on her base section, mirrored as the section is when
// keepMirroring, else not.
void PLAYER_ClimbPlayAnim(PlayerState* state, int32_t anim, bool keepMirroring);
// Hands the animation a record that carries her body from how she arrived
// to target, facing against axis.
void PLAYER_ClimbAlignOnto(PlayerState* state, const Vector& axis, const Vector& target);
// Holds her on the link: no gravity, no velocity, moved by her animation
// alone, her collision proxy passive and her attachments on.
void PLAYER_ClimbHoldOnLink(PlayerState* state);
// A base's leaving: the proxy and attachments back, the climb phase
// cleared; drawContact for the wall and vertical climbs and the grip hang,
// weapons for the vertical climb and the grip hang. Stepping off onto what
// holds the link, she rides it.
void PLAYER_ClimbBaseExit(PlayerState* state, bool drawContact, bool weapons);
// Falls off at once.
void PLAYER_ClimbFall(PlayerState* state);

// Pushes a climb family's state over the machine's owner.
void PLAYER_PushPathClimbState(PlayerStateMachine* machine, int32_t id, uintptr_t argument);

void PLAYER_LadderUpdateLimits(PlayerStateClimbRange* state);
// A floor under her feet on the ladder: its height in *height.
bool PLAYER_LadderFloorBelow(const PlayerState* state, float* height);
// Nothing in front of her one rung over the ladder's top: she can step off.
bool PLAYER_LadderExitAbove(const PlayerState* state);
// Something 550 to 650 over her position she would meet climbing on.
bool PLAYER_ProbeHeadroomHigh(const PlayerState* state);
void PLAYER_WallUpdateLimits(PlayerStateHeightLimits* state);
bool PLAYER_WallFloorBelow(const PlayerState* state);
bool PLAYER_VerticalProbeFloor(const PlayerState* state, float height);
void PLAYER_WallSetStickAxes(const PlayerState* state);
// The heading she jumps off with from heading h: to the side the stick
// leans to, else backward; in [0, 2 pi).
float PLAYER_ClimbJumpOffHeading(float h);

// Whether the ladder's side test last found the stick leaning to a side.
extern uint8_t gLadderSideAligned;

// The load check of the climbs' tuning: shape records inside the file, a
// positive rung step.
void PLAYER_CheckClimbData(const SectionBounds& bounds, const uint8_t* tuning);
