/*
 * Runs the fades in a small fixed table and writes their heights into the level records at each
 * update. A start captures the records' heights as bases; each update works out the whole distance
 * covered so far and adds it to those bases, not to the last result, so rounding does not pile up.
 * The records are held by pointer and must outlive their fades, or the fades must be reset first.
 */
#include "world/eventcode/value_fades.h"

#include "core/resources/section_file.h"
#include "core/trace/call_record.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/units/stream_units.h"
#include "world/units/unit_animation.h"

namespace {

constexpr uint8_t kRunning = 0x1;
constexpr uint8_t kMovesSecond = 0x2;

struct ValueFade {
    uint8_t flags;
    ValueFadeHeights* a;
    ValueFadeMarkedHeight* b;
    float start;
    float target;
    float duration;  // frames
    float elapsed;
    float baseA;  // a->first when the fade started
    float baseB;  // b->value when the fade started
};

ValueFade s_fades[kValueFadeChannels];
bool s_anyActive;

// The heights share one offset, g. With start 100, target 400 and duration 30, an elapsed time of
// 10 gives g = 300 * 10 / 30 = 100, so a->second becomes 200 and a->first becomes baseA + 100.
void Advance(ValueFade& fade, float timeMult) {
    float g;
    if (fade.duration > 0.0f) {
        fade.elapsed += timeMult;
        // The clamp makes the last step land on the target and lets the exact comparison at the
        // end free the channel.
        if (fade.elapsed > fade.duration) fade.elapsed = fade.duration;
        g = (fade.target - fade.start) * fade.elapsed / fade.duration;
    } else {
        // A fade of no frames would divide by zero: it arrives at once.
        fade.elapsed = fade.duration;
        g = fade.target - fade.start;
    }
    fade.a->first = fade.baseA + g;
    fade.a->second = fade.start + g;
    if (fade.flags & kMovesSecond) {
        fade.b->value = fade.baseB + g;
        fade.b->flags |= kValueFadeMoved;
    }
    if (fade.elapsed == fade.duration) fade.flags = 0;
}

}  // namespace

void EVENT_StartValueFade(ValueFadeHeights* a, ValueFadeMarkedHeight* b, int32_t target, int32_t frames) {
    if (!EVENT_IsReadable(a, sizeof *a, "EVENT_StartValueFade")) return;
    if (b && !EVENT_IsReadable(b, sizeof *b, "EVENT_StartValueFade")) return;
    // Stopping the old fade first frees its channel, so a restart finds room even when both were
    // busy. The new fade sets out from the heights reached so far.
    for (ValueFade& fade : s_fades)
        if ((fade.flags & kRunning) && fade.a == a) fade.flags = 0;
    for (ValueFade& fade : s_fades) {
        if (fade.flags & kRunning) continue;
        fade = ValueFade{};
        fade.a = a;
        fade.b = b;
        fade.baseA = a->first;
        fade.start = a->second;
        if (b) fade.baseB = b->value;
        fade.target = float(target);
        fade.duration = float(frames);
        fade.flags = b ? kRunning | kMovesSecond : kRunning;
        s_anyActive = true;
        return;
    }
}

void EVENT_UpdateValueFades() {
    if (!s_anyActive) return;
    bool running = false;
    for (ValueFade& fade : s_fades) {
        if (!(fade.flags & kRunning)) continue;
        Advance(fade, g_gameTracker.timeMult);
        running = running || (fade.flags & kRunning);
    }
    // Rebuilt from the channels, so it drops in the same update in which the last fade arrives.
    s_anyActive = running;
}

void EVENT_AdjustValueFade(const void* record, const Vector& delta) {
    for (ValueFade& fade : s_fades) {
        if (!(fade.flags & kRunning) || fade.b != record) continue;
        // The bases must move because the next update rebuilds the heights from them and would
        // undo a shift made to the records alone.
        fade.baseA += delta.z;
        fade.baseB += delta.z;
    }
}

void EVENT_MoveUnitFades(int32_t unitId, float dz) {
    const StreamUnit* slot = STREAM_FindUnit(unitId);
    if (!slot) return;
    for (const ValueFade& fade : s_fades)
        if ((fade.flags & kRunning) && fade.b && SECTION_ContainsPointer(fade.b, slot->file))
            EVENT_AdjustValueFade(fade.b, Vector(0.0f, 0.0f, dz));
}

void EVENT_ResetValueFadeState() {
    TRACE_NoteCall("EVENT_ResetValueFadeState");
    for (ValueFade& fade : s_fades) fade = ValueFade{};
    s_anyActive = false;
    STREAM_SetWaveMode(0);
}

void EVENT_SetWaveMode(int32_t, int32_t mode) {
    STREAM_SetWaveMode(mode);
}

uint8_t EVENT_GetValueFadeFlags(int32_t channel) {
    return s_fades[channel].flags;
}

bool EVENT_AnyValueFadeActive() {
    return s_anyActive;
}
