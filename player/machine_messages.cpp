// The machine's own message handler: what neither the filter nor the state
// on top consumed. Level events, hits and knock-backs, landings and lost
// ground, some presses and releases and the target-list notices become state
// changes, health changes and forwarded messages.
#include <cmath>

#include "core/math/angles.h"
#include "player/equipment/equipment.h"
#include "player/equipment_slots.h"
#include "player/blend/interpo_blend.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_damage.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_messages.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/states/state_routines.h"
#include "player/targets/target_lists.h"
#include "ui/hud/fade_groups.h"
#include "core/game_variables.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "physics/instance_physics.h"

namespace {

constexpr int32_t kGameVarAirPercent = 65;
constexpr int32_t kFadeGroupAir = 2;
constexpr uint32_t kControlFlagFire = 0x1;
constexpr uint32_t kControlFlagWeaponReady = 0x400;
constexpr uint32_t kOptionWordSlotThree = 0x80000;
constexpr uint32_t kSmoothingOff = 0x2;
constexpr int32_t kNoSegment = 255;
constexpr int32_t kDeathKindTwo = 2;
// A knock-back of this kind gets past the hurt-timer refusal in KnockBack.
constexpr int32_t kKnockBackKindForced = -2;
constexpr int32_t kMotionGround = 3;
constexpr int32_t kMotionAirborne = 10;
constexpr int32_t kMarkupPole = 0x400000;
constexpr int32_t kMarkupLedge = 0x40000000;
constexpr int32_t kCatchTransition = 49;
constexpr int32_t kFallAnimation = 92;

// Local states.
enum : int32_t {
    kStateFall = 2,
    kStateSteepFall = 4,
    kStateHitReaction = 15,
    kStateDeath = 16,
    kStateKnockback = 47,
    kStateGrabbedA = 49,
    kStateGrabbedD = 52,
    kStateGrabbedE = 53,
    kStateMarkupHang = 54,
};

PlayerStateMachine* Machine() {
    return g_playerStateMachine;
}

// Gates secondary hits and attack hits. A plain kMsgHit goes to PLAYER_ReceiveHit without asking
// it.
bool KnockDownAllowed(const PlayerData& d) {
    return (d.touchFlags & PLAYERTOUCH_KNOCKDOWN) != 0;
}

// Null for an empty slot, so callers test the result or go through PostTo, which drops a message
// without a receiver.
Instance* SlotItem(const PlayerData&, int32_t slot) {
    return PLAYER_GetSlotInstance(slot, 0);
}

// Hands an action message on to an item as it came.
void PostTo(Instance* receiver, uint32_t code, uintptr_t data) {
    if (receiver) INSTANCE_Post(receiver, code, uint32_t(data));
}

// A knock-back record (0x200007): refused from the last attacker while the
// hurt timer runs, unless its kind word forces it.
void KnockBack(PlayerData& d, const StateMessage& message) {
    const ReactionPayload* record = MSG_Read<kMsgKnockBack>(message);
    const uintptr_t data = message.data;
    if (!record) return;
    // All three conditions must hold to refuse. With 0.4 left on the timer, a second record from
    // the same attacker is dropped, but one from another source, or of kind -2, goes through.
    if (record->source.Get() == d.attacker && d.hurtTimer > 0.0f && record->kind != kKnockBackKindForced) return;
    // Death is not replaced by a knock-back. The record itself is handed on as the state's
    // argument.
    if (Machine()->TopIndex() != kStateDeath) PLAYER_SetState(Machine(), kStateKnockback, data);
    // This runs even when death kept its place above: whatever she holds is let go for every
    // accepted record.
    if (Instance* held = PLAYER_GetGrabbedObject()) MSG_Post<kMsgLetGo>(held, 0u);
}

void Landing(Instance* player) {
    // Ground messages that arrive while she is already in ground mode change nothing, so the
    // zero-velocity launch below happens once per landing.
    if (gPlayerMotionMode == kMotionGround) return;
    gPlayerMotionMode = kMotionGround;
    PLAYER_LaunchWithVelocity(player, kPhysGravity, 0.0f, 0.0f, 0.0f);
}

// Lost ground: airborne, and unless something caught her, a fall.
void LostGround(PlayerData& d, Instance* player) {
    // Mode and gravity are set on every call, before the speed test, so she counts as airborne
    // even when no fall starts yet.
    gPlayerMotionMode = kMotionAirborne;
    PLAYER_SetGravityFromData();
    // Only a downward speed past the threshold goes on. With a threshold of -200, a vertical
    // velocity of -150 returns here and -250 continues.
    if (!(player->velocity.z < g_playerTuningBlock.Get(kTuningFallThreshold))) return;
    bool caught = false;
    // A catch byte already set skips the search and leads straight to the obstacle hold at the
    // end. A running cinematic also skips the search, so without that byte she falls.
    if (!d.catchByte && !PLAYER_IsCinematicRunning()) {
        const int32_t kind = PLAYER_GrabMarkupUnderHands(Machine()->owner);
        // A pole leaves catchByte at 0, so the function returns below with only the transition
        // requested: neither fall nor obstacle hold.
        if (kind == kMarkupPole) {
            if (d.blend) d.blend->RequestTransition(kCatchTransition);
            caught = true;
        } else if (kind == kMarkupLedge && d.ledgeWord == 0) {
            // The catch record: the link, its position and point, and its
            // kind; the direction of its path segment waits for the paths
            // of markup links.
            NearLedgeResult caughtAt{d.markupLink, d.markupLinkParam, d.markupPoint, Vector(0.0f, 0.0f, 0.0f, 0.0f),
                                     uint32_t(kind)};
            if (d.blend) d.blend->SetObstacleRecord(&caughtAt);
            // Setting the byte steers this same call past the fall branch and into the obstacle
            // hold, where it is cleared again.
            d.catchByte = 1;
            caught = true;
        }
    }
    // Three ways out: nothing caught starts the fall, a pole returns at once, and a set catch byte
    // enters the hold. A ledge found while ledgeWord is not 0 counts as nothing caught.
    if (!d.catchByte) {
        if (caught) return;
        PLAYER_PlayAnim(player, kFallAnimation, -1, -1, -1, 0, 0);
        // The velocity is recorded before the state changes, the same order the steep-ground case
        // keeps.
        d.launchVelocity = player->velocity;
        PLAYER_SetState(Machine(), kStateFall, 0);
        return;
    }
    if (d.blend) d.blend->EnterObstacleHold();
    d.catchByte = 0;
}

// The answer of a handled message: consumed.
StateMessage* const kConsumed = nullptr;

}  // namespace

// Returns null for a consumed message and the message itself for one it does not handle, so the
// caller can tell them apart. Cases that find nothing to do still consume. The raw payload word is
// passed on unread where a new state takes it as its argument.
StateMessage* PlayerStateMachine::HandleMessage(StateMessage* message) {
    // Without an owner there is no player data to act on, so every message goes back unhandled.
    if (!owner) return message;
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const uintptr_t data = message->data;
    switch (message->code) {
    case kMsgHit:
        PLAYER_ReceiveHit(MSG_Read<kMsgHit>(*message));
        return kConsumed;
    case kMsgSecondaryHit:
        // With the touch flag clear the hit has no effect, yet it is still consumed.
        if (KnockDownAllowed(d)) PLAYER_SetState(this, kStateHitReaction, data);
        return kConsumed;
    case kMsgPlayerNotice4f:
    case kMsgPlayerNotice5a:
        return kConsumed;
    case kMsgSeized:
        PLAYER_SetState(this, kStateGrabbedA, data);
        return kConsumed;
    case kMsgChoked:
        PLAYER_SetState(this, kStateGrabbedD, data);
        return kConsumed;
    case kMsgPinned:
        PLAYER_SetState(this, kStateGrabbedE, data);
        return kConsumed;
    case kMsgAttackHit:
        // The reaction depends on the base state, not the top one. The four numbered states ignore
        // the hit; a hanging player drops instead of taking it.
        switch (BaseIndex()) {
        case 1:
        case 24:
        case 25:
        case 37:
            break;
        case kStateMarkupHang:
            // This goes through the kMsgRequestLocal case, which only stores the fall as a
            // deferred state; nothing switches at this point.
            PLAYER_Post<kMsgRequestLocal>(int32_t(kStateFall));
            break;
        default:
            // The same payload is posted again as kMsgHit, so both kinds of hit end in
            // PLAYER_ReceiveHit.
            if (KnockDownAllowed(d)) PLAYER_Post<kMsgHit>(MSG_Read<kMsgAttackHit>(*message));
            break;
        }
        return kConsumed;
    case kMsgKnockBack:
        KnockBack(d, *message);
        return kConsumed;
    case kMsgKill:
        PLAYER_SetState(this, kStateDeath, data);
        return kConsumed;
    case kMsgSmoothingOn:
        // A set bit means off, so switching smoothing on clears it. The word's other bits are
        // kept.
        d.carrierSmoothingOff &= ~kSmoothingOff;
        return kConsumed;
    case kMsgSmoothingOff:
        d.carrierSmoothingOff |= kSmoothingOff;
        return kConsumed;
    case kMsgHeal:
        PLAYER_Heal(float(MSG_Read<kMsgHeal>(*message)));
        return kConsumed;
    case kMsgRemoveWithCarried:
        // Enters death with the fixed kind 2 in place of a payload. The animation-end message is
        // queued by hand, so one arrives without an animation having to finish.
        PLAYER_SetState(this, kStateDeath, kDeathKindTwo);
        MSG_QueueAdd<kMsgAnimEnd>(&owner->deferred, -2, 0);
        return kConsumed;
    case kMsgFullHealth:
        // A heal of the whole maximum covers any shortfall, so the current health need not be
        // read.
        PLAYER_Heal(PLAYER_GetMaxHealth());
        return kConsumed;
    case kMsgFullAir: {
        const float full = float(g_playerTuningBlock.Get(kTuningFullAir));
        // With air already full, neither the game variable nor the HUD group is touched.
        if (d.air != full) {
            d.air = full;
            GAMEVAR_Set(kGameVarAirPercent, 100.0f, true);
            HUD_HideFadeGroup(kFadeGroupAir);
        }
        return kConsumed;
    }
    case kMsgObjectEvent:
        PLAYER_FireObjectEvent(player, MSG_Read<kMsgObjectEvent>(*message), kNoSegment, 0);
        return kConsumed;
    case kMsgTimeScale:
        // The payload is a percentage: 50 becomes a time scale of 0.5.
        d.timeScale = float(MSG_Read<kMsgTimeScale>(*message)) * 0.01f;
        return kConsumed;
    case kMsgSelectOrIdle: {
        // Narrowing to a signed byte turns 255 into -1. A negative slot, or the one already held,
        // picks an equipment idle instead of selecting.
        const int8_t slot = int8_t(MSG_Read<kMsgSelectOrIdle>(*message));
        if (slot >= 0 && slot != d.heldSlot)
            PLAYER_SelectEquipment(slot);
        else
            PLAYER_ChooseEquipmentIdle(player, 0);
        return kConsumed;
    }
    case kMsgRememberSpot:
        d.rememberedSpot = player->position;
        d.rememberedHeading = player->rotation.z;
        return kConsumed;
    case kMsgRequestLocal: {
        const int32_t request = MSG_Read<kMsgRequestLocal>(*message);
        // A bad number is consumed with a warning, so it never reaches gPlayerDeferredState.
        if (!PLAYER_IsLocalStateNumber(request)) {
            EVENT_Warn("the player was asked for local state %d, which does not exist; ignored", request);
            return kConsumed;
        }
        // Only one request is kept: a later one overwrites an earlier one. Asking for the current
        // base state leaves a pending request as it was.
        if (request != BaseIndex()) gPlayerDeferredState = request;
        return kConsumed;
    }
    case kMsgHeadingQuery:
        // The payload is the sender's own float, written here, so it must still exist when the
        // message is handled.
        if (float* out = MSG_Read<kMsgHeadingQuery>(*message)) *out = player->rotation.z;
        return kConsumed;
    case kMsgVocalCount:
        // A negative counter restarts from zero before adding: -3 and a payload of 2 give 2, while
        // 4 and 2 give 6.
        if (d.vocalCounter < 0) d.vocalCounter = 0;
        d.vocalCounter += MSG_Read<kMsgVocalCount>(*message);
        d.vocalByte = 0;
        return kConsumed;
    case kMsgPlayVocal:
        PLAYER_PlayRandomVocal(d.vocalCounter, d.vocalByte != 0);
        d.trailWeights[1] = PLAYER_GetTuningCurveValue(d.vocalCounter);
        // The counter is cleared only after the vocal and the trail weight have both used it. A
        // negative value stays until the next kMsgVocalCount.
        if (d.vocalCounter > 0) d.vocalCounter = 0;
        return kConsumed;
    // Swallowed without effect; left to the default they would go back to the caller as unhandled.
    case kMsgScriptNotice:
    case kMsgScriptEvent:
    case kMsgActive:
    case kMsgProjHooked:
    case MSG_ActionPressed(0x53):
    case MSG_ActionReleased(0x53):
    case kMsgPushedFrame:
    case kMsgGroundBelow:
        return kConsumed;
    case kMsgVocalMute:
        d.vocalMute = 1;
        return kConsumed;
    case kMsgVocalUnmute:
        d.vocalMute = 0;
        return kConsumed;
    case kMsgObjectEvents: {
        const PlayerEventRecord* record = MSG_Read<kMsgObjectEvents>(*message);
        if (!record) return kConsumed;
        PLAYER_FireObjectEvent(player, record->firstEvent, kNoSegment, 0);
        // The first event is fired for no particular segment, the second on the segment nearest
        // the record's point.
        PLAYER_FireObjectEvent(player, record->secondEvent, PLAYER_FindNearestSegment(player, &record->point), 0);
        return kConsumed;
    }
    case kMsgSetFire:
        if (Instance* item = SlotItem(d, d.heldSlot)) MSG_Post<kMsgSetFire>(item, MSG_Read<kMsgSetFire>(*message));
        return kConsumed;
    case kMsgTargetEnable:
    case kMsgTargetDisable:
    case kMsgTargetAdd:
    case kMsgTargetRemove:
        // The four messages share one payload type, so the code goes along to tell them apart.
        PLAYER_HandleTargetMessage(
            message->code, MSG_ReadAny<kMsgTargetEnable, kMsgTargetDisable, kMsgTargetAdd, kMsgTargetRemove>(*message));
        return kConsumed;
    case MSG_ActionPressed(0x60):
    case MSG_ActionPressed(0x61):
        PLAYER_CycleEquipment(1, 1);
        return kConsumed;
    case MSG_ActionPressed(0x5e):
        // With slot 3 empty and the option bit clear, this press fires. Otherwise the same press
        // cycles equipment.
        if (!SlotItem(d, 3) && !(PLAYER_GlobalOptionWord() & kOptionWordSlotThree)) {
            d.controlFlags |= kControlFlagFire;
            d.attackWord = 0;
        } else {
            PLAYER_CycleEquipment(4, 1);
        }
        return kConsumed;
    case MSG_ActionPressed(0x5f):
        PLAYER_CycleEquipment(0, 1);
        return kConsumed;
    case MSG_ActionPressed(0xc2):
        // Firing needs usable weapons, the ready flag, and both interaction bits clear; either bit
        // alone blocks it.
        if (PLAYER_CanUseWeapons() && (d.controlFlags & kControlFlagWeaponReady) &&
            !(d.interactionMask & (0x10 | 0x2000)))
            d.controlFlags |= kControlFlagFire;
        return kConsumed;
    case MSG_ActionReleased(0x62):
        // A negative slot means nothing is held, so the release has no receiver.
        if (d.heldSlot >= 0) PostTo(SlotItem(d, d.heldSlot), message->code, data);
        return kConsumed;
    case MSG_ActionReleased(0xd2):
    case MSG_ActionReleased(0xd3):
    case MSG_ActionReleased(0xd4):
        // Consecutive actions map to consecutive slots: 0xd2 to slot 4, 0xd3 to 5, 0xd4 to 6. The
        // message codes must stay consecutive for this to hold.
        PostTo(SlotItem(d, int32_t(message->code - MSG_ActionReleased(0xd2)) + 4), message->code, data);
        return kConsumed;
    case kMsgPlayerPlayAnim: {
        const PlayerAnimRequest* request = MSG_Read<kMsgPlayerPlayAnim>(*message);
        // A request whose option is 0 plays nothing.
        if (request && request->option) PLAYER_PlayAnim(player, request->animation, -1, -1, -1, request->option, 0);
        return kConsumed;
    }
    case kMsgGroundPlain:
        Landing(player);
        return kConsumed;
    case kMsgGroundSteep:
        d.launchVelocity = player->velocity;
        PLAYER_SetState(this, kStateSteepFall, 0);
        return kConsumed;
    case kMsgGroundPressed:
        // Unlike the steep case, the launch velocity is zeroed rather than copied from her current
        // motion.
        d.launchVelocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        InterpoBlend::SetFlagByte(d.blend, true);
        return kConsumed;
    case kMsgCarried:
        // The reach controllers switch to snap mode; none exist yet.
        return kConsumed;
    case kMsgWaterStatus:
        PLAYER_OnContactRecord(owner, MSG_Read<kMsgWaterStatus>(*message), 0);
        return kConsumed;
    case kMsgNoGround:
        LostGround(d, player);
        return kConsumed;
    default:
        return message;
    }
}
