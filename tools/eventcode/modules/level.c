/* A level module as the engine runs it: relocation, the per-frame main with
   services called through the table and event variables written, and
   numbered triggers. Event variables used:
     100       how many units ran this frame; 101.. the unit ids in run order
     200 + id  how many units had run before this one in the frame
     10-13     intro id to post to, message code, payload, the post's answer
     20        frames run by this unit; 21 the relocation delta it was given
     30        the unit id's difficulty default as the module saw it */
#include "event_code.h"

DEFINE_FLTUSED

typedef void* (*FindByIntroIdService)(i32 introId);
typedef unsigned long long (*PostService)(void* instance, u32 code, u32 payload);

/* Every global starts initialised: a section with uninitialised data is
   refused. */
static u32 s_delta = 0xFFFFFFFFu;
static i32 s_triggers[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

EXPORT void EventRelocate(u32 delta) {
    s_delta = delta;
}

EXPORT i32 EventMain(GameTracker* tracker, StreamUnit* slot, EventServicesTable* table) {
    i32* v = table->levelCode;
    i32 ran = v[100];
    (void)tracker;
    v[101 + ran] = slot->unitId;
    v[200 + slot->unitId] = ran;
    v[100] = ran + 1;
    v[20] += 1;
    v[21] = (i32)s_delta;
    v[30] = v[40 + slot->unitId];
    if (v[10]) {
        void* instance = SERVICE(table, 4, FindByIntroIdService)(v[10]);
        if (instance) v[13] = (i32)SERVICE(table, 1, PostService)(instance, (u32)v[11], (u32)v[12]);
    }
    return 0;
}

EXPORT i32 CallTrigger(i32 trigger) {
    s_triggers[trigger & 7] = 1;
    return trigger * 10;
}

EXPORT i32 IsTriggerActive(i32 trigger) {
    return s_triggers[trigger & 7] == 1;
}
