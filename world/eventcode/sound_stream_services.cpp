#include "world/eventcode/sound_stream_services.h"

#include <cstdio>

#include "core/trace/call_record.h"

// The least of the level's stream services the instances' stream slots
// need: streams are records of a small table that play nothing; each call is
// noted.

namespace {

constexpr int32_t kStreams = 16;
struct Stream {
    bool live;
    bool held;
    bool active;
    char name[128];
};
Stream s_streams[kStreams + 1];
bool s_creationFails;
int32_t s_next = 1;

Stream* Find(int32_t id) {
    return id > 0 && id <= kStreams && s_streams[id].live ? &s_streams[id] : nullptr;
}

}  // namespace

int32_t EVENT_CreateSoundStream(const char* name, int32_t, int32_t, int32_t) {
    TRACE_NoteCall("EVENT_CreateSoundStream");
    if (s_creationFails) return 0;
    for (int32_t tries = 0; tries < kStreams; ++tries) {
        const int32_t id = s_next;
        s_next = s_next % kStreams + 1;
        if (s_streams[id].live) continue;
        s_streams[id] = Stream{true, false, true, {}};
        snprintf(s_streams[id].name, sizeof s_streams[id].name, "%s", name ? name : "");
        return id;
    }
    return 0;
}

void EVENT_StartSoundStreamQuiet(int32_t) {
    TRACE_NoteCall("EVENT_StartSoundStreamQuiet");
}

void EVENT_PlaceSoundStream(int32_t, const Vector&, int32_t, int32_t) {
    TRACE_NoteCall("EVENT_PlaceSoundStream");
}

bool EVENT_IsSoundStreamHeld(int32_t id) {
    const Stream* s = Find(id);
    return s && s->held;
}

bool EVENT_IsSoundStreamActive(int32_t id) {
    const Stream* s = Find(id);
    return s && s->active;
}

void EVENT_DestroySoundStream(int32_t id) {
    TRACE_NoteCall("EVENT_DestroySoundStream");
    if (Stream* s = Find(id)) s->live = false;
}

void EVENT_ReleaseSoundStreamQuiet(int32_t id) {
    TRACE_NoteCall("EVENT_ReleaseSoundStreamQuiet");
    if (Stream* s = Find(id)) s->live = false;
}

const char* EVENT_GetSoundStreamName(int32_t id) {
    const Stream* s = Find(id);
    return s ? s->name : "";
}

void EVENT_RampSoundGroupVolume(int32_t, int32_t, int32_t) {
    TRACE_NoteCall("EVENT_RampSoundGroupVolume");
}

void EVENT_RampSoundGroupPitch(int32_t, int32_t, int32_t) {
    TRACE_NoteCall("EVENT_RampSoundGroupPitch");
}

void EVENT_ScriptSoundStream(int32_t id, bool held, bool active) {
    if (Stream* s = Find(id)) {
        s->held = held;
        s->active = active;
    }
}

void EVENT_ScriptSoundStreamCreation(bool fails) {
    s_creationFails = fails;
}

int32_t EVENT_LiveSoundStreams() {
    int32_t n = 0;
    for (int32_t id = 1; id <= kStreams; ++id) n += s_streams[id].live ? 1 : 0;
    return n;
}
