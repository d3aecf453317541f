/*
 * Lets level code edit g_fullscreenEffectSettings by number. EVENT_SetScreenEffectValue looks up
 * an effect and a field number in kFields, which gives the kind and byte offset to write. A curve
 * takes two calls: EVENT_SelectScreenEffectCurve stores the choice in two statics, and
 * EVENT_SetScreenEffectCurve then fills entries of the table that choice names. Unknown numbers
 * leave the settings unchanged. EVENT_ResetEffects works on the player's overlay instead of this
 * block.
 */
#include "world/eventcode/screen_effect_services.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "core/trace/call_record.h"
#include "fx/player_overlay.h"
#include "render/port/effect_settings.h"

namespace {

// Where a field number of an effect lands in the settings block.
enum FieldKind : uint8_t { kNone, kByte, kFloat, kInteger };
struct FieldPlace {
    FieldKind kind;
    uint16_t offset;
};

using S = FullscreenEffectSettings;
constexpr int32_t kEffectCount = 7;
constexpr int32_t kFieldCount = 18;

constexpr FieldPlace Byte(size_t offset) {
    return {kByte, uint16_t(offset)};
}
constexpr FieldPlace Float(size_t offset) {
    return {kFloat, uint16_t(offset)};
}
constexpr FieldPlace Integer(size_t offset) {
    return {kInteger, uint16_t(offset)};
}

// Start of each effect's part within the whole block; a member's offset inside that part is added
// to it.
constexpr size_t A = offsetof(S, depthOfField), B = offsetof(S, bloom), C = offsetof(S, noise);
constexpr size_t D = offsetof(S, objectGlow), E = offsetof(S, echo), H = offsetof(S, objectBlur);

// Rows are effects and columns are field numbers, so an entry's position is its meaning: effect 1,
// field 5 is the bloom's intensity. Rows may stop early, because entries left out are zeroed like
// {} and kNone is 0; kNone must therefore stay the first enumerator.
constexpr FieldPlace kFields[kEffectCount][kFieldCount] = {
    {Byte(A + offsetof(DepthOfFieldSettings, enable)),
     Float(A + offsetof(DepthOfFieldSettings, blurStrength)),
     Float(A + offsetof(DepthOfFieldSettings, blurOpacity)),
     {},
     Byte(A + offsetof(DepthOfFieldSettings, useDepthTable)),
     {},
     {},
     {},
     {},
     {},
     {},
     {},
     {},
     {},
     {},
     {},
     {},
     Byte(A + offsetof(DepthOfFieldSettings, useGradingTables))},
    {Byte(B + offsetof(BloomSettings, enable)),
     Float(B + offsetof(BloomSettings, blurStrength)),
     {},
     {},
     Byte(B + offsetof(BloomSettings, useTables)),
     Float(B + offsetof(BloomSettings, intensity))},
    {Byte(C + offsetof(NoiseSettings, enable)),
     {},
     {},
     {},
     {},
     {},
     Integer(C + offsetof(NoiseSettings, opacity)),
     Integer(C + offsetof(NoiseSettings, secondAmount)),
     Integer(C + offsetof(NoiseSettings, tileScale))},
    {Byte(D + offsetof(ObjectGlowSettings, enable)),
     Float(D + offsetof(ObjectGlowSettings, blurStrength)),
     {},
     {},
     {},
     Float(D + offsetof(ObjectGlowSettings, intensity))},
    {Byte(E + offsetof(EchoSettings, enable)),
     Float(E + offsetof(EchoSettings, opacity)),
     {},
     {},
     {},
     {},
     {},
     {},
     {},
     Float(E + offsetof(EchoSettings, brightness)),
     Float(E + offsetof(EchoSettings, blurStrength)),
     Float(E + offsetof(EchoSettings, zoomX)),
     Float(E + offsetof(EchoSettings, zoomY)),
     Float(E + offsetof(EchoSettings, turnX)),
     Float(E + offsetof(EchoSettings, turnY))},
    {},  // effect 5 takes nothing from level code
    {Byte(H + offsetof(ObjectBlurSettings, enable)), Float(H + offsetof(ObjectBlurSettings, blurStrength))},
};

constexpr uint32_t kColourSwitch = 0x80000000u;

// -1 names no table in Curve, so edits before the first selection change nothing. A choice lasts
// until the next selection, and several edits may follow it.
int32_t s_curveSet = -1;
int32_t s_curve = -1;

// The table a curve number of a set edits: set 0 offers 18 to 26 (the
// frame grading), 28 to 36 (the blurred copy's grading) and 38 (the depth
// table), set 1 offers 28 to 36 (the bloom's grading).
uint8_t* Curve(int32_t set, int32_t curve) {
    FullscreenEffectSettings& s = g_fullscreenEffectSettings;
    // Both sets use 28 to 36, for different tables: curve 30 is entry 2 of blurGradingTables in
    // set 0 and entry 2 of the bloom's gradingTables in set 1.
    const bool graded = curve >= 28 && curve <= 36;
    if (set == 0) {
        if (curve >= 18 && curve <= 26) return s.depthOfField.gradingTables[curve - 18];
        if (graded) return s.depthOfField.blurGradingTables[curve - 28];
        if (curve == 38) return s.depthOfField.depthTable;
    }
    if (set == 1 && graded) return s.bloom.gradingTables[curve - 28];
    return nullptr;
}

}  // namespace

FullscreenEffectSettings g_fullscreenEffectSettings;

void EVENT_SetScreenEffectValue(int32_t effect, int32_t field, int32_t value) {
    if (effect < 0 || effect >= kEffectCount || field < 0 || field >= kFieldCount) return;
    const FieldPlace& place = kFields[effect][field];
    // An empty entry has offset 0, the block's first byte, so the kind and not the offset decides
    // whether anything is written.
    uint8_t* at = reinterpret_cast<uint8_t*>(&g_fullscreenEffectSettings) + place.offset;
    switch (place.kind) {
        case kByte:
            *at = value != 0;
            break;
        case kFloat: {
            const float f = float(value) * 0.001f;
            memcpy(at, &f, 4);
            break;
        }
        case kInteger:
            memcpy(at, &value, 4);
            break;
        case kNone:
            break;
    }
}

void EVENT_SelectScreenEffectCurve(int32_t set, int32_t curve) {
    s_curveSet = set;
    s_curve = curve;
}

void EVENT_SetScreenEffectCurve(int32_t start, int32_t end, int32_t from, int32_t to) {
    uint8_t* curve = Curve(s_curveSet, s_curve);
    if (!curve) return;
    constexpr int32_t kLast = 255;
    start = start < 0 ? 0 : start > kLast ? kLast : start;
    // With start 10, an end of 300 becomes 0, and the swap below then fills entries 0 to 10, with
    // the caller's `to` at entry 0 and `from` at entry 10.
    if (end < 0 || end > kLast) end = 0;
    if (end < start) {
        std::swap(start, end);
        std::swap(from, to);
    }
    // A single entry has no run to divide by, so it is handled apart and takes the last value.
    if (end == start) {
        curve[end] = uint8_t(to);
        return;
    }
    // Rounded to the nearest in both directions, so that a falling line ends
    // on its last value as a rising one does.
    const double rise = double(to) - double(from), run = double(end - start);
    // From 10 to 0 over entries 0 to 4 this gives 10, 8, 5, 3, 0. At the last entry floor(-9.5) is
    // -10; cutting towards zero would give -9 and leave 1 there.
    for (int32_t i = start; i <= end; ++i)
        curve[i] = uint8_t(int64_t(from) + int64_t(std::floor(double(i - start) * rise / run + 0.5)));
}

// Only the depth of field (its tint) and the noise have a colour; bit 31
// marks the depth of field's as given.
void EVENT_SetScreenEffectColour(int32_t effect, int32_t first, int32_t second, int32_t third) {
    // Each value is expected within 0 to 255, as a larger one reaches into its neighbour's bits.
    // 0x10, 0x20 and 0x30 give 0x302010, or 0x80302010 as the tint.
    const uint32_t colour = uint32_t(third) << 16 | uint32_t(second) << 8 | uint32_t(first);
    if (effect == 0) g_fullscreenEffectSettings.depthOfField.tint = colour | kColourSwitch;
    if (effect == 2) g_fullscreenEffectSettings.noise.colour = colour;
}

void EVENT_ResetScreenEffects() {
    TRACE_NoteCall("EVENT_ResetScreenEffects");
    FSEFFECT_InitSettings(&g_fullscreenEffectSettings);
}

void EVENT_ResetEffects(int32_t mode) {
    if (mode == 0)
        FX_FreeEffectBuffers(&g_playerOverlay);
    else if (mode == 1)
        FX_SoakPlayer(1);
    else if (mode == 2)
        g_playerOverlay.passes = 0;  // the next update ends it
}

void EVENT_SetEffectsFlag() {
    FX_RequestAlternateOverlay();
}
