#include "player/player_data.h"

#include "core/trace/call_record.h"
#include "player/player.h"

PlayerObjectTuning* g_playerTuning;
PlayerMoveProbes g_playerMoveProbes;

void PLAYER_PrePoseStep(Instance*, int32_t) {
    TRACE_NoteCall("PLAYER_PrePoseStep");
}

void PLAYER_SetProbeGroup(bool on) {
    if (gPlayer) gPlayer->probeGroupOn = on;
}
