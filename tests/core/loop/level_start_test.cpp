// The level start: the character chosen, the loading presentation drawn
// while the start unit streams in, the player born at the restart point.
#include "core/loop/level_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "platform/pc/fatal_error.h"
#include "tests/world/units/world_test_kit.h"
#include "tests/ui/plain_screens.h"
#include "ui/hud/fade_groups.h"
#include "ui/hud/hud_text.h"
#include "ui/screens/screen_stack.h"
#include "world/save/saved_memory.h"

namespace {

using namespace worldtest;

constexpr int16_t kPlayer = 6;
constexpr int16_t kCheckpoint = 7;
constexpr int16_t kHiddenCheckpoint = 8;
constexpr int16_t kOtherPlayer = 9;

std::vector<std::string>* s_calls;
std::vector<int32_t>* s_screensDrawn;
std::vector<int32_t>* s_modelsDrawn;
int32_t s_frameModelDraws;

void Record(const char* name) {
    s_calls->push_back(name);
    if (std::string(name) == "UI_Draw") s_screensDrawn->push_back(UI_GetTopScreenId());
    // The frame's model draws, counted up to its end.
    if (std::string(name).rfind("GFX_DrawInstanceModel ", 0) == 0) ++s_frameModelDraws;
    if (std::string(name) == "GFX_EndFrame") {
        s_modelsDrawn->push_back(s_frameModelDraws);
        s_frameModelDraws = 0;
    }
}

UnitIntroDesc Intro(int16_t object, int32_t id, UnitPoint at) {
    return {object, id, at, 0};
}

class LevelStartTest : public WorldTest {
public:
    LevelStartTest() {
        kit.objects = {Object("crate", 1), Object("nyra", kPlayer), Object("checkpoint", kCheckpoint),
                       Object("invis_checkpoint", kHiddenCheckpoint), Object("nyra_urban", kOtherPlayer)};
        SAVE_InitSavedMemory();
        memset(g_savedMemoryLive, 0, kSavedMemorySize);
        static int16_t s_players[] = {2, kPlayer, kOtherPlayer};
        g_playerObjectList = s_players;
        GAMEVAR_Set(GV_STATISTICS_LEVEL, 0.0f, false);
        g_gameTracker.loadingMode = 2;
        s_calls = &calls;
        s_screensDrawn = &screensDrawn;
        s_modelsDrawn = &modelsDrawn;
    }
    ~LevelStartTest() override {
        g_callRecorder = nullptr;
        g_playerObjectList = nullptr;
        g_gameTracker.loadingMode = 0;
        GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, false);
        CAMERA_Init(&g_camera);
        UI_PopAllScreens();
    }

    // A unit with the player's intro, whatever else the test adds.
    void AddUnit(const std::string& name, std::vector<UnitIntroDesc> intros, std::vector<uint16_t> listed) {
        UnitDesc unit = Unit(name, int32_t(kit.units.size()) + 1);
        unit.intros = std::move(intros);
        unit.objectIds = listed;
        kit.units.push_back(unit);
        if (kit.rows.empty()) kit.rows.push_back({});
        kit.rows.push_back({name, std::move(listed)});
    }

    Instance* Start(const char* unit) {
        g_callRecorder = Record;
        GAMELOOP_StartLevel(unit, &g_gameTracker);
        g_callRecorder = nullptr;
        return g_gameTracker.playerInstance;
    }

    int Count(const char* name) const { return int(std::count(calls.begin(), calls.end(), name)); }

    std::vector<std::string> calls;
    std::vector<int32_t> screensDrawn;
    std::vector<int32_t> modelsDrawn;
    uitest::PlainScreens screens;
};

TEST_F(LevelStartTest, ThePlayerStartsAtTheLaterCheckpointWhileTheUnitStreamsIn) {
    AddUnit("gr31",
            {Intro(kPlayer, 1, {10.0f, 0.0f, 0.0f}), Intro(kCheckpoint, 2, {20.0f, 0.0f, 0.0f}),
             Intro(kHiddenCheckpoint, 3, {30.0f, 5.0f, 0.0f}), Intro(1, 4, {40.0f, 0.0f, 0.0f})},
            {1, kPlayer, kCheckpoint, kHiddenCheckpoint});
    Open();
    Instance* player = Start("gr31");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->object->objectId, kPlayer);
    EXPECT_EQ(g_gameTracker.playerCharacterId, kPlayer);
    EXPECT_EQ(player->position.x, 30.0f);
    EXPECT_EQ(player->position.y, 5.0f);
    EXPECT_EQ(g_camera.target, player);
    EXPECT_EQ(g_camera.position.x, 30.0f);
    // The other intros were born as well; a restart point means no snapshot.
    EXPECT_EQ(g_instanceLiveCount, 4);
    EXPECT_EQ(Count("SAVE_SnapshotGameState"), 0);

    // The progress screen was drawn frame after frame while the unit loaded,
    // and closed at the end.
    EXPECT_GT(screensDrawn.size(), 1u);
    for (int32_t screen : screensDrawn) EXPECT_EQ(screen, 2007);
    EXPECT_FALSE(UI_IsMenuOpen());
    EXPECT_FALSE(GAMELOOP_IsLoadingActive());
    EXPECT_EQ(g_gameTracker.loadingMode, 0);
    EXPECT_EQ(g_gameTracker.fadeChannels[9].current, 100.0f);
    EXPECT_EQ(g_gameTracker.fadeChannels[9].target, 0.0f);
}

// The loading presentation follows the tracker's mode: the progress value
// picks the screen, mode 3 presents the character's model.
TEST_F(LevelStartTest, TheLoadingPresentationFollowsTheMode) {
    AddUnit("gr31", {Intro(kPlayer, 1, {})}, {kPlayer});
    kit.objects[1].boundingRadius = 50.0f;  // seen by the camera standing on it
    Open();
    struct Case {
        int8_t mode;
        float progress;
        int32_t screen;  // 0: the model presentation
    };
    const Case cases[] = {{2, 1.0f, 2001}, {2, 15.0f, 2001}, {2, 0.0f, 2007}, {2, 13.0f, 2005}, {3, 0.0f, 0}};
    for (const Case& c : cases) {
        calls.clear();
        screensDrawn.clear();
        modelsDrawn.clear();
        // Each case is a new game: the last one's checkpoint saved the player.
        SAVE_ResetGameState(0);
        g_gameTracker.loadingMode = c.mode;
        GAMEVAR_Set(GV_STATISTICS_LEVEL, c.progress, false);
        STREAM_DumpAllExcept(INT32_MIN, false);
        STREAM_FlushPendingReleases();
        STREAM_ResetEnterUnit();
        ASSERT_NE(Start("gr31"), nullptr);
        if (c.screen) {
            ASSERT_FALSE(screensDrawn.empty()) << c.progress;
            EXPECT_EQ(screensDrawn.front(), c.screen) << c.progress;
        } else {
            EXPECT_TRUE(screensDrawn.empty());
            EXPECT_GT(Count("INSTANCE_DrawList"), 0);
            // The presented model is drawn in the frames of the presentation.
            EXPECT_GT(std::count_if(modelsDrawn.begin(), modelsDrawn.end(), [](int32_t n) { return n > 0; }), 0);
            EXPECT_EQ(g_instanceLiveCount, 1);    // the presented model is gone again
            EXPECT_EQ(g_camera.target, nullptr);  // the end reset the camera before the player took it
        }
    }
}

// A "-PLAYER" name that names no object chooses no character: the unit's
// player intro decides, not the character the last level had.
TEST_F(LevelStartTest, AnUnknownPlayerNameChoosesNoCharacter) {
    AddUnit("ma03", {Intro(kPlayer, 1, {1.0f, 0.0f, 0.0f}), Intro(kOtherPlayer, 2, {2.0f, 0.0f, 0.0f})},
            {kPlayer, kOtherPlayer});
    Open();
    g_gameTracker.playerCharacterId = kOtherPlayer;
    snprintf(g_playerObjectName, kPlayerObjectNameSize, "%s", "nobody");
    Instance* player = Start("ma03");
    g_playerObjectName[0] = 0;
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->object->objectId, kPlayer);
    EXPECT_EQ(player->position.x, 1.0f);
    EXPECT_EQ(g_gameTracker.playerCharacterId, kPlayer);
}

// Play starts with the in-game overlay up for the player just born and
// without the heads-up texts of the play before: a hint, its panel and
// its text slot are gone.
TEST_F(LevelStartTest, PlayStartsWithTheOverlayAndNoTextOfTheLastPlay) {
    AddUnit("gr31", {Intro(kPlayer, 1, {})}, {kPlayer});
    Open();
    g_hudText.ShowHint(3);
    ASSERT_EQ(g_hudText.kind, HUDTEXT_HINT);
    ASSERT_NE(UI_GetTextSlotText(22), nullptr);
    ASSERT_NE(Start("gr31"), nullptr);
    EXPECT_TRUE(UI_IsOverlayOpen(kUIOverlayHud));
    EXPECT_EQ(g_hudText.kind, HUDTEXT_NONE);
    EXPECT_EQ(UI_GetTextSlotText(22), nullptr);
    EXPECT_TRUE(HUD_IsFadeGroupHidden(7));
}

TEST_F(LevelStartTest, UnitsStartingWithCnAndGr32TakeNoSnapshotWithoutARestartPoint) {
    for (const char* name : {"cn05", "CN06", "gr32", "gr30"}) AddUnit(name, {Intro(kPlayer, 1, {})}, {kPlayer});
    Open();
    for (const char* name : {"cn05", "CN06", "gr32", "gr30"}) {
        calls.clear();
        ASSERT_NE(Start(name), nullptr) << name;
        EXPECT_EQ(Count("SAVE_SnapshotGameState"), std::string(name) == "gr30" ? 1 : 0) << name;
    }
}

// A unit whose list names no player object leaves the choice to the first
// object of the player-object list, with a warning; a unit whose intros
// hold only another player object starts the player there, as that
// character.
TEST_F(LevelStartTest, TheCharacterFallsBackToThePlayerObjectList) {
    AddUnit("ma01", {Intro(kPlayer, 1, {1.0f, 0.0f, 0.0f})}, {1});
    AddUnit("ma02", {Intro(1, 1, {}), Intro(kOtherPlayer, 2, {2.0f, 0.0f, 0.0f})}, {kPlayer, kOtherPlayer});
    Open();
    // In the separate mode the character choice leaves the saved game's
    // character alone: the unit's object list decides.
    GAMEVAR_Set(GV_SEPARATE_MODE, 1.0f, false);
    GAMEVAR_Set(GV_CHARACTER_CHOICE, 0.0f, false);
    testing::internal::CaptureStderr();
    Instance* player = Start("ma01");
    const std::string warning = testing::internal::GetCapturedStderr();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->object->objectId, kPlayer);
    EXPECT_NE(warning.find("names no player object; the first player object is taken: 6"), std::string::npos)
        << warning;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "OBJECT_RequestByName"), calls.end());

    memset(g_savedMemoryLive, 0, kSavedMemorySize);
    player = Start("ma02");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->object->objectId, kOtherPlayer);
    EXPECT_EQ(g_gameTracker.playerCharacterId, kOtherPlayer);
    EXPECT_EQ(player->position.x, 2.0f);
}

TEST_F(LevelStartTest, AUnitWithoutAPlayerIntroIsFatal) {
    AddUnit("ma03", {Intro(1, 1, {})}, {1, kPlayer});
    Open();
    EXPECT_EXIT(Start("ma03"), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "Couldn't find a player object.");
}

// Each loading frame moves the text's alpha by 4 per frame unit, turning at
// 128 and at 64.
TEST(LoadingTickTest, TheIndicatorSwingsBetween64And128) {
    std::vector<int32_t> levels;
    for (int i = 0; i < 40; ++i) {
        g_gameTracker.timeMult = 1.0f;
        GAMELOOP_LoadingTick();
        levels.push_back(GAMELOOP_GetLoadingIndicator());
    }
    g_gameTracker.timeMult = 1.0f;
    bool high = false, low = false;
    for (size_t i = 0; i < levels.size(); ++i) {
        EXPECT_GE(levels[i], 64);
        EXPECT_LE(levels[i], 128);
        if (i > 0 && levels[i] != 128 && levels[i] != 64 && levels[i - 1] != 128 && levels[i - 1] != 64) {
            EXPECT_EQ(std::abs(levels[i] - levels[i - 1]), 4) << i;
        }
        high |= levels[i] == 128;
        low |= levels[i] == 64;
    }
    EXPECT_TRUE(high);
    EXPECT_TRUE(low);
}

}  // namespace
