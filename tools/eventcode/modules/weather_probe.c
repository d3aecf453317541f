/* A level module that, on its first frame, starts an object effect on the
   player (row 1 at segment 2, through slot 26) and rain at 60 % (slot 50):
   for the tests of the effect services as level code reaches them. */
#include "event_code.h"

DEFINE_FLTUSED

typedef void (*InstanceEffectService)(void* instance, const void* script, void* attachTo, i32 birth);
typedef void (*LevelService)(i32 percent);

#define SERVICE_INSTANCE_EFFECT 26
#define SERVICE_RAIN 50
#define TRACKER_PLAYER 12

/* The script form of an object effect: type, row, then the segment. */
static const unsigned char s_objectEffect[8] = {5, 0, 1, 0, 2, 0, 0, 0};
static i32 s_started = 0;

EXPORT void EventRelocate(u32 delta) {
    (void)delta;
}

EXPORT i32 EventMain(GameTracker* tracker, StreamUnit* slot, EventServicesTable* table) {
    (void)slot;
    if (s_started) return 0;
    s_started = 1;
    void* player = *(void* const*)((const char*)tracker + TRACKER_PLAYER);
    SERVICE(table, SERVICE_INSTANCE_EFFECT, InstanceEffectService)(player, s_objectEffect, 0, 0);
    SERVICE(table, SERVICE_RAIN, LevelService)(60);
    return 0;
}
