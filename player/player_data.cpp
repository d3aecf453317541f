#include "player/player_data.h"

#include "core/trace/call_record.h"
#include "player/player.h"

PlayerObjectTuning* g_playerTuning;
PlayerMoveProbes g_playerMoveProbes;

int32_t PLAYER_RemapAnimEntry(const int16_t* remap, int32_t row) {
    for (const int16_t* p = remap; p && p[0] != -1; p += 2)
        if (p[0] == row) return p[1];
    return row;
}

void PLAYER_OnRemappedAnimStarted(const int16_t*, int32_t, int32_t) {
    TRACE_NoteCall("PLAYER_OnRemappedAnimStarted");
}

void PLAYER_PrePoseStep(Instance*, int32_t) {
    TRACE_NoteCall("PLAYER_PrePoseStep");
}

void PLAYER_GetPathSegmentDirection(const PlayerPathMarkup* markup, int32_t segment, Vector* out) {
    if (!markup || markup->segmentCount <= 0 || !markup->directions) {
        *out = Vector(1.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    if (segment < 0) segment = 0;
    if (segment >= markup->segmentCount) segment = markup->segmentCount - 1;
    *out = markup->directions[segment];
}

void PLAYER_SetProbeGroup(bool on) {
    if (gPlayer) gPlayer->probeGroupOn = on;
}
