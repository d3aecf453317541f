#pragma once
// Putting the world back between tests (and between fuzz inputs): the
// tracker's unit and player fields, and every instance, unit and object
// with the lists they were found through.
#include <climits>

#include "camera/camera.h"
#include "core/game_variables.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/object_names.h"
#include "world/save/saved_memory.h"
#include "world/units/enter_units.h"
#include "world/units/object_format.h"
#include "world/units/object_lists.h"
#include "world/units/object_tracker.h"
#include "world/units/signals.h"
#include "world/units/stream_units.h"

namespace worldtest {

inline void ResetTracker() {
    g_gameTracker.currentUnitId = -1;
    g_gameTracker.unitName[0] = 0;
    g_gameTracker.drawUnitData = nullptr;
    g_gameTracker.drawCount = 0;
    g_gameTracker.playerInstance = nullptr;
    g_gameTracker.playerObjectId = 0;
    g_gameTracker.playerCharacterId = 0;
    g_gameTracker.cineJump = 0;
    g_camera = Camera{};
    GAMEVAR_Set(124, 0.0f, false);
}

// The instances go first, while their objects are still there; then the
// units and every object, persistent ones too.
inline void DropUnitsAndObjects() {
    while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
    STREAM_DumpAllExcept(INT32_MIN, false);
    for (ObjectTrackerEntry& entry : g_objectTracker)
        if (entry.state == OBJSTATE_LOADED && entry.data) entry.data->flags &= ~kObjectPersistent;
    for (ObjectTrackerEntry& entry : g_objectTracker)
        if (entry.state != OBJSTATE_FREE && entry.state != OBJSTATE_RELEASED) OBJECT_Release(&entry);
    STREAM_FlushPendingReleases();
}

inline void FreeWorldLists() {
    STREAM_FreeObjectLists();
    OBJECT_FreeNameList();
    STREAM_ResetEnterUnit();
    SIGNAL_ClearFired();
}

// Saved records of one test's units would be restored into the next test's
// units of the same ids.
inline void ClearSavedRecords() {
    if (g_savedMemoryLive) SAVE_ResetGameState(1);
}

}  // namespace worldtest
