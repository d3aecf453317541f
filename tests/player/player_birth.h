#pragma once
// The heroine born as a level start bears her, for programs that load the
// demo's start unit themselves (the fuzz target, the benchmark).
#include <cstdint>

#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/stream_unit.h"
#include "world/units/unit_format.h"

// From the first loaded unit's intro of the object; null when there is none
// or the birth is refused. She becomes the tracker's player.
inline Instance* PLAYERTEST_BirthFromIntro(int32_t objectId) {
    for (StreamUnit& slot : g_streamUnits) {
        if (!slot.data || slot.state != UNITSTATE_LOADED) continue;
        for (int32_t i = 0; i < slot.data->introCount; ++i) {
            Intro& intro = slot.data->intros[i];
            if (intro.objectId != objectId) continue;
            g_gameTracker.playerInstance = INSTANCE_BirthFromIntro(&intro, slot.unitId, 0);
            return g_gameTracker.playerInstance.Get();
        }
    }
    return nullptr;
}
