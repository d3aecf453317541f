#include "cine/cinematics.h"

#include <cstdio>

#include "core/trace/call_record.h"
#include "core/util/text.h"

// The cinematics come with their own subsystem. Until then no cinematic is
// found or played: the starts are noted and only queue their names, and no
// trigger runs.

CineStreamState g_cineStreamState;

namespace {

constexpr int32_t kQueueSize = 8;

char s_pending[kQueueSize][64];
bool s_active;

char* FindPending(const char* name) {
    for (char* entry : s_pending)
        if (entry[0] && UTIL_CompareNoCase(entry, name) == 0) return entry;
    return nullptr;
}

}  // namespace

void QENCine_Init() {
    TRACE_NoteCall("QENCine_Init");
}

void QENCine_Shutdown() {
    TRACE_NoteCall("QENCine_Shutdown");
}

void QENCine_Update(GameTracker*) {
    TRACE_NoteCall("QENCine_Update");
}

void QENCine_StartCine(const char* name) {
    TRACE_NoteCallf("QENCine_StartCine %s", name);
}

int32_t QENCine_StartBlockingCine(const char* name, int32_t value) {
    TRACE_NoteCallf("QENCine_StartBlockingCine %s %d", name, value);
    QENCine_ScriptPending(name, true);
    return 1;
}

int32_t QENCine_StartAmbientCine(const char* name, int32_t value) {
    TRACE_NoteCallf("QENCine_StartAmbientCine %s %d", name, value);
    QENCine_ScriptPending(name, true);
    return 1;
}

void QENCine_CallCineTrigger(int32_t, const char*) {
    TRACE_NoteCall("QENCine_CallCineTrigger");
}

bool QENCine_IsCineActive() {
    return s_active;
}

bool QENCine_IsPending(const char* name) {
    return FindPending(name) != nullptr;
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

void CINE_ForgetStream(int32_t id) {
    if (g_cineStreamState.streamId == id) g_cineStreamState.streamId = 0;
}

void QENCine_ScriptPending(const char* name, bool pending) {
    char* entry = FindPending(name);
    if (!pending) {
        if (entry) entry[0] = 0;
        return;
    }
    if (entry) return;
    for (char* free : s_pending) {
        if (free[0]) continue;
        snprintf(free, sizeof s_pending[0], "%s", name);
        return;
    }
}

void QENCine_ScriptActive(bool active) {
    s_active = active;
}
