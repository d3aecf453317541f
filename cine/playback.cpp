#include "cine/playback.h"

#include "core/trace/call_record.h"
#include "world/game_tracker.h"

// Cinematics come with their own subsystem; until then none plays unless a
// test hands the tracker a playback.
void CINE_ServicePlayback() {}

void CINE_UpdatePlayback(CinePlayback*) {
    TRACE_NoteCall("CINE_UpdatePlayback");
}

// No cinematic binds instances yet.
bool CinePlayback::DrivesInstance(const Instance*) const {
    return false;
}

bool CINE_IsCurrentPlaybackPlaying() {
    const CinePlayback* playback = g_gameTracker.cinePlayback;
    return playback && playback->active;
}

float CINE_GetPlaybackTime() {
    return CINE_IsCurrentPlaybackPlaying() ? g_gameTracker.cinePlayback->time : 2147483648.0f;
}

float CINE_GetPlaybackStart() {
    return CINE_IsCurrentPlaybackPlaying() ? g_gameTracker.cinePlayback->start : -2147483648.0f;
}
