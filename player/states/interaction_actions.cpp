/*
 * Runs one interaction action at a time from a data record: it starts the action, delivers its
 * damage and push once, and clears up at the end. PLAYER_BeginInteraction keeps the record in
 * interactBlock and resets the delivery latch carryTaken. Messages and the flight timer then lead
 * to PLAYER_ApplyInteractionAction, which sets that latch, and to PLAYER_EndInteractionAction,
 * which drops the record and the strike target. The strike target has to be set before an action
 * begins, since the partner message and the grapple throw read it. Melee knock-back and the check
 * of the line to a hooked object stand apart from this cycle.
 */
#include "player/states/interaction_actions.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/math/angles.h"
#include "core/math/quaternion.h"
#include "ai/enemy_records.h"
#include "core/util/random.h"
#include "objects/families/carried_items.h"
#include "physics/instance_physics.h"
#include "physics/line_probes.h"
#include "physics/collision_geometry.h"
#include "player/blend/interpo_blend.h"
#include "player/equipment/aim_record.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/interaction_contacts.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/player_utility.h"
#include "player/states/state_routines.h"
#include "player/targets/aim_point.h"
#include "player/targets/target_lists.h"
#include "player/weapon_state.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/statemachine/state_messages.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint32_t kKindEnemy = 10;
// A grapple throw never lands nearer to the grapple than this.
constexpr float kThrowNearest = 1280.0f;
constexpr int32_t kAnimToolUse = 259;
constexpr int32_t kNoSegment = 255;
// In a record's event field this value means that delivery fires no object event.
constexpr uint8_t kNoEvent = 255;
constexpr int32_t kLocalFall = 2, kLocalHoldObject = 31, kLocalGrab = 39;
constexpr uint32_t kMoveFlagLaunched = 0x100;
constexpr int32_t kMotionAirborne = 10;
constexpr int32_t kFlagKinds = 10;
// The player flag word each action kind sets on delivery.
constexpr uint32_t kKindFlags[kFlagKinds] = {0x20000, 0x2000, 0x80000, 0x100000, 0, 0, 0, 0, 0, 0x40000};

Instance* s_hookedLineObject = nullptr;
// Keeps its last value when a later check finds no hooked object, so it means something only while
// s_hookedLineObject is set.
uint32_t s_hookedLineWord = 0;

// Reaction records carry their floats as 32-bit words, so the bit pattern is passed, not a
// converted number: 0.125f goes in as 0x3E000000, where a plain cast would give 0.
int32_t Bits(float value) {
    return std::bit_cast<int32_t>(value);
}

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

Instance* Linked(Instance* object) {
    return object ? MSG_Query<kQueryLinked>(object) : nullptr;
}

bool Removing(const Instance* instance) {
    return instance && (instance->flags & INSTANCE_FLAG_DEAD);
}

void RequestTransition(PlayerData& d, int32_t variant) {
    if (d.blend) d.blend->RequestTransition(variant);
}

// A negative index means the record has no animation for that step, and nothing is played.
void PlayItemAnim(int16_t anim) {
    Instance* player = Player();
    if (player && anim >= 0) PLAYER_PlayObjectAnim(player, anim, player, 1, -1, 0);
}

// The standard reaction record with a given message, heading and serial.
template <auto entry>
void PostReaction(Instance* receiver, float push, float heading, int32_t angle, int32_t serial) {
    // The angle comes in degrees and is sent as a fraction of a full turn, so 90 becomes 0.25. The
    // heading is passed on in radians.
    const ReactionPayload* reaction = MSG_NewReaction(Player(), Bits(push), Bits(heading), Bits(float(angle) / 360.0f), serial, 0, 0, 0,
                                     0, Bits(0.125f), Bits(400.0f), Bits(400.0f), Bits(0.25f), Bits(32000.0f),
                                     Bits(-32000.0f), Bits(32000.0f), 0, 0);
    MSG_Post<entry>(receiver, reaction);
}

}  // namespace

namespace {

// The slot stores a HandleOwner pointer, so the cast goes through that base to reach the
// TargetRecord. This holds only while strikeTarget is given nothing but TargetRecords, as
// PLAYER_SetStrikeTarget does.
TargetRecord* StrikeRecord() {
    if (!gPlayer || !gPlayer->strikeTarget.slot) return nullptr;
    return static_cast<TargetRecord*>(static_cast<HandleOwner*>(gPlayer->strikeTarget.slot->pointer.Get()));
}

// An enemy of kind 10 whose type-10 record is flagged and holds its carried
// object: the grapple takes hold of it instead of being thrown.
bool GrappleTakesHold(Instance* instance) {
    // The object flag and the kind are tested first, so the enemy record is read only for an
    // instance that passes both.
    if (!instance->object || !(instance->object->flags2 & kObjectEnemy) ||
        MSG_Query<kQueryHealthState>(instance) != kKindEnemy)
        return false;
    EnemyRecord* record = ENEMY_GetRecord(instance);
    const EnemyType10Data* data = record ? ENEMY_GetType10Data(&record->variant) : nullptr;
    return data && data->partnerFlag && data->carried.instance;
}

// Stores what the grapple reports as hooked. Delivery later compares this object's linked instance
// with the strike target, and the end of the action tells the object to let go.
void TakeHookedObject(PlayerData& d, Instance* grapple) {
    INSTANCE_RefSet(&d.grabToolTarget, MSG_Query<kQueryHookedObject>(grapple));
}

// Tells PLAYER_BeginInteraction how to go on: after kThrown the action continues, after kTookHold
// the grab has replaced it and the record is already cleared, and after kNoTarget the caller
// clears the record itself.
enum class GrappleThrow { kThrown, kTookHold, kNoTarget };

// The grapple thrown at the grab reference: the point it aims at (never
// nearer to the grapple than kThrowNearest) goes to it as a use; a held
// enemy instead starts the grab at once.
GrappleThrow ThrowGrapple(PlayerData& d, const InteractionActionRecord* r, Instance* grapple) {
    TargetRecord* reference = StrikeRecord();
    Instance* target = reference ? INSTANCE_RefGet(&reference->instance) : nullptr;
    Instance* player = Player();
    if (!target || !player) return GrappleThrow::kNoTarget;
    Vector point = target->position;
    const EquipmentData* data = EQUIP_GetData(grapple);
    float value = data ? float(data->throwValue) : 0.0f;
    // Only this branch passes the speed by address along with the point, so the distance helper
    // can change both before they go into the use record.
    if (PLAYER_IsSlotItemKind3(-1)) {
        PLAYER_GetAimPointByDistance(player, &point, &value, reference);
        d.itemUseTime = 0.0f;
    } else {
        PLAYER_GetTargetPoint(&point, reference);
    }
    const Vector from = grapple->position;
    const Vector offset(point.x - from.x, point.y - from.y, point.z - from.z);
    const float length = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    // A point that is too near is moved out along the same line: at 640 units the scale is 2,
    // which puts it at 1280. A length of 0 has no direction and would divide by zero, so the point
    // is then left where it is.
    if (length > 0.0f && length < kThrowNearest) {
        const float scale = kThrowNearest / length;
        point = Vector(from.x + offset.x * scale, from.y + offset.y * scale, from.z + offset.z * scale);
    }
    // The grab takes over from the action here, so the contact primitives are switched off and the
    // strike target and record are dropped. Later messages then find no action to deliver or end.
    if (GrappleTakesHold(target)) {
        d.weaponState = WEAPON_USE_ITEM;
        d.heldSlot = kPlayerGrappleSlot;
        PLAYER_PlayAnim(player, kAnimToolUse, -1, -1, -1, 1, 0);
        PLAYER_SetHitPrimitivesEnabled(player, r, false);
        d.strikeTarget.Assign(nullptr);
        d.interactBlock = nullptr;
        TakeHookedObject(d, grapple);
        // A player already in the grab state is left there, so neither the blend nor the state is
        // started again.
        if (g_playerStateMachine && g_playerStateMachine->BaseIndex() != kLocalGrab) {
            if (d.blend) d.blend->Reset(true);
            PLAYER_SetState(g_playerStateMachine, kLocalGrab, 0);
        }
        return GrappleThrow::kTookHold;
    }
    if (auto* use = static_cast<ItemUseRecord*>(MSG_Alloc(sizeof(ItemUseRecord)))) {
        // Fields not assigned below have to read as zero, whatever the allocated memory held.
        memset(static_cast<void*>(use), 0, sizeof *use);
        use->hasAim = 1;
        use->aim = point;
        use->speed = value;
        use->damage = r->damage;
        use->hitType = r->damageKind;
        use->flightTime = -1.0f;
        use->target = nullptr;
        use->steer = -1;
        // The use's record as the carried items read it (its flight time and
        // steer word where the catalogue's fire record keeps spare words).
        INSTANCE_Post(grapple, kMsgItemUse.code, MSG_Word(use));
    }
    TakeHookedObject(d, grapple);
    return GrappleThrow::kThrown;
}

}  // namespace

void PLAYER_SetStrikeTarget(TargetRecord* target) {
    if (gPlayer) gPlayer->strikeTarget.Assign(target);
}

// The reference is looked up afresh on each call and can come back null even while a record is
// set, so callers test the result each time.
Instance* PLAYER_GetStrikeTarget() {
    TargetRecord* record = StrikeRecord();
    return record ? INSTANCE_RefGet(&record->instance) : nullptr;
}

// The record is kept by pointer, not copied, so it must stay valid until the action ends.
// kInteractionNotStarted is returned when the grapple had nothing to be thrown at.
int32_t PLAYER_BeginInteraction(const InteractionActionRecord* record) {
    if (!gPlayer || !record) return 0;
    PlayerData& d = *gPlayer;
    d.interactBlock = record;
    // Both fields can block delivery: actionHitMode at 2, or carryTaken left set by the action
    // before, would make PLAYER_ApplyInteractionAction return at once.
    d.actionHitMode = 0;
    d.carryTaken = 0;
    if (Instance* target = PLAYER_GetStrikeTarget())
        INSTANCE_Post(target, kMsgPartnerAsks.code,
                      MSG_Word(MSG_PushInstancePair(Player(), record->kind, 0, Player(), 0)));
    Instance* grapple = PLAYER_GetSlotInstance(kPlayerGrappleSlot, 0);
    if ((record->flags & INTERACT_THROUGH_HOOK) && grapple) {
        // What the grapple hooks carries the action.
        switch (ThrowGrapple(d, record, grapple)) {
            case GrappleThrow::kThrown:
                break;
            // No animation, state change or aim follows, because the throw has already entered the
            // grab and cleared interactBlock.
            case GrappleThrow::kTookHold:
                return 0;
            case GrappleThrow::kNoTarget:
                // Nothing to throw at: the record does not start.
                d.interactBlock = nullptr;
                return kInteractionNotStarted;
        }
    }
    // A transition record is played by the hold-object state; other records play actionAnim
    // directly, and the animation-end message later checks for that index.
    if (record->flags & INTERACT_AS_TRANSITION) {
        if (g_playerStateMachine) PLAYER_SetState(g_playerStateMachine, kLocalHoldObject, 0);
    } else {
        PlayItemAnim(record->actionAnim);
    }
    // When she is already aiming, the aim is not begun again and the control flags from bit 25 up
    // are returned, so a started action can also give a nonzero result.
    if (d.controlFlags & PLAYERCTRL_AIMING) return int32_t(d.controlFlags >> 25);
    PLAYER_BeginAim();
    return 0;
}

// Delivers the action at most once. fromTarget is 1 when the flight timer runs out, which sends
// the effect straight to the strike target, and 0 when a contact or the hooked grapple triggers
// it.
void PLAYER_ApplyInteractionAction(PlayerObject*, int32_t fromTarget) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    const InteractionActionRecord* r = d.interactBlock;
    Instance* player = Player();
    if (!r || !player || d.carryTaken || d.actionHitMode == 2) return;
    Instance* contact = d.contactObject;
    const bool hook = r->flags & INTERACT_THROUGH_HOOK;
    if (fromTarget == 0 && !contact && !hook) return;
    Instance* target = PLAYER_GetStrikeTarget();
    Instance* receiver = nullptr;
    Vector from = player->position;
    if (hook) {
        Instance* hooked = INSTANCE_RefGet(&d.grabToolTarget);
        // The hook delivers only if the object it holds is linked to the strike target; a hook on
        // something else leaves the action undelivered.
        if (!hooked || Linked(hooked) != target) return;
        if (!Removing(target)) receiver = target;
        from = hooked->position;
    } else {
        // With a strike target set, touching anything else is ignored and a later contact can
        // still deliver. With none set, whatever was touched becomes the receiver.
        if (fromTarget == 0 && target && contact != target) return;
        if (r->flags & INTERACT_AS_TRANSITION)
            RequestTransition(d, 1);
        else
            PlayItemAnim(r->deliveryAnim);
    }
    // Set after the checks above, so a rejected contact does not use up the action. It is set even
    // if no receiver is found below, and PLAYER_InteractionProcess reads it straight afterwards to
    // decide on the launch.
    d.carryTaken = 1;
    if (fromTarget == 1) {
        receiver = target;
    } else if (!receiver && contact) {
        receiver = contact;
    }
    if (!receiver) receiver = target;
    // The stored contact point and segment belong to a direct touch only. A hook or timer delivery
    // uses the hooked object's or the player's position and segment 0 instead.
    const bool atContact = !hook && fromTarget == 0 && contact;
    const Vector hitPoint = atContact ? d.contactPoint : from;
    const uint8_t segment = atContact ? uint8_t(d.contactSegment) : 0;
    if (receiver && r->damage > 0.0f) {
        HitPayload* hit = MSG_NewHit(player, nullptr, 0, r->damage, 0, 0, 0, -1, r->damageKind, r->kind, -1, 0,
                                     &hitPoint, target, segment, r->hitType, 2, nullptr, 0, 1.0f);
        MSG_Post<kMsgHit>(receiver, hit);
    }
    if (receiver && r->push > 0.0f) {
        // Height is left out, so v is the flat direction from the player to the receiver. If both
        // stand on the same spot it stays zero, which avoids dividing by a zero length.
        Vector v(receiver->position.x - player->position.x, receiver->position.y - player->position.y, 0.0f);
        const float length = std::sqrt(v.x * v.x + v.y * v.y);
        if (length > 0.0f) v = Vector(v.x / length, v.y / length, 0.0f);
        const float a = r->pushHeadingOffset * kMathRadiansPerDegree;
        // The record's offset is in degrees and is turned to radians before it is added. The sum
        // is wrapped: a direction of 350 degrees with an offset of 20 gives 10.
        const float heading = MATH_WrapAngle2Pi(MATH_HeadingOfVector(v) + a);
        // Three ways to push: kind 9 posts a push with the current attack serial, a touched
        // physics body gets an impulse at the contact point, and the rest get a knock-back with
        // serial -1.
        if (r->kind == 9) {
            PostReaction<kMsgPushed>(receiver, r->push, heading, r->pushAngle, d.attackSerial);
        } else if (atContact && d.contactBody) {
            Quaternion q;
            // The heading offset goes in through this rotation, not through the heading above.
            // With both angles 0 nothing turns: direction (0.6, 0.8) and push 500 give the impulse
            // (300, 400, 0).
            q.FromEuler(Vector(float(r->pushAngle) * kMathRadiansPerDegree, 0.0f, a));
            Vector impulse;
            q.RotateVector(&impulse, Vector(v.x * r->push, v.y * r->push, 0.0f));
            PHYS_SendHitMessage(7, contact, player, &hitPoint, &impulse, nullptr, nullptr);
        } else {
            PostReaction<kMsgKnockBack>(receiver, r->push, heading, r->pushAngle, -1);
        }
    }
    if (r->event != kNoEvent) PLAYER_FireObjectEvent(player, r->event, kNoSegment, 0);
    if (AimRecord* aim = d.aimController) {
        const PlayerTuning& t = g_playerTuningBlock;
        const float cap = t.Get(kTuningActionAimCap);
        // The gain is added but never lifts the value past the tuning cap: with a cap of 100, a
        // value of 90 and a gain of 20 give 100.
        aim->aimValue = aim->aimValue + r->aimGain > cap ? cap : aim->aimValue + r->aimGain;
        aim->holdTimer = t.Get(kTuningActionAimHold);
    }
    // Kinds beyond the table set no flag word.
    if (r->kind < kFlagKinds && kKindFlags[r->kind]) PLAYER_SetFlags(kKindFlags[r->kind]);
}

// Also works with no record set: the partner is still told and the strike target dropped. The
// record pointer is cleared last because the steps before it read its segment, flags and
// animation.
void PLAYER_EndInteractionAction() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    const InteractionActionRecord* r = d.interactBlock;
    Instance* player = Player();
    // Has to come before strikeTarget is cleared below, or there would be no partner left to tell.
    if (Instance* target = PLAYER_GetStrikeTarget()) MSG_Post<kMsgPartnerDone>(target, player);
    if (r) PLAYER_SetHitPrimitivesEnabled(player, r, false);
    d.strikeTarget.Assign(nullptr);
    if (r && (r->flags & INTERACT_THROUGH_HOOK)) {
        if (Instance* hooked = INSTANCE_RefGet(&d.grabToolTarget)) MSG_Post<kMsgLetGo>(hooked, 0);
        d.interactBlock = nullptr;
        return;
    }
    // Transition records are left out because they went through the hold-object state and played
    // no actionAnim here; hook records have already returned above.
    if (r && !(r->flags & INTERACT_AS_TRANSITION) && r->actionAnim >= 0 && player)
        PLAYER_PlayAnim(player, -1, -1, -1, -1, 1, 0);
    d.interactBlock = nullptr;
}

// Returns null for a message it has used up and the message itself for one the caller should still
// see. kMsgPlayerStepDone does both: it ends the action and is still passed on.
StateMessage* PLAYER_InteractionHandleMessage(PlayerObject* owner, StateMessage* message) {
    if (!gPlayer || !message) return message;
    PlayerData& d = *gPlayer;
    const InteractionActionRecord* r = d.interactBlock;
    switch (message->code) {
        case kMsgPlayerStepDone:
            PLAYER_EndInteractionAction();
            return message;
        case kMsgEndAction:
            // A record marked airborne is not ended by this message; kMsgPlayerStepDone ends it
            // either way.
            if (r && !r->airborne) PLAYER_EndInteractionAction();
            return nullptr;
        case kMsgContactOff:
        case kMsgContactOn:
            PLAYER_SetHitPrimitivesEnabled(Player(), r, message->code == kMsgContactOn);
            return nullptr;
        case kMsgProxyContact: {
            // The proxy's contact with a body (not the terrain).
            const ProxyContact* contact = MSG_Read<kMsgProxyContact>(*message);
            const bool body = contact && contact->other && contact->other->body;
            // Bumping into a body while the flight timer still runs and nothing has been delivered
            // breaks off the flight: she keeps her instance's present velocity, gets gravity back
            // and goes into the fall state.
            if (r && !r->airborne && d.flightTimeLeft > 0.0f && !d.carryTaken && body) {
                if (Instance* player = Player()) d.velocity = player->velocity;
                PLAYER_SetGravityFromData();
                if (g_playerStateMachine) PLAYER_SetState(g_playerStateMachine, kLocalFall, 1);
            }
            return nullptr;
        }
        case kMsgProjHooked: {
            Instance* object = MSG_Read<kMsgProjHooked>(*message);
            int32_t variant = 1;
            if (object && PLAYER_GetStrikeTarget() == Linked(object)) {
                // Cleared so that an old contact cannot stand in as the receiver when the hook
                // delivers.
                d.contactObject = nullptr;
                if (d.actionHitMode == 1) {
                    variant = 1;
                } else if (d.actionHitMode == 2) {
                    variant = 2;
                } else {
                    // Variant 0 follows this call whether or not it delivered. A hooked object not
                    // linked to the strike target keeps variant 1 and delivers nothing.
                    PLAYER_ApplyInteractionAction(owner, 0);
                    variant = 0;
                }
            }
            RequestTransition(d, variant);
            return nullptr;
        }
        case kMsgLetGo:
            RequestTransition(d, 1);
            return nullptr;
        case kMsgNoGround:
            // Below 0 is how PLAYER_InteractionProcess leaves the timer once it has run out, so
            // losing the ground earlier in the flight changes nothing here.
            if (r && !r->airborne && d.flightTimeLeft < 0.0f) {
                gPlayerMotionMode = kMotionAirborne;
                PLAYER_SetGravityFromData();
            }
            return nullptr;
        case kMsgInteractionHit:
            PLAYER_ApplyInteractionAction(owner, 0);
            return nullptr;
        case kMsgAnimEnd:
        case kMsgAnimLooped:
            if (!r) return nullptr;
            if (r->flags & INTERACT_THROUGH_HOOK) {
                // The hooked object is kept until the action has been delivered; animation ends
                // before that are ignored.
                if (d.carryTaken) {
                    if (Instance* hooked = INSTANCE_RefGet(&d.grabToolTarget))
                        MSG_Post<kMsgLetGo>(hooked, 0);
                    RequestTransition(d, 1);
                }
            } else if (!(r->flags & INTERACT_AS_TRANSITION)) {
                // An action that ends undelivered gets one follow-up. With actionAnim 40 and
                // followUpAnim 41, the end of 40 starts 41; when 41 ends, layer 1 no longer shows
                // 40 and the action is over.
                if (PLAYER_GetLayerAnimIndex(1) == r->actionAnim && !d.carryTaken && r->followUpAnim >= 0)
                    PlayItemAnim(r->followUpAnim);
                else
                    PLAYER_EndInteractionAction();
            }
            return nullptr;
        default:
            return message;
    }
}

// Handles the moment the flight timer runs out: the action is delivered to the strike target, or,
// if that delivers nothing, the player is launched onward.
void PLAYER_InteractionProcess(PlayerObject* owner) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    const InteractionActionRecord* r = d.interactBlock;
    // Only in the frame whose timer reads exactly 0.
    if (!r || r->airborne || d.flightTimeLeft != 0.0f) return;
    if (d.actionHitMode == 0) PLAYER_ApplyInteractionAction(owner, 1);
    // Moves the timer off 0 so this runs only once, and marks the flight as finished for
    // kMsgNoGround.
    d.flightTimeLeft = -1.0f;
    if (d.carryTaken) return;
    gPlayerMoveFlags |= kMoveFlagLaunched;
    Instance* player = Player();
    PLAYER_SetHitPrimitivesEnabled(player, r, false);
    Vector v;
    PLAYER_GetTotalVelocity(&v);
    const float factor = g_playerTuningBlock.Get(kTuningActionLaunchFactor);
    // Only the horizontal speed is scaled: a factor of 0.5 turns (200, 100, 300) into (100, 50,
    // 300).
    if (player) PLAYER_LaunchWithVelocity(player, kPhysGravity, v.x * factor, v.y * factor, v.z);
}

void PLAYER_SetHitPrimitivesEnabled(Instance* instance, const InteractionActionRecord* record, bool on) {
    // A negative segment means the record has no contact primitives to switch.
    if (!instance || !record || record->segment < 0) return;
    if (on)
        INSTANCE_SetFaceGroupFlag(instance, record->segment);
    else
        INSTANCE_ClearFaceGroupFlag(instance, record->segment);
}

// Builds the knock-back from the player's current meleeMove and does nothing without one. A move
// of strength 0 takes the simple path, which ignores the heading and extra arguments; other moves
// use their own strength, angle and limits.
void PLAYER_SendMeleeReaction(Instance* target, Instance* attacker, float heading, int32_t extra) {
    if (!gPlayer || !target || !attacker) return;
    const MeleeMoveRecord* m = gPlayer->meleeMove;
    if (!m) return;
    const float toAttacker = MATH_HeadingBetweenPoints(target->position, attacker->position);
    if (m->strength == 0) {
        if (MSG_Query<kQueryKnockedDownB>(target) || MSG_Query<kQueryNoAttackerReaction>(attacker)) return;
        const PlayerTuning& t = g_playerTuningBlock;
        // A default of 0 in the move means unset, and the tuning value is used in its place.
        const int32_t strength = m->defaultStrength ? m->defaultStrength : t.Get(kTuningMeleeStrength);
        const int32_t angle = m->defaultAngle ? m->defaultAngle : t.Get(kTuningMeleeAngle);
        const ReactionPayload* reaction = MSG_NewReaction(attacker, Bits(float(strength)), Bits(toAttacker),
                                         Bits(float(angle) / 360.0f), gPlayer->attackSerial, 7, 0, 0, 0,
                                         Bits(0.125f), Bits(400.0f), Bits(400.0f), Bits(0.25f), Bits(32000.0f),
                                         Bits(-32000.0f), Bits(32000.0f), 0, 0);
        MSG_Post<kMsgKnockBack>(target, reaction);
        return;
    }
    // A negative heading asks for the computed one, which runs from the target towards the
    // attacker.
    if (heading < 0.0f) heading = toAttacker;
    // The shared generator moves only for a range to draw from.
    int32_t strength = m->strength;
    // The remainder stays below the range, so strength 300 with a range of 50 gives at most 349.
    if (m->strengthRange) strength += RAND_Next() % m->strengthRange;
    const float h = float(MSG_Query<kQueryReachHeight>(target));
    // For moves of type 2, a target well below the attacker is knocked harder and one well above
    // it less hard. With a reach height of 100 and dz of -320 the term is -320 / 64000 * -10000,
    // which adds 50; a dz of +320 takes 50 away.
    const float dz = target->position.z - attacker->position.z;
    // A height of 0 or less leaves the height term out.
    if (h > 0.0f && h < 200.0f && m->type == 2 && std::fabs(dz) > 200.0f)
        strength += int32_t(dz / (h * 640.0f) * -10000.0f);
    int32_t angle = m->angle;
    if (m->angleRange) angle += RAND_Next() % m->angleRange;
    const ReactionPayload* reaction = MSG_NewReaction(attacker, Bits(float(strength)), Bits(heading), Bits(float(angle) / 360.0f),
                                     gPlayer->attackSerial, m->reactionKind, int16_t(m->limits[0]),
                                     int16_t(m->limits[1]), m->flag != 0, m->ranges[0], m->ranges[1], m->ranges[2],
                                     m->ranges[3], m->ranges[4], m->ranges[5], 0, extra, 0);
    MSG_Post<kMsgKnockBack>(target, reaction);
}

void PLAYER_CheckHookedObjectLine(PlayerObject*) {
    // Cleared first, so each early return below leaves no object for PLAYER_GetHookedLineObject to
    // report.
    s_hookedLineObject = nullptr;
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    Instance* hooked = PLAYER_GetGrabbedObject();
    Instance* player = Player();
    if (!hooked || !player) return;
    s_hookedLineObject = hooked;
    Instance* linked = Linked(hooked);
    s_hookedLineWord = g_playerTuningBlock.Get(kTuningHookedLineWord);
    if (!linked) return;
    // The nearer hand, heights counting a tenth.
    Vector best = player->position;
    // A negative length marks that no hand has been measured yet, so the first one is always
    // taken.
    float bestLength = -1.0f;
    for (int32_t segment : {5, 7}) {
        Vector p = player->position;
        if (const Matrix* m = INSTANCE_SegmentMatrixAt(player, segment, "hooked line"))
            p = Vector(m->m[3][0], m->m[3][1], m->m[3][2]);
        const float dx = p.x - hooked->position.x, dy = p.y - hooked->position.y;
        // Squared lengths are compared with height scaled down: a hand 200 above the object counts
        // 20 * 20 = 400 and beats one 30 to the side, which counts 900. A tie goes to segment 7,
        // the later one.
        const float dz = (p.z - hooked->position.z) * 0.1f;
        const float length = dx * dx + dy * dy + dz * dz;
        if (bestLength < 0.0f || length <= bestLength) {
            bestLength = length;
            best = p;
        }
    }
    // The object and its word are already stored by now, so they can be read even when the line
    // itself is not probed.
    if (!(d.controlFlags & PLAYERCTRL_GRAPPLE_HOLDS) && d.weaponState != WEAPON_ITEM_VARIANT) return;
    ProbeResult probe{};
    probe.start = best;
    probe.end = hooked->position;
    PHYS_LineProbe(0x472419a3, &probe, player);
    Instance* hit = probe.kind ? probe.instance.Get() : nullptr;
    // The line may touch the player or the instance linked to the hooked object. Any other
    // instance in between breaks it, and the hooked object is told to let go.
    if (hit && hit != player && hit != linked) MSG_Post<kMsgLetGo>(hooked, 0);
}

Instance* PLAYER_GetHookedLineObject() {
    return s_hookedLineObject;
}

uint32_t PLAYER_GetHookedLineWord() {
    return s_hookedLineWord;
}
