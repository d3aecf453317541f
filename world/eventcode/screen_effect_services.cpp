#include "world/eventcode/screen_effect_services.h"

#include <cmath>
#include <utility>

#include "core/trace/call_record.h"
#include "fx/effect_sequence.h"
#include "render/fullscreen_effect_settings.h"

namespace {

// What a field number of an effect sets.
enum FieldKind : uint8_t { kNone, kEnable, kFloat, kFlag, kInteger };

constexpr FieldKind kFieldKinds[kScreenEffectCount][kScreenEffectFieldCount] = {
    // fields 0 to 17
    {kEnable, kFloat, kFloat, kNone, kFlag, kNone, kNone, kNone, kNone,
     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kFlag},
    {kEnable, kFloat, kNone, kNone, kFlag, kFloat, kNone, kNone, kNone,
     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
    {kEnable, kNone, kNone, kNone, kNone, kNone, kInteger, kInteger, kInteger,
     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
    {kEnable, kFloat, kNone, kNone, kNone, kFloat, kNone, kNone, kNone,
     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
    {kEnable, kFloat, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
     kFloat, kFloat, kFloat, kFloat, kFloat, kFloat, kNone, kNone, kNone},
    {},  // effect 5 takes nothing from level code
    {kEnable, kFloat},
};

constexpr uint32_t kColourSwitch = 0x80000000u;

int32_t s_curveSet = -1;
int32_t s_curve = -1;

bool IsOffered(int32_t set, int32_t curve) {
    const bool graded = (curve >= 28 && curve <= 36);
    if (set == 0) return graded || (curve >= 18 && curve <= 26) || curve == 38;
    return set == 1 && graded;
}

}  // namespace

void EVENT_SetScreenEffectValue(int32_t effect, int32_t field, int32_t value) {
    if (effect < 0 || effect >= kScreenEffectCount || field < 0 || field >= kScreenEffectFieldCount) return;
    ScreenEffectSettings& settings = g_fullscreenEffectSettings.effects[effect];
    switch (kFieldKinds[effect][field]) {
    case kEnable: settings.enable = value != 0; break;
    case kFlag: settings.flags[field] = value != 0; break;
    case kFloat: settings.values[field] = float(value) * 0.001f; break;
    case kInteger: settings.integers[field] = value; break;
    case kNone: break;
    }
}

void EVENT_SelectScreenEffectCurve(int32_t set, int32_t curve) {
    s_curveSet = set;
    s_curve = curve;
}

void EVENT_SetScreenEffectCurve(int32_t start, int32_t end, int32_t from, int32_t to) {
    if (!IsOffered(s_curveSet, s_curve)) return;
    uint8_t* curve = g_fullscreenEffectSettings.curves[s_curveSet][s_curve];
    constexpr int32_t kLast = kScreenEffectCurveSize - 1;
    start = start < 0 ? 0 : start > kLast ? kLast : start;
    if (end < 0 || end > kLast) end = 0;
    if (end < start) {
        std::swap(start, end);
        std::swap(from, to);
    }
    if (end == start) {
        curve[end] = uint8_t(to);
        return;
    }
    // Rounded to the nearest in both directions, so that a falling line ends
    // on its last value as a rising one does.
    const double rise = double(to) - double(from), run = double(end - start);
    for (int32_t i = start; i <= end; ++i)
        curve[i] = uint8_t(int64_t(from) + int64_t(std::floor(double(i - start) * rise / run + 0.5)));
}

void EVENT_SetScreenEffectColour(int32_t effect, int32_t first, int32_t second, int32_t third) {
    if (effect < 0 || effect > 3) return;
    const uint32_t colour = uint32_t(third) << 16 | uint32_t(second) << 8 | uint32_t(first);
    g_fullscreenEffectSettings.effects[effect].colour = effect == 2 ? colour : colour | kColourSwitch;
}

void EVENT_ResetScreenEffects() {
    TRACE_NoteCall("EVENT_ResetScreenEffects");
    FSEFFECT_InitSettings(&g_fullscreenEffectSettings);
}

void EVENT_ResetEffects(int32_t mode) {
    if (mode == 0) FX_FreeEffectBuffers(&g_effectSequence);
    else if (mode == 1) FX_SetSequenceState(1);
    else if (mode == 2) FX_SetSequenceState(0);
}

void EVENT_SetEffectsFlag() {
    FX_SetRequestFlag();
}
