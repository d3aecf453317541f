#include "fx/effects.h"

#include "core/trace/call_record.h"
#include "world/game_tracker.h"

namespace {

constexpr int32_t kTimeUnitsPerTick = 2048;  // 4096 per frame

int32_t s_tickRemainder;
int32_t s_frameTicks;
constexpr int32_t kTimeUnitsPerWholeTick = 4096;
int32_t s_wholeRemainder;
int32_t s_wholeTicks;

}  // namespace

// The effects come with their own subsystem; until then none runs, and an
// update only counts the ticks that the dynamic lights age by.
void FX_ResetAll() {
    TRACE_NoteCall("FX_ResetAll");
    s_tickRemainder = 0;
    s_frameTicks = 0;
    s_wholeRemainder = 0;
    s_wholeTicks = 0;
}

void FX_Update() {
    TRACE_NoteCall("FX_Update");
    const int32_t t = int32_t(g_gameTracker.timeMult * 4096.0f);
    s_frameTicks = (s_tickRemainder + t) / kTimeUnitsPerTick;
    s_tickRemainder = (s_tickRemainder + t) % kTimeUnitsPerTick;
    s_wholeTicks = (s_wholeRemainder + t) / kTimeUnitsPerWholeTick;
    s_wholeRemainder = (s_wholeRemainder + t) % kTimeUnitsPerWholeTick;
}

int32_t FX_GetWholeTicks() {
    return s_wholeTicks;
}

int32_t FX_GetFrameTicks() {
    return s_frameTicks;
}

void FX_PreDraw(void*, Instance*) {
    TRACE_NoteCall("FX_PreDraw");
}

void FX_Draw() {
    TRACE_NoteCall("FX_Draw");
}

void FX_DrawPlayerEffects() {
    TRACE_NoteCall("FX_DrawPlayerEffects");
}
