#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The two value fades of level code: each moves three heights of level
// records smoothly to a target over a number of frames, advanced by the
// per-frame run of the level code. The wave-table mode that level code sets
// is reset with them.

// The fade's first record: two heights that move by the same amount; the
// fade runs from the second to the target.
struct ValueFadeHeights {
    float first;
    float second;
};
// The second record: a height whose flag word gets kValueFadeMoved each time
// the fade moves it.
struct ValueFadeMarkedHeight {
    uint32_t flags;
    float value;
};
constexpr uint32_t kValueFadeMoved = 0x1;

constexpr int32_t kValueFadeChannels = 2;

// A running fade stops when another is started on its first record. The first
// free channel is taken; with both busy nothing starts. The second record may
// be null; frames of 0 or less move the heights at the next update.
void EVENT_StartValueFade(ValueFadeHeights* a, ValueFadeMarkedHeight* b, int32_t target, int32_t frames);
// Once per frame, before the level code.
void EVENT_UpdateValueFades();
// The unit code moved a record by delta: fades whose second record it is
// keep their heights relative to the move.
void EVENT_AdjustValueFade(const void* record, const Vector& delta);
// The unit moved by dz: the fades whose second record lies in its data
// follow it.
void EVENT_MoveUnitFades(int32_t unitId, float dz);
// Stops every fade and clears the wave-table mode (engine start and end of
// play: the records of the fades go with their level).
void EVENT_ResetValueFadeState();

// Level code sets the wave table's mode; mode 2 restarts its phase counter.
void EVENT_SetWaveMode(int32_t ignored, int32_t mode);

// For tests: channel n's flags (bit 0 running, bit 1 moving the second
// record) and whether any fade runs.
uint8_t EVENT_GetValueFadeFlags(int32_t channel);
bool EVENT_AnyValueFadeActive();
