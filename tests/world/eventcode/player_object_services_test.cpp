// Level code replaces the player's object: the new player where the old one
// stood, the next object of the list for an unknown name, nothing for the
// current object, the old player kept when the new one cannot be born, the
// character choice of the separate mode, and the same calls through the
// services table.
#include "world/eventcode/player_object_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/game_variables.h"
#include "core/general_data.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/instance/instance_test_kit.h"
#include "ui/menus/menu_tables.h"
#include "world/instance/attachment.h"
#include "world/save/saved_memory.h"

namespace {

using slotcall::InGameMemory;

using slotcall::Path;
using slotcall::SlotCaller;
using slotcall::Word;
using namespace worldtest;

constexpr int16_t kNyra = 6;
constexpr int16_t kUrban = 9;
constexpr int16_t kCrate = 1;
constexpr int32_t kUnit = 1;

uint32_t HubCondition(int32_t) {
    return true;
}

class PlayerObjectServicesTest : public instancetest::InstanceTest {
protected:
    PlayerObjectServicesTest() {
        kit.objects = {Object("crate", kCrate), Object("nyra", kNyra), Object("nyra_urban", kUrban)};
        UnitDesc unit = Unit("gr31", kUnit);
        unit.intros = {{kNyra, 5, {10.0f, 20.0f, 30.0f}, 0}};
        kit.units = {unit};
        kit.rows = {{"", {}}, {"gr31", {}}};
        SAVE_InitSavedMemory();
        memset(g_savedMemoryLive, 0, kSavedMemorySize);
        static int16_t s_players[] = {2, kNyra, kUrban};
        g_playerObjectList = s_players;
    }
    ~PlayerObjectServicesTest() override {
        g_playerObjectList = nullptr;
        g_gameTracker.playerInstance = nullptr;
        g_gameTracker.characterSwitchId = 0;
        GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, false);
        MENU_OverrideCondition(21, nullptr);
        CAMERA_Init(&g_camera);
    }

    // The player born from the unit's intro, facing its way, with a crate
    // in its hands.
    void Start() {
        Open();
        StreamUnit* slot = LoadStart("gr31");
        Load(kNyra);
        Load(kCrate);
        player = INSTANCE_BirthFromIntro(&slot->data->intros[0], kUnit, 0);
        ASSERT_NE(player, nullptr);
        player->rotation = Vector(0.0f, 0.0f, 1.25f);
        child = INSTANCE_SpawnAttached(player, kCrate, 0, 0);
        ASSERT_NE(child, nullptr);
        g_gameTracker.playerInstance = player;
        g_gameTracker.playerObjectId = kNyra;
        g_gameTracker.playerCharacterId = kNyra;
        g_gameTracker.characterSwitchId = kNyra;
        CAMERA_SetTarget(&g_camera, player);
        Record();
    }
    int Count(const char* name) const { return int(std::count(noted.begin(), noted.end(), name)); }
    static int32_t PlayerObject() {
        const Instance* p = g_gameTracker.playerInstance;
        return p ? p->object->objectId : 0;
    }

    Instance* player = nullptr;
    Instance* child = nullptr;
};

TEST_F(PlayerObjectServicesTest, TheNewPlayerStandsWhereTheOldOneStood) {
    Start();
    const uint32_t oldSerial = player->serial;
    EVENT_SwitchPlayerObject(InGameMemory("NYRA_URBAN"));
    Instance* now = g_gameTracker.playerInstance;
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now->serial, oldSerial);
    EXPECT_EQ(PlayerObject(), kUrban);
    EXPECT_EQ(now->position.x, 10.0f);
    EXPECT_EQ(now->position.y, 20.0f);
    EXPECT_EQ(now->position.z, 30.0f);
    EXPECT_EQ(now->rotation.z, 1.25f);
    EXPECT_EQ(now->unitId, kUnit);
    // The old player and what it held are gone.
    EXPECT_EQ(g_instanceLiveCount, 1);
    EXPECT_EQ(g_gameTracker.playerCharacterId, kUrban);
    EXPECT_EQ(g_gameTracker.characterSwitchId, kUrban);
    EXPECT_EQ(g_camera.target, now);
    EXPECT_EQ(g_camera.position.x, 10.0f);
    const ObjectTrackerEntry* old = Tracked(kNyra);
    EXPECT_TRUE(!old || old->state == OBJSTATE_RELEASED);
    EXPECT_EQ(Count("SAVE_SnapshotGameState"), 1);
    EXPECT_EQ(Count("GFX_BeginFrame"), 5);
    EXPECT_EQ(Count("GFX_EndFrame"), 5);

    // In the hub the state is snapshotted once more; a second switch takes
    // the place of a player that was itself switched in.
    MENU_OverrideCondition(21, HubCondition);
    noted.clear();
    EVENT_SwitchPlayerObject(InGameMemory("nyra"));
    EXPECT_EQ(PlayerObject(), kNyra);
    EXPECT_EQ(g_gameTracker.playerInstance->position.y, 20.0f);
    EXPECT_EQ(g_instanceLiveCount, 1);
    EXPECT_EQ(Count("SAVE_SnapshotGameState"), 2);
}

TEST_F(PlayerObjectServicesTest, TheCurrentObjectChangesNothing) {
    Start();
    EVENT_SwitchPlayerObject(InGameMemory("Nyra"));
    EXPECT_EQ(g_gameTracker.playerInstance, player);
    EXPECT_EQ(child->parent, player);
    EXPECT_EQ(g_instanceLiveCount, 2);
    EXPECT_EQ(Count("SAVE_SnapshotGameState"), 0);
    EXPECT_EQ(Count("GFX_BeginFrame"), 0);
}

// An unknown name takes the object after the current one in the
// player-object list, wrapping round to its first.
TEST_F(PlayerObjectServicesTest, AnUnknownNameTakesTheNextObjectOfTheList) {
    Start();
    EVENT_SwitchPlayerObject(InGameMemory("nobody"));
    EXPECT_EQ(PlayerObject(), kUrban);
    EXPECT_EQ(g_gameTracker.characterSwitchId, 0);
    EVENT_SwitchPlayerObject(InGameMemory("nobody"));
    EXPECT_EQ(PlayerObject(), kNyra);
    EXPECT_EQ(g_gameTracker.playerCharacterId, kNyra);
}

// The game never loses its player: when the new player cannot be born (here
// another spawned instance holds the spawned instances' intro id), without a
// list to take the next object from, or without a player at all, everything
// stays as it was, with a warning.
TEST_F(PlayerObjectServicesTest, WhenTheNewPlayerCannotBeBornTheOldOneStays) {
    Start();
    Instance* bystander = INSTANCE_SpawnAt(kUnit, 0.0f, 0.0f, 0.0f, kCrate);
    ASSERT_NE(bystander, nullptr);
    testing::internal::CaptureStderr();
    EVENT_SwitchPlayerObject(InGameMemory("nyra_urban"));
    g_playerObjectList = nullptr;
    EVENT_SwitchPlayerObject(InGameMemory("nobody"));
    g_gameTracker.playerInstance = nullptr;
    EVENT_SwitchPlayerObject(InGameMemory("nyra_urban"));
    g_gameTracker.playerInstance = player;
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("WARNING: the player object 9 cannot be born; the player stays as it is"),
              std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("no player-object list to take the next player object from"), std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("while there is no player"), std::string::npos) << warnings;

    EXPECT_EQ(player->flags & INSTANCE_FLAG_DEAD, 0u);
    EXPECT_EQ(child->parent, player);
    EXPECT_EQ(g_instanceLiveCount, 3);
    EXPECT_EQ(g_gameTracker.playerCharacterId, kNyra);
    EXPECT_EQ(g_gameTracker.characterSwitchId, kNyra);
    EXPECT_EQ(g_camera.target, player);
    EXPECT_EQ(Count("GFX_BeginFrame"), 0);
    EXPECT_NE(Tracked(kNyra), nullptr);
    EXPECT_EQ(Tracked(kNyra)->state, OBJSTATE_LOADED);

    // Once the bystander has gone the switch goes through.
    INSTANCE_Remove(bystander, 0, 1);
    static int16_t s_players[] = {2, kNyra, kUrban};
    g_playerObjectList = s_players;
    EVENT_SwitchPlayerObject(InGameMemory("nyra_urban"));
    EXPECT_EQ(PlayerObject(), kUrban);
}

// An object whose instances are light-weight gives no player: the switch is
// refused before the old player goes.
TEST_F(PlayerObjectServicesTest, AnObjectOfLightWeightInstancesGivesNoPlayer) {
    ObjectDesc lite = Object("nyra_shade", 10);
    lite.flags2 = kObjectLiteInstances;
    kit.objects.push_back(lite);
    Start();
    testing::internal::CaptureStderr();
    EVENT_SwitchPlayerObject(InGameMemory("nyra_shade"));
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("WARNING: the player object 10 cannot be born; the player stays as it is"),
              std::string::npos)
        << warnings;
    EXPECT_EQ(g_gameTracker.playerInstance, player);
    EXPECT_EQ(player->flags & INSTANCE_FLAG_DEAD, 0u);
    EXPECT_EQ(child->parent, player);
    EXPECT_EQ(g_gameTracker.playerCharacterId, kNyra);
    EXPECT_EQ(Count("GFX_BeginFrame"), 0);
}

// In the separate mode the character choice, applied again, names the
// object; outside it the name does.
TEST_F(PlayerObjectServicesTest, TheSeparateModeTakesTheCharacterChoice) {
    Start();
    GAMEVAR_Set(GV_SEPARATE_MODE, 1.0f, false);
    GAMEVAR_Set(GV_CHARACTER_CHOICE, 100.0f, false);  // the list's first: the current object
    EVENT_SwitchPlayerObjectEx(InGameMemory("nyra_urban"));
    EXPECT_EQ(g_gameTracker.playerInstance, player);
    EXPECT_EQ(g_gameTracker.playerCharacterId, kNyra);

    GAMEVAR_Set(GV_CHARACTER_CHOICE, 101.0f, false);
    EVENT_SwitchPlayerObjectEx(InGameMemory("nyra"));
    EXPECT_EQ(PlayerObject(), kUrban);
    EXPECT_EQ(g_gameTracker.playerCharacterId, kUrban);

    GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, false);
    EVENT_SwitchPlayerObjectEx(InGameMemory("nyra"));
    EXPECT_EQ(PlayerObject(), kNyra);
}

TEST_F(PlayerObjectServicesTest, LevelCodeSwitchesTheSameThroughTheTable) {
    SlotCaller call(Path::Module);
    const char* urban = InGameMemory("nyra_urban");
    const char* nyra = InGameMemory("nyra");
    Start();
    call(184, EVENT_SwitchPlayerObject, urban);
    EXPECT_EQ(PlayerObject(), kUrban);
    EXPECT_EQ(g_gameTracker.playerInstance->position.x, 10.0f);
    EXPECT_EQ(g_instanceLiveCount, 1);
    call(185, EVENT_SwitchPlayerObjectEx, nyra);
    EXPECT_EQ(PlayerObject(), kNyra);
    testing::internal::CaptureStderr();
    call(184, EVENT_SwitchPlayerObject, reinterpret_cast<const char*>(0x100));  // in the first 64 KB, never mapped
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(PlayerObject(), kNyra);
    EXPECT_NE(warnings.find("EVENT_SwitchPlayerObject was handed a text at"), std::string::npos) << warnings;
}

}  // namespace
