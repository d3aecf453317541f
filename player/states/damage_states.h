#pragma once
// Knock-down, the attack hold, knock-back and death. The machine's own
// handler decides from the damage messages which of them she enters and
// applies the damage; these states play the reaction and hand back.
#include <cstdint>

#include "player/states/player_state.h"

// Knock-down, the attack hold and knock-back keep the base behaviour until
// they are written: they consume nothing, and their Process runs the state
// below.
class PlayerStateKnockdown : public PlayerLocalState {  // local 12
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateHitReaction : public PlayerLocalState {  // local 15
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateKnockback : public PlayerLocalState {  // local 47
public:
    using PlayerLocalState::PlayerLocalState;
};

// Death kinds: 1 drowned, 2 nothing more to show, 3 a ragdoll, any other
// positive kind her death animation. A negative kind encodes an animation:
// its low 16 bits the animation, bits 16 to 27 frames (n), bit 30 the
// overlay section.
constexpr int32_t kDeathKindDrowned = 1;
constexpr int32_t kDeathKindQuiet = 2;
constexpr int32_t kDeathKindRagdoll = 3;
// The frames the death runs before it is finished, and the frames of the
// fade to black, for an entry kind.
struct PlayerDeathTiming {
    float countdown;
    int32_t fadeFrames;
};
PlayerDeathTiming PLAYER_DeathTiming(int32_t kind);

// Her death has run its course: the game's flag, her event and status
// flags, no health.
void PLAYER_DeathFinished();
// Once a frame: a finished death ends play once, restarting from the last
// checkpoint of the save (the unit reloads); answers whether it did.
bool PLAYER_EndPlayOnDeath();

// Local 16: every further damage, death or knock-back is swallowed; once the
// countdown has run out and the screen is black, her death is finished.
class PlayerStateDeath : public PlayerLocalState {
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
