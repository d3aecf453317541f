/*
 * Runs the heroine's states for picking up an item, using the equipped one, operating a world
 * object and using an item in reach, on land or under water. Enter finds the target in an
 * equipment or reach slot, sets the shared move flags and motion mode and starts the animation;
 * HandleMessage then waits for its end and moves on to ground movement, crouching or swimming. A
 * message answered with null is consumed, one returned is left to others. The item states keep
 * their target in a counted reference, the object states look it up again from the interaction
 * mask. Exit undoes what Enter switched on.
 */
#include "player/states/item_states.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "audio/sound_environment.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "fx/effect_primitives.h"
#include "objects/interaction_record.h"
#include "objects/physical_objects.h"
#include "world/instance/instance_anim.h"
#include "world/units/object_format.h"
#include "physics/character_proxy.h"
#include "player/motion/control_modes.h"
#include "player/player_alignment.h"
#include "player/player_damage.h"
#include "player/player_input.h"
#include "player/player_probes.h"
#include "ui/hud/fade_groups.h"
#include "world/game_tracker.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/statemachine/state_messages.h"
#include "platform/host/host.h"
#include "player/blend/interpo_blend.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/equipment_slots.h"
#include "player/interaction_contacts.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/reach_slots.h"
#include "player/weapon_state.h"
#include "world/instance/instance_messages.h"
#include "player/player_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kPickupReach = 5;
// The end of her animation and its loop: either ends a pickup.
constexpr int32_t kFamilyWeaponA = 0, kFamilyWeaponB = 39;
// State numbers: the pickup compares them with the machine's history to see what she came from,
// and they are also the states she is sent to afterwards.
constexpr int32_t kStateCrouched = 23, kStateSwimming = 21, kStateGroundMove = 33;
// An item this far above her is reached for high.
constexpr float kHighItem = 250.0f;
constexpr uint32_t kMoveFlags = 72;
constexpr uint32_t kFlagsPickingUp = 16, kFlagsWeaponItem = 128;
constexpr uint32_t kWeaponPairAbsorbs = 0x2000000;

bool IsWeaponFamily(const Instance* item) {
    return PHYSOB_IsFamily(item, kFamilyWeaponA) || PHYSOB_IsFamily(item, kFamilyWeaponB);
}


// The work set already contains kMoveFlagStepping (0x2000), which kMsgStepNext takes out again;
// the use set lacks it.
constexpr uint32_t kMoveFlagsWork = 0xC0022048, kMoveFlagsUse = 0xC0020040, kMoveFlagsHeld = 0xC0000000;
constexpr uint32_t kMoveFlagLeave = 1, kMoveFlagWaiting = 0x1000000, kMoveFlagStepping = 0x2000;
constexpr int32_t kActionHold = 83;
constexpr int32_t kSlotObject = 3, kSlotItem = 4, kSlotItemB = 13, kSlotUnderWater = 7;
constexpr int32_t kKindHeld = 6, kKindTimed = 8, kKindSegment = 9;
constexpr uint32_t kObjectFarSide = 1, kObjectSecondVariant = 2, kObjectBusy = 0x800;
// In the record's animation bytes, 255 means that there is no animation for this case.
constexpr uint8_t kNoAnim = 255;
constexpr int32_t kUseAnim = 68, kHoldAnim = 135;
constexpr int32_t kStateInteract = 7;
constexpr float kShortUseFrames = 4.0f;
constexpr int32_t kGameVarAirPercent = 65, kGameVarAirHeld = 43;
constexpr int32_t kFadeGroupAir = 2;
constexpr int32_t kDrownDamageType = 3;
// Under water: the air below which a breath is lost, and the share of her
// full health it costs.
constexpr TuningField<int16_t> kTuningDrownPercent{368}, kTuningAirGrace{370};

// The held-interaction and deferred-damage flags of the object states:
// one pair for the heroine, as there is one of her.
uint8_t s_heldInteraction = 0;
// Set once a hit has been copied for later, so that one interaction defers one hit and drops the
// following ones.
uint8_t s_deferredDamage = 0;

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

// The data word both item states hand to the state that follows them: no instance, then the
// numbers 0 and -1.
uintptr_t GroundMovePayload() {
    return MSG_Word(MSG_PushInstanceInts(nullptr, 0, -1));
}

// Does nothing while there is no state machine, so callers need not check for one.
void SetLocal(int32_t state, uintptr_t data = 0) {
    if (g_playerStateMachine) PLAYER_SetState(g_playerStateMachine, state, data);
}

// The target of an interaction slot while its bit says it holds one.
Instance* SlotTarget(const PlayerData& d, int32_t slot) {
    return (d.interactionMask & (1u << slot)) ? PLAYER_GetReachSlotInstance(slot) : nullptr;
}

// A missing object answers 0, which callers read as kind 0 or as no flags set. Where 0 would
// mislead, as with the kind in HandleMessage, the caller tests the object first.
uint32_t Query(Instance* object, uint32_t code) {
    return object ? uint32_t(INSTANCE_Query(object, code)) : 0;
}

const uint8_t* QueryRecord(Instance* object, uint32_t code) {
    return reinterpret_cast<const uint8_t*>(uintptr_t(Query(object, code)));
}

// An input code handed on to an item (it carries no data).
void PostTo(Instance* object, uint32_t code) {
    if (object) INSTANCE_Post(object, code, 0);
}

// Drops the proxy's contacts before suspending it. The item states call it on entry and hand over
// to ExitResumeProxy when they exit.
void SuspendProxy(Instance* player) {
    if (player && player->characterProxy) {
        PHYS_ClearCharacterProxyContacts(player->characterProxy);
        PHYS_SuspendCharacterProxy(player->characterProxy);
    }
}

bool Pressed94To97(uint32_t code) {
    return code >= MSG_ActionPressed(94) && code <= MSG_ActionPressed(97);
}

// The item keys 210 to 212 address the primary objects of equipment slots
// 4 to 6; answers the slot, or -1.
int32_t ItemKeySlot(uint32_t code) {
    // Both the press and the release bit are stripped, so either edge of a key leads to the same
    // slot. Pressing 211 gives 211 - 210 + 4 = slot 5.
    const uint32_t action = code & ~(kMsgActionPressed | kMsgActionReleased);
    if (action < 210 || action > 212) return -1;
    // A bare number in the range with neither bit set is no key event.
    if ((code & kMsgActionPressed) == 0 && (code & kMsgActionReleased) == 0) return -1;
    return int32_t(action - 210) + 4;
}

// What both item states swallow while she works an item.
bool ItemUseSwallows(uint32_t code) {
    // The item keys are swallowed here as presses; their releases pass through.
    // PlayerStateUseEquippedItem differs: it forwards both edges to the items themselves.
    switch (code) {
        case kMsgHit:
        case kMsgAnimEvent4:
        case kMsgStick:
        case kMsgKnockBack:
        case kMsgStateTimer:
        case MSG_ActionPressed(84):
        case MSG_ActionPressed(210):
        case MSG_ActionPressed(211):
        case MSG_ActionPressed(212):
            return true;
        default:
            return Pressed94To97(code);
    }
}

// Stands her where the object's segment and direction pair put her.
void AlignToObjectSegment(Instance* object, const InteractRecord& r) {
    Instance* player = Player();
    if (!player || !object) return;
    const Matrix* segment = INSTANCE_SegmentMatrixAt(object, r.segment, "interaction record");
    // The direction pair comes from another query than the InteractRecord does: floats 24 and 25,
    // at byte offsets 96 and 100. If the segment or that record is missing she stays where she
    // stands.
    const float* pair = reinterpret_cast<const float*>(QueryRecord(object, kQuerySwitchRecord));
    if (!segment || !pair) return;
    const float direction[2] = {pair[24], pair[25]};
    PLAYER_PlaceRelativeTo(*segment, direction, player, object, float(r.distance));
}

// A use leaves only on its animation's end. When no object was in reach, or
// the object names no animation of hers (she then holds her first pose,
// frozen), no end will come, and the use ends at once, as a pickup without
// an animation does.
void EndUseWithoutAnimation(const ObjectInteraction& use) {
    // Must run after PLAYER_BeginObjectInteraction, since it judges the use by the object found
    // there and by the lead layer now on her base section. A frozen or looping layer counts as one
    // without an end.
    const AnimSection* section = PLAYER_BaseSection(Player());
    const AnimLayer* lead = section && section->layerCount > 0 ? &section->layers[0] : nullptr;
    if (!use.object || !lead || !lead->anim || (lead->flags & (kLayerFrozen | kLayerLoop)))
        PLAYER_Post<kMsgAnimEnd>(0);
}

}  // namespace

void PlayerStateSwitchEquipment::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    Instance* target = PLAYER_GetReachSlotInstance(kPickupReach);
    INSTANCE_RefSet(&item, target);
    gPlayerMoveFlags = kMoveFlags;
    gPlayerMotionMode = 3;
    // From here until TakeItem clears it, this flag means that the item is still to be taken.
    // kMsgAttach and Exit both test it, so whichever comes first takes the item and the other
    // leaves it alone.
    d.contactFlags |= PLAYERSTATUS_HELD_ITEM;
    d.touchFlags |= PLAYERTOUCH_FACE_GROUP;
    PLAYER_SetFlags(kFlagsPickingUp);
    if (d.blend) d.blend->Reset(true);
    const PlayerTuning tuning = g_playerTuningBlock;
    int32_t anim = tuning.Get(kTuningPickUpAnim);
    // The cases are tried in order: water, high item, crouched, and otherwise the plain pickup.
    // Water counts only if the tuning names an animation for it. An item at height 600 with her at
    // 300 is 300 above her, more than 250, so the high animation wins even if she was crouching.
    if ((d.contactFlags & PLAYERSTATUS_IN_WATER) && tuning.Get(kTuningPickUpAnimWater) >= 0)
        anim = tuning.Get(kTuningPickUpAnimWater);
    else if (target && player && target->position.z - player->position.z > kHighItem)
        anim = tuning.Get(kTuningPickUpAnimHigh);
    else if (g_playerStateMachine && g_playerStateMachine->GetHistory(1) == kStateCrouched)
        anim = tuning.Get(kTuningPickUpAnimCrouched);
    // Without an animation of hers to wait for she takes it at once.
    if (player && anim >= 0)
        PLAYER_PlayAnim(player, anim, -1, -1, -1, 0, 0);
    else
        PLAYER_Post<kMsgAnimEnd>(0);
    // With nothing in reach the animation still plays and its end leads out of the state.
    if (!target) return;
    if (IsWeaponFamily(target)) {
        // A weapon already in hand is put away before another one is taken.
        if (PLAYER_IsWeaponOut() && PLAYER_IsSlotWeaponValid(d.heldSlot)) PLAYER_PutAwayEquipment();
        // The cast lets a counterKind of -1 compare equal to 255, so both mean that the weapon
        // item flag is not set.
        if (const EquipmentData* weapon = EQUIP_GetWeaponData(target); weapon && uint8_t(weapon->counterKind) != 255)
            PLAYER_SetFlags(kFlagsWeaponItem);
    }
    MSG_Post<kMsgActivate>(target, 0);
}

// Clears the pending flag before the pickup, so that a later kMsgAttach or Exit does not take the
// item a second time.
void PlayerStateSwitchEquipment::TakeItem(Instance* target) {
    owner->data.contactFlags &= ~PLAYERSTATUS_HELD_ITEM;
    PLAYER_PickUpItem(owner->instance, target);
}

StateMessage* PlayerStateSwitchEquipment::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* target = INSTANCE_RefGet(&item);
    switch (message->code) {
        case kMsgAttach:
            // A second attach message, or one after the item was taken, finds the flag clear and
            // is merely consumed.
            if (d.contactFlags & PLAYERSTATUS_HELD_ITEM) {
                TakeItem(target);
                // With no slot shown, a weapon taken at this point selects slot 3, while Exit
                // selects the slot named by the equipment data.
                if (IsWeaponFamily(target) && d.hudSlot == 0) PLAYER_SelectEquipment(3);
            }
            return nullptr;
        // Losing the ground or a change of water status does not break off a pickup. The water
        // flag is looked at when the animation ends.
        case kMsgNoGround:
        case kMsgWaterStatus:
        case MSG_ActionPressed(83):
        case MSG_ActionPressed(84):
            return nullptr;
        case kMsgAnimEnd:
        case kMsgAnimLooped: {
            FX_SetGlowFade(owner->instance, 0, -1);
            PlayerStateMachine* machine = g_playerStateMachine;
            // Decided by where she is now, not by where the pickup began: water comes before a
            // return to crouching, and ground movement is the fallback.
            const int32_t next = (d.contactFlags & PLAYERSTATUS_IN_WATER) ? kStateSwimming
                                 : machine && machine->GetHistory(1) == kStateCrouched ? kStateCrouched
                                                                                      : kStateGroundMove;
            PLAYER_SetState(machine, next, message->data);
            if (machine) machine->returnState = -1;
            return nullptr;
        }
        default:
            return message;
    }
}

void PlayerStateSwitchEquipment::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    gPlayerMoveFlags &= ~0x40000000u;
    FX_SetGlowFade(owner->instance, 0, -1);
    d.touchFlags &= ~PLAYERTOUCH_FACE_GROUP;
    Instance* target = INSTANCE_RefGet(&item);
    // Still pending here means that no attach message came, as when she has no animation and Enter
    // posted the end itself, or when another state cut the pickup short. The item is then taken on
    // the way out.
    if ((d.contactFlags & PLAYERSTATUS_HELD_ITEM) && target && target->classData) {
        TakeItem(target);
        if (IsWeaponFamily(target) && d.hudSlot == 0) {
            const EquipmentData* weapon = EQUIP_GetWeaponData(target);
            const EquipmentData* data = EQUIP_GetData(target);
            // A weapon with this flag, or equipment whose slot lies outside 0 to 3, is taken
            // without being selected.
            if (!(weapon && (weapon->weaponFlags & kWeaponPairAbsorbs)) && data && data->slot >= 0 && data->slot <= 3)
                PLAYER_SelectEquipment(data->slot);
        }
        // Sent when the item is taken on exit; the kMsgAttach path sends no such message.
        MSG_Post<kMsgActionDone>(target);
    }
    // An item gone before it was taken leaves nothing pending.
    d.contactFlags &= ~PLAYERSTATUS_HELD_ITEM;
}

bool PLAYER_ReadInteractRecord(Instance* object, InteractRecord* out) {
    // Copies the wanted fields out of the object's raw bytes at fixed offsets, so the numbers
    // below must match the data's layout. When the object has no record, out is left untouched and
    // false is answered; callers must not read it then.
    const uint8_t* r = QueryRecord(object, kQuerySwitchData);
    if (!r) {
        char line[160];
        snprintf(line, sizeof line, "WARNING: object %s answers no interaction record\n",
                 object && object->object && object->object->name.Get() ? object->object->name.Get() : "?");
        HOST_DebugOutput(line);
        return false;
    }
    out->timer[0] = r[15];
    out->timer[1] = r[16];
    out->pairedAnim[0] = r[20];
    out->pairedAnim[1] = r[21];
    memcpy(&out->segment, r + 32, sizeof out->segment);
    memcpy(out->startAnim, r + 33, sizeof out->startAnim);
    memcpy(&out->distance, r + 74, sizeof out->distance);
    return true;
}

int32_t PLAYER_InteractSide(float headingToObject, float objectHeading, float* headingOffset) {
    // The difference is wrapped first, so that headings on either side of the wrap point compare
    // properly. With 0.4 to the object and 0.1 for its own heading the result is 0.3, above 0.25:
    // far side, answer 1 and offset 0.5. Exactly 0.25 is still the near side.
    const float relative = MATH_WrapAnglePi(headingToObject - objectHeading);
    const bool far = std::fabs(relative) > 0.25f;
    *headingOffset = far ? 0.5f : 0.0f;
    return far ? 1 : 0;
}

// --- Using the equipped item -------------------------------------------------------

void PlayerStateUseEquippedItem::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    // A negative heldSlot means nothing is held. She then plays the plain use animation without an
    // item to notify.
    Instance* target = d.heldSlot >= 0 ? PLAYER_GetSlotInstance(d.heldSlot, 0) : nullptr;
    INSTANCE_RefSet(&item, target);
    if (player) PLAYER_PlayAnim(player, kUseAnim, -1, -1, -1, 0, 0);
    if (target && player) {
        // The answer is read as signed, so -1 means that the item has no paired animation and
        // kUseAnim, started above, goes on.
        const int32_t anim = int32_t(Query(target, kQueryPairedAnim));
        if (anim >= 0) INSTANCE_PlayAnimOfOtherBlended(player, target, anim, -1, 1.0f, 0);
    }
    gPlayerMoveFlags = kMoveFlagsWork;
    gPlayerMotionMode = 3;
    if (player) PLAYER_SetControlMode(player, 0);
    // The state's data is itself a message code: the item receives it as if it had been sent there
    // directly. Zero means there is nothing to pass on.
    if (message.data && target) INSTANCE_Post(target, uint32_t(message.data), 0);
}

StateMessage* PlayerStateUseEquippedItem::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    const uint32_t code = message->code;
    switch (code) {
        case kMsgAnimEnd:
        case kMsgAnimLooped:
            if (Instance* used = INSTANCE_RefGet(&item)) MSG_Post<kMsgActionDone>(used);
            SetLocal(kStateGroundMove);
            return nullptr;
        case kMsgStateTimer:
        case kMsgKnockBack:
        case kMsgHit:
        case kMsgAnimEvent4:
        case kMsgStick:
        case MSG_ActionPressed(84):
            return nullptr;
        case MSG_ActionPressed(98):
        case MSG_ActionReleased(98):
            // Sent to what the held slot contains now, not to the reference stored on entry.
            if (d.heldSlot >= 0) PostTo(PLAYER_GetSlotInstance(d.heldSlot, 0), code);
            return nullptr;
        default:
            break;
    }
    if (Pressed94To97(code)) return nullptr;
    if (const int32_t slot = ItemKeySlot(code); slot >= 0) {
        PostTo(PLAYER_GetSlotInstance(slot, 0), code);
        return nullptr;
    }
    return message;
}

// --- Operating an object ----------------------------------------------------------

void PlayerStateInteractObject::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    gPlayerMoveFlags = kMoveFlagsWork;
    gPlayerMotionMode = 3;
    if (player) {
        PLAYER_SetControlMode(player, 0);
        PLAYER_EnableAttachmentSet(player);
    }
    d.interactTimer = 0.0f;
    // A state timer still waiting in either queue belongs to an earlier state and must not arrive
    // during this interaction.
    MSG_QueueRemoveCode(&owner->pending, kMsgStateTimer);
    MSG_QueueRemoveCode(&owner->deferred, kMsgStateTimer);
    // A deferral belongs to one interaction: left set, it would keep every
    // later hit away from her while she works objects.
    s_heldInteraction = 0;
    s_deferredDamage = 0;
    Instance* object = SlotTarget(d, kSlotObject);
    InteractRecord r;
    if (!object || !PLAYER_ReadInteractRecord(object, &r)) return;
    uint32_t flags = Query(object, kQueryObjectState);
    const int32_t kind = int32_t(Query(object, kQueryObjectKind));
    float offset = 0.0f;
    if (kind == kKindTimed) {
        // The heading the object reports for its placement is preferred; its instance rotation
        // stands in when it reports none.
        const Vector* placement = MSG_Query<kQueryRotation>(object);
        const float objectHeading = placement ? placement->z : object->rotation.z;
        const float toObject = player ? MATH_HeadingBetweenPoints(player->position, object->position) : 0.0f;
        if (PLAYER_InteractSide(toObject, objectHeading, &offset))
            flags |= kObjectFarSide;
        else
            flags &= ~kObjectFarSide;
        // The side is worked out afresh on each entry and sent to the object, so that its state
        // agrees with the animation chosen below.
        MSG_Post<kMsgObjectSide>(object, flags);
    }
    d.statePhase = 0;
    const bool second = flags & kObjectSecondVariant;
    // The start animations are laid out as near and far for the second variant (0, 1), then near
    // and far for the first (2, 3). Far side with the second variant set picks entry 1, near side
    // without it entry 2.
    const uint8_t anim = (flags & kObjectFarSide) ? r.startAnim[second ? 1 : 3] : r.startAnim[second ? 0 : 2];
    if (anim == kNoAnim) {
        if (kind == kKindSegment) {
            SetLocal(kStateGroundMove);
            gPlayerMoveFlags |= kMoveFlagLeave;
        } else if (player) {
            // The flags travel as the step's data. For kKindHeld, non-zero data leaves the
            // interaction at once, while zero lets her stay as long as the key is down.
            MSG_Post<kMsgPlayerStepDone>(player, int32_t(flags));
        }
        return;
    }
    if (message.data == 0) {
        if (player) INSTANCE_PlayAnimOfOther(player, object, anim, 0, 0, 1);
    } else {
        // Entered again on a held key: the start is skipped.
        MSG_QueueAdd<kMsgAnimEnd>(&owner->pending, -2, 0);
    }
    // The segment kind stands her by a segment of the object. The others put her in front of it at
    // the record's distance, with the offset non-zero just for the far side of a timed object.
    if (kind == kKindSegment) {
        AlignToObjectSegment(object, r);
        PLAYER_SetFlags(0x8000000);
    } else {
        if (player) PLAYER_PlaceInFrontOf(object, float(r.distance), &player->position, &player->rotation, offset);
        MSG_Post<kMsgSwitchTurn>(object, 0);
        PLAYER_SetFlags(kind == kKindTimed ? 8 : 4);
    }
}

StateMessage* PlayerStateInteractObject::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    Instance* object = SlotTarget(d, kSlotObject);
    // Without an object the kind is -1, which matches no case below, so a finished step simply
    // leaves.
    const int32_t kind = object ? int32_t(Query(object, kQueryObjectKind)) : -1;
    const bool holding = PLAYER_IsActionDown(kActionHold);
    auto leave = [&] {
        SetLocal(kStateGroundMove);
        gPlayerMoveFlags |= kMoveFlagLeave;
    };
    switch (message->code) {
        case kMsgPlayerStepDone: {
            if (kind == kKindHeld) {
                // From the first finished step on, a hit may break off the hold; see kMsgHit.
                s_heldInteraction = 1;
                if (holding && message->data == 0) {
                    // Queues the same message again, so the key is tested anew each time it comes
                    // round. Data other than 0, as a hit sends, ends the hold even with the key
                    // down.
                    MSG_QueueAdd<kMsgPlayerStepDone>(&owner->pending, 0, 0);
                } else {
                    leave();
                    MSG_Post<kMsgSwitchTurn>(object, 0);
                }
            } else if (kind == kKindTimed) {
                InteractRecord r;
                if ((Query(object, kQueryObjectState) & kObjectSecondVariant) && PLAYER_ReadInteractRecord(object, &r)) {
                    const bool far = Query(object, kQueryObjectState) & kObjectFarSide;
                    // Timer 0 serves the far side and timer 1 the near one. A record value of 30
                    // gives 36.
                    d.interactTimer = float(r.timer[far ? 0 : 1]) + 6.0f;
                    if (player) PLAYER_PlayAnim(player, kHoldAnim, 0, 6, -1, 0, 0);
                    MSG_Post<kMsgSwitchUse>(object, 20);
                } else {
                    SetLocal(kStateGroundMove);
                }
            } else if (kind == kKindSegment) {
                // Released, she leaves; with the object still busy the step is asked again;
                // otherwise the state is entered anew. The 12 matters there as non-zero data: it
                // skips the start animation.
                if (!holding)
                    leave();
                else if (Query(object, kQueryObjectFlags) & kObjectBusy)
                    MSG_QueueAdd<kMsgPlayerStepDone>(&owner->pending, 0, 0);
                else
                    SetLocal(kStateInteract, 12);
            } else {
                leave();
            }
            return nullptr;
        }
        case kMsgStepNext: {
            InteractRecord r;
            const bool known = object && PLAYER_ReadInteractRecord(object, &r);
            // Phase 1 plays paired animation 0 and turns the object with 2; phase 2 plays
            // animation 1 and turns it with 1. In any other phase there is nothing to play, so the
            // step counts as done.
            if (known && (d.statePhase == 1 || d.statePhase == 2)) {
                const uint8_t anim = r.pairedAnim[d.statePhase - 1];
                if (anim != kNoAnim && player) INSTANCE_PlayAnimOfOther(player, object, anim, 0, 0, 1);
                MSG_Post<kMsgSwitchTurn>(object, d.statePhase == 1 ? 2 : 1);
            } else if (player) {
                MSG_Post<kMsgPlayerStepDone>(player, 0);
            }
            gPlayerMoveFlags = (gPlayerMoveFlags & ~kMoveFlagStepping) | kMoveFlagLeave;
            // Phase 3 marks the step as taken: the stick no longer changes it, and the next
            // animation end finishes the step instead of starting another.
            d.statePhase = 3;
            return nullptr;
        }
        case kMsgHit: {
            // While she works a timed object, or has none, the hit is dropped and not deferred.
            if (!object || kind == kKindTimed) return nullptr;
            // The 1 makes the step-done end the hold although the key may still be down.
            if (s_heldInteraction) MSG_QueueAdd<kMsgPlayerStepDone>(&owner->deferred, 1, 0);
            const HitPayload* hit = MSG_Read<kMsgHit>(*message);
            if (!s_deferredDamage && hit) {
                // The copy follows the step-done, so it reaches her once the
                // interaction has ended.
                auto* copy = static_cast<HitPayload*>(MSG_Alloc(sizeof(HitPayload)));
                memcpy(static_cast<void*>(copy), hit, sizeof *copy);
                MSG_QueueAdd<kMsgHit>(&owner->deferred, copy, 0);
                s_deferredDamage = 1;
            }
            return nullptr;
        }
        case kMsgAnimEnd:
            if (kind == kKindSegment && d.statePhase != 3) {
                // Start animation over, key held and no direction given yet: the end message is
                // put back with -2, so she waits here until the stick picks a phase or the key is
                // let go.
                if (holding && d.statePhase == 0) {
                    MSG_QueueAdd<kMsgAnimEnd>(&owner->pending, -2, 0);
                    gPlayerMoveFlags |= kMoveFlagWaiting;
                } else {
                    MSG_QueueAdd<kMsgStepNext>(&owner->pending, 0);
                    // Letting go without a direction after such a wait arrives with data -2, so
                    // phase 2 is chosen. The phase is set before the queued kMsgStepNext is
                    // handled, which then plays paired animation 1.
                    if (!holding && d.statePhase == 0 && message->data != 0) d.statePhase = 2;
                }
            } else {
                MSG_QueueAdd<kMsgPlayerStepDone>(&owner->pending, 0, 0);
            }
            return nullptr;
        case kMsgStick:
            // The two stick values pick the phase that kMsgStepNext acts on. Until the step is
            // taken a later stick message may still change the choice.
            if (d.statePhase != 3) {
                if (message->data == 0x10000002) {
                    d.statePhase = 2;
                } else if (message->data == 0x10000004) {
                    d.statePhase = 1;
                    PLAYER_SetFlags(0x10000000);
                }
            }
            return nullptr;
        case kMsgStateTimer:
        case MSG_ActionPressed(84):
            return nullptr;
        default:
            return message;
    }
}

void PlayerStateInteractObject::Exit(StateContext*, const StateMessage&) {
    if (Instance* player = owner->instance) {
        PLAYER_EndUpperBodyAnim(player);
        PLAYER_DisableAttachmentSet(player);
    }
    s_heldInteraction = 0;
    s_deferredDamage = 0;
}

// --- One paired animation -------------------------------------------------------

void PlayerStateInteractObjectSimple::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    gPlayerMoveFlags = kMoveFlagsWork;
    gPlayerMotionMode = 3;
    if (player) {
        PLAYER_SetControlMode(player, 0);
        PLAYER_EnableAttachmentSet(player);
    }
    d.interactTimer = 0.0f;
    MSG_QueueRemoveCode(&owner->pending, kMsgStateTimer);
    MSG_QueueRemoveCode(&owner->deferred, kMsgStateTimer);
    Instance* object = SlotTarget(d, kSlotObject);
    InteractRecord r;
    if (!object) return;
    // An object already in motion is not started again; she goes straight back to ground movement.
    if (Query(object, kQueryObjectFlags) & kObjectBusy) {
        SetLocal(kStateGroundMove);
        return;
    }
    if (!PLAYER_ReadInteractRecord(object, &r)) return;
    AlignToObjectSegment(object, r);
    // The same animation and turn value as phase 1 of PlayerStateInteractObject, but without a
    // wait for key or stick.
    if (r.pairedAnim[0] != kNoAnim && player) INSTANCE_PlayAnimOfOther(player, object, r.pairedAnim[0], 0, 0, 1);
    MSG_Post<kMsgSwitchTurn>(object, 2);
}

StateMessage* PlayerStateInteractObjectSimple::HandleMessage(StateContext*, StateMessage* message) {
    // The end of the animation alone leads out; a loop message is passed on like the rest.
    if (message->code != kMsgAnimEnd) return message;
    SetLocal(kStateGroundMove);
    return nullptr;
}

void PlayerStateInteractObjectSimple::Exit(StateContext*, const StateMessage&) {
    if (owner->instance) PLAYER_DisableAttachmentSet(owner->instance);
}

// --- Using an item object ----------------------------------------------------------

void PlayerStateUseItemA::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    // If both slots are filled, kSlotItem wins over kSlotItemB.
    if (d.interactionMask & (1u << kSlotItem))
        use.slot = kSlotItem;
    else if (d.interactionMask & (1u << kSlotItemB))
        use.slot = kSlotItemB;
    Instance* target = use.slot >= 0 ? PLAYER_GetReachSlotInstance(use.slot) : nullptr;
    INSTANCE_RefSet(&item, target);
    // The short use skips the object interaction and leaves the proxy running. Process ends it by
    // time instead of by an animation.
    if (message.data == 1) {
        if (target) MSG_Post<kMsgActivate>(target, 0);
        shortUse = 1;
        shortTimer = kShortUseFrames;
        return;
    }
    if (target) MSG_Post<kMsgActivate>(target, int32_t(OBJECT_GetInteractionValue(target)));
    gPlayerMoveFlags = kMoveFlagsUse;
    gPlayerMotionMode = 3;
    PLAYER_BeginObjectInteraction(&use, owner);
    SuspendProxy(owner->instance);
    EndUseWithoutAnimation(use);
}

void PlayerStateUseItemA::Process(StateContext*, uintptr_t) {
    if (!shortUse) return;
    // Counts down by the frame's time factor and leaves once below zero. From 4 with a factor of 1
    // it goes 3, 2, 1, 0, -1, so the fifth call ends the use.
    shortTimer -= g_gameTracker.timeMult;
    if (shortTimer >= 0.0f) return;
    if (Instance* used = INSTANCE_RefGet(&item)) MSG_Post<kMsgActionDone>(used);
    SetLocal(kStateCrouched);
    gPlayerDeferredState = -1;
}

StateMessage* PlayerStateUseItemA::HandleMessage(StateContext*, StateMessage* message) {
    if (message->code == kMsgAnimEnd || message->code == kMsgAnimLooped) {
        if (Instance* used = INSTANCE_RefGet(&item)) MSG_Post<kMsgActionDone>(used);
        SetLocal(followUp, GroundMovePayload());
        return nullptr;
    }
    return ItemUseSwallows(message->code) ? nullptr : message;
}

void PlayerStateUseItemA::Exit(StateContext* context, const StateMessage& message) {
    ExitResumeProxy(context, message);
}

void PlayerStateUseItemB::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    if (d.interactionMask & (1u << kSlotUnderWater)) use.slot = kSlotUnderWater;
    Instance* target = use.slot >= 0 ? PLAYER_GetReachSlotInstance(use.slot) : nullptr;
    INSTANCE_RefSet(&item, target);
    if (target) MSG_Post<kMsgActivate>(target, int32_t(OBJECT_GetInteractionValue(target)));
    gPlayerMoveFlags = kMoveFlagsUse;
    gPlayerMotionMode = 3;
    PLAYER_BeginObjectInteraction(&use, owner);
    SuspendProxy(owner->instance);
    EndUseWithoutAnimation(use);
    // Saved after the interaction has begun, so changes made to the flags up to here are kept for
    // Exit. Until then the held set replaces them.
    savedMoveFlags = gPlayerMoveFlags;
    gPlayerMoveFlags = kMoveFlagsHeld;
}

void PlayerStateUseItemB::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    if (d.contactFlags & PLAYERSTATUS_IN_WATER) {
        // While this variable is non-zero her air does not run down.
        if (GAMEVAR_Get(kGameVarAirHeld) != 0.0f) return;
        const PlayerTuning tuning = g_playerTuningBlock;
        d.air -= g_gameTracker.timeMult;
        const float full = float(tuning.Get(kTuningFullAir));
        // The test guards the division. With 300 left of 1200 the variable becomes 25.
        if (full > 0.0f) GAMEVAR_Set(kGameVarAirPercent, d.air * 100.0f / full, true);
        HUD_TriggerFadeGroup(kFadeGroupAir);
        const float grace = float(tuning.Get(kTuningAirGrace));
        // Air may fall below zero by the grace amount before a breath is lost; adding the grace
        // back starts the next wait. With a grace of 60, -60.5 becomes -0.5. The refill happens
        // even when the health flag is off and no damage is dealt.
        if (d.air <= -grace) {
            d.air += grace;
            // With a maximum health of 100 and a tuning value of 10, each lost breath costs 10.
            if (g_gameTracker.gameFlags & kGameFlagHealthActive)
                PLAYER_ApplyDamage(PLAYER_GetMaxHealth() * float(tuning.Get(kTuningDrownPercent)) * 0.01f,
                                   kDrownDamageType, nullptr);
        }
    }
    if (owner->instance) d.velocity = owner->instance->velocity;
}

StateMessage* PlayerStateUseItemB::HandleMessage(StateContext*, StateMessage* message) {
    if (message->code == kMsgAnimEnd || message->code == kMsgAnimLooped) {
        if (Instance* used = INSTANCE_RefGet(&item)) MSG_Post<kMsgActionDone>(used);
        // Unlike PlayerStateUseItemA, which goes to its followUp state, this one returns to
        // swimming whatever the item was.
        SetLocal(kStateSwimming, GroundMovePayload());
        return nullptr;
    }
    return ItemUseSwallows(message->code) ? nullptr : message;
}

void PlayerStateUseItemB::Exit(StateContext* context, const StateMessage& message) {
    // Her move flags are restored before the proxy is resumed, in place of the held set from
    // Enter.
    gPlayerMoveFlags = savedMoveFlags;
    ExitResumeProxy(context, message);
    SOUND_ClearEnvironmentOverride();
}
