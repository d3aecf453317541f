/*
 * Keeps the state of the player's aim: the spread, which narrows while a target is held, the
 * timers around it, and the phases of automatic fire. Set switches the record on; until then
 * Update only runs down the rate timer, and SetTarget does nothing. While it is on, Update fetches
 * the current target, checks range and sight, and moves the spread and countdowns along. SetTarget
 * and Clear pass the outgoing target to the flash markers along with its progress. GetAimValue and
 * GetShotTimes then choose between this state and the armed weapon's data by the player's stance
 * and mode.
 */
#include "player/equipment/aim_record.h"

#include "audio/playing_sounds.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_tuning.h"
#include "player/targets/aim_point.h"
#include "player/targets/hud_markers.h"
#include "player/targets/target_lists.h"
#include "player/weapon_state.h"
#include "world/game_tracker.h"

namespace {

constexpr int32_t kWeaponIdleState = 30;
constexpr uint32_t kLowStance = PLAYERCTRL_LOW_TARGET | PLAYERCTRL_CROUCH_TARGET;

const PlayerTuning& Tuning() {
    return g_playerTuningBlock;
}

// The armed slot's first object's data; null when nothing is armed.
const EquipmentData* ArmedData() {
    // A non-null result also proves that gPlayer is set; GetAimValue and GetShotTimes rely on this
    // when they dereference it.
    if (!gPlayer || gPlayer->weaponSlot == -1) return nullptr;
    return EQUIP_GetData(PLAYER_GetSlotInstance(gPlayer->weaponSlot, 0));
}

// The aim block of the armed weapon's slot: slots 1 to 3 have their own,
// every other slot the first.
PlayerAimBlock AimBlock() {
    switch (gPlayer ? gPlayer->weaponSlot : -1) {
        case 1:
            return Tuning().Get(kTuningAimBlockSlot1);
        case 2:
            return Tuning().Get(kTuningAimBlockSlot2);
        case 3:
            return Tuning().Get(kTuningAimBlockSlot3);
        default:
            return Tuning().Get(kTuningAimBlockDefault);
    }
}

}  // namespace

PlayerAimBlock PLAYER_GetArmedAimBlock() {
    return AimBlock();
}

namespace {

bool InWeaponIdle() {
    const PlayerStateMachine* machine = g_playerStateMachine;
    return machine && machine->BaseIndex() == kWeaponIdleState;
}

// A flash marker keeps a target that leaves the reticle: not the one a
// state keeps out of them while the special aim runs.
bool Flashes(const TargetRecord* record) {
    // Reads gPlayer unchecked, so callers must test it first, as SetTarget and Clear do.
    return !((gPlayer->controlFlags & PLAYERCTRL_SPECIAL_AIM) && record == gPlayer->markedTarget);
}

}  // namespace

AimRecord::AimRecord() {
    spreadRate = Tuning().Get(kTuningSpreadRate);
    spread = rateTimer = sightTimer = holdTimer = -1.0f;
    aimTime = shotDelay = 0.0f;
    countdowns[0] = countdowns[1] = countdowns[2] = 0.0f;
    target = nullptr;
    flags = 0;
    PLAYER_ResetFlashMarkers();
}

AimRecord* PLAYER_GetAimRecord() {
    return gPlayer ? gPlayer->aimController : nullptr;
}

void AimRecord::Update() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    // Two clocks are in use: t drives the rate and sight timers, u drives the spread, aim time,
    // shot delay and countdowns.
    const float t = g_gameTracker.timeMult, u = g_gameTracker.baseTimeMult;
    // Runs before the active test, so a rate raised by Kick falls back to the tuning's value even
    // while aiming is off.
    rateTimer -= t;
    if (rateTimer <= 0.0f) {
        rateTimer = -1.0f;
        spreadRate = Tuning().Get(kTuningSpreadRate);
    }
    if (!(flags & AIMREC_ACTIVE) || d.weaponSlot == -1) return;
    if (flags & AIMREC_AUTO_FIRE) UpdateAutoFire();

    target = PLAYER_GetAimTarget();
    const EquipmentData* weapon = ArmedData();
    bool beyondEffective = false, beyondClose = false;
    if (target && weapon) {
        Instance* player = g_gameTracker.playerInstance;
        // Starts at the player's own position, so a target point left unwritten would count as
        // distance zero and in range.
        Vector point = player ? player->position : Vector(0.0f, 0.0f, 0.0f);
        PLAYER_GetTargetPoint(&point, target);
        const Vector at = player ? player->position : Vector(0.0f, 0.0f, 0.0f);
        const float dx = point.x - at.x, dy = point.y - at.y, dz = point.z - at.z;
        const float squared = dx * dx + dy * dy + dz * dz;
        const float effective = weapon->effectiveRange, close = weapon->closeRange;
        // Squared distances spare a square root. A range of zero or less means no limit. With a
        // range of 1000, a target 1200 away gives 1,000,000 < 1,440,000 and is beyond it.
        beyondEffective = effective > 0.0f && effective * effective < squared;
        beyondClose = close > 0.0f && squared > close * close;
    }
    // Without a weapon this is the current spread, so the resets below change nothing.
    const float initialSpread = weapon ? weapon->initialSpread : spread;
    // True only when a weapon was found, which makes the dereference valid. The far spread is
    // imposed on each update out of range; coming back resets the spread once, to the weapon's
    // initial value.
    if (beyondEffective) {
        flags |= AIMREC_OUT_OF_RANGE;
        spread = weapon->farSpread;
    } else if (flags & AIMREC_OUT_OF_RANGE) {
        flags &= ~AIMREC_OUT_OF_RANGE;
        spread = initialSpread;
    }
    flags = beyondClose ? flags | AIMREC_FAR : flags & ~AIMREC_FAR;

    const PlayerTargetCategory* aim = PLAYER_GetTargetCategory(0);
    if (aim && (aim->flags & TARGETCAT_VISIBLE)) {
        sightTimer = Tuning().Get(kTuningSightTime);
        flags &= ~AIMREC_UNSEEN;
    } else {
        // A target that drops out of sight keeps its narrowing spread until this timer runs out.
        // After that the spread goes back to its initial value, unless the target is out of range,
        // where the far spread stands.
        if (sightTimer > 0.0f) sightTimer -= t;
        if (sightTimer <= 0.0f && !(flags & AIMREC_OUT_OF_RANGE)) spread = initialSpread;
        flags |= AIMREC_UNSEEN;
    }
    const bool closing =
        target && !(flags & AIMREC_OUT_OF_RANGE) && (!(flags & AIMREC_UNSEEN) || sightTimer > 0.0f);
    flags = closing ? flags | AIMREC_CLOSING : flags & ~AIMREC_CLOSING;

    const float minimum = Tuning().Get(kTuningMinSpread);
    if (flags & AIMREC_CLOSING) {
        // With a rate of 0.5, u of 1 and a minimum of 2, a spread of 3 becomes 2.5 and then 2,
        // where the minimum flag is set.
        spread -= spreadRate * u;
        if (spread <= minimum) {
            spread = minimum;
            flags |= AIMREC_AT_MINIMUM;
        } else {
            flags &= ~AIMREC_AT_MINIMUM;
        }
    } else {
        flags &= ~AIMREC_AT_MINIMUM;
    }

    float rate = 1.0f;
    if (d.controlFlags & PLAYERCTRL_29) {
        const PlayerAimBlock block = AimBlock();
        rate = block.values[0];
        // A negative delay means not started, a positive one is running, and zero is finished,
        // when aim time begins to add up. With values[1] at 3 and u at 2, the updates give 3, then
        // 1, then -1, which plays the sound and is held at 0; the next one adds 2 to aimTime.
        // Losing the control flag puts it back to not started.
        if (shotDelay == 0.0f) {
            aimTime += u;
        } else if (shotDelay > 0.0f) {
            shotDelay -= u;
            if (shotDelay < 0.0f) {
                if (const int32_t sound = Tuning().Get(kTuningShotDelaySound)) SOUND_Play(sound);
                shotDelay = 0.0f;
            }
        } else {
            shotDelay = shotDelayLength = block.values[1];
        }
    } else {
        aimTime = 0.0f;
        shotDelay = -1.0f;
    }

    for (int32_t i = 0; i < 3; ++i) {
        // Countdowns at zero or below are idle and skipped, so the -1 written by Clear stays. One
        // that runs out here stops at exactly zero.
        if (countdowns[i] <= 0.0f) continue;
        countdowns[i] -= u * rate;
        if (countdowns[i] <= 0.0f) {
            countdowns[i] = 0.0f;
            if (i == 1) flags &= ~AIMREC_COUNTDOWN2_MODE;
        }
    }
}

// newSpread counts only above the tuning's minimum; otherwise aim acts as a ceiling on the present
// spread. With a minimum of 1 and a spread of 5, Set(3, 0) gives 3, Set(6, 0) leaves 5 and Set(3,
// 4) gives 4.
void AimRecord::Set(float aim, float newSpread) {
    flags |= AIMREC_ACTIVE;
    aimValue = aim;
    if (newSpread > Tuning().Get(kTuningMinSpread))
        spread = newSpread;
    else if (aim < spread)
        spread = aim;
}

// The value last given to Set is the upper bound.
void AimRecord::Widen(float amount) {
    if (PLAYER_TestControlFlag29()) return;
    spread += amount;
    if (spread > aimValue) spread = aimValue;
}

void AimRecord::Kick(bool on) {
    Instance* held = PLAYER_GetHeldWeapon(0);
    if (!held) return;
    if (on) {
        const EquipmentData* data = EQUIP_GetData(held);
        // Kick changes the rate at which Update narrows the spread, not the spread itself.
        // Repeated kicks add up to the tuning's cap, and each restarts the timer that ends them.
        // Turning it off only brings that end nearer.
        spreadRate += data ? data->kick : 0.0f;
        const float most = Tuning().Get(kTuningKickRateMax);
        if (spreadRate > most) spreadRate = most;
        rateTimer = Tuning().Get(kTuningKickTime);
    } else {
        rateTimer -= Tuning().Get(kTuningKickDecay);
    }
}

float AimRecord::GetAimValue() const {
    // The tests run from strongest to weakest: automatic fire, the weapon idle state, no
    // targeting, low stance, and last the spread itself.
    if (flags & AIMREC_AUTO_FIRE) return (flags & AIMREC_AUTO_PHASE) ? 0.0f : -2.5f;
    const EquipmentData* weapon = ArmedData();
    if (!weapon) return 0.0f;
    const PlayerData& d = *gPlayer;
    if (InWeaponIdle())
        return weapon->effectiveRange < d.closeLimit && weapon->closeAimB > -1.0f ? weapon->closeAimB
                                                                                   : weapon->closeAimA;
    if (d.targetingMode == 0 && !(d.controlFlags & PLAYERCTRL_SPECIAL_AIMING)) return weapon->baseAimValue;
    if (d.controlFlags & kLowStance) {
        // A negative radius turns the distance test off.
        if (weapon->stanceRadius < 0.0f) return weapon->lowAimValue;
        const Instance* player = g_gameTracker.playerInstance;
        if (!player) return weapon->lowAimValue;
        const float dx = d.manualAimPoint.x - player->position.x, dy = d.manualAimPoint.y - player->position.y,
                    dz = d.manualAimPoint.z - player->position.z;
        const float radius = weapon->stanceRadius;
        return dx * dx + dy * dy + dz * dz > radius * radius ? weapon->farAimValue : weapon->lowAimValue;
    }
    // The fixed value hides the spread while countdown 0 runs.
    return countdowns[0] > 0.0f ? Tuning().Get(kTuningFixedAimValue) : spread;
}

void AimRecord::GetShotTimes(float* outA, float* outB) const {
    const EquipmentData* weapon = ArmedData();
    if (!weapon) {
        *outA = *outB = 0.0f;
        return;
    }
    const PlayerData& d = *gPlayer;
    const float* pair = weapon->normalShotTimes;
    if (d.controlFlags & PLAYERCTRL_29)
        pair = weapon->specialShotTimes;
    else if (d.controlFlags & kLowStance)
        pair = weapon->lowShotTimes;
    else if ((flags & AIMREC_FAR) || (InWeaponIdle() && weapon->effectiveRange < d.closeLimit))
        pair = weapon->farShotTimes;
    *outA = pair[0];
    *outB = pair[1];
    // Automatic fire alters only the first time. With a pair of 5 and 8 and a bonus of 2, the on
    // phase gives 7 and 8, the off phase 0 and 8.
    if (flags & AIMREC_AUTO_FIRE) *outA = (flags & AIMREC_AUTO_PHASE) ? weapon->phaseBonus + *outA : 0.0f;
}

void AimRecord::StopAutoFire() {
    flags &= ~(AIMREC_AUTO_FIRE | AIMREC_AUTO_PHASE);
    holdTimer = -1.0f;
    // Only weapon state 3 has to be left: for 2 while she still aims or the hold timer runs,
    // otherwise for 11.
    if (!gPlayer || gPlayer->weaponState != 3) return;
    const bool ready = (gPlayer->controlFlags & PLAYERCTRL_SPECIAL_AIMING) || gPlayer->weaponHoldTimer > 0.0f;
    PLAYER_SetWeaponState(ready ? 2 : 11);
}

// Automatic fire runs while she aims with usable weapons and no timed
// focus; its phases alternate by the tuning's on and off times.
void AimRecord::UpdateAutoFire() {
    if (!(flags & AIMREC_AUTO_FIRE) || !gPlayer) return;
    const uint32_t control = gPlayer->controlFlags;
    if (!(control & PLAYERCTRL_AIMING) || !PLAYER_CanUseWeapons() || (control & PLAYERCTRL_FOCUS)) {
        StopAutoFire();
        return;
    }
    const int32_t state = gPlayer->weaponState;
    // In other weapon states the phase and its timer stand still.
    if (state != 2 && state != 3) return;
    // StopAutoFire leaves the timer at -1 and the phase off, so the next run enters its on phase
    // at the first update that gets here.
    holdTimer -= g_gameTracker.timeMult;
    if (holdTimer > 0.0f) return;
    const bool low = control & PLAYERCTRL_29;
    if (flags & AIMREC_AUTO_PHASE) {
        flags &= ~AIMREC_AUTO_PHASE;
        holdTimer = Tuning().Get(low ? kTuningAutoFireOffLow : kTuningAutoFireOff);
    } else {
        flags |= AIMREC_AUTO_PHASE;
        holdTimer = Tuning().Get(low ? kTuningAutoFireOnLow : kTuningAutoFireOn);
    }
}

float AimRecord::GetCountdown2Fraction() const {
    const float countA = Tuning().Get(kTuningCountdownA), countB = Tuning().Get(kTuningCountdownB);
    // In this mode the fraction rises as the countdown falls: 1 left of 4 gives 0.75. Outside it
    // the fraction falls with the countdown, except that aiming holds it at 1. A zero tuning time
    // gives 0 instead of a division.
    if (flags & AIMREC_COUNTDOWN2_MODE) return countA != 0.0f ? 1.0f - countdowns[1] / countA : 0.0f;
    if (gPlayer && (gPlayer->controlFlags & PLAYERCTRL_AIMING)) return 1.0f;
    return countB != 0.0f ? countdowns[1] / countB : 0.0f;
}

float AimRecord::GetCountdown3Fraction() const {
    const float countA = Tuning().Get(kTuningCountdownA);
    return countA != 0.0f ? 1.0f - countdowns[2] / countA : 0.0f;
}

float AimRecord::GetShotDelayFraction() const {
    return shotDelayLength != 0.0f ? 1.0f - shotDelay / shotDelayLength : 0.0f;
}

void AimRecord::SetCountdown2Mode(bool on) {
    if (!target) return;
    // Read before the flag changes, because its formula depends on the mode. Switching on while
    // she isn't aiming, with times A of 4 and B of 8 and 6 left, f is 0.75 and the countdown
    // becomes 1, which reads as 0.75 again in the new mode.
    const float f = GetCountdown2Fraction();
    const float countA = Tuning().Get(kTuningCountdownA), countB = Tuning().Get(kTuningCountdownB);
    float& c = countdowns[1];
    if (on) {
        c = c <= 0.0f ? countA : (flags & AIMREC_COUNTDOWN2_MODE) ? 0.0f : (1.0f - f) * countA;
        if (c > 0.0f) flags |= AIMREC_COUNTDOWN2_MODE;
    } else {
        c = c <= 0.0f ? countB : (flags & AIMREC_COUNTDOWN2_MODE) ? (1.0f - f) * countB : 0.0f;
        if (c > 0.0f) flags &= ~AIMREC_COUNTDOWN2_MODE;
    }
}

void AimRecord::SetTarget(TargetRecord* candidate) {
    if (!(flags & AIMREC_ACTIVE) || !gPlayer) return;
    PlayerData& d = *gPlayer;
    if (d.targetingMode == 3 && d.specialAimByte) return;
    // Without this, naming the same target again would restart its countdowns and widen the
    // spread.
    if (candidate == target) return;
    if (target && Flashes(target)) {
        const PlayerTargetCategory* aim = PLAYER_GetTargetCategory(0);
        const bool unseen = !(aim && (aim->flags & TARGETCAT_VISIBLE));
        // The marker takes the old target's fractions, so it must be added before the countdowns
        // are reloaded for the new one.
        PLAYER_AddFlashMarker(target, unseen, flags & AIMREC_OUT_OF_RANGE, GetCountdown2Fraction(),
                              GetCountdown3Fraction());
    }
    if (candidate && Flashes(candidate)) {
        const float countA = Tuning().Get(kTuningCountdownA);
        countdowns[2] = countA;
        if (d.controlFlags & PLAYERCTRL_AIMING) {
            countdowns[1] = countA;
            flags |= AIMREC_COUNTDOWN2_MODE;
        }
    }
    target = candidate;
    // Also runs for a null candidate: losing the target resets the spread as well.
    if (const EquipmentData* weapon = ArmedData()) spread = weapon->initialSpread;
}

void AimRecord::Clear() {
    // Must come before the wipe below, since the marker's range flag and fractions are read from
    // the flags and countdowns.
    if (gPlayer && target && gPlayer->targetingMode >= 1 && gPlayer->targetingMode <= 3 && Flashes(target)) {
        const PlayerTargetCategory* aim = PLAYER_GetTargetCategory(0);
        const bool unseen = !(aim && (aim->flags & TARGETCAT_VISIBLE));
        PLAYER_AddFlashMarker(target, unseen, flags & AIMREC_OUT_OF_RANGE, GetCountdown2Fraction(),
                              GetCountdown3Fraction());
    }
    // Drops the active flag too, so Set is needed before the record aims again.
    flags = 0;
    target = nullptr;
    countdowns[1] = countdowns[2] = -1.0f;
}
