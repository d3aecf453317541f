#pragma once
// The flight of every jump: entered from the take-off once the launch is
// set, it steers in the air, cuts the jump short when the press ends, keeps
// the apex, watches for the landing and, at the planned moment, hands over
// to the hang, rope or pole state of the markup kind the search found.
// Without a target it can still catch a ledge late.
#include <cstdint>

#include "core/math/vector.h"
#include "player/states/player_state.h"

struct Instance;

class PlayerStateJump : public PlayerLocalState {  // local 1
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// The animation state chosen for the current jump, and whether the
// generic animation stands in for the reach animation.
extern int16_t gJumpAnimId;
extern int32_t gJumpReachSuppressed;
// 1 only while the flight changes her jump animation state: the alignment
// record then replays its animations without launching her again.
extern uint8_t gJumpAnimSwitching;

// The jump animation (her tuning's animation state) for a grab-target kind:
// the first of its kind bits in the table's order; the generic jump
// without one.
int16_t PLAYER_GetJumpAnimForKind(uint32_t kind);

// The local state the flight hands a grab of the kind to: the kind's
// hang, rope or pole state; -1 for none (kind 0x1000000 is the ground
// states' to take, and a kind without a grab bit stays in the air).
int32_t PLAYER_GetGrabStateForKind(uint32_t kind);

// Her lean in the air toward the stick's side, changing by at most the
// largest change a frame, shown on her base section at weight |lean| x
// fade (none for jump kinds 19 and 20). Answers the lean.
float PLAYER_AirLean(float previous, float gain, float largest, float fade);

// Pushes her off an object she touches in the air: away from it across
// her frame, gently while she moves toward it, firmly (up to a speed of
// 100) while she already moves away; her vertical motion stays.
void PLAYER_AirPushAway(const Instance* object);
// The same away from a point (a contact of her proxy).
void PLAYER_AirPushAwayFrom(const Vector& point);

struct PlayerWaterStatus;
// Water or ground under her in the air (message 0x4020000): resting on it
// she gets her gravity back, the in-water bit goes, the contact is handed
// to the water's own response, and a floor below her is noted in the move
// flags.
void PLAYER_AirWaterRecord(PlayerObject* owner, const PlayerWaterStatus* record);

// Makes the line of the object the grab tool caught her grab target (kind
// 0x80000) and tells the object; false while the tool holds nothing linked
// or no line is found.
bool PLAYER_AttachGrappleRope(PlayerObject* owner);
// The phase her rope hold starts in: the word at +8 of the hooked object's
// data block, 0 when the block is too short to hold it.
int32_t PLAYER_GrappleHoldPhase(const Instance* hooked);
