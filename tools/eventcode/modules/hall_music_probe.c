/* A level module that only starts the hall's music, as the hall's module
   does: for the tests of the music source. */
#include "event_code.h"

DEFINE_FLTUSED

void HallMusic_Start(EventServicesTable* table);

static u32 s_delta = 0xFFFFFFFFu;

EXPORT void EventRelocate(u32 delta) {
    s_delta = delta;
}

EXPORT i32 EventMain(GameTracker* tracker, StreamUnit* slot, EventServicesTable* table) {
    (void)tracker;
    (void)slot;
    HallMusic_Start(table);
    return (i32)(s_delta & 0);
}
