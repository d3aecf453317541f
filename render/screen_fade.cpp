/*
 * Runs the one screen fade held in s_fade: GFX_StartFade sets target and step, and GFX_AdvanceFade
 * moves the level there, counts down the hold and then heads back to 128.
 */
#include "render/screen_fade.h"

namespace {
PortFade s_fade = {128, 128.0f, 128, 0.0f, 0, 0};
}  // namespace

// The per-frame advance belongs to the frame end, which comes with the port.
void GFX_StartFade(int32_t percent, int32_t frames, int32_t hold) {
    if (percent == 0 && frames == 0) {
        s_fade.active = 0;
        return;
    }
    s_fade.levelExact = float(s_fade.level);
    // Percent counts darkness, the level brightness: 75 percent gives 25 * 128 / 100 = 32.
    s_fade.target = (100 - percent) * 128 / 100;
    s_fade.active = 1;
    s_fade.hold = hold;
    if (frames > 0) {
        s_fade.step = float(s_fade.target - s_fade.level) / float(frames);
    } else {
        s_fade.level = s_fade.target;
        s_fade.step = 0.0f;
        s_fade.active = percent != 0 ? 1 : 0;
    }
}

const PortFade& GFX_GetFade() {
    return s_fade;
}

void GFX_AdvanceFade(float frameUnits) {
    if (!s_fade.active) return;
    if (s_fade.level == s_fade.target) {
        // A hold of 3 turns back on the third call at the target; one of 0 or less stays there.
        if (s_fade.hold <= 0) return;
        if (--s_fade.hold > 0) return;
        const float magnitude = s_fade.step < 0.0f ? -s_fade.step : s_fade.step;
        s_fade.target = 128;
        s_fade.step = s_fade.level < 128 ? magnitude : -magnitude;
        if (s_fade.step == 0.0f) s_fade.level = s_fade.target;
        return;
    }
    s_fade.levelExact += s_fade.step * frameUnits;
    const bool rising = s_fade.target > s_fade.level;
    if (rising ? s_fade.levelExact >= float(s_fade.target) : s_fade.levelExact <= float(s_fade.target))
        s_fade.levelExact = float(s_fade.target);
    // The fraction stays in levelExact, so steps below 1 still add up.
    s_fade.level = int32_t(s_fade.levelExact);
}
