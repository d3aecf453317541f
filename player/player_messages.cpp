// The two handlers through which the world talks to the heroine: messages,
// routed by code (handled at once, dispatched to the state machine now,
// queued for this frame's drain or for the next frame), and queries.
#include <initializer_list>
#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "audio/playing_sounds.h"
#include "audio/sound_environment.h"
#include "audio/sound_groups.h"
#include "camera/camera.h"
#include "core/game_variables.h"
#include "core/loop/game_frame.h"
#include "core/math/angles.h"
#include "physics/character_proxy.h"
#include "physics/collision_classes.h"
#include "player/equipment/equipment.h"
#include "player/equipment_slots.h"
#include "player/interaction_contacts.h"
#include "player/blend/interpo_blend.h"
#include "player/markup_slots.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "player/player_anim_events.h"
#include "player/player_messages.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/states/script_states.h"
#include "player/states/state_routines.h"
#include "player/targets/aim_point.h"
#include "player/world/post_move.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/instance/object_classes.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/eventcode/hud_services.h"
#include "world/eventcode/service_arguments.h"

namespace {

// Move flags the routing reads.
constexpr uint32_t kMoveFlagNotices = 0x2000;
// Works the other way round from the notices flag: collisions are dropped while this bit is clear,
// notices while theirs is set.
constexpr uint32_t kMoveFlagCollisions = 0x800000;
// With this option set, kMsgLook outside a cinematic goes to the states as an ordinary message and
// does not start ScriptControl directly.
constexpr uint32_t kOptionFlagScriptAnywhere = 0x2000;
// Status bits.
constexpr uint32_t kStatusScripted = PLAYERSTATUS_SCRIPTED;
constexpr int32_t kStateScripted = 0;
constexpr int32_t kStateLevelScript = 10;
constexpr int32_t kStateLevelScriptMove = 11;
constexpr int32_t kStateGroundMove = 33;
constexpr int32_t kStateFall = 2;
constexpr int32_t kCounterUp = 3, kCounterDown = 4;
constexpr float kHardLandingHeight = 512.0f;
constexpr int32_t kSlotCount = kPlayerEquipmentSlotCount;
constexpr uint32_t kInstanceFlagRemove = 0x20;
constexpr uint32_t kGameFlagLevelChangeRequested = 0x200000;

// The global option word the routing reads.
uint32_t OptionWord() {
    return PLAYER_GlobalOptionWord();
}

// Gives the machine only when it is attached to this very object. For another player object the
// result is null, and Route then handles nothing on the spot.
PlayerStateMachine* MachineOf(const PlayerObject* object) {
    PlayerStateMachine* m = g_playerStateMachine;
    return m && object && m->owner == object ? m : nullptr;
}

// A ring record {a, b, c} of three 32-bit words handed to a state.
uintptr_t RingRecord(int32_t a, int32_t b, int32_t c) {
    // The words come from the message allocator and are not freed here. A ring reuses its memory,
    // so the receiving state should read them on entry and not keep the pointer.
    auto* words = static_cast<int32_t*>(MSG_Alloc(3 * sizeof(int32_t)));
    words[0] = a;
    words[1] = b;
    words[2] = c;
    return reinterpret_cast<uintptr_t>(words);
}

// The sign lets one routine add or take away the shift; w stays untouched.
void Shift(Vector* p, const Vector& by, float sign) {
    p->x += sign * by.x;
    p->y += sign * by.y;
    p->z += sign * by.z;
}

// Script control (0x100009): the states see it first; on: the first-person
// view (local 0) with the status word kept aside; off: ground movement.
void ScriptControl(PlayerObject* object, PlayerStateMachine* m, uint32_t code, uintptr_t data) {
    PlayerMessage message{code, data};
    // A null result means a state, the machine or the blend controller consumed the message, and
    // then neither branch below runs.
    if (!m->DispatchMessage(&message)) return;
    PlayerData& d = object->data;
    if (d.blend) d.blend->Reset(true);
    if (!data) {
        m->SetState(object, kStateGroundMove, 0);
        return;
    }
    // Must be read before SetState below replaces the base. PLAYER_Query also uses it to report
    // the state she was in.
    m->returnState = m->BaseIndex();
    // The old status word has to be saved before the next line overwrites it as a whole.
    object->ownerWords[0] = d.contactFlags;
    d.contactFlags = kStatusScripted;
    m->SetState(object, kStateScripted, (gPlayerMoveFlags & PLAYERMOVE_CARRIER_CONTACTS) ? 1 : 0);
}

// The active switch (0x100010): 0 wakes her, anything else freezes her.
void ActiveSwitch(PlayerObject* object, PlayerStateMachine* m, uintptr_t data) {
    PlayerData& d = object->data;
    Instance* player = object->instance;
    CharacterProxy* proxy = player->characterProxy;
    if (!data) {
        d.contactFlags &= ~PLAYERSTATUS_FROZEN;
        if (proxy) PHYS_ResumeCharacterProxy(proxy);
        if (d.blend) d.blend->enabled = true;
        // Cleared before the fall state starts, so she does not carry on with a launch from before
        // the freeze.
        d.launchVelocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        // Goes through PLAYER_SetState, unlike the freezing branch, so a deferred base state is
        // cancelled too and cannot replace the fall.
        PLAYER_SetState(m, kStateFall, 0);
        return;
    }
    SOUND_MuteListedGroups(0);
    if (proxy) PHYS_SuspendCharacterProxy(proxy);
    // The targets are forgotten along with the blend, so none of them is still set when she wakes.
    d.markupTarget = nullptr;
    d.grabMarkup = nullptr;
    d.previousTarget = InstanceRef{};
    if (d.blend) {
        d.blend->Reset(true);
        d.blend->enabled = false;
    }
    d.transitionLatch = 0;
    // Water is left before the frozen test below, so this part runs even for a repeated freeze.
    if (d.contactFlags & PLAYERSTATUS_IN_WATER) {
        d.contactFlags &= ~PLAYERSTATUS_IN_WATER;
        m->SetState(object, kStateGroundMove, RingRecord(0, 0, -1));
        // Releasing and setting the same target makes the camera take her up anew after the change
        // out of water.
        CAMERA_ReleaseTarget(&g_camera, player);
        CAMERA_SetTarget(&g_camera, player);
        SOUND_ClearEnvironmentOverride();
    }
    // A repeated freeze ends here and neither restarts the ground state nor sets gravity again.
    if (d.contactFlags & PLAYERSTATUS_FROZEN) return;
    // Assigned and not merged, so the other status bits are dropped together.
    d.contactFlags = PLAYERSTATUS_FROZEN;
    PLAYER_SetGravity(player, kPlayerGravity);
    m->SetState(object, kStateGroundMove, RingRecord(0, 0, -1));
}

void LandingSound(Instance* player) {
    if (!player->groundSurface) return;
    const PlayerTuning& t = g_playerTuningBlock;
    // Hard means not moving upward and at least 512 below the start of the fall. From 900 down to
    // 300 is 600 and counts as hard; from 700 down to 300 is 400 and counts as soft. Without
    // gPlayer the sound is the soft one.
    const bool hard = player->velocity.z <= 0.0f && gPlayer && gPlayer->fallStartHeight - player->position.z >= kHardLandingHeight;
    SOUND_PlayAtPosition(player->position, hard ? t.Get(kTuningHardLandingSound) : t.Get(kTuningSoftLandingSound));
}

// Handles a message at once; false when its code is not one of those.
bool HandleOnTheSpot(PlayerObject* object, PlayerStateMachine* m, uint32_t code, uintptr_t data) {
    PlayerData& d = object->data;
    Instance* player = object->instance;
    // True ends the routing in Route even when the payload was null and nothing was done; false
    // lets Route try its later rules.
    switch (code) {
    case kMsgCollision: {
        CollisionRecord* record = MSG_Read<kMsgCollision>(code, data);
        // Stored before PLAYER_Collide runs, which is handed only the instance and the tracker and
        // not the record.
        player->currentCollision = record;
        if (record) record->spare = 0;
        PLAYER_Collide(player, &g_gameTracker);
        // The held weapon has its own position, so it is given the same push to stay with her.
        if (Instance* weapon = PLAYER_GetHeldWeapon(); weapon && record) Shift(&weapon->position, record->push, 1.0f);
        return true;
    }
    case kMsgPerceptionStart:
        d.touchFlags &= ~(PLAYERTOUCH_DANGER_NEAR | PLAYERTOUCH_NOTICE);
        // Starts a new round by cutting the mask down to its blocked bits. While the notices flag
        // is set the mask is kept, because Ignored drops kMsgPerceived under that same flag.
        if (!(gPlayerMoveFlags & kMoveFlagNotices)) d.interactionMask &= d.interactionBlocked;
        return true;
    case kMsgPerceived:
        PLAYER_HandleTargetNotice(MSG_Read<kMsgPerceived>(code, data), &d);
        return true;
    case kMsgPerceptionEnd:
        // Only phase 1 moves on to 2, so a repeated message or one that comes in another phase
        // changes nothing.
        if (object->grabPhase == 1) object->grabPhase = 2;
        return true;
    case kMsgChildAttached:
        d.touchFlags &= ~PLAYERTOUCH_FACE_GROUP;
        return true;
    case kMsgPlayerFaceGroupOn:
        // A group of -1 switches no face group, but the touch flag is cleared either way.
        if (const int32_t group = MSG_Read<kMsgPlayerFaceGroupOn>(code, data); group != -1)
            INSTANCE_SetFaceGroupFlag(player, group);
        d.touchFlags &= ~PLAYERTOUCH_FACE_GROUP;
        return true;
    case kMsgHeldItemGone:
        d.contactFlags &= ~PLAYERSTATUS_HELD_ITEM;
        d.touchFlags &= ~PLAYERTOUCH_FACE_GROUP;
        return true;
    case kMsgMatricesMoved:
        if (const Vector* by = MSG_Read<kMsgMatricesMoved>(code, data)) {
            // These two points move against the given vector, while the world shift below moves
            // its points along it.
            Shift(&d.rememberedSpot, *by, -1.0f);
            Shift(&d.jumpStartPoint, *by, -1.0f);
        }
        return true;
    case kMsgWorldShift:
        if (const Vector* by = MSG_Read<kMsgWorldShift>(code, data)) {
            for (Vector* p : {&d.takeoffPoint, &d.takeoffEndPoint, &d.grabPoint, &d.hangPoint, &d.markupPoint})
                Shift(p, *by, 1.0f);
            // The carrier values are plain heights, so only the z part of the shift applies to
            // them.
            d.carrierPreviousHeight += by->z;
            d.carrierSpringHeight += by->z;
        }
        return true;
    case kMsgRestoreState:
        g_playerSaveRestoreFlag = 1;
        return true;
    case kMsgBodyEvents:
        PLAYER_SelectBodyEventCallback(player, MSG_Read<kMsgBodyEvents>(code, data) != 0);
        return true;
    case kMsgLook:
        // Returning false does not lose the message: Route has its own rule for kMsgLook and
        // dispatches it to the states.
        if ((OptionWord() & kOptionFlagScriptAnywhere) && !PLAYER_IsCinematicRunning()) return false;
        ScriptControl(object, m, code, data);
        return true;
    case kMsgActiveSwitch:
        ActiveSwitch(object, m, MSG_Read<kMsgActiveSwitch>(code, data) != 0);
        return true;
    case kMsgPlayerWatched:
        // Counts watchers. With two of them, the first to leave brings the count to 1 and the
        // state stays up; the second brings it to 0 and the state turns to down.
        if (MSG_Read<kMsgPlayerWatched>(code, data)) {
            ++d.counterValue;
            d.counterState = kCounterUp;
        } else if (--d.counterValue <= 0) {
            d.counterState = kCounterDown;
        }
        return true;
    case kMsgSignalPayload:
        // The payload is fixed point with 4096 for 1.0, so 2048 gives 0.5.
        d.hangMinCross = float(MSG_Read<kMsgSignalPayload>(code, data)) / 4096.0f;
        return true;
    case kMsgSignalCrossed:
        // Puts back the limit from the tuning, whose angle is in degrees; 60 gives 0.5.
        d.hangMinCross = cosf(float(g_playerTuningBlock.Get(kTuningSlideAngle)) * kMathRadiansPerDegree);
        return true;
    case kMsgAskContacts:
        // PLAYER_Message returns 0 for every code, so the answer is written through the query's
        // own out reference. Both the query and that reference may be null.
        if (PlayerContactQuery* query = MSG_Read<kMsgAskContacts>(code, data))
            if (uint32_t* out = query->out.Get()) *out = PLAYER_FindContactsWithInstance(query->instance.Get());
        return true;
    case kMsgSetVelocity:
        if (const Vector* v = MSG_Read<kMsgSetVelocity>(code, data)) {
            // Moves her position once and leaves her stored velocity alone. At a timeMult of 1 the
            // factor is 1/30, so 300 moves her 10; a slow frame with 4 is capped at 2 and moves
            // her 20, which limits the jump.
            const float k = std::fmin(g_gameTracker.timeMult, 2.0f) / 30.0f;
            player->position.x += v->x * k;
            player->position.y += v->y * k;
            player->position.z += v->z * k;
        }
        return true;
    case kMsgSetUnit:
        INSTANCE_SetUnit(player, MSG_Read<kMsgSetUnit>(code, data));
        return true;
    case kMsgScriptControl:
    case kMsgScriptControlB:
        PLAYER_ScriptControl(object, m, uintptr_t(MSG_ReadAny<kMsgScriptControl, kMsgScriptControlB>(code, data)));
        return true;
    case kMsgLookAt:
        if (const Vector* point = MSG_Read<kMsgLookAt>(code, data)) {
            d.lookTargetPoint = Vector(point->x, point->y, point->z, 0.0f);
            // The w part carries two signed 16-bit values in one whole number. 131073 is 0x20001
            // and gives 1 and 2; the casts restore the sign, so a low half of 0xFFFF gives -1.
            const int32_t packed = MATH_TruncateToInt32(point->w);
            d.lookTargetValues[0] = float(int16_t(packed & 0xFFFF));
            d.lookTargetValues[1] = float(int16_t(packed >> 16));
            d.touchFlags |= PLAYERTOUCH_LOOK_TARGET;
        }
        return true;
    case kMsgLookAtEnd:
        // The point itself is left in place; the flag is what marks it as valid.
        d.touchFlags &= ~PLAYERTOUCH_LOOK_TARGET;
        d.lookTargetValues[0] = d.lookTargetValues[1] = 0.0f;
        return true;
    case kMsgGoToUnit:
        if (const char* unit = MSG_Read<kMsgGoToUnit>(code, data)) {
            strncpy(d.lastUnit, unit, sizeof d.lastUnit - 1);
            // strncpy writes no terminator when the name fills the buffer, so the last byte is set
            // by hand and a longer name is cut.
            d.lastUnit[sizeof d.lastUnit - 1] = 0;
            GAMELOOP_RequestLevelChange(d.lastUnit, &g_gameTracker, 4);
            g_gameTracker.gameFlags |= kGameFlagLevelChangeRequested;
        } else {
            // A null name means there is nowhere to go, and she is killed instead.
            PLAYER_Kill();
        }
        return true;
    case kMsgPlaybackRate:
        // The sections may be missing, hence both tests. A payload of 4096 is a rate of 1.0 and
        // 2048 is half of that.
        if (player->anim && player->anim->count > 0)
            player->anim->sections[0].SetPlaybackRate(float(MSG_Read<kMsgPlaybackRate>(code, data)) / 4096.0f);
        return true;
    case kMsgLandingSound:
        LandingSound(player);
        return true;
    case kMsgPlayerLowerHealth: {
        const float amount = MSG_Read<kMsgPlayerLowerHealth>(code, data);
        // Health drops only while health is active and she is not invulnerable, but the message is
        // queued for the states in both cases.
        if ((g_gameTracker.gameFlags & kGameFlagHealthActive) && !(gPlayerMoveFlags & PLAYERMOVE_INVULNERABLE))
            PLAYER_SubtractHealth(amount, false);
        // Put straight into the queue, because posting it would route it back into this case
        // without end.
        MSG_QueueAdd<kMsgPlayerLowerHealth>(&object->deferred, amount, 0);
        return true;
    }
    case kMsgFadeOut:
    case kMsgFadeIn:
        d.fadeValue = code == kMsgFadeOut ? 0.0f : 4096.0f;
        // Only the low two bits are cleared; the rest of the word is kept.
        d.fadeWord &= ~3u;
        return true;
    case kMsgClearHurt:
        d.hurtTimer = 0.0f;
        d.hurtKind = 0;
        d.attacker = nullptr;
        return true;
    case kMsgRemoveHeldWeapon:
        // The weapon is just marked here, so pointers to it stay valid for the rest of this call.
        if (Instance* weapon = PLAYER_GetHeldWeapon()) weapon->flags |= kInstanceFlagRemove;
        return true;
    case kMsgCounterState:
        d.counterState = MSG_Read<kMsgCounterState>(code, data);
        return true;
    case kMsgItemOneMore: {
        const int32_t slot = MSG_Read<kMsgItemOneMore>(code, data);
        // A slot out of range is passed on as -1 and not used as an index; the range test also
        // comes before the narrowing to int8_t, which could wrap a large number into a valid slot.
        PLAYER_GiveItem(slot >= 0 && slot < kPlayerSlotCount ? int8_t(slot) : int8_t(-1), -1);
        return true;
    }
    case kMsgGiveItemKind:
        // The slot is fixed at 3 here and the payload is the second argument, which the case above
        // gives as -1.
        PLAYER_GiveItem(3, int8_t(MSG_Read<kMsgGiveItemKind>(code, data)));
        return true;
    case kMsgRemoveSlot: {
        const int32_t slot = MSG_Read<kMsgRemoveSlot>(code, data);
        // An empty slot still counts as handled, so the message is not queued for the states.
        if (!PLAYER_GetSlotInstance(slot, 0)) return true;
        // The HUD and held numbers are dropped along with the instances, so neither goes on naming
        // an emptied slot.
        if (d.hudSlot == slot) d.hudSlot = -1;
        if (d.heldSlot == slot) d.heldSlot = -1;
        PLAYER_SetSlotInstance(slot, 0, nullptr);
        PLAYER_SetSlotInstance(slot, 1, nullptr);
        return true;
    }
    case kMsgRemoveAllSlots:
        // Each post comes back through Route into the case above and is handled there, so the
        // slots are empty when the loop ends.
        for (int32_t slot = 0; slot < kSlotCount; ++slot) PLAYER_Post<kMsgRemoveSlot>(slot);
        return true;
    case kMsgSelectItem:
        PLAYER_SelectEquipment(MSG_Read<kMsgSelectItem>(code, data));
        return true;
    case kMsgEquipmentDrawn:
    case kMsgEquipmentNoted: {
        const int32_t slot = MSG_ReadAny<kMsgEquipmentDrawn, kMsgEquipmentNoted>(code, data);
        // Different negative numbers are folded into the single value -1.
        PLAYER_NoteEquipmentSlot(code, slot < 0 ? -1 : slot);
        return true;
    }
    case kMsgSetAmmunition:
        if (const SlotAmmunition* ammunition = MSG_Read<kMsgSetAmmunition>(code, data))
            PLAYER_SetSlotAmmunition(ammunition->slot, ammunition->amount);
        return true;
    case kMsgStrikeWarning:
        // The warning's flags word is how many frames she may keep her focus
        // on the striking enemy.
        if (const StrikeWarning* warning = MSG_Read<kMsgStrikeWarning>(code, data))
            if (PLAYER_CanStartFocus() && warning->flags != 0)
                PLAYER_StartFocus(warning->enemy.Get(), warning->flags, warning->value);
        return true;
    default:
        return false;
    }
}

bool DispatchedAtOnce(uint32_t code) {
    // These reach the states before the sender goes on, so their effect does not wait for a step.
    switch (code) {
    case kMsgFlightTimeOut:
    case kMsgAfterMove:
    case kMsgPlayerNotice4f:
    case kMsgPlayerNotice5a:
    case kMsgSeized:
    case kMsgKnockBack:
    case kMsgProxyContact:
    case kMsgTargetLost:
    case kMsgPhysicalContact:
    case kMsgHit:
    case kMsgSecondaryHit:
    case kMsgPartnerAnswer:
    case kMsgGroundPlain:
    case kMsgGroundBelow:
    case kMsgJointRemoved:
    case kMsgInteractionHit:
    case kMsgWaterStatus:
    case kMsgKill:
    case kMsgRemoveWithCarried:
    case kMsgHeadingQuery:
        return true;
    default:
        // Covers the whole run of codes between the two, so a new code numbered inside it would be
        // dispatched at once as well.
        return code >= kMsgHideSlot && code <= kMsgShowCarried;
    }
}

bool Ignored(uint32_t code) {
    switch (code) {
    case kMsgIgnored24:
    case kMsgWeaponDry:
    case kMsgRedrawMoveCooldown:
        return true;
    case kMsgCollision:
        return !(gPlayerMoveFlags & kMoveFlagCollisions);
    case kMsgPerceived:
        return (gPlayerMoveFlags & kMoveFlagNotices) != 0;
    default:
        return false;
    }
}

void Dispatch(PlayerStateMachine* m, uint32_t code, uintptr_t data) {
    // Without a machine the message is dropped, not kept for later.
    if (!m) return;
    PlayerMessage message{code, data};
    m->DispatchMessage(&message);
}

void Route(PlayerObject* object, uint32_t code, uintptr_t data) {
    if (!object) return;
    PlayerStateMachine* m = MachineOf(object);
    // Comes before everything else, so an ignored code is neither handled nor queued.
    if (Ignored(code)) return;
    if (m && HandleOnTheSpot(object, m, code, data)) return;
    // Reached when HandleOnTheSpot declined the message or no machine serves this object.
    if (code == kMsgLook) {
        Dispatch(m, code, data);
        return;
    }
    if (DispatchedAtOnce(code)) {
        Dispatch(m, code, data);
        return;
    }
    if (code == kMsgNoGround) {
        // Losing the ground matters only while the states ask for carrier contacts and the touch
        // flag does not hold it back; otherwise the message is dropped and not queued.
        if ((gPlayerMoveFlags & PLAYERMOVE_CARRIER_CONTACTS) && !(object->data.touchFlags & PLAYERTOUCH_NO_LOST_GROUND))
            Dispatch(m, code, data);
        return;
    }
    if (code == kMsgRequestLocal) {
        // Goes into the pending queue, which the next drain to start will read.
        MSG_QueueAdd(&object->pending, code, data, 0);
        return;
    }
    const int32_t top = m ? m->TopIndex() : -1;
    // A level-script state on top gets its messages at once. The message that ends the script is
    // excepted and waits in the queue like the others.
    if (code != kMsgLevelScriptEnd && (top == kStateLevelScript || top == kStateLevelScriptMove)) {
        Dispatch(m, code, data);
        return;
    }
    // Step moves this queue over only at its end. A message posted between two steps therefore
    // sits out the next drain and is handled one step later than a kMsgRequestLocal posted at the
    // same moment.
    MSG_QueueAdd(&object->deferred, code, data, 0);
}

}  // namespace

// Raised by kMsgRestoreState.
uint8_t g_playerSaveRestoreFlag;

uint64_t PLAYER_Message(Instance* instance, uint32_t code, uint32_t payload) {
    // The payload has only 32 bits, so a pointer must already be in its 32-bit form when it is
    // passed.
    Route(PLAYER_GetPlayerObject(instance), code, uintptr_t(payload));
    return 0;
}

void PLAYER_Post(uint32_t code, uintptr_t data) {
    // While the machine is absent or detached the object is null, and Route drops the message.
    Route(g_playerStateMachine ? g_playerStateMachine->owner : nullptr, code, data);
}

uint64_t PLAYER_Query(Instance* instance, uint32_t query) {
    PlayerObject* object = PLAYER_GetPlayerObject(instance);
    // An instance without a player object gets the common answers.
    if (!object) return INSTANCE_DefaultQuery(instance, query);
    PlayerData& d = object->data;
    PlayerStateMachine* m = MachineOf(object);
    const int32_t top = m ? m->TopIndex() : -1;
    const int32_t returnState = m ? m->returnState : -1;
    // Matches the state on top as well as the one noted in returnState, so a state set aside for
    // script control still counts. Without a machine both are -1 and no state number matches.
    auto either = [&](int32_t n) { return top == n || returnState == n; };
    const PlayerTuning& t = g_playerTuningBlock;
    switch (query) {
    case kQueryHealthState:
        return d.health <= 0.0f ? 0x10000000u : INSTANCE_DefaultQuery(instance, query);
    case kQueryKind:
    case kQueryPushPriority:
    case kQueryAnswer102:
    case kQueryEnemyFamily:
    case kQueryAvoids:
        return 1;
    case kQueryInteractionFlags:
    case kQueryAnswer31:
    case kQueryFlicker:
    case kQueryAnswer57:
    case kQueryUntargetable:
    case kQueryAnswer241:
        return 0;
    case kQueryPosition: {
        auto* words = static_cast<int32_t*>(MSG_Alloc(3 * sizeof(int32_t)));
        // The fractions are cut towards zero, so 10.9 becomes 10 and -1.7 becomes -1.
        words[0] = MATH_TruncateToInt32(instance->position.x);
        words[1] = MATH_TruncateToInt32(instance->position.y);
        words[2] = MATH_TruncateToInt32(instance->position.z);
        return MSG_Word(words);
    }
    case kQueryRotation: {
        Vector rotation = instance->rotation;
        // In control mode 11 her instance's z rotation is replaced by the heading, in a copy, so
        // the instance itself does not turn.
        if (d.controlMode == 11) rotation.z = d.heading;
        return MSG_Word(MSG_PushVector(rotation));
    }
    case kQueryStatusFlags:
        // The added bit exists only in the answer; it follows the timer and is not stored in the
        // status word.
        return d.contactFlags | (d.statusTimer > 0.0f ? 0x20000000u : 0u);
    case kQueryEyeMatrix:
        // The instance's matrices are only tested for being there; what is returned is her own
        // facing matrix.
        return instance->matrices ? MSG_Word(&d.facingMatrix) : 0;
    case kQueryAimMatrix:
        if (!instance->previousMatrices) return 0;
        if (const Matrix* m11 = INSTANCE_SegmentMatrixAt(instance, t.Get(kTuningReferenceSegment), nullptr, true))
            return MSG_Word(m11);
        return 0;
    case kQueryRaisedPoint: {
        const Matrix* head = instance->previousMatrices
                                 ? INSTANCE_SegmentMatrixAt(instance, t.Get(kTuningRaisedSegment), nullptr, true)
                                 : nullptr;
        if (!head) return 0;
        // Row 3 is the translation, so this is the segment's place in the world, which is then
        // raised by 150.
        const Vector p = head->Row(3);
        return MSG_Word(MSG_PushVector(Vector(p.x, p.y, p.z + 150.0f, 0.0f)));
    }
    case kQuerySavedData:
        // The saved game keeps no checkpoint words of hers yet.
        return 0;
    case kQueryCheckpointWordA:
        return uint32_t(d.checkpointWords[0]);
    case kQueryCheckpointWordB:
        return uint32_t(d.checkpointWords[1]);
    case kQueryAttackWord:
        return uint32_t(d.attackWord);
    case kQueryHitCounter:
        return uint32_t(d.hitCounter);
    case kQueryInteractionMask:
        return d.interactionMask;
    case kQueryControlFlags:
        return d.controlFlags;
    case kQueryHealthFull:
        // An exact comparison, so health a fraction below the maximum answers 0.
        return d.health == PLAYER_GetMaxHealth() ? 1 : 0;
    case kQueryHeldWeapon:
        return MSG_Word(PLAYER_GetHeldWeapon());
    case kQueryHurtTimer:
        return uint32_t(MATH_TruncateToInt32(d.hurtTimer));
    case kQueryDefersMarker:
        return returnState == kStateLevelScript || top == 38 ? 1 : 0;
    case kQueryInWater:
        // Returns the bit itself and not 1, so the answer has to be tested for non-zero.
        return gPlayerMoveFlags & 0x1000000;
    case kQueryUnarmedReach:
        return PLAYER_GetHeldWeapon() ? 0 : 20;
    case kQueryHeightOffset:
        // A negative offset comes back as its 32-bit pattern: -12.5 gives 0xFFFFFFF4. The upper
        // half of the 64-bit result is zero, so a caller has to narrow it to a signed 32-bit
        // number first.
        if (fabsf(d.carrierOffset) > 0.0001f) return uint32_t(MATH_TruncateToInt32(d.carrierOffset));
        return 0;
    case kQueryCounter:
        // Above 100 the first hundred is taken off before the division: 100 gives 20, 104 gives 0
        // and 130 gives 6.
        return uint32_t((d.counterValue > 100 ? d.counterValue - 100 : d.counterValue) / 5);
    case kQueryAnswer79:
        return 5;
    case kQueryCheckpointRecord:
        return MSG_Word(d.checkpointRecord);
    case kQueryRestartRecord:
        return MSG_Word(d.lastUnit);
    case kQueryScriptOption:
        return (OptionWord() & 0x40) && returnState == kStateLevelScript ? 1 : 0;
    case kQueryInState25:
        return either(25) ? 1 : 0;
    case kQueryInState26:
        return either(26) ? 1 : 0;
    case kQueryInState1:
        return either(1) ? 1 : 0;
    case kQueryClimbing:
        return either(23) || either(26) || either(27) ? 1 : 0;
    case kQueryAnswer95:
        return 0;
    case kQueryHeight:
        return uint32_t(MATH_TruncateToInt32(t.Get(kTuningPlayerHeight)));
    case kQueryInHitReaction:
        return top == 15 ? 1 : 0;
    case kQueryKnockedDown:
    case kQueryKnockedDownB:
        return (d.touchFlags & PLAYERTOUCH_KNOCKDOWN) ? 1 : 0;
    case kQueryInterruptible:
        return PLAYER_IsInterruptibleState() ? 1 : 0;
    case kQueryHealth:
        return uint32_t(MATH_TruncateToInt32(d.health));
    case kQueryBlockArc: {
        const auto* record = static_cast<const uint8_t*>(d.attackRecord);
        uint16_t value = 0;
        // Copied bytewise because the record is untyped here and its alignment is not known;
        // without a record the answer is 0.
        if (record) memcpy(&value, record + 72, sizeof value);
        return value;
    }
    case kQueryTimeScale:
        return uint32_t(MATH_TruncateToInt32(g_gameTracker.timeScale) * 4096);
    case kQueryTrailPoint: {
        // Used when the query brings no argument.
        float u = 1.0f, v = 0.0f;
        if (const TrailPoint* arg = MSG_QueryData<kQueryTrailPoint>()) {
            u = arg->u;
            v = arg->v;
        }
        Vector point;
        // Both parameters are held within 0 to 1 before sampling. The point is then returned
        // relative to her position, not in world terms.
        PLAYER_SampleTrail(&d, std::fmin(std::fmax(u, 0.0f), 1.0f), std::fmin(std::fmax(v, 0.0f), 1.0f), &point);
        return MSG_Word(MSG_PushVector(Vector(point.x - instance->position.x, point.y - instance->position.y,
                                              point.z - instance->position.z, 0.0f)));
    }
    case kQuerySpeed: {
        // The test also keeps the division below from meeting a zero timeMult while time stands
        // still.
        if (!instance->matrices || !instance->previousMatrices || !(g_gameTracker.timeMult > 0.0f)) return 0;
        const Vector a = instance->matrices[0].Row(3), b = instance->previousMatrices[0].Row(3);
        const float speed = Vector(a.x - b.x, a.y - b.y, a.z - b.z).Length() / g_gameTracker.timeMult;
        // The float's bits are returned, not its value rounded to a whole number. Moving 6 units
        // at a timeMult of 2 is a speed of 3.0, answered as 0x40400000, and the caller must copy
        // the bits back into a float.
        uint32_t bits;
        memcpy(&bits, &speed, sizeof bits);
        return bits;
    }
    case kQueryHoldsTool:
        return d.heldSlot == 4 ? 1 : 0;
    case kQueryReturnPoint:
        // Falls back to her own instance, so the answer is not null when slot 4 is empty.
        return MSG_Word(PLAYER_GetSlotInstance(4, 0) ? PLAYER_GetSlotInstance(4, 0) : instance);
    case kQueryInFirstPerson:
        return either(0) ? 1 : 0;
    case kQueryCounterState:
        return uint32_t(d.counterState);
    case kQueryHeldSlot:
        // A slot is named only when it holds an instance and the weapon state is not 0; otherwise
        // the answer is 40.
        return PLAYER_GetSlotInstance(d.heldSlot, 0) && d.weaponState != 0
                   ? uint32_t(d.heldSlot)
                   : 40;
    case kQuerySlotHeld: {
        const int32_t slot = MSG_QueryData<kQuerySlotHeld>();
        // The slot comes from the caller, so it is checked before it can reach
        // PLAYER_GetSlotInstance.
        if (slot < 0 || slot >= kSlotCount) return 0;
        return slot == d.heldSlot && PLAYER_GetSlotInstance(slot, 0) && d.weaponState != 0 ? 1 : 0;
    }
    case kQueryAnswer322:
        return 0;
    case kQueryReach324:
    case kQueryReach327:
        return 640;
    case kQueryReach325:
        return 160;
    case kQueryReach326:
        return 800;
    case kQueryDifficulty:
        return uint32_t(GAMEVAR_GetDifficultyIndex());
    case kQueryTargetDown:
        // Stays true for half a second of game time after clearTime, even when knockByte is
        // already 0.
        return d.knockByte || (g_gameTracker.gameTimeMs - d.clearTime) < 500 ? 1 : 0;
    case kQuerySlotAnswer361: {
        const int32_t slot = MSG_QueryData<kQuerySlotAnswer361>();
        if (slot < 0 || slot >= kSlotCount) return 0;
        return 0;
    }
    default:
        return INSTANCE_DefaultQuery(instance, query);
    }
}
