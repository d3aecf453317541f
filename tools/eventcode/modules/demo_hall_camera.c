/* The hall's camera path: at the start the level code loads the hall's
   camera marker 0, a path along the key tracks of a charge's intro, and
   enters the path camera (mode 4); once the path has run out it pops back to
   the camera it came from, and HallCamera_Frame answers 1 that frame. */
#include "event_code.h"

typedef void* (*GetUnitDataService)(i32 unitId);
typedef void (*LoadMarkerService)(void* camera, void* unitData, i32 index);
typedef void (*SetModeService)(void* camera, i32 mode);
typedef void (*PopModeService)(void* camera);
typedef unsigned char (*IsPathDoneService)(void* camera); /* a bool: only its low byte counts */

enum {
    kServiceGetUnitData = 5,
    kServiceSetMode = 34,
    kServicePopMode = 35,
    kServiceIsPathDone = 93,
    kServiceLoadMarkerByIndex = 188,
    kPathMarker = 0,
    kPathMode = 4
};

static i32 s_riding = 0;

void HallCamera_Start(EventServicesTable* table, StreamUnit* slot) {
    void* data = SERVICE(table, kServiceGetUnitData, GetUnitDataService)(slot->unitId);
    s_riding = 0;
    if (!data) return;
    SERVICE(table, kServiceLoadMarkerByIndex, LoadMarkerService)(table->camera, data, kPathMarker);
    SERVICE(table, kServiceSetMode, SetModeService)(table->camera, kPathMode);
    s_riding = 1;
}

i32 HallCamera_Frame(EventServicesTable* table) {
    if (!s_riding || !SERVICE(table, kServiceIsPathDone, IsPathDoneService)(table->camera)) return 0;
    SERVICE(table, kServicePopMode, PopModeService)(table->camera);
    s_riding = 0;
    return 1;
}
