// The player's debug actions: switching her character to the requested one
// or the next costume where she stands, and hurting her by a quarter of her
// object's base health with the hit reaction; the character switch behind
// the menus' fade, which counts the switches.
#include "player/player_damage.h"
#include "player/player_switch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "core/fade_channels.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/loop/main_loop.h"
#include "core/math/angles.h"
#include "platform/pc/fatal_error.h"
#include "player/player.h"
#include "tools/player/player_kit.h"
#include "tests/world/instance/instance_test_kit.h"
#include "tools/units/section_builder.h"
#include "ui/menus/menu_tables.h"
#include "world/save/saved_memory.h"

namespace {

using namespace worldtest;

constexpr int16_t kNyra = 6;
constexpr int16_t kUrban = 9;
constexpr int16_t kCrate = 1;
constexpr int16_t kFrail = 12;  // a costume whose data block is too short for her tuning
constexpr int32_t kUnit = 1;
constexpr uint16_t kHitReaction = 0x1234;

uint32_t InTheHub(int32_t) {
    return true;
}

// A player object whose tuning holds `base` as her base health and the hit
// reaction's state; with `size` its data block ends after that many bytes.
ObjectDesc PlayerObject(const std::string& name, int16_t id, float base, uint32_t size = 0) {
    PlayerKitTuning tuning;
    tuning.maxHealth = base;
    tuning.hitReactions[1] = kHitReaction;
    ObjectDesc object = PLAYERKIT_Object(name, id, tuning);
    if (size) {
        object.dataBlock = [size, tuning](SectionBuilder& b) {
            SectionBuilder full;
            const uint32_t whole = PLAYERKIT_PutTuning(full, tuning);
            const uint32_t block = b.Reserve(size, 4);
            memcpy(b.At(block), full.At(whole), size);
            return block;
        };
    }
    return object;
}

class PlayerDebugTest : public instancetest::InstanceTest {
protected:
    PlayerDebugTest() {
        kit.objects = {Object("crate", kCrate), PlayerObject("nyra", kNyra, 10.0f),
                       PlayerObject("nyra_urban", kUrban, 7.0f), PlayerObject("nyra_jungle", kFrail, 10.0f, 100)};
        UnitDesc unit = Unit("gr31", kUnit);
        for (int16_t id : {kNyra, kUrban, kFrail})
            unit.intros.push_back({id, id + 100, {10.0f, 20.0f, 30.0f}, 0});
        kit.units = {unit};
        kit.rows = {{"", {}}, {"gr31", {}}};
        SAVE_InitSavedMemory();
        memset(g_savedMemoryLive, 0, kSavedMemorySize);
        SetList({kNyra, kUrban});
    }
    ~PlayerDebugTest() override {
        g_playerObjectList = nullptr;
        g_generalGameData = nullptr;
        g_gameTracker.playerInstance = nullptr;
        g_gameTracker.characterSwitchId = 0;
        MENU_OverrideCondition(21, nullptr);
        CAMERA_Init(&g_camera);
    }

    void SetList(std::vector<int16_t> ids) {
        list = {int16_t(ids.size())};
        list.insert(list.end(), ids.begin(), ids.end());
        g_playerObjectList = list.data();
    }

    // The unit with an intro for each player object, all at one place.
    void Begin() {
        Open();
        slot = LoadStart("gr31");
    }
    // The player born as object `id` from its intro, facing its way, with a
    // crate in her hands.
    void Birth(int16_t id) {
        Load(id);
        Load(kCrate);  // a switch drops what the unit does not need
        Intro* intro = nullptr;
        for (int32_t i = 0; i < slot->data->introCount; ++i)
            if (slot->data->intros[i].objectId == id) intro = &slot->data->intros[i];
        ASSERT_NE(intro, nullptr);
        player = INSTANCE_BirthFromIntro(intro, kUnit, 0);
        ASSERT_NE(player, nullptr);
        player->rotation = Vector(0.0f, 0.0f, 1.25f);
        ASSERT_NE(INSTANCE_SpawnAttached(player, kCrate, 0, 0), nullptr);
        g_gameTracker.playerInstance = player;
        g_gameTracker.playerCharacterId = id;
        g_gameTracker.characterSwitchId = 0;
        CAMERA_SetTarget(&g_camera, player);
        Record();
    }
    void Start(int16_t id = kNyra) {
        Begin();
        Birth(id);
    }
    // Every instance goes, the crate stays loaded.
    void Clear() {
        while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
        g_gameTracker.playerInstance = nullptr;
        noted.clear();
    }
    int Count(const char* name) const { return int(std::count(noted.begin(), noted.end(), name)); }
    static int32_t PlayerObjectId() {
        const Instance* p = g_gameTracker.playerInstance;
        return p ? p->object->objectId : 0;
    }

    std::vector<int16_t> list;
    StreamUnit* slot = nullptr;
    Instance* player = nullptr;
};

// The request wins over the list and is used once; without one the costume
// after hers is taken, wrapping round, and a list of one gives the same
// costume again as a new player.
TEST_F(PlayerDebugTest, SwitchTakesTheRequestOrTheNextCostume) {
    struct Case {
        const char* what;
        int16_t start;
        std::vector<int16_t> list;
        int32_t request;
        int32_t expected;
    } cases[] = {
        {"next", kNyra, {kNyra, kUrban}, 0, kUrban},
        {"wraps", kUrban, {kNyra, kUrban}, 0, kNyra},
        {"not listed", kUrban, {kNyra}, 0, kNyra},
        {"list of one", kNyra, {kNyra}, 0, kNyra},
        {"request", kNyra, {kNyra}, kUrban, kUrban},
    };
    Begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Birth(c.start);
        SetList(c.list);
        g_gameTracker.characterSwitchId = c.request;
        const uint32_t oldSerial = player->serial;
        PLAYER_DebugSwitchCharacter();
        Instance* now = g_gameTracker.playerInstance;
        ASSERT_NE(now, nullptr);
        EXPECT_NE(now->serial, oldSerial);
        EXPECT_EQ(PlayerObjectId(), c.expected);
        EXPECT_EQ(g_gameTracker.playerCharacterId, c.expected);
        EXPECT_EQ(g_gameTracker.characterSwitchId, 0);
        EXPECT_EQ(now->position.x, 10.0f);
        EXPECT_EQ(now->position.z, 30.0f);
        EXPECT_EQ(now->rotation.z, 1.25f);
        EXPECT_EQ(now->unitId, kUnit);
        EXPECT_EQ(g_instanceLiveCount, 1);  // the old player and her crate are gone
        EXPECT_EQ(g_camera.target, now);
        // Outside the hub nothing is snapshotted.
        EXPECT_EQ(Count("SAVE_SnapshotGameState"), 0);
        Clear();
    }
}

// In the hub the game state is snapshotted before the switch; without a
// player, or without a list to take from, nothing happens, with a warning.
TEST_F(PlayerDebugTest, SwitchSnapshotsInTheHubAndNeedsAPlayerAndAList) {
    Start();
    MENU_OverrideCondition(21, InTheHub);
    PLAYER_DebugSwitchCharacter();
    EXPECT_EQ(PlayerObjectId(), kUrban);
    EXPECT_EQ(Count("SAVE_SnapshotGameState"), 1);

    Instance* current = g_gameTracker.playerInstance;
    testing::internal::CaptureStderr();
    g_playerObjectList = nullptr;
    PLAYER_DebugSwitchCharacter();
    g_gameTracker.playerInstance = nullptr;
    g_gameTracker.characterSwitchId = kNyra;
    PLAYER_DebugSwitchCharacter();
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("no player-object list"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("while there is no player"), std::string::npos) << warnings;
    EXPECT_EQ(current->object->objectId, kUrban);
    EXPECT_EQ(g_instanceLiveCount, 1);
    // The request waits for a player.
    EXPECT_EQ(g_gameTracker.characterSwitchId, kNyra);
}

// A quarter of the base health, truncated: 10 gives 2 and 7 gives 1; the
// health's game variable follows, and she plays her hit reaction without a
// turn (so not mirrored).
TEST_F(PlayerDebugTest, HurtTakesAQuarterOfTheBaseHealth) {
    struct Case {
        int16_t object;
        float damage;
    } cases[] = {{kNyra, 2.0f}, {kUrban, 1.0f}};
    Begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        Birth(c.object);
        AnimComponent anim{};
        ASSERT_TRUE(anim.Init(player, 1));
        player->anim = &anim;
        anim.sections[0].weight = 0.0f;
        gPlayer->health = 50.0f;
        PLAYER_DebugHurt();
        EXPECT_EQ(gPlayer->health, 50.0f - c.damage);
        EXPECT_EQ(GAMEVAR_Get(63), 50.0f - c.damage);
        EXPECT_EQ(anim.sections[0].GetCurrentState(), kHitReaction);
        EXPECT_FALSE(anim.sections[0].IsMirrored());
        EXPECT_EQ(anim.sections[0].weight, 1.0f);
        player->anim = nullptr;
        anim.Destroy();
        Clear();
    }
}

// A costume whose data block ends before her tuning does is refused as it
// loads, naming the object and the field: nothing is ever read past the
// block. Without a player there is nothing to hurt.
using PlayerDebugDeathTest = PlayerDebugTest;
TEST_F(PlayerDebugDeathTest, AShortTuningIsRefusedAndNobodyIsHurtWithoutAPlayer) {
    Begin();
    EXPECT_EXIT(Load(kFrail), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "Bad data in object nyra_jungle: player tuning lies outside the file's sections");
    Birth(kNyra);
    gPlayer->health = 50.0f;
    g_gameTracker.playerInstance = nullptr;
    PLAYER_DebugHurt();
    EXPECT_EQ(gPlayer->health, 50.0f);
}

// The turn toward a point, from where the instance faces: heading h faces
// (sin h, -cos h), so facing -y a point on +x is a quarter turn to the
// positive side (mirrored), one on -x a quarter turn the other way.
TEST_F(PlayerDebugTest, ChangeStateTowardTurnsByTheHeadingToThePoint) {
    Start();
    struct Case {
        float facing;
        Vector point;
        float turn;
    } cases[] = {
        {0.0f, {11.0f, 20.0f, 30.0f}, kMathHalfPi},
        {0.0f, {9.0f, 20.0f, 30.0f}, -kMathHalfPi},
        {0.0f, {10.0f, 19.0f, 0.0f}, 0.0f},
        {0.0f, {10.0f, 21.0f, 30.0f}, kMathPi},
        {kMathHalfPi, {10.0f, 19.0f, 30.0f}, -kMathHalfPi},
        {kMathHalfPi, {10.0f, 20.0f, 99.0f}, 0.0f},  // straight above: no direction
    };
    AnimComponent anim{};
    ASSERT_TRUE(anim.Init(player, 1));
    player->anim = &anim;
    for (const Case& c : cases) {
        player->rotation.z = c.facing;
        EXPECT_NEAR(PLAYER_ChangeStateToward(player, c.point, 77), c.turn, 1e-5f) << c.point.x << " " << c.point.y;
        EXPECT_EQ(anim.sections[0].IsMirrored(), c.turn > 0.0f);
        EXPECT_EQ(anim.sections[0].GetCurrentState(), 77);
    }
    player->anim = nullptr;
    anim.Destroy();
}

// The menus' character switch: after the fade-out the requested character
// replaces the player and the general data's counter counts the switch; an
// index past the counter table counts nothing, with a warning.
TEST_F(PlayerDebugTest, MenuSwitchReplacesThePlayerAndCountsIt) {
    struct Case {
        uint16_t counter;
        int16_t expected;  // counter 5 after the switch
    } cases[] = {{5, 4}, {0, 3}, {kGameCounterCount, 3}};
    const MenuSpecial special = MENU_GetSpecialCallback(4);
    const int32_t state = g_mainLoop.state;
    g_mainLoop.state = MAINSTATE_PLAY;
    std::vector<uint8_t> general(kGeneralGameDataSize);
    Begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        Birth(kNyra);
        memcpy(general.data() + kGeneralCharacterSwitchCounterOffset, &c.counter, 2);
        g_generalGameData = general.data();
        GAMEVAR_SetCounter(5, 3);
        g_gameTracker.playerObjectId = kNyra;
        g_gameTracker.characterSwitchId = kUrban;
        FadeChannel& fade = g_gameTracker.fadeChannels[FADE_LEVEL];
        fade = FadeChannel{};
        testing::internal::CaptureStderr();
        EXPECT_EQ(special(0), 0);
        fade.current = 100.0f;
        EXPECT_EQ(special(0), 0);
        EXPECT_EQ(PlayerObjectId(), kNyra);  // not before the screen is dark
        EXPECT_EQ(special(0), 0);
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(PlayerObjectId(), kUrban);
        EXPECT_EQ(g_gameTracker.characterSwitchId, 0);
        EXPECT_EQ(GAMEVAR_GetCounter(5), c.expected);
        EXPECT_EQ(warnings.find("is no counter") != std::string::npos, c.counter >= kGameCounterCount) << warnings;
        fade.current = 0.0f;
        EXPECT_EQ(special(0), 1);
        Clear();
    }
    GAMEVAR_SetCounter(5, 0);
    g_mainLoop.state = state;
}

}  // namespace
