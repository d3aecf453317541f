#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct PlayerObject;
struct StateMessage;
class TargetRecord;

// An action of the heroine with or against an object (a blow with a held
// object, a kick at the end of a leap, taking hold of an object), described
// by a record her data points at while it runs. The jump, fall and
// hold-object states route their messages and frames through here; the
// action is delivered once to its target (hit, reaction, object event,
// animations) and then ended. Also here: the reaction that goes with a
// melee hit of hers and the line check of an object her grab tool hooked.

struct InteractionActionRecord {
    uint8_t kind;      // indexes the flag words set on delivery; 9 sends its reaction as 0x2000003
    uint8_t hitType;
    uint8_t airborne;  // not 0: not tied to the ground
    uint8_t flags;     // INTERACT_*
    int8_t segment;    // the body segment whose hit primitives it toggles; -1 none
    uint8_t event;     // object event fired at delivery; 255 none
    float damage;      // 0 or less: no hit
    int32_t damageKind;
    float push;        // 0 or less: no reaction
    int32_t pushAngle;           // degrees
    float pushHeadingOffset;     // degrees
    int16_t actionAnim;          // >= 0 also stops the upper layer when the action ends
    int16_t deliveryAnim;
    int16_t followUpAnim;
    float aimGain;
};
constexpr uint8_t INTERACT_THROUGH_HOOK = 0x02;  // delivered through the grab tool's hooked object
constexpr uint8_t INTERACT_AS_TRANSITION = 0x10; // shown as blend transition 1, not an item animation

// A melee move: the reaction her hits push with.
struct MeleeMoveRecord {
    uint16_t strength;  // 0: the defaults below and the tuning's
    uint16_t strengthRange;
    uint16_t type;
    int16_t angle;
    uint16_t angleRange;
    int32_t reactionKind;
    int32_t limits[2];
    int32_t flag;
    int32_t ranges[6];
    uint16_t defaultStrength;
    int16_t defaultAngle;
};

void PLAYER_StartInteractionAction(const InteractionActionRecord* record);
void PLAYER_ApplyInteractionAction(PlayerObject* owner, int32_t fromTarget);
void PLAYER_EndInteractionAction();
StateMessage* PLAYER_InteractionHandleMessage(PlayerObject* owner, StateMessage* message);
void PLAYER_InteractionProcess(PlayerObject* owner);
void PLAYER_SetHitPrimitivesEnabled(Instance* instance, const InteractionActionRecord* record, bool on);
void PLAYER_SendMeleeReaction(Instance* target, Instance* attacker, float heading, int32_t extra);
void PLAYER_CheckHookedObjectLine(PlayerObject* owner);
// The hooked object the line is drawn to (null: none) and the line's word.
Instance* PLAYER_GetHookedLineObject();
uint32_t PLAYER_GetHookedLineWord();
// The strike target the action is aimed at (held by a counted handle).
void PLAYER_SetStrikeTarget(TargetRecord* target);
Instance* PLAYER_GetStrikeTarget();
