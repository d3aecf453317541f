#include "world/instance/lite_instance.h"

#include "core/trace/call_record.h"

// There are no light-weight instances until their pool exists.
void LITE_MoveUnit(int32_t, const Vector&) {}

void LITE_RemoveUnit(int32_t) {}

void LITE_UpdateAll() {
    TRACE_NoteCall("LITE_UpdateAll");
}

bool LITE_UsesObject(int32_t) {
    return false;
}

void LITE_InitPool() {
    TRACE_NoteCall("LITE_InitPool");
}

Instance* INSTANCE_BirthLiteFromIntro(Intro*, int32_t) {
    TRACE_NoteCall("INSTANCE_BirthLiteFromIntro");
    return nullptr;
}
