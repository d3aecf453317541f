/*
 * Swaps the player for one made from another object while the game is running.
 * PLAYER_DebugSwitchCharacter picks an id, from a pending request or from the costume list, and
 * PLAYER_ReplaceObject loads that object, checks that it can be spawned, removes the old player
 * and spawns the new one in its place. The order matters: whatever can be tested is tested while
 * the old player still stands.
 */
#include "player/player_switch.h"

#include "camera/camera.h"
#include "core/files/file_system.h"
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
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"

namespace {

// Menu condition 21: the current unit is in the hub.
constexpr int32_t kHubCondition = 21;

void EmptyFrames(int32_t count) {
    for (int32_t i = 0; i < count; ++i) GAMELOOP_EmptyFrame();
}

}  // namespace

// The body runs at least once, so the request gets a tick and a pump before the first busy test. A
// tick that returns false ends the loop early, but WaitAll still follows before the entry's state
// is read.
ObjectTrackerEntry* PLAYER_RequestObjectAndWait(int32_t id) {
    ObjectTrackerEntry* entry = OBJECT_Request(id);
    FileSystem* files = FILE_GetFileSystem();
    do {
        if (!PC_Tick()) break;
        files->Pump();
    } while (files->Busy());
    files->WaitAll();
    return entry->state == OBJSTATE_LOADED && entry->data ? entry : nullptr;
}

// The list holds its count first and the ids from index 1. With three ids, position 1 leads to 2,
// and position 3 gives 3 % 3 + 1 = 1, the first again.
int32_t PLAYER_NextCostume(int32_t current) {
    const int16_t* list = g_playerObjectList;
    if (!list || list[0] <= 0) return 0;
    for (int32_t p = 1; p <= list[0]; ++p)
        if (list[p] == current) return list[p % list[0] + 1];
    return list[1];
}

bool PLAYER_ReplaceObject(int32_t id, int32_t hubSnapshotArg) {
    GameTracker& t = g_gameTracker;
    Instance* old = t.playerInstance;
    if (!old) {
        EVENT_Warn("the player object was switched to %d while there is no player; nothing changes", id);
        return false;
    }
    // The old object is kept tracked through the switch and released after.
    const int32_t oldId = old->object ? old->object->objectId : 0;
    ObjectTrackerEntry* oldEntry = oldId > 0 ? OBJECT_Request(oldId) : nullptr;
    const int32_t previousCharacter = t.playerCharacterId;
    t.playerCharacterId = id;
    // Copied by value because the old instance is gone by the time the new one is spawned.
    const Vector position = old->position, rotation = old->rotation;
    const int32_t unitId = old->unitId;
    if (MENU_GetConditionCallback(kHubCondition)(0)) SAVE_SnapshotGameState(hubSnapshotArg);

    ObjectTrackerEntry* entry = PLAYER_RequestObjectAndWait(id);
    if (entry) OBJECT_BindClass(entry->data);
    // The last point where the switch can be called off: up to here the old player is untouched
    // and only the character id has to be put back.
    if (!entry || !INSTANCE_CanSpawnAt(id, old)) {
        EVENT_Warn("the player object %d cannot be born; the player stays as it is", id);
        t.playerCharacterId = previousCharacter;
        return false;
    }

    INSTANCE_RemoveChildren(old);
    old->flags = (old->flags & ~INSTANCE_FLAG_PERSISTENT) | INSTANCE_FLAG_DEAD;
    INSTANCE_RemoveDead(0);
    INSTANCE_RemoveDead(0);
    // Cleared before the empty frames run, so nothing in them finds the removed instance through
    // the tracker.
    t.playerInstance = nullptr;
    GFX_SetClearColor(0.0f, 0.0f, 0.0f);
    EmptyFrames(2);
    // The same object again (a list of one) stays loaded for the new player.
    if (oldEntry && oldId != id) OBJECT_Release(oldEntry);
    // Comes after the release above, so the old object can count as unneeded.
    OBJECT_DumpUnneeded(nullptr);
    EmptyFrames(1);

    Instance* player = INSTANCE_SpawnAt(unitId, position.x, position.y, position.z, id);
    t.playerInstance = player;
    if (!player) {
        EVENT_Warn("the player object %d was not born; the game has no player", id);
        return false;
    }
    INSTANCE_SetRotation(player, rotation);
    CAMERA_SetTarget(&g_camera, player);
    // The position is moved first because the view matrices, and then the frustum, are rebuilt
    // from the camera's new place.
    g_camera.position = player->position;
    CAMERA_BuildViewMatrices(&g_camera);
    CAMERA_UpdateFrustum(&g_camera);
    EmptyFrames(2);
    return true;
}

void PLAYER_DebugSwitchCharacter() {
    GameTracker& t = g_gameTracker;
    const Instance* player = t.playerInstance;
    if (!player) {
        EVENT_Warn("the player character was switched while there is no player; nothing changes");
        return;
    }
    const int32_t requested = t.characterSwitchId;
    // Cleared as soon as it is read, so one request causes one switch even if the replacement
    // fails.
    t.characterSwitchId = 0;
    const int32_t id = requested != 0 ? requested : PLAYER_NextCostume(player->object ? player->object->objectId : 0);
    if (id == 0) {
        EVENT_Warn("no player-object list to take the next player object from; the player stays");
        return;
    }
    PLAYER_ReplaceObject(id, 0);
}
