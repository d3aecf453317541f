/* The smallest module: an EventMain and an EventRelocate, nothing else. The
   same source builds the modules that lack one of them or carry data with
   no bytes in the file. */
#include "event_code.h"

#ifdef WITH_UNINITIALISED
static i32 s_uninitialised[64];
#endif

#ifndef WITHOUT_RELOCATE
EXPORT void EventRelocate(u32 delta) {
    (void)delta;
}
#endif

#ifndef WITHOUT_MAIN
EXPORT i32 EventMain(GameTracker* tracker, StreamUnit* slot, EventServicesTable* table) {
    (void)tracker;
    (void)slot;
#ifdef WITH_UNINITIALISED
    s_uninitialised[slot->unitId & 63] += 1;
#endif
    table->levelCode[0] += 1;
    return 0;
}
#endif
