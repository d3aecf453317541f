#include "cine/cinematics.h"

#include "core/trace/call_record.h"

// The cinematics come with their own subsystem. Until then no cinematic can
// be found or played: nothing is ever active and no trigger runs.

void QENCine_Init() {
    TRACE_NoteCall("QENCine_Init");
}

void QENCine_Shutdown() {
    TRACE_NoteCall("QENCine_Shutdown");
}

void QENCine_Update(GameTracker*) {
    TRACE_NoteCall("QENCine_Update");
}

void QENCine_StartCine(const char*) {
    TRACE_NoteCall("QENCine_StartCine");
}

int32_t QENCine_StartBlockingCine(const char*, int32_t) {
    TRACE_NoteCall("QENCine_StartBlockingCine");
    return 0;
}

void QENCine_CallCineTrigger(int32_t, const char*) {
    TRACE_NoteCall("QENCine_CallCineTrigger");
}

bool QENCine_IsCineActive() {
    return false;
}

bool QENCine_IsTriggerDone() {
    return false;
}

bool QENCine_IsCineSoundPlaying() {
    return false;
}

void QENCine_ReleaseStream() {
    TRACE_NoteCall("QENCine_ReleaseStream");
}
