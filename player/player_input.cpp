/*
 * Turns the action map into messages on the player's input queue and runs her timers, several of
 * which post a message or call a routine as they end. Both work on gPlayer and do nothing without
 * it. The enable flag silences the queue and PLAYER_IsActionDown alike, while the timers run on
 * regardless. The rest sets or cancels the state timer, plays vocals under a cooldown that the
 * timer update runs down, and keeps one filter mask bit up to date.
 */
#include "player/player_input.h"

#include <bit>
#include <cstring>

#include "audio/playing_sounds.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "player/player_tuning.h"
#include "player/states/player_state.h"
#include "player/states/state_routines.h"
#include "player/targets/aim_point.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/messages/message_catalogue.h"
#include "player/player_messages.h"

uint8_t g_playerInputEnabled = 1;
int32_t g_playerMaskOverride;

namespace {

constexpr float kOvershootCap = 2.0f;
constexpr uint32_t kControlFlagSpecialAim = 0x40000;
constexpr int32_t kGameVarMask27 = 46;
constexpr int32_t kMaskBit27 = 27;

float FrameTime() {
    return g_gameTracker.timeMult;
}

// A timer that runs down to 0 and stops there; true on the frame it stops.
bool RunDown(float* timer, float dt) {
    // A timer already at 0 or below is left alone and reports false, so its end is reported only
    // once.
    if (!(*timer > 0.0f)) return false;
    *timer -= dt;
    if (*timer > 0.0f) return false;
    *timer = 0.0f;
    return true;
}

// Pays out a heal over time in whole points. With 40 points over 4.0 and a step of 1.0, the share
// is 10, leaving 30 over 3.0 at the same rate. Fractions cut off a share stay in the amount, and
// the last step pays all that is left.
void RunHeal(PlayerData& d, float dt) {
    if (!(d.healTime > 0.0f)) return;
    const float u = dt / d.healTime;
    int32_t given;
    if (u >= 1.0f) {
        given = d.healAmount;
        d.healAmount = 0;
        d.healTime = 0.0f;
    } else {
        const int32_t share = MATH_TruncateToInt32(float(d.healAmount) * u);
        const int32_t missing = MATH_TruncateToInt32(PLAYER_GetMaxHealth() - d.health);
        // Once the share would reach what she lacks, she gets just that and the rest of the heal
        // is given up.
        if (share < missing) {
            d.healAmount -= share;
            d.healTime -= dt;
            given = share;
        } else {
            given = missing;
            d.healAmount = 0;
            d.healTime = 0.0f;
        }
    }
    PLAYER_Post<kMsgHeal>(int32_t(given));
}

}  // namespace

void PLAYER_QueueInputActions() {
    if (!gPlayer) return;
    const ActionMap* map = PAD_GetActionMap(0);
    if (!map) return;
    for (int32_t n = kPlayerFirstAction; n <= kPlayerLastAction; ++n) {
        // Tested on each pass, so switching input off during the loop stops the remaining actions.
        if (!g_playerInputEnabled) return;
        const uint32_t flags = map->GetAction(n).flags;
        if (flags & ACTION_TAP) MSG_QueueAdd(&gPlayer->inputQueue, MSG_ActionHeld(n), 0, 0);
        // If an action is both pressed and released in one frame, only the press is queued.
        if (flags & ACTION_PRESSED)
            MSG_QueueAdd(&gPlayer->inputQueue, MSG_ActionPressed(n), 0, 0);
        else if (flags & ACTION_RELEASED)
            MSG_QueueAdd(&gPlayer->inputQueue, MSG_ActionReleased(n), 0, 0);
    }
}

void PLAYER_UpdateTimers(Instance*) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    const float dt = FrameTime();
    if (d.stateTimer > 0.0f) {
        d.stateTimer -= dt;
        if (d.stateTimer <= 0.0f) {
            const float overshoot = -d.stateTimer;
            // Cleared before the post, so a new time set while the message is handled is not
            // overwritten. The message carries the excess: 0.5 left and a step of 2.0 post 1.5.
            d.stateTimer = 0.0f;
            PLAYER_Post<kMsgStateTimer>(overshoot);
        }
    }
    RunDown(&d.statusTimer, dt);
    RunDown(&d.hitTimer, dt);
    if (RunDown(&d.flightTimeLeft, dt)) PLAYER_Post<kMsgFlightTimeOut>();
    if (d.weaponPhaseTime > 0.0f) {
        // The excess of the last phase is taken off the next, which keeps a chain of phases in
        // time: 10 with an excess of 0.5 and a step of 1 leaves 8.5. The cap of 2 keeps one long
        // frame from eating far into the next phase.
        d.weaponPhaseTime -= d.weaponPhaseOvershoot;
        d.weaponPhaseTime -= dt;
        d.weaponPhaseOvershoot = 0.0f;
        if (d.weaponPhaseTime < 0.0f) {
            d.weaponPhaseOvershoot = -d.weaponPhaseTime < kOvershootCap ? -d.weaponPhaseTime : kOvershootCap;
            d.weaponPhaseTime = 0.0f;
        }
    }
    RunDown(&d.grabCooldown, dt);
    RunDown(&d.shortTimerC, dt);
    // -1 tells a use that has just run out from the idle 0, and it stays until a new time is set.
    if (RunDown(&d.itemUseTime, dt)) d.itemUseTime = -1.0f;
    RunDown(&d.shortTimerD, dt);
    RunDown(&d.shortTimerE, dt);
    if (d.blendTimer > 0.0f) {
        d.blendTimer -= dt;
        if (d.blendTimer < 0.0f) d.blendTimer = 0.0f;
        // Also called on the frame the timer reaches 0, so the weight is worked out for the final
        // value too.
        PLAYER_UpdateUpperLayerWeight();
    }
    RunHeal(d, dt);
    RunDown(&d.weaponTimerA, dt);
    RunDown(&d.weaponHoldTimer, dt);
    RunDown(&d.weaponTimerB, dt);
    // The countdown stands first in the condition so that it runs whether or not the flag is set.
    if (RunDown(&d.specialAimTimer, dt) && (d.controlFlags & kControlFlagSpecialAim)) PLAYER_EndSpecialAim();
    RunDown(&d.furtherTimers[0], dt);
    RunDown(&d.furtherTimers[1], dt);
    RunDown(&d.vocalCooldown, dt);
    for (int32_t n = 0; n < kPlayerStateTimers; ++n)
        if (RunDown(&d.stateTimers[n], dt)) PLAYER_Post<kMsgMessageTimer>(int32_t(n));
    RunDown(&d.lastTimer, dt);
}

// A time of 0 or less posts no message, as the update only acts on timers above 0.
void PLAYER_SetStateTimer(float frames) {
    if (gPlayer) gPlayer->stateTimer = frames;
}

void PLAYER_CancelStateTimer() {
    if (gPlayer) gPlayer->stateTimer = 0.0f;
    PlayerObject* owner = g_playerStateMachine ? g_playerStateMachine->owner : nullptr;
    if (!owner) return;
    // A timeout may already be waiting in either queue; left there, it would reach the machine
    // after the cancel.
    MSG_QueueRemoveCode(&owner->deferred, kMsgStateTimer);
    MSG_QueueRemoveCode(&owner->pending, kMsgStateTimer);
}

void PLAYER_PlayRandomVocal(int32_t counter, bool alternate) {
    if (!gPlayer || gPlayer->vocalMute) return;
    PlayerData& d = *gPlayer;
    const PlayerTuning& t = g_playerTuningBlock;
    const int32_t minimum = t.Get(alternate ? kTuningVocalMinimumAlt : kTuningVocalMinimum);
    const int32_t cooldown = t.Get(alternate ? kTuningVocalCooldownAlt : kTuningVocalCooldown);
    const float chance = t.Get(alternate ? kTuningVocalChanceAlt : kTuningVocalChance);
    const int32_t count = t.Get(kTuningVocalCount);
    const int32_t* sounds = t.Get(kTuningVocalSounds).Get();
    if (counter < minimum || d.vocalCooldown > 0.0f || count <= 0 || !sounds) return;
    // A failed roll returns before the cooldown is set, so the next call may try again at once.
    if (!(PLAYER_RandomUnit() < chance)) return;
    d.vocalCooldown = float(cooldown);
    int32_t index = count == 1 ? 0 : PLAYER_RandomRange(0, count - 1);
    // Avoids the same sound twice running by stepping to the next: of 4 sounds, a second 3 becomes
    // 0.
    if (index == d.lastVocal && count > 1) index = (index + 1) % count;
    d.lastVocal = index;
    SOUND_Play(sounds[index]);
}

void PLAYER_UpdateMaskBit27() {
    Instance* player = g_gameTracker.playerInstance;
    if (!player) return;
    // Either the game variable or the override is enough to pass 1 for the bit; it returns to 0
    // only when both are off.
    const bool clear = GAMEVAR_Get(kGameVarMask27) > 0.0f || g_playerMaskOverride != 0;
    INSTANCE_SetFilterMaskBit(player, kMaskBit27, clear ? 1 : 0);
}

// With input switched off or no action map, every action reads as up.
bool PLAYER_IsActionDown(int32_t action) {
    if (!g_playerInputEnabled) return false;
    const ActionMap* map = PAD_GetActionMap(0);
    return map && (map->GetAction(action).flags & ACTION_HELD);
}
