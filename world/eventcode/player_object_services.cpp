#include "world/eventcode/player_object_services.h"

#include "camera/camera.h"
#include "core/files/file_system.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/loop/main_loop.h"
#include "platform/pc/tick.h"
#include "render/port/port.h"
#include "ui/menus/menu_tables.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance.h"
#include "world/instance/instance_motion.h"
#include "world/instance/object_classes.h"
#include "world/instance/object_names.h"
#include "world/save/saved_memory.h"
#include "world/units/object_tracker.h"

namespace {

// Menu condition 21: the current unit is in the hub.
constexpr int32_t kHubCondition = 21;
constexpr int32_t kObjectNameSize = 64;

void EmptyFrames(int32_t count) {
    for (int32_t i = 0; i < count; ++i) GAMELOOP_EmptyFrame();
}

// The object after the current one in the player-object list, wrapping to
// the first (also when the current one is not listed); 0 without a list.
int32_t NextPlayerObject(int32_t current) {
    const int16_t* list = g_playerObjectList;
    if (!list || list[0] <= 0) return 0;
    for (int32_t p = 1; p <= list[0]; ++p)
        if (list[p] == current) return list[p % list[0] + 1];
    return list[1];
}

// Requests the object and waits, the platform tick running, until the file
// system has nothing pending; the entry, or null when it did not load.
ObjectTrackerEntry* LoadObject(int32_t id) {
    ObjectTrackerEntry* entry = OBJECT_Request(id);
    FileSystem* files = FILE_GetFileSystem();
    do {
        if (!PC_Tick()) break;
        files->Pump();
    } while (files->Busy());
    files->WaitAll();
    return entry->state == OBJSTATE_LOADED && entry->data ? entry : nullptr;
}

// The switch to object id (0: the next of the list).
void Switch(int32_t id) {
    GameTracker& t = g_gameTracker;
    if (id == t.playerCharacterId) return;
    Instance* old = t.playerInstance;
    if (!old) {
        EVENT_Warn("level code switched the player object to %d while there is no player; nothing changes", id);
        return;
    }
    SAVE_SnapshotGameState(1);
    const int32_t previousSwitchId = t.characterSwitchId;
    t.characterSwitchId = id;
    if (id == 0) id = NextPlayerObject(t.playerCharacterId);
    if (id == 0) {
        EVENT_Warn("no player-object list to take the next player object from; player %d stays", t.playerCharacterId);
        t.characterSwitchId = previousSwitchId;
        return;
    }
    const int32_t oldId = t.playerCharacterId;
    ObjectTrackerEntry* oldEntry = oldId > 0 ? OBJECT_Request(oldId) : nullptr;
    t.playerCharacterId = id;
    const Vector position = old->position, rotation = old->rotation;
    const int32_t unitId = old->unitId;
    if (MENU_GetConditionCallback(kHubCondition)(0)) SAVE_SnapshotGameState(1);

    // The new object is loaded, and its birth known to succeed, before the
    // old player goes: otherwise the old player stays.
    ObjectTrackerEntry* entry = LoadObject(id);
    if (entry) OBJECT_BindClass(entry->data);
    if (!entry || !INSTANCE_CanSpawnAt(id, old)) {
        EVENT_Warn("the player object %d cannot be born; the player stays as it is", id);
        t.playerCharacterId = oldId;
        t.characterSwitchId = previousSwitchId;
        return;
    }

    INSTANCE_RemoveChildren(old);
    old->flags = (old->flags & ~INSTANCE_FLAG_PERSISTENT) | INSTANCE_FLAG_DEAD;
    INSTANCE_RemoveDead(0);
    INSTANCE_RemoveDead(0);
    t.playerInstance = nullptr;
    GFX_SetClearColor(0.0f, 0.0f, 0.0f);
    EmptyFrames(2);
    // The same object again (a list of one) stays loaded for the new player.
    if (oldEntry && oldId != id) OBJECT_Release(oldEntry);
    OBJECT_DumpUnneeded(nullptr);
    EmptyFrames(1);

    Instance* player = INSTANCE_SpawnAt(unitId, position.x, position.y, position.z, id);
    t.playerInstance = player;
    if (!player) {
        EVENT_Warn("the player object %d was not born; the game has no player", id);
        return;
    }
    INSTANCE_SetRotation(player, rotation);
    CAMERA_SetTarget(&g_camera, player);
    g_camera.position = player->position;
    CAMERA_BuildViewMatrices(&g_camera);
    CAMERA_UpdateFrustum(&g_camera);
    EmptyFrames(2);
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
    t.playerCharacterId = current;
    Switch(chosen);
}
