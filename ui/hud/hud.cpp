/*
 * Advances the heads-up display step by step and turns game events into fade group and overlay
 * requests. Update moves the ramps, lets the installed meter sources publish into game variables,
 * then runs the fade groups and overlays, so the boss values of this update are in place when the
 * groups step. Open creates the arena before its overlay, and Close closes the overlays before
 * freeing it.
 */
#include "ui/hud/hud.h"

#include <algorithm>

#include "core/trace/call_record.h"
#include "core/game_variables.h"
#include "ui/hud/fade_groups.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/ui_arena.h"
#include "world/game_tracker.h"

Hud g_hud;

namespace {

constexpr float kHudRampStep = 0.1f;
constexpr uint32_t kOverlayArenaBytes = 4096;

// The game variables the meters publish.
enum : int32_t {
    kVarSecondValue = 129,
    kVarSecondMaximum = 130,
    kVarBossValue = 131,
    kVarBossMaximum = 132,
    kVarOtherValue = 133,
    kVarOtherMaximum = 134,
    kVarSecondFull = 135,
    kVarSecondFullToo = 136,
    kVarOtherRatio = 137,
    kVarBossMeterLive = 138,
};

void PublishVariable(int32_t row, float value) {
    GAMEVAR_Set(row, value, false);
}


}  // namespace

void Hud::Update() {
    TRACE_NoteCall("Hud::Update");
    // Each ramp moves by 0.1 a call and stays within 0 to 1, so a set bit takes it from 0 to 1 in
    // about ten updates, however long a frame lasts.
    for (int32_t n = 0; n < kHudRampCount; ++n)
        ramps[n] = rampRequests & (1u << n) ? std::min(ramps[n] + kHudRampStep, 1.0f) : std::max(ramps[n] - kHudRampStep, 0.0f);
    if (bossMeter) {
        float value = 0.0f, maximum = 1.0f, second = 0.0f, secondMaximum = 1.0f;
        bossMeter(&value, &maximum, &second, &secondMaximum);
        // Fullness is judged on the raw value, before the mirroring below: 130 of 100 is published
        // as 70 but still counts as full.
        const float full = second >= secondMaximum ? 1.0f : 0.0f;
        PublishVariable(kVarSecondFullToo, full);
        PublishVariable(kVarSecondFull, full);
        // A meter past its maximum is shown coming back down from it.
        if (second > secondMaximum) second = 2.0f * secondMaximum - second;
        PublishVariable(kVarBossMeterLive, 1.0f);
        PublishVariable(kVarBossValue, value);
        PublishVariable(kVarBossMaximum, maximum);
        PublishVariable(kVarSecondValue, second);
        PublishVariable(kVarSecondMaximum, secondMaximum);
    }
    if (secondMeter) {
        float value = 0.0f, maximum = 1.0f, second = 0.0f, secondMaximum = 1.0f;
        secondMeter(&value, &maximum, &second, &secondMaximum);
        PublishVariable(kVarOtherValue, value);
        PublishVariable(kVarOtherMaximum, maximum);
        // A source that gives no maximum shows an empty ratio rather than a
        // division by zero.
        PublishVariable(kVarOtherRatio, secondMaximum != 0.0f ? second / secondMaximum : 0.0f);
    }
    HUD_UpdateFadeGroups();
    UI_UpdateOverlays();
}

void Hud::SetBossMeterSource(HudMeterSource source) {
    // Installing a source publishes nothing yet; the live variable turns 1 at the next Update.
    // Removing it leaves the other variables at their last values.
    bossMeter = source;
    if (!source) PublishVariable(kVarBossMeterLive, 0.0f);
}

void Hud::OnWeaponSelected(int8_t slot) {
    weaponFrame = g_gameTracker.frameCount;
    weaponSlot = slot;
    if (slot < 0) return;
    // Slots 0 to 3 leave group 5 alone; slot 4 and above trigger it too.
    if (slot <= 3)
        HUD_TriggerFadeGroups({3, 4, 1});
    else
        HUD_TriggerFadeGroups({5, 4, 3, 1});
}

void Hud::ShowAll() {
    HUD_TriggerFadeGroups({1, 17, 3, 4, 5});
}

void Hud::ShowWeapon() {
    HUD_TriggerFadeGroups({1, 3, 4});
}

void Hud::EnterViewOverlay() {
    if (UI_IsOverlayOpen(kUIOverlayHud1)) return;
    UI_CloseAllOverlays();
    UI_OpenOverlay(kUIOverlayHud1);
}

void Hud::LeaveViewOverlay() {
    // Without the view overlay open there is nothing to leave, and going on would close whatever
    // other overlays are up.
    if (!UI_IsOverlayOpen(kUIOverlayHud1)) return;
    UI_CloseAllOverlays();
    UI_OpenOverlay(kUIOverlayHud);
}

void Hud::Open() {
    weaponSlot = int8_t(-1);  // 255: no selection yet
    // Opening again starts from a fresh arena rather than leaking the old.
    if (UI_GetOverlayArena()->top >= 0) Close();
    UI_CreateOverlayArena(kOverlayArenaBytes);
    UI_OpenOverlay(kUIOverlayHud);
}

void Hud::Close() {
    UI_CloseAllOverlays();
    UI_FreeOverlayArena();
}

void Hud::DrawOverlays() {
    if (!UI_IsMenuOpen()) UI_DrawOverlays();
}

