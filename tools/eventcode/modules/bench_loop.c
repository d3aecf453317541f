/* The benchmark's hot loop: integer and x87 arithmetic with calls through
   the services table, as level code does every frame. */
#include "event_code.h"

DEFINE_FLTUSED

typedef i32 (*CompareService)(float, float);
typedef i32 (*CosService)(i32);

EXPORT void EventRelocate(u32 delta) {
    (void)delta;
}

EXPORT i32 EventMain(GameTracker* tracker, StreamUnit* slot, EventServicesTable* table) {
    (void)tracker;
    (void)slot;
    (void)table;
    return 0;
}

EXPORT i32 Loop(EventServicesTable* t, i32 count) {
    i32* v = t->levelCode;
    float x = 0.5f, speed = 1.25f;
    u32 h = 2166136261u;
    i32 i, hits = 0;
    for (i = 0; i < count; ++i) {
        h = (h ^ (u32)i) * 16777619u;
        v[i & 255] += (i32)(h >> 24);
        x = x * 0.999f + speed * (float)(i & 15);
        if ((i & 63) == 0) {
            hits += SERVICE(t, 67, CompareService)(x, 100.0f);
            hits += SERVICE(t, 59, CosService)(i) > 0;
        }
    }
    return hits + (i32)x + (i32)(h & 0xFF);
}
