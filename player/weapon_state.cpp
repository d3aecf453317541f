/*
 * Runs the player's weapon and item use as a state machine kept in gPlayer. Requests enter through
 * PLAYER_SetWeaponState and RunState does each state's entry work; the next request comes from
 * controller input, from a fire phase running out or from the end of an upper-layer animation.
 * PLAYER_PressFire picks the hand and settles the aim before the fire phases start, and
 * PLAYER_FireWeapon builds the shot and posts it to the held object. The later functions choose
 * the target and switch aiming by targeting mode. They share the held slot, the weapon state and
 * the control flags, so the held slot must be filled before a state is requested.
 */
#include "player/weapon_state.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/anim_section.h"
#include "player/doppelganger.h"
#include "camera/camera.h"
#include "audio/playing_sounds.h"
#include "core/game_variables.h"
#include "core/trace/call_record.h"
#include "platform/host/host.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "player/blend/interpo_blend.h"
#include "player/equipment/aim_record.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/equipment_slots.h"
#include "player/markup_slots.h"
#include "player/player_anim.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/targets/aim_point.h"
#include "player/targets/hud_markers.h"
#include "player/targets/target_lists.h"
#include "objects/physical_objects.h"
#include "objects/projectiles/projectile_payloads.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

// Gates the state-change lines and the shot line only; the machine behaves the same either way.
bool g_playerWeaponReport = true;

namespace {

// Compared with BaseState(). While the base state is 30 the weapon stays out after firing and
// PLAYER_SelectWeaponTarget offers no target.
constexpr int32_t kLocalWeaponIdle = 30;
constexpr int32_t kLocalGrab = 39;
constexpr int32_t kActionFire = 187;
constexpr int32_t kActionAim = 189;
constexpr int32_t kActionUse = 191;
// Any one of these bits in interactionMask stops the use action from firing; the fire action is
// not tested against it.
constexpr uint32_t kInteractionBlocksUse = 0x1c8031b8;
constexpr uint32_t kDebugUnlimitedAmmo = 0x10000;
constexpr uint32_t kInstanceFlagNoShotNotice = 0x400000;
// Indices into the player's own animations, for PlayUpper. The indices stored in EquipmentData
// belong to the item's list and must go through PlayItemAnim.
constexpr int32_t kAnimKind3Use = 270, kAnimKind3Variant = 271, kAnimKind3Draw = 272;
constexpr int32_t kAnimToolHooked = 260, kAnimToolUse = 259;
// Items of this kind are paced by itemUseTime and shot at the manual aim point, so many states
// below branch on it.
constexpr uint8_t kItemKind3 = 3;

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

// `second` picks the object within a pair: 0 for the first hand, 1 for the second.
Instance* SlotObject(int32_t slot, int32_t second = 0) {
    return PLAYER_GetSlotInstance(slot, second);
}

// Null both for an empty held slot (-1) and for a slot without an instance, so Store needs just
// this one test.
Instance* HeldObject(int32_t second = 0) {
    return gPlayer && gPlayer->heldSlot >= 0 ? SlotObject(gPlayer->heldSlot, second) : nullptr;
}

// Without a state machine the result is -1, which matches none of the state numbers compared here.
int32_t BaseState() {
    const PlayerStateMachine* machine = g_playerStateMachine;
    return machine ? machine->BaseIndex() : -1;
}

bool Aiming(const PlayerData& d) {
    return d.controlFlags & PLAYERCTRL_AIMING;
}

bool AimOnOrArmed(const PlayerData& d) {
    return d.controlFlags & PLAYERCTRL_SPECIAL_AIMING;
}

// An object without equipment data counts as not kind 3.
bool IsKind3(Instance* object) {
    const EquipmentData* data = EQUIP_GetData(object);
    return data && data->kind == kItemKind3;
}

// The same call as PlayUpper, with -1 in place of an animation.
void StopUpper() {
    if (Instance* player = Player()) PLAYER_PlayAnim(player, -1, -1, -1, -1, 1, 0);
}

void PlayUpper(int32_t tuningIndex) {
    if (Instance* player = Player()) PLAYER_PlayAnim(player, tuningIndex, -1, -1, -1, 1, 0);
}

// An animation of the item's own list on her upper layer; -1 plays nothing.
void PlayItemAnim(Instance* item, int32_t index) {
    Instance* player = Player();
    if (!player || !item || index < 0) return;
    PLAYER_PlayObjectAnim(player, index, item, 1, 4, 0);
}

// True while the layer has a request, from her own list or a foreign one, whose section has a
// length and has not ended. A request with no section or a zero length does not count, so nobody
// waits on it.
bool UpperRequestPending() {
    const PlayerAnimLayers& l = gPlayer->animLayers;
    if (l.upperIndex < 0 && l.upperForeign < 0) return false;
    const AnimSection* upper = PLAYER_UpperSection(Player());
    return upper && upper->GetCurrentLength() > 0.0f && !PLAYER_UpperAnimEnded(Player());
}

// A phase time read from the weapon record: the alternate timing while a
// category-1 target is in use, divided while the slow-motion phase runs. A
// divisor of 0 or less leaves the time as it is.
float PhaseTime(const EquipmentData* weapon, int32_t phase, uint32_t control) {
    if (!weapon) return 0.0f;
    float t = (control & PLAYERCTRL_LOW_TARGET) ? weapon->altPhaseTimes[phase] : weapon->phaseTimes[phase];
    // A phase time of 10 with a divisor of 2 gives 5 while either flag is set.
    if ((control & (PLAYERCTRL_29 | PLAYERCTRL_LOCKED)) && weapon->phaseDivisor > 0.0f) t /= weapon->phaseDivisor;
    return t;
}

// A low target swaps in the weapon's alternate pair. The second hand uses its own animation if
// there is one, else the first hand's: with 12 and -1 both hands play 12. A negative first
// animation stops the layer, even when the second is valid.
void PlayFireAnim(Instance* item, const EquipmentData* data, const EquipmentData* weapon, uint32_t control) {
    int32_t anim = data ? data->fireAnim : -1, second = data ? data->fireAnimSecond : -1;
    if (weapon && (control & PLAYERCTRL_LOW_TARGET)) {
        anim = weapon->altFireAnim;
        second = weapon->altFireAnimSecond;
    }
    if (anim < 0) {
        StopUpper();
        return;
    }
    PlayItemAnim(item, (control & WEAPONCTRL_SECOND_HAND) && second >= 0 ? second : anim);
}

void Report(int32_t from, int32_t to) {
    if (!g_playerWeaponReport) return;
    char line[96];
    snprintf(line, sizeof line, "Player weapon: %d -> %d (%s)\n", int(from), int(to), PLAYER_WeaponStateName(to));
    HOST_DebugOutput(line);
}

// The held slot is cleared last, so the holstering before it still runs with the old slot. From
// here on HeldObject returns null and Store refuses new states until a caller fills the slot
// again.
void EnterNone(PlayerData& d) {
    PLAYER_HolsterWeapons();
    StopUpper();
    d.heldSlot = -1;
}

// Steps 1 and 2 of every request: the state is taken only with an object in
// the held slot.
bool Store(PlayerData& d, int32_t s) {
    const int32_t from = d.weaponState;
    // An empty held slot drops the machine to none whatever was asked for, and callers must stop
    // on false. EnterNone does not run on this path.
    if (!HeldObject()) {
        if (from != WEAPON_NONE) Report(from, WEAPON_NONE);
        d.weaponState = WEAPON_NONE;
        return false;
    }
    d.weaponState = s;
    Report(from, s);
    return true;
}

// Declared early because RunFirePhases and RunState call each other.
void RunState(int32_t s);

// The fire phases 1 to 4 from phase `phase` on: each waits its time, a time
// of 0 or less falls into the next at once.
void RunFirePhases(PlayerData& d, int32_t s) {
    Instance* item = HeldObject();
    const EquipmentData* data = EQUIP_GetData(item);
    const EquipmentData* weapon = EQUIP_GetWeaponData(item);
    // With times of 0 and 4 for the first two phases, fire 1 does its work and falls through, then
    // fire 2 stores 4 as weaponPhaseTime and returns. PLAYER_AdvanceWeaponPhase resumes at fire 3.
    for (;; ++s) {
        // Fire end is numbered right after fire 4, so counting up reaches it, and RunState does
        // its entry work.
        if (s == WEAPON_FIRE_END) {
            RunState(WEAPON_FIRE_END);
            return;
        }
        // Coming from RunState the state is already stored; coming from PLAYER_AdvanceWeaponPhase
        // or from the previous phase it is not. The test avoids storing and reporting a change
        // twice.
        if (d.weaponState != s && !Store(d, s)) return;
        if (s == WEAPON_FIRE1) {
            // The waiting press is used up here; left set, it would send the end of a later draw
            // into firing again.
            d.controlFlags &= ~WEAPONCTRL_FIRE_PENDING;
            if (!(d.controlFlags & PLAYERCTRL_IN_HANDS)) {
                PLAYER_DrawWeaponsToHands(d.heldSlot);
                PLAYER_UpdateWeaponModeFlags();
            }
            PlayFireAnim(item, data, weapon, d.controlFlags);
        } else if (s == WEAPON_FIRE2) {
            // An automatic weapon starts its fire animation anew here, which is also where a press
            // during fire 1 jumps to (PLAYER_PressFire).
            if (d.aimController && (d.aimController->flags & AIMREC_AUTO_FIRE))
                PlayFireAnim(item, data, weapon, d.controlFlags);
        } else if (s == WEAPON_FIRE4) {
            // The shot itself calls Kick(true); this is the other form, given once the sequence
            // reaches its last phase.
            if (d.aimController) d.aimController->Kick(false);
        }
        // Phases index the time table from 0: fire 1 reads entry 0, fire 4 entry 3.
        const float t = PhaseTime(weapon, s - WEAPON_FIRE1, d.controlFlags);
        if (t > 0.0f) {
            d.weaponPhaseTime = t;
            return;
        }
    }
}

void RunState(int32_t s) {
    PlayerData& d = *gPlayer;
    // Asking for the current state does nothing, so entry work such as starting an animation is
    // not repeated by callers that ask every step.
    if (s == d.weaponState) return;
    if (!Store(d, s)) return;
    Instance* item = HeldObject();
    const EquipmentData* data = EQUIP_GetData(item);
    const EquipmentData* weapon = EQUIP_GetWeaponData(item);
    const bool kind3 = data && data->kind == kItemKind3;
    switch (s) {
        case WEAPON_NONE:
            EnterNone(d);
            return;
        case WEAPON_DRAW:
            // A kind 3 item is shot at manualAimPoint, so the point is brought up to date as the
            // item is drawn, unless aiming is already on.
            if (kind3 && !Aiming(d) && BaseState() != kLocalWeaponIdle) PLAYER_UpdateAimPoint(false);
            if (kind3) {
                // Starts the use timer. PLAYER_UpdateWeaponInput moves the item on once it has
                // fallen below 0.
                d.itemUseTime = g_playerTuningBlock.Get(kTuningKind3UseTime);
                PlayUpper(kAnimKind3Draw);
                PLAYER_UpdateWeaponModeFlags();
                return;
            }
            if (data && data->drawAnim >= 0) {
                PlayItemAnim(item, data->drawAnim);
                return;
            }
            // Without a draw animation there is no animation end to carry the machine on, so the
            // next state is entered at once.
            RunState(weapon ? WEAPON_READY : WEAPON_USE_ITEM);
            return;
        case WEAPON_READY: {
            if (!(d.controlFlags & PLAYERCTRL_IN_HANDS)) PLAYER_DrawWeaponsToHands(d.weaponSlot);
            // Clearing WEAPONCTRL_FIRED lets PLAYER_FireWeapon shoot again; the target flags go
            // too, so the next shot starts with normal timing and animation.
            d.controlFlags &= ~(PLAYERCTRL_LOW_TARGET | WEAPONCTRL_FIRED | PLAYERCTRL_CROUCH_TARGET);
            if (data && data->readyAnim >= 0) PlayItemAnim(item, data->readyAnim);
            PLAYER_UpdateWeaponModeFlags();
            PLAYER_UpdateWeaponGameVariables();
            return;
        }
        case WEAPON_FIRE1:
        case WEAPON_FIRE2:
        case WEAPON_FIRE3:
        case WEAPON_FIRE4:
            RunFirePhases(d, s);
            return;
        case WEAPON_FIRE_END: {
            // The machine rests in fire end while the fire animation plays, and
            // PLAYER_OnWeaponAnimDone takes it on from there.
            if (UpperRequestPending()) return;
            // Aiming, a running hold timer or base state 30 each keep the weapon out; otherwise it
            // is put away.
            const bool keep = AimOnOrArmed(d) || d.weaponHoldTimer > 0.0f || BaseState() == kLocalWeaponIdle;
            RunState(keep ? WEAPON_READY : WEAPON_PUT_AWAY);
            return;
        }
        case WEAPON_USE_ITEM:
            if (!(d.controlFlags & PLAYERCTRL_IN_HANDS)) PLAYER_DrawWeaponsToHands(d.heldSlot);
            // The grapple slot has two uses. If the tool already holds something, only the hooked
            // animation plays; otherwise the use animation starts and the player's machine is sent
            // to state 39, with the blend reset first, unless it is already there.
            if (d.heldSlot == kPlayerGrappleSlot) {
                d.controlFlags &= ~WEAPONCTRL_TOOL_HOOKED;
                if (d.controlFlags & PLAYERCTRL_GRAPPLE_HOLDS) {
                    PlayUpper(kAnimToolHooked);
                } else {
                    PlayUpper(kAnimToolUse);
                    if (BaseState() != kLocalGrab && g_playerStateMachine) {
                        if (d.blend) d.blend->Reset(true);
                        PLAYER_SetState(g_playerStateMachine, kLocalGrab, 0);
                    }
                }
            } else if (kind3) {
                PlayUpper(kAnimKind3Use);
            } else if (data) {
                PlayItemAnim(item, data->fireAnim);
            }
            return;
        case WEAPON_ITEM_VARIANT:
            if (!(d.controlFlags & PLAYERCTRL_IN_HANDS)) PLAYER_DrawWeaponsToHands(d.heldSlot);
            // Only a kind 3 item outside the grapple slot has a variant animation, and only while
            // the grapple holds nothing.
            if (!(d.controlFlags & PLAYERCTRL_GRAPPLE_HOLDS) && d.heldSlot != kPlayerGrappleSlot && kind3)
                PlayUpper(kAnimKind3Variant);
            return;
        case WEAPON_RELOAD:
            // With no reload animation nothing would call back later, so the reload is completed
            // immediately.
            if (!data || data->reloadAnim < 0) {
                PLAYER_FinishReload();
                return;
            }
            // The hands are filled when the animation ends (PLAYER_FinishReload).
            if (!(d.controlFlags & PLAYERCTRL_IN_HANDS)) PLAYER_DrawWeaponsToHands(d.weaponSlot);
            PlayItemAnim(item, data->reloadAnim);
            return;
        case WEAPON_PUT_AWAY:
            d.controlFlags &= ~(PLAYERCTRL_LOW_TARGET | WEAPONCTRL_FIRED | PLAYERCTRL_CROUCH_TARGET);
            // Putting the tool away ends its hold: the category 2 hold goes, then the hold flags,
            // and the hooked object is told to let go. The message has to precede the clearing of
            // grabToolTarget, which is the only link to that object here.
            if (d.heldSlot == kPlayerGrappleSlot) {
                PLAYER_ReleaseCategoryHold(2);
                d.controlFlags &= ~(PLAYERCTRL_GRAPPLE_HOLDS | WEAPONCTRL_TOOL_HOOKED | WEAPONCTRL_TOOL_B);
                if (Instance* hooked = INSTANCE_RefGet(&d.grabToolTarget)) MSG_Post<kMsgLetGo>(hooked, 0u);
                d.grabToolTarget = InstanceRef{};
            }
            if (data && data->putAwayAnim >= 0) {
                // The state stays at put away until the animation ends, when
                // PLAYER_OnWeaponAnimDone asks for none.
                PlayItemAnim(item, data->putAwayAnim);
                return;
            }
            // No animation to wait for, so the step to none that would follow its end is made
            // here.
            d.weaponState = WEAPON_NONE;
            Report(WEAPON_PUT_AWAY, WEAPON_NONE);
            EnterNone(d);
            return;
        default:
            return;
    }
}

}  // namespace

// The table is indexed by state number, so its order must follow the WEAPON_ values. Numbers out
// of range give "?".
const char* PLAYER_WeaponStateName(int32_t state) {
    static const char* const kNames[kWeaponStateCount] = {"none",     "draw",         "ready",  "fire 1",
                                                          "fire 2",   "fire 3",       "fire 4", "fire end",
                                                          "use item", "item variant", "reload", "put away"};
    return state >= 0 && state < kWeaponStateCount ? kNames[state] : "?";
}

void PLAYER_SetWeaponState(int32_t state) {
    if (!gPlayer) return;
    if (state < 0 || state >= kWeaponStateCount) {
        // A state the machine does not have would leave her stuck in it.
        EVENT_Warn("weapon state %d refused: the machine has states 0 to 11", int(state));
        return;
    }
    RunState(state);
}

// Moves a fire phase on when its time reads exactly 0. The time is not counted down here, so
// whoever does that must stop at 0 and not step past it. Outside the fire phases it is kept at -1,
// meaning no phase is timed.
void PLAYER_AdvanceWeaponPhase() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    const int32_t s = d.weaponState;
    if (s >= WEAPON_FIRE1 && s <= WEAPON_FIRE4) {
        if (d.weaponPhaseTime == 0.0f) RunFirePhases(d, s + 1);
    } else {
        d.weaponPhaseTime = -1.0f;
    }
}

// Takes a fire press and returns true when it starts or queues a shot. `keepTiming` leaves the low
// and crouch target flags alone; the use action passes true because its target choice comes before
// the press.
bool PLAYER_PressFire(bool keepTiming) {
    if (!gPlayer) return false;
    PlayerData& d = *gPlayer;
    if (d.weaponSlot < 0) return false;
    const bool continuous = d.aimController && (d.aimController->flags & AIMREC_AUTO_FIRE);
    // A weapon that is not automatic ignores presses during fire 1 to 3. Fire 4 accepts one, so
    // the next shot can begin before the sequence has fully ended.
    if (!continuous && d.weaponState >= WEAPON_FIRE1 && d.weaponState <= WEAPON_FIRE3) return false;
    // An item that is not a weapon blocks firing while in use. If it is already being put away,
    // that is cut short by going straight to none, which empties the held slot for the weapon.
    if (d.heldSlot >= 0 && HeldObject() && !EQUIP_IsWeapon(HeldObject())) {
        if (d.weaponState != WEAPON_NONE && d.weaponState != WEAPON_PUT_AWAY) return false;
        if (d.weaponState == WEAPON_PUT_AWAY) PLAYER_PutAwayEquipment();
    }
    // The hand: a pair fires from the fuller hand, the first on a tie.
    const int32_t a = EQUIP_Loaded(SlotObject(d.weaponSlot, 0));
    Instance* second = SlotObject(d.weaponSlot, 1);
    const int32_t b = second ? EQUIP_Loaded(second) : 0;
    // With 3 loaded in the first hand and 5 in the second, the second fires; with 4 and 4, the
    // first. An empty second hand leaves the choice to the first.
    if (second && b > 0) {
        if (b > a)
            d.controlFlags |= WEAPONCTRL_SECOND_HAND;
        else
            d.controlFlags &= ~WEAPONCTRL_SECOND_HAND;
    } else {
        // An empty weapon refuses the press, except under PLAYERCTRL_29, where PLAYER_FireWeapon
        // pays from the reserve.
        if (a == 0 && !(d.controlFlags & PLAYERCTRL_29)) return false;
        d.controlFlags &= ~WEAPONCTRL_SECOND_HAND;
    }
    // Aim at what the targeting mode offers.
    if (d.targetingMode == 3) {
        // A target turns aiming on if it was off. Without one the aim is ended, unless it is
        // already armed, that is, waiting for a target.
        if (PLAYER_SelectWeaponCategoryTarget(false) || PLAYER_GetCategoryBestTarget(0)) {
            if (!Aiming(d)) PLAYER_BeginAim();
        } else if (!(d.controlFlags & PLAYERCTRL_AIM_ARMED)) {
            PLAYER_EndAim();
        }
    } else if (d.targetingMode == 1 || d.targetingMode == 2) {
        if (PLAYER_GetCategoryBestTarget(0)) {
            if (!Aiming(d)) PLAYER_BeginAim();
        } else if (!(d.controlFlags & PLAYERCTRL_AIM_ARMED)) {
            PLAYER_EndAim();
        }
    }
    // These flags pick the alternate phase times and fire animations, so an ordinary press must
    // not inherit them from an earlier one.
    if (!keepTiming) d.controlFlags &= ~(PLAYERCTRL_LOW_TARGET | PLAYERCTRL_CROUCH_TARGET);
    // Without this, PLAYER_FireWeapon would refuse the new shot because of the last one.
    d.controlFlags &= ~WEAPONCTRL_FIRED;
    // Modes 0 and 1 take both hold times from the tuning, mode 3 a fixed 150, and mode 2 leaves
    // the timers as they are.
    if (d.targetingMode == 0 || d.targetingMode == 1) {
        d.weaponHoldTimer = float(g_playerTuningBlock.Get(kTuningAimHoldTime));
        d.weaponTimerB = float(g_playerTuningBlock.Get(kTuningAimSecondTime));
    } else if (d.targetingMode == 3) {
        d.weaponHoldTimer = 150.0f;
    }
    switch (d.weaponState) {
        case WEAPON_NONE:
            // The press is remembered during the draw, and PLAYER_OnWeaponAnimDone turns it into
            // fire 1 when the draw animation ends.
            d.controlFlags |= WEAPONCTRL_FIRE_PENDING;
            // Must come before the request: Store accepts a state only with an object in the held
            // slot.
            d.heldSlot = d.weaponSlot;
            PLAYER_SetWeaponState(WEAPON_DRAW);
            return true;
        case WEAPON_DRAW:
            d.controlFlags |= WEAPONCTRL_FIRE_PENDING;
            return true;
        case WEAPON_READY:
        case WEAPON_FIRE4:
        case WEAPON_FIRE_END:
        // A press during put away turns the weapon round into firing without a new draw.
        case WEAPON_PUT_AWAY:
            PLAYER_SetWeaponState(WEAPON_FIRE1);
            return true;
        case WEAPON_FIRE1:
            // An automatic weapon skips the rest of fire 1. The press still returns false, as no
            // new sequence begins.
            if (continuous) PLAYER_SetWeaponState(WEAPON_FIRE2);
            return false;
        default:
            return false;
    }
}

// Sends one shot or item use from the held slot. It returns false without equipment data, without
// room for the record, or when WEAPONCTRL_FIRED shows that this use has already happened.
bool PLAYER_FireWeapon() {
    if (!gPlayer) return false;
    PlayerData& d = *gPlayer;
    if ((d.controlFlags & WEAPONCTRL_FIRED) || d.heldSlot < 0) return false;
    // The hand was settled by PLAYER_PressFire and is only read back here.
    const int32_t hand = (d.controlFlags & WEAPONCTRL_SECOND_HAND) ? 1 : 0;
    Instance* object = SlotObject(d.heldSlot, hand);
    const EquipmentData* data = EQUIP_GetData(object);
    if (!data) return false;
    const EquipmentData* weapon = EQUIP_GetWeaponData(object);
    TargetRecord* target = PLAYER_SelectWeaponTarget();
    Instance* targetInstance = target ? INSTANCE_RefGet(&target->instance) : nullptr;
    if (targetInstance && !(targetInstance->flags & kInstanceFlagNoShotNotice))
        MSG_Post<kMsgBeingShot>(targetInstance);
    AimRecord* aim = d.aimController;
    const bool continuous = weapon && aim && (aim->flags & AIMREC_AUTO_FIRE);
    FireRecord* shot = static_cast<FireRecord*>(MSG_Alloc(sizeof(FireRecord)));
    if (!shot) return false;
    // Fields not filled in below go out as zero.
    memset(static_cast<void*>(shot), 0, sizeof *shot);
    shot->spare0 = 1;  // an aim point is given
    shot->hitParameter = continuous ? 1 : 0;
    if (data->kind == kItemKind3) {
        shot->aim = d.manualAimPoint;
        // Zero ends the wait but is not yet below 0, so PLAYER_UpdateWeaponInput moves the item on
        // only after a further count.
        d.itemUseTime = 0.0f;
    } else if (targetInstance) {
        // The instance's position is the starting value that PLAYER_GetTargetPoint may replace
        // with the record's own aim point.
        Vector point = targetInstance->position;
        PLAYER_GetTargetPoint(&point, target);
        shot->aim = point;
    } else {
        shot->aim = d.manualAimPoint;
    }
    if (weapon && aim) {
        // The spread and the shot pair are read before Kick(true), so this shot carries the values
        // from before its own kick.
        shot->spread = aim->GetAimValue();
        // The aim controller's pair for the stance is the shot's damage and
        // its kind.
        float a = 0.0f, b = 0.0f;
        aim->GetShotTimes(&a, &b);
        shot->damage = a;
        // The kind arrives as a float and is rounded to the nearest whole number: 2.6 becomes 3.
        shot->damageKind = int32_t(std::lround(b));
        aim->Kick(true);
    }
    // The bytes of -1.0f are copied as they stand; a plain assignment could convert the value to
    // the field's own type.
    const float unused = -1.0f;
    memcpy(&shot->spare48, &unused, sizeof unused);
    const bool tool = d.heldSlot == kPlayerGrappleSlot;
    // Only the grapple tool names a target instance, and only while nothing is held. Other shots
    // carry just the aim point.
    shot->target = tool && targetInstance && !d.heldInstance ? targetInstance : nullptr;
    // With no target the part is -1, stored as 0xFFFF in the unsigned field.
    shot->spare56 = uint16_t(int16_t(shot->target ? target->part : -1));
    shot->heightOffset = shot->maxVerticalSpeed = 0xFFFF;
    // The slow-motion camera fires from an empty weapon at one reserve
    // cartridge a shot.
    if ((d.controlFlags & PLAYERCTRL_29) && weapon && MSG_Query<kQueryAmount>(object) == 0) {
        // A negative type has no reserve, so it must be ruled out before indexing ammoReserve.
        const int32_t type = EQUIP_AmmoType(weapon);
        if (type >= 0 && d.ammoReserve[type] > 0) --d.ammoReserve[type];
    }
    // Recorded before the use message is posted, so PLAYER_GetWeaponAimOrigin already gives this
    // shot's eye to whatever handles it.
    d.weaponAimOrigin = PLAYER_AimEye();
    d.weaponAimOrigin.w = 0.0f;
    d.eventFlags |= PLAYEREVENT_SHOT;
    if (g_playerWeaponReport) {
        char line[160];
        const char* name = targetInstance && targetInstance->object && targetInstance->object->name
                               ? targetInstance->object->name.Get()
                               : "none";
        snprintf(line, sizeof line, "Player shot: slot %d hand %d at (%.1f, %.1f, %.1f) target %s\n",
                 int(d.heldSlot), int(hand), double(shot->aim.x), double(shot->aim.y),
                 double(shot->aim.z), name);
        HOST_DebugOutput(line);
    }
    MSG_Post<kMsgItemUse>(object, shot);
    PLAYER_ForwardShotToDouble(shot);
    // A weapon shows its new count. For the tool, the object it hooked is remembered, so that
    // putting it away can send that object the let-go message.
    if (weapon)
        PLAYER_UpdateWeaponGameVariables();
    else if (tool)
        INSTANCE_RefSet(&d.grabToolTarget, MSG_Query<kQueryHookedObject>(object));
    // Bars a second shot until a new press, ready or put away clears the flag.
    d.controlFlags |= WEAPONCTRL_FIRED;
    return true;
}

Vector PLAYER_GetWeaponAimOrigin() {
    return gPlayer ? gPlayer->weaponAimOrigin : Vector(0.0f, 0.0f, 0.0f);
}

void PLAYER_NoteLastShotPoint(const Vector& end) {
    if (gPlayer) gPlayer->lastShotPoint = end;
}

// Replaces a shot's aim with category 0's best target, moved back by one frame of its velocity. A
// point at x = 100 with velocity 10 and timeMult 1 gives 90. On false the aim is left untouched.
bool PLAYER_CorrectShotAim(Vector* aim) {
    TargetRecord* best = gPlayer ? PLAYER_GetCategoryBestTarget(0) : nullptr;
    Instance* target = best ? INSTANCE_RefGet(&best->instance) : nullptr;
    if (!target || (target->flags & INSTANCE_FLAG_LITE)) return false;
    Vector point = target->position;
    PLAYER_GetTargetPoint(&point, best);
    // The bullet meets the target where it stood when the frame began.
    const float t = g_gameTracker.timeMult;
    *aim = Vector(point.x - target->velocity.x * t, point.y - target->velocity.y * t, point.z - target->velocity.z * t);
    return true;
}

// Gives the end point for a shot at the focus target, under PLAYERCTRL_29 only. The part the focus
// target reports must equal the part of the aim target, otherwise the result is false and the
// caller keeps its own end.
bool PLAYER_HeldTargetShotEnd(Vector* end) {
    if (!gPlayer || !(gPlayer->controlFlags & PLAYERCTRL_29)) return false;
    const TargetRecord* aimed = PLAYER_GetAimTarget();
    Instance* held = INSTANCE_RefGet(&gPlayer->focus.target);
    if (!aimed || !held || (held->flags & INSTANCE_FLAG_LITE)) return false;
    const int32_t part = int32_t(MSG_Query<kQueryTargetSegment>(held));
    if (part != aimed->part) return false;
    return PLAYER_AskModelPoint(end, held, uint32_t(part));
}

// Picks the next state when an upper-layer animation has ended. WEAPONCTRL_ANIM_DONE makes this
// happen once per animation: while it is set, calls return true at once. The paths that return
// false leave it clear, so the next call looks again.
bool PLAYER_OnWeaponAnimDone(Instance*) {
    if (!gPlayer) return false;
    PlayerData& d = *gPlayer;
    if (d.controlFlags & WEAPONCTRL_ANIM_DONE) return true;
    if (d.heldSlot < 0) StopUpper();
    Instance* item = HeldObject();
    const EquipmentData* data = EQUIP_GetData(item);
    const bool weapon = EQUIP_IsWeapon(item);
    const bool kind3 = data && data->kind == kItemKind3;
    // Worked out before the switch, so backToWeapon judges by the flags and timer as they were
    // when the animation ended.
    const bool keepOut = AimOnOrArmed(d) || d.weaponHoldTimer > 0.0f || BaseState() == kLocalWeaponIdle;
    // Back to the weapon after an item use.
    auto backToWeapon = [&] {
        d.controlFlags &= ~PLAYERCTRL_SECOND_IN_USE;
        // Going to none sets the held slot to -1, so the slot must be filled again after this call
        // and before the next state request.
        PLAYER_PutAwayEquipment();
        d.heldSlot = d.weaponSlot;
        PLAYER_DrawWeaponsToHands(d.weaponSlot);
        // A fire press made during the item use is honoured first; otherwise the weapon stays out
        // or goes away by keepOut.
        if (d.controlFlags & WEAPONCTRL_FIRE_PENDING)
            PLAYER_SetWeaponState(WEAPON_FIRE1);
        else
            PLAYER_SetWeaponState(keepOut ? WEAPON_READY : WEAPON_PUT_AWAY);
    };
    switch (d.weaponState) {
        case WEAPON_DRAW:
            // Anything that is not a weapon goes from the draw straight into its use, while a
            // weapon waits in ready unless a press is pending.
            if (!weapon)
                PLAYER_SetWeaponState(WEAPON_USE_ITEM);
            else if (d.controlFlags & WEAPONCTRL_FIRE_PENDING)
                PLAYER_SetWeaponState(WEAPON_FIRE1);
            else
                PLAYER_SetWeaponState(WEAPON_READY);
            break;
        case WEAPON_FIRE1:
            // The kind 3 draw animation may still be on the layer when firing begins; its use
            // animation then follows.
            if (d.animLayers.upperIndex == kAnimKind3Draw) PlayUpper(kAnimKind3Use);
            break;
        case WEAPON_FIRE_END:
            // With the fire animation over, a running hold timer alone does not keep the weapon
            // out.
            PLAYER_SetWeaponState(AimOnOrArmed(d) || BaseState() == kLocalWeaponIdle ? WEAPON_READY
                                                                                       : WEAPON_PUT_AWAY);
            break;
        case WEAPON_USE_ITEM:
            if (d.heldSlot == kPlayerGrappleSlot) return false;
            // Kind 3 items leave this state by itemUseTime in PLAYER_UpdateWeaponInput, not by an
            // animation end.
            if (kind3) break;
            if (d.heldSlot == 5 || d.heldSlot == 6) {
                // The item takes effect at the end of its animation unless it already did so
                // during it; the flag test prevents a double use.
                if (!(d.controlFlags & WEAPONCTRL_FIRED)) PLAYER_FireWeapon();
                if (d.controlFlags & PLAYERCTRL_SECOND_IN_USE)
                    backToWeapon();
                else
                    PLAYER_SetWeaponState(WEAPON_PUT_AWAY);
            } else if (item && item->object && item->object->dataBlock &&
                       (item->object->dataBlock.Get()[99] & 0x80)) {
                if (!(d.controlFlags & WEAPONCTRL_FIRED)) PLAYER_FireWeapon();
                PLAYER_SetWeaponState(WEAPON_PUT_AWAY);
            }
            break;
        case WEAPON_ITEM_VARIANT:
            if (kind3) {
                PLAYER_UpdateAmmoGameVariables();
                // PLAYERCTRL_SECOND_IN_USE marks an item used beside a weapon, so the weapon comes
                // straight back to the hands without a draw.
                if (d.controlFlags & PLAYERCTRL_SECOND_IN_USE) {
                    backToWeapon();
                } else if (Aiming(d) || (d.controlFlags & (WEAPONCTRL_LOCK_RELEASED | WEAPONCTRL_FIRE_PENDING |
                                                           WEAPONCTRL_REDRAW)) ||
                           d.weaponHoldTimer > 0.0f) {
                    // Aiming, a pending press, a released lock, a redraw request or a running hold
                    // timer brings the weapon back through a full draw. The held slot is filled
                    // after the put-away because that empties it.
                    PLAYER_PutAwayEquipment();
                    d.heldSlot = d.weaponSlot;
                    PLAYER_SetWeaponState(WEAPON_DRAW);
                    d.controlFlags &= ~WEAPONCTRL_REDRAW;
                } else {
                    PLAYER_SetWeaponState(WEAPON_PUT_AWAY);
                }
            } else if (d.heldSlot == kPlayerGrappleSlot && (d.controlFlags & PLAYERCTRL_GRAPPLE_HOLDS)) {
                // While the grapple holds something the tool stays in this state and only the
                // animation is stopped.
                StopUpper();
            } else {
                return false;
            }
            break;
        case WEAPON_RELOAD:
            PLAYER_FinishReload();
            break;
        case WEAPON_PUT_AWAY:
            PLAYER_SetWeaponState(WEAPON_NONE);
            break;
        default:
            break;
    }
    d.controlFlags |= WEAPONCTRL_ANIM_DONE;
    return true;
}

// Starts a reload when one is due. The result says whether one was needed, not whether it began:
// with an empty reserve it is still true, though no state changes.
bool PLAYER_TryReload() {
    if (!gPlayer) return false;
    PlayerData& d = *gPlayer;
    if (d.weaponSlot < 0 || (d.controlFlags & PLAYERCTRL_29) || !PLAYER_CanUseWeapons()) return false;
    Instance* hands[2] = {SlotObject(d.weaponSlot, 0), SlotObject(d.weaponSlot, 1)};
    const EquipmentData* weapon = EQUIP_GetWeaponData(hands[0]);
    if (!weapon) return false;
    // A requested reload needs one hand below the clip size; an automatic one needs every hand
    // empty. With a clip of 15 and hands at 15 and 9, a request reloads but the automatic rule
    // does not.
    bool needed;
    if (d.controlFlags & WEAPONCTRL_RELOAD_REQUEST) {
        needed = false;
        for (Instance* h : hands)
            if (h && EQUIP_Loaded(h) < weapon->clipSize) needed = true;
    } else {
        needed = true;
        for (Instance* h : hands)
            if (h && EQUIP_Loaded(h) > 0) needed = false;
    }
    if (needed) {
        // A queued press is dropped, so it does not go off by itself after the reload.
        d.fireQueued = 0;
        const bool unlimited =
            (weapon->weaponFlags & WEAPONFLAG_UNLIMITED) || (g_gameTracker.debugFlags & kDebugUnlimitedAmmo);
        GAMEVAR_Set(66, unlimited ? 1.0f : 0.0f, true);
        const int32_t type = EQUIP_AmmoType(weapon);
        if (unlimited || (type >= 0 && d.ammoReserve[type] > 0)) {
            // An unheld weapon is put in the held slot first, as Store would otherwise turn the
            // reload into none.
            if (d.heldSlot < 0) d.heldSlot = d.weaponSlot;
            PLAYER_SetWeaponState(WEAPON_RELOAD);
        }
    }
    // The request is cleared whatever came of it, so one made with full hands does not wait around
    // and trigger after the next shot.
    d.controlFlags &= ~WEAPONCTRL_RELOAD_REQUEST;
    return needed;
}

// Goes straight to none, with no put-away animation, and EnterNone empties the held slot. Callers
// that carry on with a weapon must set heldSlot again.
void PLAYER_PutAwayEquipment() {
    if (gPlayer) PLAYER_SetWeaponState(WEAPON_NONE);
}

// The gradual way: the item's put-away animation plays if it has one, and none follows when it
// ends.
void PLAYER_HolsterWeapon() {
    PLAYER_SetWeaponState(WEAPON_PUT_AWAY);
}

// A slot of -1 stands for the held one. Weapons, an empty hand and a put-away already under way
// are left alone.
void PLAYER_HolsterNonWeapon(int8_t slot) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    if (slot == -1) slot = d.heldSlot;
    if (d.heldSlot < 0 || slot < 0 || d.weaponState == WEAPON_NONE || d.weaponState == WEAPON_PUT_AWAY) return;
    Instance* object = SlotObject(slot, 0);
    if (object && !EQUIP_IsWeapon(object)) PLAYER_SetWeaponState(WEAPON_PUT_AWAY);
}

namespace {

bool ActionPressed(int32_t action) {
    const ActionMap* map = PAD_GetActionMap(0);
    return map && (map->GetAction(action).flags & ACTION_PRESSED);
}

bool ActionHeld(int32_t action) {
    const ActionMap* map = PAD_GetActionMap(0);
    return map && (map->GetAction(action).flags & ACTION_HELD);
}

// With the shown weapon empty to the last cartridge, fire presses step to
// the next weapon instead.
bool FireCycles(const PlayerData& d) {
    // Only slots 1 to 3 step on to another weapon; a weapon with unlimited ammunition does not run
    // dry.
    const int32_t slot = d.hudSlot;
    if (slot < 1 || slot > 3) return false;
    Instance* a = SlotObject(slot, 0);
    const EquipmentData* weapon = EQUIP_GetWeaponData(a);
    if (!weapon || (weapon->weaponFlags & WEAPONFLAG_UNLIMITED)) return false;
    if (EQUIP_Loaded(a) + EQUIP_Loaded(SlotObject(slot, 1)) > 0) return false;
    const int32_t type = EQUIP_AmmoType(weapon);
    // A weapon without an ammunition type has no reserve to draw on and counts as out.
    return type < 0 || d.ammoReserve[type] == 0;
}

}  // namespace

// Turns one step's buttons into weapon requests, in a fixed order: a kind 3 item in use, then
// reloading, then the use action, then fire. An earlier branch that takes the step keeps the later
// ones from acting on the same press.
void PLAYER_UpdateWeaponInput() {
    if (!gPlayer || PLAYER_IsWeaponInputBlocked()) return;
    PlayerData& d = *gPlayer;
    Instance* held = HeldObject();
    // While a kind 3 item is in use it takes over the step, so no other button reaches the weapon
    // until its timer has fallen below 0.
    if (held && IsKind3(held) && d.weaponState != WEAPON_NONE && d.weaponState != WEAPON_PUT_AWAY) {
        if (d.itemUseTime < 0.0f) PLAYER_SetWeaponState(EQUIP_IsWeapon(held) ? WEAPON_FIRE2 : WEAPON_ITEM_VARIANT);
        return;
    }
    // Tried before fire is read, so a weapon with empty hands reloads instead of taking the press.
    PLAYER_TryReload();
    if (d.weaponState == WEAPON_RELOAD) return;
    const bool cycles = FireCycles(d);
    const bool automatic = PLAYER_IsAutomaticWeapon(d.weaponSlot);
    const bool use = ActionPressed(kActionUse) || (automatic && ActionHeld(kActionUse));
    // The use action fires only if the weapon shown is the one selected and a weapon category
    // target exists; the last test comes after the cheaper ones.
    if (use && !cycles && PLAYER_CanUseWeapons() && d.weaponSlot == d.hudSlot &&
        !(d.interactionMask & kInteractionBlocksUse) && PLAYER_SelectWeaponCategoryTarget(false)) {
        if ((d.targetingMode == 2 || d.targetingMode == 3) && !Aiming(d)) d.controlFlags |= PLAYERCTRL_AIM_MARKER;
        PLAYER_PressFire(true);
    }
    // While a low or crouch target is in use, fire presses are not read. A queued press survives,
    // since it is cleared further down.
    if (d.controlFlags & (PLAYERCTRL_CROUCH_TARGET | PLAYERCTRL_LOW_TARGET)) return;
    const bool fire = ActionPressed(kActionFire) || (automatic && ActionHeld(kActionFire)) || d.fireQueued;
    if (!fire) return;
    d.fireQueued = 0;
    if (cycles) {
        if (PLAYER_CanCycleWeapons()) PLAYER_CycleEquipment(4, 1);
        return;
    }
    if (d.weaponSlot < 0) return;
    if (!PLAYER_CanUseWeapons()) {
        // For slots 0 and 1, a press that comes too early during fire 1 to 3 is kept and tried
        // again on the next step.
        if (d.weaponState >= WEAPON_FIRE1 && d.weaponState <= WEAPON_FIRE3 && d.weaponSlot <= 1) d.fireQueued = 1;
        return;
    }
    if (d.hudSlot != d.weaponSlot) {
        // The shown slot differs from the selected one, so the press first changes weapon. The
        // pending flag then carries it through the draw into fire 1.
        d.controlFlags |= WEAPONCTRL_FIRE_PENDING;
        if (d.hudSlot == 0) {
            PLAYER_SetWeaponState(WEAPON_PUT_AWAY);
        } else {
            // The old weapon goes first because that empties the held slot; weaponSlot is read
            // only after PLAYER_SelectEquipment has run.
            PLAYER_PutAwayEquipment();
            PLAYER_SelectEquipment(d.hudSlot);
            d.heldSlot = d.weaponSlot;
            PLAYER_SetWeaponState(WEAPON_DRAW);
        }
        return;
    }
    // An ordinary fire press gives up a manual target. In this timer -1 means none, 0 run out and
    // above 0 still running.
    if (d.manualTargetTime >= 0.0f) {
        d.manualTargetTime = -1.0f;
        PLAYER_ClearManualTarget();
    }
    if (d.targetingMode != 3 && (d.controlFlags & PLAYERCTRL_SPECIAL_AIM)) {
        TargetRecord* held_ = nullptr;
        // The cast goes through HandleOwner, the type behind the slot's pointer, so that any
        // offset of that base within TargetRecord is applied.
        if (d.lockRecord.slot) held_ = static_cast<TargetRecord*>(static_cast<HandleOwner*>(d.lockRecord.slot->pointer.Get()));
        // Once the locked target is no longer category 0's best, the lock is given up before
        // firing and its release is flagged.
        if (held_ != PLAYER_GetCategoryBestTarget(0)) {
            PLAYER_EndSpecialAim();
            d.controlFlags |= WEAPONCTRL_LOCK_RELEASED;
        }
    }
    PLAYER_PressFire(false);
}

// --- Targets and aiming -----------------------------------------------------------------

TargetRecord* PLAYER_SelectWeaponTarget() {
    if (!gPlayer) return nullptr;
    PlayerData& d = *gPlayer;
    // With no target offered, PLAYER_FireWeapon falls back on manualAimPoint.
    if (PLAYER_TopStateIndex() == 44 || BaseState() == kLocalWeaponIdle || (d.controlFlags & PLAYERCTRL_KEEP_AIM_POINT))
        return nullptr;
    if (d.heldSlot == kPlayerGrappleSlot) {
        // The free tool looks in category 2. Once it holds something it looks in category 3 and,
        // failing that, in 8.
        if (!(d.controlFlags & PLAYERCTRL_GRAPPLE_HOLDS)) return PLAYER_GetCategoryBestTarget(2);
        TargetCandidate* c = PLAYER_GetCategoryBestTarget(3);
        return c ? c : PLAYER_GetCategoryBestTarget(8);
    }
    if (d.heldSlot >= 0) {
        Instance* object = HeldObject();
        // Other items that are neither weapons nor kind 3 have no target of their own.
        if (object && !EQUIP_IsWeapon(object) && !IsKind3(object)) return nullptr;
    }
    if (d.controlFlags & PLAYERCTRL_CROUCH_TARGET) return PLAYER_GetCategoryBestTarget(6);
    if (d.targetingMode == 3) {
        TargetRecord* manual = PLAYER_GetManualTarget();
        // In mode 3 a manual target counts only while marked valid and its instance still exists;
        // then category 1 is tried, then 0.
        if (d.manualTargetValid && manual && INSTANCE_RefGet(&manual->instance)) return manual;
        TargetCandidate* c = PLAYER_GetCategoryBestTarget(1);
        return c ? c : PLAYER_GetCategoryBestTarget(0);
    }
    if (d.controlFlags & PLAYERCTRL_LOW_TARGET) return PLAYER_GetCategoryBestTarget(1);
    if (d.controlFlags & PLAYERCTRL_SPECIAL_AIM) {
        if (!d.lockRecord.slot) return nullptr;
        return static_cast<TargetRecord*>(static_cast<HandleOwner*>(d.lockRecord.slot->pointer.Get()));
    }
    // 0 counts too: a timer that has just run out still names the manual target until
    // PLAYER_UpdateTargeting clears it.
    if (d.manualTargetTime >= 0.0f) return PLAYER_GetManualTarget();
    return PLAYER_GetAimTarget();
}

Instance* PLAYER_GetWeaponTargetInstance() {
    TargetRecord* target = PLAYER_SelectWeaponTarget();
    return target ? INSTANCE_RefGet(&target->instance) : nullptr;
}

bool PLAYER_IsWeaponTargetFamily10() {
    Instance* target = PLAYER_GetWeaponTargetInstance();
    return target && target->object && PHYSOB_IsFamily(target, 10);
}

namespace {

// Loads the aim controller's starting values from the first hand's data. The callers do this only
// while the controller is inactive, so a spread already in motion is not reset.
void SetAimLimits(PlayerData& d) {
    if (!d.aimController || d.weaponSlot < 0) return;
    if (const EquipmentData* data = EQUIP_GetData(SlotObject(d.weaponSlot, 0)))
        d.aimController->Set(data->firstAimValue, data->initialSpread);
}

const TargetCategoryConfig* AimConfig() {
    return g_playerTuningBlock.Get(kTuningAimConfigA).Get();
}

}  // namespace

// Turns aiming on, sets up category 0 for the mode, holds its target and refreshes the aim point.
// It does nothing while PLAYERCTRL_LOCKED is set or no weapon is selected.
void PLAYER_BeginAim() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    if ((d.controlFlags & PLAYERCTRL_LOCKED) || d.weaponSlot < 0) return;
    if (d.aimController && !d.aimController->IsActive()) SetAimLimits(d);
    // The reticle fades in as the aim begins, and out as it ends.
    if (d.aimController && !Aiming(d)) d.aimController->SetCountdown2Mode(true);
    d.controlFlags |= PLAYERCTRL_AIMING;
    // Aiming and armed exclude each other; PLAYER_EndAim makes the opposite swap.
    d.controlFlags &= ~PLAYERCTRL_AIM_ARMED;
    d.aimIdleTimer = 0.0f;
    if (d.targetingMode == 0) {
        PLAYER_SetCategoryActiveConfig(0, AimConfig(), false);
    } else if (d.targetingMode == 3) {
        d.controlFlags |= PLAYERCTRL_SPECIAL_AIM;
        d.weaponHoldTimer = 150.0f;
    }
    PLAYER_HoldCategoryTarget(0);
    PLAYER_UpdateAimPoint(false);
}

// Drops from aiming to armed, not to off: in modes 0 and 3 PLAYER_UpdateTargeting begins the aim
// again when a target turns up. Calling it while already armed changes nothing.
void PLAYER_EndAim() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    if (BaseState() == kLocalWeaponIdle || d.weaponSlot < 0 || (d.controlFlags & PLAYERCTRL_AIM_ARMED)) return;
    if (d.aimController && Aiming(d)) d.aimController->SetCountdown2Mode(false);
    if (d.aimController && !d.aimController->IsActive()) SetAimLimits(d);
    d.controlFlags |= PLAYERCTRL_AIM_ARMED;
    d.controlFlags &= ~PLAYERCTRL_AIMING;
    if (d.controlFlags & PLAYERCTRL_SPECIAL_AIM) {
        PLAYER_EndSpecialAim();
        d.controlFlags &= ~WEAPONCTRL_LOCK_RELEASED;
    }
    d.controlFlags &= ~(WEAPONCTRL_FLICK_PENDING | WEAPONCTRL_FLICK_USED);
    if (d.manualTargetTime >= 0.0f) {
        d.manualTargetTime = -1.0f;
        PLAYER_ClearManualTarget();
    }
    // Mode 0 keeps its aim configuration, mode 3 starts the hold timer at 150, and the other modes
    // let go of category 0's target.
    if (d.targetingMode == 0)
        PLAYER_SetCategoryActiveConfig(0, AimConfig(), false);
    else if (d.targetingMode == 3)
        d.weaponHoldTimer = 150.0f;
    else
        PLAYER_ReleaseCategoryHold(0);
    d.flickTimer = 0.0f;
}

// Switches aiming off completely, clearing armed as well, so that no new target brings it back by
// itself as after PLAYER_EndAim.
void PLAYER_ReleaseWeaponTarget() {
    TRACE_NoteCall("PLAYER_ReleaseWeaponTarget");
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    if (d.aimController && Aiming(d)) d.aimController->SetCountdown2Mode(false);
    d.controlFlags &= ~(PLAYERCTRL_AIM_MARKER | PLAYERCTRL_AIM_ARMED | PLAYERCTRL_AIMING);
    d.aimIdleTimer = 0.0f;
    if (d.controlFlags & PLAYERCTRL_SPECIAL_AIM) {
        PLAYER_EndSpecialAim();
        d.controlFlags &= ~WEAPONCTRL_LOCK_RELEASED;
    }
    if (d.targetingMode == 0)
        PLAYER_SetCategoryActiveConfig(0, nullptr, false);
    else if (d.aimController)
        d.aimController->Clear();
    if (d.targetingMode != 3) PLAYER_ReleaseCategoryHold(0);
    d.manualTargetValid = 0;
}

void PLAYER_ResetAimTimers() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    d.weaponHoldTimer = -1.0f;
    // Only a manual target whose time has run out is cleared; one still running is left alone.
    if (d.manualTargetTime == 0.0f) {
        d.manualTargetTime = -1.0f;
        PLAYER_ClearManualTarget();
    }
    PLAYER_UpdateAimPoint(false);
}

namespace {

// The aim stick: the right stick, or the second pair of axes while the
// right one rests.
constexpr float kFlickStickRest = 0.1f;

Vector AimStick() {
    const ControllerState* pad = PAD_GetController(0);
    if (!pad) return Vector(0.0f, 0.0f, 0.0f);
    Vector stick(pad->GetAxis(2), pad->GetAxis(3), 0.0f);
    // A right stick at (0.05, 0.05) has a length of about 0.07, under the 0.1 limit, so the second
    // pair is read instead. That pair is returned as it is, with no limit applied.
    if (stick.Length() < kFlickStickRest) stick = Vector(pad->GetAxis(16), pad->GetAxis(17), 0.0f);
    return stick;
}

}  // namespace

// A flick that counts: category 0's target moves the way it pointed.
static void SwitchByFlick(PlayerData& d, bool armed) {
    // Set even if no other target is found, so one deflection makes one attempt.
    d.controlFlags |= WEAPONCTRL_FLICK_USED;
    d.controlFlags &= ~WEAPONCTRL_FLICK_PENDING;
    // The lock has to go first: while it stands, PLAYER_SelectWeaponTarget returns the locked
    // record and not category 0's new target.
    if (d.controlFlags & PLAYERCTRL_SPECIAL_AIM) PLAYER_EndSpecialAim();
    const bool switched =
        PLAYER_SwitchCategoryTarget(0, d.flickDirection, g_playerTuningBlock.Get(kTuningAimSelector).Get());
    const int32_t sound = g_playerTuningBlock.Get(kTuningFlickSound);
    if (switched && sound) SOUND_Play(sound);
    if (armed) PLAYER_BeginAim();
    if (d.manualTargetTime >= 0.0f) {
        d.manualTargetTime = -1.0f;
        PLAYER_ClearManualTarget();
    }
}

// Switching targets by flicking the aim stick: a deflection past the flick
// length stores its direction; targeting mode 0 switches at once, modes 1
// and 2 only when the stick goes on past the hard-flick length before the
// flick timer runs out. One flick switches once: the stick must come back
// to rest before the next.

void PLAYER_UpdateStickFlick(const Vector& stick) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    if (d.flickTimer > 0.0f) {
        d.flickTimer -= g_gameTracker.timeMult;
        // Stopped at 0, which means run out; -1 marks a timer that is not running.
        if (d.flickTimer < 0.0f) d.flickTimer = 0.0f;
    }
    const PlayerTuning tuning = g_playerTuningBlock;
    const float length = stick.Length();
    const bool armed = d.controlFlags & PLAYERCTRL_AIM_ARMED;
    const bool allowed =
        (Aiming(d) || (armed && tuning.Get(kTuningFlickWhileArmed))) && d.targetingMode != 3;
    if (!allowed) {
        // When flicks are not allowed, moving the stick cancels one in progress, so it cannot
        // complete once they are allowed again.
        if (length > 0.0f) {
            d.controlFlags &= ~(WEAPONCTRL_FLICK_PENDING | WEAPONCTRL_FLICK_USED);
            d.flickTimer = -1.0f;
        }
        return;
    }
    if (d.controlFlags & WEAPONCTRL_FLICK_USED) {
        // Rest means a length of exactly 0, not merely a small one.
        if (length == 0.0f) {
            d.flickTimer = -1.0f;
            d.controlFlags &= ~WEAPONCTRL_FLICK_USED;
        }
        return;
    }
    if (d.controlFlags & WEAPONCTRL_FLICK_PENDING) {
        // The second stage for modes 1 and 2: passing the hard length switches, while a timer at 0
        // drops the flick and leaves the target alone.
        if (length > tuning.Get(kTuningHardFlickLength))
            SwitchByFlick(d, armed);
        else if (d.flickTimer == 0.0f)
            d.controlFlags &= ~WEAPONCTRL_FLICK_PENDING;
        return;
    }
    if (length == 0.0f) return;
    // The time starts when the stick leaves rest, not when it reaches the flick length. While
    // armed, category 0 is held for the same time, so there is still a target to switch from.
    if (d.flickTimer <= 0.0f) {
        d.flickTimer = tuning.Get(kTuningFlickTime);
        if (armed)
            if (PlayerTargetCategory* category = PLAYER_GetTargetCategory(0)) category->holdTimer = d.flickTimer;
    }
    if (length > tuning.Get(kTuningFlickLength)) {
        // Dividing by the length leaves direction only: (0.3, 0.4) has length 0.5 and gives (0.6,
        // 0.8).
        d.flickDirection = Vector(stick.x / length, stick.y / length, 0.0f);
        if (d.targetingMode == 0)
            SwitchByFlick(d, armed);
        else
            d.controlFlags |= WEAPONCTRL_FLICK_PENDING;
    }
}

// Brings the aim in line with the targeting mode and the present target once a step. The mode is
// settled first, then aiming, then the manual target, and the stick last, so a flick is judged by
// up-to-date flags.
void PLAYER_UpdateTargeting() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    const int32_t base = BaseState();
    if (base == kLocalWeaponIdle || base == 0) {
        if (AimOnOrArmed(d)) PLAYER_ReleaseWeaponTarget();
        return;
    }
    // The top debug bit forces mode 3. Otherwise the low two bits of game variable 17 decide,
    // which keeps the mode within 0 to 3: a value of 5 gives mode 1.
    const int32_t mode =
        (g_gameTracker.debugFlags & 0x80000000u) ? 3 : int32_t(GAMEVAR_Get(17)) & 3;
    if (mode != d.targetingMode) {
        // Stored before the branches below, because PLAYER_ReleaseWeaponTarget acts by the new
        // mode.
        d.targetingMode = int8_t(mode);
        d.weaponHoldTimer = -1.0f;
        d.weaponTimerB = 0.0f;
        if (mode == 0) {
            if (AimOnOrArmed(d)) PLAYER_ReleaseWeaponTarget();
            // Has to follow the release, which in mode 0 takes category 0's active configuration
            // away.
            PLAYER_SetCategoryActiveConfig(0, AimConfig(), false);
        } else if (mode == 1 || mode == 2) {
            PLAYER_SetCategoryActiveConfig(0, g_playerTuningBlock.Get(kTuningAimConfigB).Get(), false);
            PLAYER_ReleaseCategoryHold(0);
            if (d.aimController) d.aimController->Clear();
        } else {
            PLAYER_HoldCategoryTarget(0);
            PLAYER_HoldCategoryTarget(1);
        }
    } else if (mode == 0) {
        PLAYER_SetCategoryActiveConfig(0, AimConfig(), false);
    }
    // In mode 3 a manual target lasts only in top states 24 and 31 or under PLAYERCTRL_29.
    if (mode == 3 && d.manualTargetValid && PLAYER_TopStateIndex() != 24 && PLAYER_TopStateIndex() != 31 &&
        !(d.controlFlags & PLAYERCTRL_29))
        PLAYER_ClearManualTarget();
    TargetRecord* target = PLAYER_SelectWeaponTarget();
    // In these modes aiming follows the target: losing it drops to armed, and finding one while
    // armed resumes the aim.
    if (mode == 0 || mode == 3) {
        if (Aiming(d) && !target)
            PLAYER_EndAim();
        else if ((d.controlFlags & PLAYERCTRL_AIM_ARMED) && target)
            PLAYER_BeginAim();
    }
    if (target && Aiming(d)) {
        // A running manual target is dropped early if its instance has gone.
        if (d.manualTargetTime > 0.0f) {
            TargetRecord* manual = PLAYER_GetManualTarget();
            if (!manual || !INSTANCE_RefGet(&manual->instance)) {
                d.manualTargetTime = -1.0f;
                PLAYER_ClearManualTarget();
            }
        } else if (d.manualTargetTime == 0.0f) {
            // The manual target's time is up, and the stick may flick again without first
            // returning to rest.
            d.controlFlags &= ~WEAPONCTRL_FLICK_USED;
            d.manualTargetTime = -1.0f;
            PLAYER_ClearManualTarget();
        }
    } else if (!target && d.manualTargetTime >= 0.0f) {
        d.manualTargetTime = -1.0f;
        PLAYER_ClearManualTarget();
    }
    PLAYER_UpdateStickFlick(AimStick());
}

// --- The overlay ------------------------------------------------------------------------

void PLAYER_DrawTargetMarkers() {
    if (!gPlayer || PLAYER_TopStateIndex() == 10) return;
    const int32_t base = BaseState();
    if (base == 0 || base == 44) return;
    const PlayerData& d = *gPlayer;
    if (base == kLocalWeaponIdle) return;
    const TargetRecord* target = PLAYER_GetAimTarget();
    // In mode 0 the aim target is marked even when not aiming; the other modes need the aim on or
    // armed.
    if (target && (d.targetingMode == 0 || AimOnOrArmed(d)) && INSTANCE_RefGet(&target->instance))
        PLAYER_DrawAimMarker(1, target);
    const TargetCandidate* lock = PLAYER_SelectWeaponCategoryTarget(false);
    // The weapon category's target gets a marker of its own, unless it is the one considered
    // above.
    if (lock && lock != target) PLAYER_DrawAimMarker(1, lock);
}

// Debug bit 0x4 hides the queued icons but not the target markers, and play state 6 draws neither.
void PLAYER_DrawAimOverlay() {
    if (!gPlayer || !Player() || g_gameTracker.playState == 6) return;
    PLAYER_DrawTargetMarkers();
    if (!(g_gameTracker.debugFlags & 0x4)) PLAYER_DrawQueuedHudIcons();
}
