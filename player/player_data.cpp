/*
 * Looks up a path segment's direction, switches the probe group in the player's data, and holds
 * the tuning pointer and move probes, which start out null.
 */
#include "player/player_data.h"

#include "core/trace/call_record.h"
#include "player/player.h"

PlayerObjectTuning* g_playerTuning;
PlayerMoveProbes g_playerMoveProbes;

void PLAYER_PrePoseStep(Instance*, int32_t) {
    TRACE_NoteCall("PLAYER_PrePoseStep");
}

void PLAYER_GetPathSegmentDirection(const PlayerPathMarkup* markup, int32_t segment, Vector* out) {
    if (!markup || markup->segmentCount <= 0 || !markup->directions) {
        *out = Vector(1.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Numbers outside the path use its nearest end: with 4 segments, -1 reads segment 0 and 9
    // reads segment 3.
    if (segment < 0) segment = 0;
    if (segment >= markup->segmentCount) segment = markup->segmentCount - 1;
    *out = markup->directions[segment];
}

void PLAYER_SetProbeGroup(bool on) {
    if (gPlayer) gPlayer->probeGroupOn = on;
}
