#pragma once
// Knock-down, the attack hold, knock-back and death. The machine's own
// handler decides from the damage messages which of them she enters and
// applies the damage; these states play the reaction and hand back.
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "player/states/player_state.h"

struct Instance;

struct AnimEntry;
class SectionBounds;

// Local 12: thrown to the ground by a heavy hit (a hit record); the first
// animation event gets her up. A jump press inside the tuning's early-input
// window waits in her queue for the state after the get-up.
class PlayerStateKnockdown : public PlayerLocalState {
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// The phase-animation list of a table row: null-terminated entries, one per
// phase. Null for a row outside the tuning's null-terminated table.
const Ptr32<AnimEntry>* PLAYER_HoldAnimList(int32_t listIndex);

struct PlayerObject;
// The hold's time limit is off: no timer, no timer message queued.
void PLAYER_CancelHoldTimer(PlayerObject* owner);
// Slides her horizontally away from the object she faces by distance, over
// frames (at once for 0), through the root-offset controller of her body
// segment.
void PLAYER_SlideFromFaceObject(int32_t distance, int32_t frames);

// Local 15: caught in an attacker's phased attack animation. Phase 2 takes
// health at the record's rate until its time limit or the attacker ends it.
class PlayerStateHitReaction : public PlayerLocalState {
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
};

// The launch of a knock-back: her velocity and heading for the record's
// height h, push heading and elevation e, from her heading. The push comes
// from one of four quadrants around her; she is always thrown upward
// (z = sqrt(36.636353 h) sin e).
struct KnockbackLaunch {
    Vector velocity;
    float heading;
    float side;  // the push heading from her back, in (-pi, pi]
};
KnockbackLaunch PLAYER_KnockbackLaunch(float height, float pushHeading, float elevation, float playerHeading);

// Local 47: flung through the air by a knock-back record (or, without one,
// left to fall); the landing, a wall or lasting ground contact ends it.
class PlayerStateKnockback : public PlayerLocalState {
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    float timer = 3.0f;
    float groundTime = 0.0f;
};

// The hold-list table (+116) and the shapes of death (+2552) and knock-back
// (+2564) are checked as her object loads: a fault ends the load naming the
// object.
void PLAYER_CheckDamageData(const SectionBounds& bounds, const uint8_t* tuning);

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
