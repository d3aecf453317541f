/*
 * Answers the player's animation calls without touching the instance: play, fire and end requests
 * leave only a trace note, and the queries return a fixed or passed-through value.
 */
#include "player/player_animation.h"

#include "core/trace/call_record.h"

int32_t PLAYER_GetCostumeAnim(int32_t tuningIndex) {
    return tuningIndex;
}

void PLAYER_PlayAnim(Instance*, int32_t tuningIndex, int32_t option) {
    TRACE_NoteCallf("PLAYER_PlayAnim %d %d", tuningIndex, option);
}

void PLAYER_FireObjectEvent(Instance*, int32_t event, int32_t segment, int32_t) {
    TRACE_NoteCallf("PLAYER_FireObjectEvent %d %d", event, segment);
}

int32_t PLAYER_FindNearestSegment(Instance*, const Vector&) {
    return 255;
}

void PLAYER_EndUpperBodyAnim() {
    TRACE_NoteCall("PLAYER_EndUpperBodyAnim");
}

void PLAYER_UpdateUpperLayerWeight() {}
