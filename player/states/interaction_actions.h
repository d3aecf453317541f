#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "player/interaction_records.h"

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

// Makes the record her current interaction action and starts it; answers
// the control flags >> 25 while she aims, else 0. A record thrown through
// the grapple (INTERACT_THROUGH_HOOK, a grapple in slot 4) without a strike
// target to throw at does not start: kInteractionNotStarted.
constexpr int32_t kInteractionNotStarted = -1;
int32_t PLAYER_BeginInteraction(const InteractionActionRecord* record);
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
