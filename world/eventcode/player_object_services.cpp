/*
 * Swaps the player object for one given by name or by the character choice. Both entry points end
 * in Switch, which works on ids, records the request in the tracker's characterSwitchId and puts
 * the old value back if the swap does not come about.
 */
#include "world/eventcode/player_object_services.h"

#include "core/game_variables.h"
#include "player/player_switch.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/object_names.h"
#include "world/save/saved_memory.h"

namespace {

constexpr int32_t kObjectNameSize = 64;

// The switch to object id (0: the next of the list).
void Switch(int32_t id) {
    GameTracker& t = g_gameTracker;
    if (id == t.playerCharacterId) return;
    if (!t.playerInstance) {
        EVENT_Warn("level code switched the player object to %d while there is no player; nothing changes", id);
        return;
    }
    SAVE_SnapshotGameState(1);
    const int32_t previousSwitchId = t.characterSwitchId;
    // Holds the id as requested, so a request for the next object is stored as 0 even though id is
    // resolved below.
    t.characterSwitchId = id;
    if (id == 0) id = PLAYER_NextCostume(t.playerCharacterId);
    if (id == 0) {
        EVENT_Warn("no player-object list to take the next player object from; player %d stays", t.playerCharacterId);
        t.characterSwitchId = previousSwitchId;
        return;
    }
    // On failure the old switch id returns only while a player instance still exists.
    if (!PLAYER_ReplaceObject(id, 1) && t.playerInstance) t.characterSwitchId = previousSwitchId;
}

}  // namespace

void EVENT_SwitchPlayerObject(const char* name) {
    char copy[kObjectNameSize];
    if (EVENT_CopyName(copy, sizeof copy, name, "EVENT_SwitchPlayerObject")) Switch(OBJECT_GetIdByName(copy));
}

void EVENT_SwitchPlayerObjectEx(const char* name) {
    GameTracker& t = g_gameTracker;
    if (GAMEVAR_Get(GV_SEPARATE_MODE) == 0.0f || !g_savedMemoryLive) {
        EVENT_SwitchPlayerObject(name);
        return;
    }
    // The character choice, applied again, names the object.
    const int32_t current = t.playerCharacterId;
    SAVE_SnapshotGameState(1);
    GAMEVAR_Set(GV_CHARACTER_CHOICE, GAMEVAR_Get(GV_CHARACTER_CHOICE), true);
    const int32_t chosen = t.playerCharacterId;
    // The current id must be put back before the switch. Otherwise Switch would find the chosen id
    // already current and return without replacing anything.
    t.playerCharacterId = current;
    Switch(chosen);
}
