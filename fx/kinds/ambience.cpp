/*
 * Runs timed full-screen levels. FX_StartAmbienceLevel reads a data row into a new level and puts
 * it on the primitive list; the update callback moves its clock on and ends it once the fade-out
 * is over; drawing turns the clock into a weight and queues a settings record or draws a tint. The
 * fade weight is worked out afresh from the clock, so drawing changes nothing in the level.
 */
#include "fx/kinds/ambience.h"

#include <algorithm>

#include "camera/camera.h"
#include "fx/object_effects.h"
#include "fx/screen_effect_queue.h"
#include "fx/screen_overlays.h"
#include "render/port/effect_settings.h"
#include "render/port/mode_word.h"
#include "render/port/particles.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

constexpr int32_t kAmbienceBlock = 5;
constexpr float kTintDepth = 18.0f;
// A held level has no end, so its clock is halved past this to stay within 32 bits. Half of it
// still lies beyond the longest fade-in, 32767 frames, so the level stays at full weight.
constexpr int32_t kClockHalving = 1 << 30;

bool FadingIn(const AmbienceLevel& l, int32_t e) {
    return e < l.fadeInEnd;
}

bool FadingOut(const AmbienceLevel& l, int32_t e) {
    return l.fadeOutStart != -1 && e > l.fadeOutStart;
}

}  // namespace

AmbienceLevel* FX_StartAmbienceLevel(Instance* instance, ObjectData* object, int32_t rowIndex, bool birth) {
    ObjectEffectData* data = object ? object->effects.Get() : nullptr;
    if (!instance || !data || rowIndex < 0 || rowIndex >= data->rowCounts[kAmbienceBlock]) return nullptr;
    const uint8_t* row = data->Block(kAmbienceBlock) + uint32_t(rowIndex) * kEffectRowSizes[kAmbienceBlock];
    if (birth && row[1] == 0) return nullptr;
    const auto s16 = [row](uint32_t o) { return int32_t(FX_RowField<int16_t>(row, o)); };
    auto* level = new AmbienceLevel;
    level->instance = instance;
    level->kind = FXK_AMBIENCE;
    level->remaining = -1;
    level->segmentId = row[9];
    level->callback = FX_UpdateAmbienceLevel;
    level->fadeInEnd = s16(2) * 256;
    const int32_t hold = s16(12);
    level->fadeOutStart = hold == -1 ? -1 : level->fadeInEnd + hold * 256;
    // A row of 30 frames in, 60 held and 15 out gives 7680, 23040 and 26880. Held without limit,
    // the end is counted from fadeInEnd, where BeginFadeOut later puts the start.
    level->fadeOutEnd = (level->fadeOutStart != -1 ? level->fadeOutStart : level->fadeInEnd) + s16(10) * 256;
    level->colour = FX_RowField<uint32_t>(row, 4);
    level->recordId = FX_RowField<uint32_t>(row, 20);
    level->weightScale = float(s16(14)) / 128.0f;
    level->radius = int16_t(s16(16));
    level->listenerBlend = float(s16(18)) / 4096.0f;
    FX_AddPrimitive(level);
    return level;
}

// A held level starts its fade-out now; one with a fade-out of its own
// keeps it.
bool AmbienceLevel::BeginFadeOut() {
    if (fadeOutStart == -1) {
        fadeOutStart = fadeInEnd;
        // The clock counts 16 to one time unit; setting it to the start of the fade-out lets the
        // whole fade-out play.
        clock = fadeInEnd * 16;
    }
    return true;
}

void AmbienceLevel::Draw(const Matrix*) {
    FX_ApplyAmbienceLevel(this);
}

void FX_UpdateAmbienceLevel(EffectPrimitive* primitive, EffectManager*) {
    auto* level = static_cast<AmbienceLevel*>(primitive);
    level->clock += int32_t(g_gameTracker.timeMult * 4096.0f);
    if (level->clock > kClockHalving) level->clock /= 2;
    if (level->fadeOutStart != -1 && level->clock / 16 >= level->fadeOutEnd) FX_EndPrimitive(level);
}

int32_t FX_AmbienceWeight(const AmbienceLevel& l) {
    const int32_t e = l.clock / 16;
    // The product needs 64 bits. At 3840 of a fade-in of 7680 the weight is 2048; a fade-in of 0
    // is already over at clock 0, so it is not divided by.
    if (FadingIn(l, e)) return std::min(int32_t(int64_t(e) * 4096 / l.fadeInEnd), 4096);
    if (FadingOut(l, e)) {
        const int32_t span = l.fadeOutEnd - l.fadeOutStart;
        if (span <= 0) return 0;
        return 4096 - std::min(int32_t(int64_t(e - l.fadeOutStart) * 4096 / span), 4096);
    }
    return 4096;
}

float FX_AmbienceSettingWeight(const AmbienceLevel& level) {
    float c = float(FX_AmbienceWeight(level)) / 4096.0f;
    if (!level.radius || !level.instance) return c;
    const Vector camera = g_camera.position;
    const Instance* player = g_gameTracker.playerInstance;
    // Without a player the listener is the camera, whatever the blend.
    const Vector p = player ? player->position : camera;
    const float b = level.listenerBlend;
    const Vector listener(camera.x + (p.x - camera.x) * b, camera.y + (p.y - camera.y) * b,
                          camera.z + (p.z - camera.z) * b);
    const Vector& at = level.instance->position;
    const float dx = listener.x - at.x, dy = listener.y - at.y, dz = listener.z - at.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    const float r2 = float(level.radius) * float(level.radius);
    // Falloff by squared distance: at half the radius 0.75 of the fade weight is left, at the
    // radius nothing.
    return d2 < r2 ? c * (1.0f - d2 / r2) : 0.0f;
}

void FX_ApplyAmbienceLevel(AmbienceLevel* level) {
    if (level->recordId) {
        const float c = FX_AmbienceSettingWeight(*level);
        if (c == 0.0f) return;
        if (const FullscreenEffectSettings* settings = FSEFFECT_GetSettingsRecord(level->recordId))
            FX_QueueScreenEffect(settings, c * level->weightScale);
        return;
    }
    const int32_t w = FX_AmbienceWeight(*level);
    // The tint: radius and listener blend play no part.
    const int32_t e = level->clock / 16;
    uint32_t colour = level->colour;
    // The two colours differ only in the top byte, so a fade changes that byte alone.
    if (FadingIn(*level, e) || FadingOut(*level, e)) colour = GFX_BlendColors(colour & 0x00FFFFFFu, colour, w);
    // The mode comes from the unfaded colour, so it stays the same through the fade.
    FX_DrawScreenTint((level->colour >> 24) == 0x80 ? 1 : 2, GFX_PortColourOfEffect(colour), kTintDepth);
}
