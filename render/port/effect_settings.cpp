#include "render/port/effect_settings.h"

#include <cstring>
#include <initializer_list>

#include "core/resources/dtp_data.h"
#include "platform/host/host.h"

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;

void Identity(uint8_t* table) {
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(i);
}

}  // namespace

void FSEFFECT_InitSettings(FullscreenEffectSettings* s) {
    memset(s, 0, sizeof *s);
    DepthOfFieldSettings& a = s->depthOfField;
    // Tables 0, 4 and 8 of each set of nine are the diagonal.
    for (int t : {0, 4, 8}) {
        Identity(a.gradingTables[t]);
        Identity(a.blurGradingTables[t]);
        Identity(s->bloom.gradingTables[t]);
    }
    memset(a.depthTable, 0xFF, sizeof a.depthTable);
    a.tint = kWhite;
    s->noise.tileScale = 64;
    s->echo.brightness = 1.0f;
    s->echo.zoomX = s->echo.zoomY = 1.0f;
    s->echo.colour = kWhite;
    // The echo block repeats its colour in a part it does not read.
    uint32_t white = kWhite;
    memcpy(s->echo.unread + 3 + 12, &white, 4);
    s->pulseBloom.rise = s->pulseBloom.fall = 0.01f;
    s->pulseBloom.blurStrength = 2.5f;
    s->wave.opacity = 1.0f;
    s->wave.colour = kWhite;
}

void FSEFFECT_LoadSettings(FullscreenEffectSettings* settings, const void* data, uint32_t size) {
    if (!data || size < sizeof *settings) {
        HOST_DebugOutput("WARNING: full-screen effect settings shorter than their block: the defaults are used\n");
        FSEFFECT_InitSettings(settings);
        return;
    }
    memcpy(settings, data, sizeof *settings);
}

const FullscreenEffectSettings* FSEFFECT_GetSettingsRecord(uint32_t id) {
    const void* data = SECTION_GetDTPData(id);
    if (!data) return nullptr;
    const uint32_t size = SECTION_GetDTPDataSize(id);
    if (size >= sizeof(FullscreenEffectSettings)) return static_cast<const FullscreenEffectSettings*>(data);
    // A short record stands for the defaults; its warning is given when it
    // is first met, not every frame it is used.
    static FullscreenEffectSettings s_defaults;
    static uint32_t s_warnedId;
    if (s_warnedId != id) {
        s_warnedId = id;
        FSEFFECT_LoadSettings(&s_defaults, data, size);
    }
    return &s_defaults;
}
