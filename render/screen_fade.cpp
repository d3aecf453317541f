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
