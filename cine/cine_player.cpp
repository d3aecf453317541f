#include "cine/cine_player.h"

#include "core/trace/call_record.h"

namespace {
bool s_enabled;
}  // namespace

int32_t CINE_PlayByName(const char* name) {
    TRACE_NoteCallf("CINE_PlayByName %s", name);
    return s_enabled ? 1 : 0;
}

int32_t CINE_StopPlayer() {
    return s_enabled ? 1 : 0;
}

void CINE_BindEntity(void* entity, Instance* instance, int32_t value) {
    TRACE_NoteCallf("CINE_BindEntity %p %p %d", entity, static_cast<void*>(instance), value);
}

void CINE_UnbindEntity(void* entity, Instance* instance, int32_t value) {
    TRACE_NoteCallf("CINE_UnbindEntity %p %p %d", entity, static_cast<void*>(instance), value);
}

void CINE_DetachInstance(const char* name, Instance* instance) {
    TRACE_NoteCallf("CINE_DetachInstance %s %p", name, static_cast<void*>(instance));
}

void CINE_ScriptEnabled(bool enabled) {
    s_enabled = enabled;
}
