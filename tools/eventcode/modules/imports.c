/* A module that calls an imported function. */
#include "event_code.h"

__declspec(dllimport) i32 EngineFunction(i32 value);

EXPORT void EventRelocate(u32 delta) {
    (void)delta;
}

EXPORT i32 EventMain(GameTracker* tracker, StreamUnit* slot, EventServicesTable* table) {
    (void)tracker;
    (void)slot;
    table->levelCode[0] = EngineFunction(table->levelCode[0]);
    return 0;
}
