#pragma once
// Locomotion variants: with a locked target, sliding on the ground, getting
// up, turning against a surface, walking with a weapon, the close-aim
// stance. Like the ground states they leave the motion to the animation the
// blend controller plays from their sets.
#include <cstdint>

#include "core/math/vector.h"
#include "player/states/player_state.h"

struct InterpoBlend;
struct Instance;

// The upper body's turn toward her aim point: the angle from her heading to
// the heading of the point, in whole degrees truncated toward zero.
int32_t PLAYER_AimTurnDegrees(const Instance* player, const Vector& aimPoint);
// Hands that turn to the blend controller.
void PLAYER_ApplyAimTurn(InterpoBlend* blend, const Instance* player, const Vector& aimPoint);

// The turn-around's choice against a surface: a quarter turn either way
// (animations 149 and 147) or a half turn (animation 7).
struct PlayerTurnChoice {
    int32_t animation;
    float target;   // the heading turned to
    bool halfTurn;
};
// h her heading, c the heading of the surface's normal, a the tuning's
// quarter-turn angle in degrees.
PlayerTurnChoice PLAYER_ChooseTurn(float h, float c, float a);

// The leap of the targeted walk: her launch velocity for the jump kind she
// holds, aimed at the strike target when there is one.
void PLAYER_SolveTargetLeap();
// Turns her to face the aim target when it is within her tuning's snap
// angle and answers query 29.
void PLAYER_SnapHeadingToAimTarget();
// Copies the held weapon's two-handed hold bits into her two hold bytes.
void PLAYER_UpdateTwoHandedFlags();

// Walking with a target locked: on the animation's events she leaps or
// dodges, counting the combo's steps, the leap aimed at the strike target.
class PlayerStateLocoTargeted : public PlayerLocalState {  // local 24
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

private:
    void Strike();
    void ComboStep();
};
class PlayerStateLocoTargetedIdle : public PlayerLocalState {  // local 25
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext*, uintptr_t) override {}
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// Sliding on the ground: a smoothed displacement handed on as velocity when
// the ground is lost.
class PlayerStateLocoVariantA : public PlayerLocalState {  // local 26
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext*, const StateMessage&) override {}
};

// Getting up from a low posture: standing with room, else the stance.
class PlayerStateLocoVariantB : public PlayerLocalState {  // local 27
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext*, uintptr_t) override {}
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// Turning against a surface, with a jump away from it after a half turn.
class PlayerStateTurnAround : public PlayerLocalState {  // local 28
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

private:
    void EndTurn();
};

// Walking with a weapon, the upper body turned to the aim point.
class PlayerStateLocoVariantC : public PlayerLocalState {  // local 29
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
class PlayerStateLocoVariantD : public PlayerLocalState {  // local 32
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// The close-aim stance: its own movement profile, facing away from the
// camera.
class PlayerStateWallMove : public PlayerLocalState {  // local 42
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
