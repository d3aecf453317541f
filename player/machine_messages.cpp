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
#include "world/messages/message_payloads.h"

namespace {

constexpr float kNormalGravity = -5.72443f;
constexpr int32_t kGameVarAirPercent = 65;
constexpr int32_t kFadeGroupAir = 2;
constexpr uint32_t kControlFlagFire = 0x1;
constexpr uint32_t kControlFlagWeaponReady = 0x400;
constexpr uint32_t kOptionWordSlotThree = 0x80000;
constexpr uint32_t kSmoothingOff = 0x2;
constexpr int32_t kNoSegment = 255;
constexpr uint32_t kSecondItemRecord = 0x8000000;  // the death state's follow-up message
constexpr int32_t kDeathKindTwo = 2;
constexpr int32_t kKnockBackKindForced = -2;
constexpr int32_t kMotionGround = 3;
constexpr int32_t kMotionAirborne = 10;
constexpr int32_t kMarkupPole = 0x400000;
constexpr int32_t kMarkupLedge = 0x40000000;
constexpr int32_t kCatchTransition = 49;
constexpr int32_t kFallAnimation = 92;
constexpr uint32_t kMessageRelease = 0x800087;
constexpr uint32_t kMessageDamage = 0x1000000;
constexpr uint32_t kMessageRequestLocal = 0x40091;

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

bool KnockDownAllowed(const PlayerData& d) {
    return (d.touchFlags & PLAYERTOUCH_KNOCKDOWN) != 0;
}

Instance* SlotItem(const PlayerData&, int32_t slot) {
    return PLAYER_GetSlotInstance(slot, 0);
}

void PostTo(Instance* receiver, uint32_t code, uintptr_t data) {
    if (receiver) INSTANCE_Post(receiver, code, uint32_t(data));
}

// A knock-back record (0x200007): refused from the last attacker while the
// hurt timer runs, unless its kind word forces it.
void KnockBack(PlayerData& d, uintptr_t data) {
    const ReactionPayload* record = reinterpret_cast<const ReactionPayload*>(data);
    if (!record) return;
    if (record->source.Get() == d.attacker && d.hurtTimer > 0.0f && record->kind != kKnockBackKindForced) return;
    if (Machine()->TopIndex() != kStateDeath) PLAYER_SetState(Machine(), kStateKnockback, data);
    if (Instance* held = PLAYER_GetGrabbedObject()) INSTANCE_Post(held, kMessageRelease, 0);
}

void Landing(Instance* player) {
    if (gPlayerMotionMode == kMotionGround) return;
    gPlayerMotionMode = kMotionGround;
    PLAYER_LaunchWithVelocity(player, kNormalGravity, 0.0f, 0.0f, 0.0f);
}

// Lost ground: airborne, and unless something caught her, a fall.
void LostGround(PlayerData& d, Instance* player) {
    gPlayerMotionMode = kMotionAirborne;
    PLAYER_SetGravityFromData();
    if (!(player->velocity.z < g_playerTuningBlock.Get(kTuningFallThreshold))) return;
    bool caught = false;
    if (!d.catchByte && !PLAYER_IsCinematicRunning()) {
        const int32_t kind = PLAYER_GrabMarkupUnderHands(Machine()->owner);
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
            d.catchByte = 1;
            caught = true;
        }
    }
    if (!d.catchByte) {
        if (caught) return;
        PLAYER_PlayAnim(player, kFallAnimation, -1, -1, -1, 0, 0);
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

StateMessage* PlayerStateMachine::HandleMessage(StateMessage* message) {
    if (!owner) return message;
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const uintptr_t data = message->data;
    switch (message->code) {
    case 0x1000000:
        PLAYER_ReceiveHit(reinterpret_cast<const HitPayload*>(data));
        return kConsumed;
    case 0x1000002:
        if (KnockDownAllowed(d)) PLAYER_SetState(this, kStateHitReaction, data);
        return kConsumed;
    case 0x100004f:
    case 0x100005a:
        return kConsumed;
    case 0x100006e:
        PLAYER_SetState(this, kStateGrabbedA, data);
        return kConsumed;
    case 0x100006f:
        PLAYER_SetState(this, kStateGrabbedD, data);
        return kConsumed;
    case 0x1000072:
        PLAYER_SetState(this, kStateGrabbedE, data);
        return kConsumed;
    case 0x1000071:
        switch (BaseIndex()) {
        case 1:
        case 24:
        case 25:
        case 37:
            break;
        case kStateMarkupHang:
            PLAYER_Post(kMessageRequestLocal, kStateFall);
            break;
        default:
            if (KnockDownAllowed(d)) PLAYER_Post(kMessageDamage, data);
            break;
        }
        return kConsumed;
    case 0x200007:
        KnockBack(d, data);
        return kConsumed;
    case 0x40017:
        PLAYER_SetState(this, kStateDeath, data);
        return kConsumed;
    case 0x40031:
        d.carrierSmoothingOff &= ~kSmoothingOff;
        return kConsumed;
    case 0x40032:
        d.carrierSmoothingOff |= kSmoothingOff;
        return kConsumed;
    case 0x40040:
        PLAYER_Heal(float(int32_t(data)));
        return kConsumed;
    case 0x40043:
        PLAYER_SetState(this, kStateDeath, kDeathKindTwo);
        MSG_QueueAdd(&owner->deferred, kSecondItemRecord, uintptr_t(intptr_t(-2)), 0);
        return kConsumed;
    case 0x40044:
        PLAYER_Heal(PLAYER_GetMaxHealth());
        return kConsumed;
    case 0x40045: {
        const float full = float(g_playerTuningBlock.Get(kTuningFullAir));
        if (d.air != full) {
            d.air = full;
            GAMEVAR_Set(kGameVarAirPercent, 100.0f, true);
            HUD_HideFadeGroup(kFadeGroupAir);
        }
        return kConsumed;
    }
    case 0x40046:
        PLAYER_FireObjectEvent(player, int32_t(data), kNoSegment, 0);
        return kConsumed;
    case 0x40057:
        d.timeScale = float(int32_t(data)) * 0.01f;
        return kConsumed;
    case 0x40081: {
        const int8_t slot = int8_t(data);
        if (slot >= 0 && slot != d.heldSlot)
            PLAYER_SelectEquipment(slot);
        else
            PLAYER_ChooseEquipmentIdle(player, 0);
        return kConsumed;
    }
    case 0x40090:
        d.rememberedSpot = player->position;
        d.rememberedHeading = player->rotation.z;
        return kConsumed;
    case kMessageRequestLocal: {
        const int32_t request = int32_t(data);
        if (!PLAYER_IsLocalStateNumber(request)) {
            EVENT_Warn("the player was asked for local state %d, which does not exist; ignored", request);
            return kConsumed;
        }
        if (request != BaseIndex()) gPlayerDeferredState = request;
        return kConsumed;
    }
    case 0x40092:
        if (float* out = reinterpret_cast<float*>(data)) *out = player->rotation.z;
        return kConsumed;
    case 0x40097:
        if (d.vocalCounter < 0) d.vocalCounter = 0;
        d.vocalCounter += int32_t(data);
        d.vocalByte = 0;
        return kConsumed;
    case 0x40098:
        PLAYER_PlayRandomVocal(d.vocalCounter, d.vocalByte != 0);
        d.trailWeights[1] = PLAYER_GetTuningCurveValue(d.vocalCounter);
        if (d.vocalCounter > 0) d.vocalCounter = 0;
        return kConsumed;
    case 0x400a1:
    case 0x400000:
    case 0x100006:
    case 0x800084:
    case 0x80000053:
    case 0x20000053:
    case 0x4000004:
    case 0x4010402:
        return kConsumed;
    case 0x400b0:
        d.vocalMute = 1;
        return kConsumed;
    case 0x400b1:
        d.vocalMute = 0;
        return kConsumed;
    case 0x400001: {
        const PlayerEventRecord* record = reinterpret_cast<const PlayerEventRecord*>(data);
        if (!record) return kConsumed;
        PLAYER_FireObjectEvent(player, record->firstEvent, kNoSegment, 0);
        PLAYER_FireObjectEvent(player, record->secondEvent, PLAYER_FindNearestSegment(player, &record->point), 0);
        return kConsumed;
    }
    case 0x800029:
        PostTo(SlotItem(d, d.heldSlot), message->code, data);
        return kConsumed;
    case 0x800200:
    case 0x800201:
    case 0x800202:
    case 0x800203:
        PLAYER_HandleTargetMessage(message->code, reinterpret_cast<Instance*>(data));
        return kConsumed;
    case 0x80000060:
    case 0x80000061:
        PLAYER_CycleEquipment(1, 1);
        return kConsumed;
    case 0x8000005e:
        if (!SlotItem(d, 3) && !(PLAYER_GlobalOptionWord() & kOptionWordSlotThree)) {
            d.controlFlags |= kControlFlagFire;
            d.attackWord = 0;
        } else {
            PLAYER_CycleEquipment(4, 1);
        }
        return kConsumed;
    case 0x8000005f:
        PLAYER_CycleEquipment(0, 1);
        return kConsumed;
    case 0x800000c2:
        if (PLAYER_CanUseWeapons() && (d.controlFlags & kControlFlagWeaponReady) &&
            !(d.interactionMask & (0x10 | 0x2000)))
            d.controlFlags |= kControlFlagFire;
        return kConsumed;
    case 0x20000062:
        if (d.heldSlot >= 0) PostTo(SlotItem(d, d.heldSlot), message->code, data);
        return kConsumed;
    case 0x200000d2:
    case 0x200000d3:
    case 0x200000d4:
        PostTo(SlotItem(d, int32_t(message->code - 0x200000d2) + 4), message->code, data);
        return kConsumed;
    case 0x8000011: {
        const PlayerAnimRequest* request = reinterpret_cast<const PlayerAnimRequest*>(data);
        if (request && request->option) PLAYER_PlayAnim(player, request->animation, -1, -1, -1, request->option, 0);
        return kConsumed;
    }
    case 0x4010008:
        Landing(player);
        return kConsumed;
    case 0x4010200:
        d.launchVelocity = player->velocity;
        PLAYER_SetState(this, kStateSteepFall, 0);
        return kConsumed;
    case 0x4010403:
        d.launchVelocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        InterpoBlend::SetFlagByte(d.blend, true);
        return kConsumed;
    case 0x4011000:
        // The reach controllers switch to snap mode; none exist yet.
        return kConsumed;
    case 0x4020000:
        PLAYER_OnContactRecord(owner, reinterpret_cast<const PlayerWaterStatus*>(data), 0);
        return kConsumed;
    case 0x4000001:
        LostGround(d, player);
        return kConsumed;
    default:
        return message;
    }
}
