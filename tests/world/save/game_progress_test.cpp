// The progress of the game and the profile data: collected pickups, the
// dialogue log, level and chapter ends with their times, the carried items,
// the level table's lookups, objectives and the profile's reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "camera/camera_options.h"
#include "core/game_variables.h"
#include "player/equipment/equipment.h"
#include "tests/player/equipment_test_kit.h"
#include "tests/world/instance/instance_test_kit.h"
#include "tests/world/progress/general_data_fixture.h"
#include "ui/menus/menu_tables.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/save/game_progress.h"
#include "world/save/profile_data.h"
#include "world/save/saved_memory.h"

namespace {

// Static because its addresses must fit 32-bit slots. The tests share it, and Install in SetUp
// empties it before each one.
GeneralDataFixture s_general;

// Gives each test an empty data record, fresh saved memory and no player. A test then adds the
// rows it needs and reads results straight from the live and mirror images, the profile data and
// the game variables.
class GameProgressTest : public instancetest::InstanceTest {
protected:
    void SetUp() override {
        s_general.Install();
        memset(g_gameTracker.unitName, 0, sizeof g_gameTracker.unitName);
        g_gameTracker.playerInstance = nullptr;
        g_gameTracker.playTimeUs = 0;
        g_gameTracker.frameTimeUs = 0;
        SAVE_InitSavedMemory();
        GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, true);
    }
    void TearDown() override {
        GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, true);
        GAMEVAR_Set(GV_COUNTDOWN, 0.0f, true);
        // Removes the override that the header test puts on condition 42, which would otherwise
        // reach later tests.
        MENU_OverrideCondition(42, nullptr);
        while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
        // The header test points this at a PlayerData on its own stack, so it must not outlive
        // that test.
        gPlayer = nullptr;
        g_gameTracker.playerInstance = nullptr;
        g_generalGameData = nullptr;
        SAVE_InitSavedMemory();
    }
    static void SetUnit(const char* name) {
        snprintf(g_gameTracker.unitName, sizeof g_gameTracker.unitName, "%s", name);
    }
    // Writes the chapter to the live image and to the mirror, so code reading either one sees the
    // same value.
    static void SetChapter(int32_t chapter) {
        LE_Put16(g_savedMemoryLive, kSaveChapter, uint32_t(chapter));
        LE_Put16(g_savedMemoryMirror, kSaveChapter, uint32_t(chapter));
    }
    // Joins the lines from oldest to newest. The newline after each line comes from the log
    // itself, not from here.
    static std::string Log() {
        std::string text;
        for (int32_t i = 0; i < SAVE_DialogueLogCount(); ++i) text += SAVE_DialogueLogLine(i);
        return text;
    }
};

// The list holds 140 ids; one more is refused and the level-code bits that
// follow the list keep their values.
TEST_F(GameProgressTest, CollectedPickupsAreKeptOnceAndTheListStopsWhereItEnds) {
    EXPECT_TRUE(PROFILE_AddCollectedIntro(7));
    EXPECT_FALSE(PROFILE_AddCollectedIntro(7));
    EXPECT_EQ(LE_GetS16(g_profileData, kProfileCollectedCount), 1);
    // A marker in the bits right behind the list, set before the list is filled, so a write past
    // the last entry would show up below.
    LE_Put16(g_profileData, kProfileLevelCodeBits, 0xBEEF);
    // With a capacity of 140 the loop adds 139 ids, 100 to 238. Together with 7 they fill the list
    // exactly.
    for (int32_t id = 100; id < 100 + kProfileCollectedCapacity - 1; ++id) EXPECT_TRUE(PROFILE_AddCollectedIntro(id));
    EXPECT_FALSE(PROFILE_AddCollectedIntro(5000));
    EXPECT_FALSE(PROFILE_IsIntroCollected(5000));
    EXPECT_EQ(LE_GetS16(g_profileData, kProfileCollectedCount), kProfileCollectedCapacity);
    EXPECT_EQ(LE_Get16(g_profileData, kProfileLevelCodeBits), 0xBEEF);

    // Carries the profile's list over to the saved memory as dead intros. The first id, 7, and the
    // last, 238, show that both ends of the list are covered.
    PROFILE_ApplyCollectedIntros();
    EXPECT_TRUE(SAVE_IsIntroDead(7));
    EXPECT_TRUE(SAVE_IsIntroDead(238));
    // A count beyond the list from a profile file reads as the full list.
    LE_Put16(g_profileData, kProfileCollectedCount, 30000);
    // Id 238 is in the last entry, so finding it shows that the search still reaches the list's
    // end, while the refused add shows that nothing goes to entry 30000.
    EXPECT_TRUE(PROFILE_IsIntroCollected(238));
    EXPECT_FALSE(PROFILE_AddCollectedIntro(5001));
}

TEST_F(GameProgressTest, TheDialogueLogDropsItsOldestLinesToMakeRoom) {
    // 100 bytes in use, then a line of 200 characters: the oldest five go,
    // which of three lines leaves the newest, and then the line fits.
    SAVE_DialogueLogAdd(std::string(31, 'a').c_str());
    // A stored line takes its characters plus a newline and a terminator, so these three use 33 +
    // 33 + 34 = 100 bytes of the 256.
    SAVE_DialogueLogAdd(std::string(31, 'b').c_str());
    SAVE_DialogueLogAdd(std::string(32, 'c').c_str());
    ASSERT_EQ(SAVE_DialogueLogCount(), 3);
    // The line needs 202 bytes and 100 + 202 is over 256. After the drop 34 + 202 = 236 bytes are
    // in use.
    SAVE_DialogueLogAdd(std::string(200, 'd').c_str());
    EXPECT_EQ(Log(), std::string(32, 'c') + "\n" + std::string(200, 'd') + "\n");
    // With 236 bytes in use a line of 30 drops all but the newest.
    SAVE_DialogueLogAdd(std::string(30, 'e').c_str());
    // 236 + 32 = 268 does not fit either. Dropping the c line leaves 202 + 32 = 234.
    EXPECT_EQ(Log(), std::string(200, 'd') + "\n" + std::string(30, 'e') + "\n");
    SAVE_DialogueLogDrop(1);
    EXPECT_EQ(Log(), std::string(30, 'e') + "\n");
    SAVE_DialogueLogDrop(1);
    EXPECT_EQ(SAVE_DialogueLogCount(), 0) << "a single line is dropped whole";

    // An eleventh line drops the five oldest first.
    for (char c = 'a'; c < 'a' + 10; ++c) SAVE_DialogueLogAdd(std::string(3, c).c_str());
    // Ten lines of three characters use only 50 bytes, so here it is the number of lines, not the
    // text's size, that forces the drop. Lines f to j remain, and the new one makes six.
    SAVE_DialogueLogAdd("kkk");
    EXPECT_EQ(Log(), "fff\nggg\nhhh\niii\njjj\nkkk\n");
    // With six lines the last index is 5. An index outside the log gives a fixed text, so callers
    // get a readable string and not a null.
    EXPECT_STREQ(SAVE_DialogueLogLine(6), "DIALOG INDEX OUT OF RANGE");
    EXPECT_STREQ(SAVE_DialogueLogLine(-1), "DIALOG INDEX OUT OF RANGE");

    // A line of 255 characters or more is never added; dropping keeps the
    // newest line.
    SAVE_DialogueLogAdd(std::string(255, 'z').c_str());
    // 255 characters would need 257 bytes with newline and terminator, more than the whole text
    // area. The count of 6 shows that the line is refused before older ones are dropped for it.
    EXPECT_EQ(SAVE_DialogueLogCount(), 6);
    // Asking for more lines than there are keeps the newest, so 9 of 6 leaves one. Only a drop
    // from a log that already holds a single line empties it, and a drop of 0 does nothing.
    SAVE_DialogueLogDrop(9);
    EXPECT_EQ(Log(), "kkk\n");
    SAVE_DialogueLogDrop(0);
    EXPECT_EQ(Log(), "kkk\n");
}

// The log comes from save files: a count beyond ten or lines that do not
// follow each other empty it instead of being read past its text.
TEST_F(GameProgressTest, ADamagedDialogueLogIsEmptied) {
    // Values written over a valid two-line log: its line count and the offset at which its second
    // line starts.
    struct Case {
        int32_t count;
        uint16_t secondLine;
    };
    // 11 and -1 are counts outside 0 to 10. The last two keep the right count but move the second
    // line: 300 is past the 256 bytes of text, and 3 falls inside the first line.
    const Case cases[] = {{11, 4}, {-1, 4}, {2, 300}, {2, 3}};
    for (const Case& c : cases) {
        SAVE_DialogueLogAdd("abc");
        SAVE_DialogueLogAdd("def");
        // The log's layout is a 32-bit count, ten 16-bit line starts from + 4 and the text from +
        // 24, so the second line's start is at + 6.
        LE_Put32(g_savedMemoryLive, kSaveDialogueCount, uint32_t(c.count));
        LE_Put16(g_savedMemoryLive, kSaveDialogueCount + 6, c.secondLine);
        EXPECT_EQ(SAVE_DialogueLogCount(), 0) << c.count << " " << c.secondLine;
        // After the damage is found the log has to work again from empty, with no trace of the two
        // old lines.
        SAVE_DialogueLogAdd("ghi");
        EXPECT_EQ(Log(), "ghi\n");
        // Drops the only line, so the next case starts from an empty log.
        SAVE_DialogueLogDrop(1);
    }
    // Text that runs to the end of its 256 bytes without an end.
    memset(g_savedMemoryLive + kSaveDialogueCount + 24, 'x', 256);
    // Count 1 and start 0 are valid on their own, so the only thing wrong is the text without a
    // terminator. Reading it as a string would run past the area.
    LE_Put32(g_savedMemoryLive, kSaveDialogueCount, 1);
    LE_Put16(g_savedMemoryLive, kSaveDialogueCount + 4, 0);
    EXPECT_STREQ(SAVE_DialogueLogLine(0), "DIALOG INDEX OUT OF RANGE");
}

TEST_F(GameProgressTest, UnitCodesChooseTheChapter) {
    struct Case {
        const char* code;
        int32_t number;
        int32_t chapter;
        int8_t loadingMode;
    };
    // The number picks the chapter within a code: cn 6 gives 3, cn 4 gives 2 and cn 42 gives 1.
    // Upper and lower case count the same. Where no chapter is found it becomes 0 and the loading
    // mode becomes 2.
    const Case cases[] = {{"cn", 6, 3, 0},  {"CN", 4, 2, 0}, {"cn", 42, 1, 0}, {"Lc", 0, 4, 0},
                          {"pux", 0, 0, 2}, {"zz", 1, 0, 2}, {"m", 1, 0, 2}};
    for (const Case& c : cases) {
        // Set back for each case, because a code that is found leaves the loading mode alone and
        // would show the 2 of an earlier case.
        g_gameTracker.loadingMode = 0;
        SAVE_SetChapterFromUnitName(c.code, c.number);
        EXPECT_EQ(LE_GetS16(g_savedMemoryLive, kSaveChapter), c.chapter) << c.code << c.number;
        EXPECT_EQ(LE_GetS16(g_savedMemoryMirror, kSaveChapter), c.chapter) << c.code << c.number;
        EXPECT_EQ(g_gameTracker.loadingMode, c.loadingMode) << c.code << c.number;
    }
}

TEST_F(GameProgressTest, LevelsAreFoundByTheirUnitsAndIds) {
    // The ids 4 and 9 differ from the row indices 0 and 1, so a lookup that mixed up the two would
    // fail.
    s_general.SetLevel(0, 4, 1, {"pu1", "pu2"});
    s_general.SetLevel(1, 9, 1, {"gr1"});
    struct Case {
        const char* unit;
        const char* name;
        int32_t id;
        int32_t indexByName;
        int32_t indexOfId9;
    };
    // Names match without regard to case. An unknown name gives id -1 but index 0, so an index
    // alone does not tell whether the unit was found. A given id decides over the name: PU2 is in
    // row 0, yet with id 9 the index is 1.
    const Case cases[] = {
        {"pu1", "PU2", 4, 0, 1},
        {"pu1", "gr1", 9, 1, 1},
        {"pu1", "nowhere", -1, 0, 1},
        // In the hub every unit is level 0.
        {"ma1", "gr1", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetUnit(c.unit);
        EXPECT_EQ(SAVE_FindLevelByUnitName(c.name), c.id) << c.unit << " " << c.name;
        // An id of -1 stands for no id, which leaves the lookup to the name.
        EXPECT_EQ(SAVE_FindLevelIndex(c.name, -1), c.indexByName) << c.unit << " " << c.name;
        EXPECT_EQ(SAVE_FindLevelIndex(c.name, 9), c.indexOfId9) << c.unit << " " << c.name;
    }
    // The last case left the hub as the current unit, where the lookup would give 0.
    SetUnit("pu1");
    EXPECT_EQ(SAVE_FindLevelByUnitName(nullptr), 4) << "the current unit";

    // The level is taken only while the header has none.
    SAVE_SetLevelFromUnitName("gr1");
    EXPECT_EQ(GAMEVAR_GetInt(GV_STATISTICS_LEVEL), 9);
    EXPECT_EQ(LE_GetS16(g_savedMemoryLive, kSaveLevel), 9);
    // Unit pu1 belongs to level 4, but the header already has 9, so nothing changes.
    SAVE_SetLevelFromUnitName("pu1");
    EXPECT_EQ(GAMEVAR_GetInt(GV_STATISTICS_LEVEL), 9);
    // The next level is simply the number plus one: 9 becomes 10 although no row has that id.
    SAVE_NextLevel();
    EXPECT_EQ(GAMEVAR_GetInt(GV_STATISTICS_LEVEL), 10);
}

// Normal play records a level's time from the chapter's clock; the separate
// mode keeps the best run, a first run counting as the best.
TEST_F(GameProgressTest, LevelAndChapterTimesAndTheirBestRuns) {
    s_general.SetChapterCount(2);
    // Both levels belong to chapter 1, with ids equal to their row numbers. The mark for a fully
    // done chapter further down depends on exactly these two.
    s_general.SetLevel(0, 0, 1, {"pu1"});
    s_general.SetLevel(1, 1, 1, {"pu2"});
    SetChapter(1);
    GAMEVAR_Set(GV_STATISTICS_LEVEL, 0.0f, true);
    uint8_t* chapter = PROFILE_GetChapterRow(1);
    uint8_t* level0 = PROFILE_GetLevelRow(0);
    uint8_t* level1 = PROFILE_GetLevelRow(1);
    LE_Put32(chapter, kChapterRowElapsed, 500);
    LE_Put32(level0, kLevelRowStart, 120);
    // The level began at 120 on the chapter's clock, which now shows 500, so its time is 500 - 120
    // = 380. The next level starts at the same 500, which leaves no gap between the two.
    SAVE_CompleteLevel();
    EXPECT_EQ(LE_Get32(level0, kLevelRowTime), 380u);
    EXPECT_EQ(LE_Get32(level1, kLevelRowStart), 500u);
    EXPECT_EQ(level0[kLevelRowReached], 1);
    EXPECT_EQ(level0[kLevelRowSeparateDone], 0);
    EXPECT_TRUE(LE_Get8(g_savedMemoryLive, kSaveStateFlags) & SAVEHDR_CHAPTER_DONE);

    GAMEVAR_Set(GV_SEPARATE_MODE, 1.0f, true);
    GAMEVAR_Set(GV_STATISTICS_LEVEL, 1.0f, true);
    struct Run {
        uint32_t seconds;
        uint32_t best;
    };
    // Level 1 has no time yet, so 300 is taken as its best. 400 is slower and leaves it, and 250
    // replaces it.
    for (const Run& run : {Run{300, 300}, Run{400, 300}, Run{250, 250}}) {
        LE_Put32(chapter, kChapterRowSeparateElapsed, run.seconds);
        // Set anew for each run, so the zero checked below can only come from completing the
        // level.
        GAMEVAR_Set(GV_COUNTDOWN, 10.0f, true);
        SAVE_CompleteLevel();
        EXPECT_EQ(LE_Get32(level1, kLevelRowTime), run.best) << run.seconds;
        EXPECT_EQ(level1[kLevelRowSeparateDone], 1);
        EXPECT_EQ(GAMEVAR_Get(GV_COUNTDOWN), 0.0f);
        EXPECT_EQ(GAMEVAR_Get(GV_PROFILE_OPTION_36), 0.0f);
    }
    // Both of the chapter's levels done in the separate mode mark it.
    level0[kLevelRowSeparateDone] = 1;
    GAMEVAR_Set(GV_COUNTDOWN, 10.0f, true);
    SAVE_CompleteLevel();
    EXPECT_EQ(chapter[kChapterRowAllLevels], 1);
    EXPECT_TRUE(PROFILE_IsChapterFullyCompleted(1));

    // The chapter's best run, likewise.
    LE_Put32(chapter, kChapterRowElapsed, 0);
    // In this mode the chapter's elapsed field holds its best run. The 500 from normal play was
    // cleared first, as it would have beaten 900; zero counts as no run, so 900 is taken and the
    // later 950 is not.
    LE_Put32(chapter, kChapterRowSeparateElapsed, 900);
    SAVE_CompleteChapter();
    EXPECT_EQ(LE_Get32(chapter, kChapterRowElapsed), 900u);
    LE_Put32(chapter, kChapterRowSeparateElapsed, 950);
    SAVE_CompleteChapter();
    EXPECT_EQ(LE_Get32(chapter, kChapterRowElapsed), 900u);
    EXPECT_EQ(chapter[kChapterRowCompleted], 0) << "the separate mode does not complete the chapter";
}

TEST_F(GameProgressTest, CompletingTheGameMarksProfileAndHeaders) {
    s_general.SetChapterCount(2);
    SetChapter(1);
    SetUnit("ma1");
    GAMEVAR_Set(GV_DIFFICULTY, 2.0f, true);
    SAVE_CompleteGame();
    EXPECT_TRUE(PROFILE_IsGameCompleted());
    EXPECT_TRUE(PROFILE_IsLevelUnlocked(1));
    EXPECT_TRUE(PROFILE_IsChapterCompletedMode2(1));
    EXPECT_TRUE(PROFILE_IsLevelUnlocked(-1));
    // Both flags are set in both images. The mask keeps other state bits out of the comparison.
    for (const uint8_t* image : {g_savedMemoryLive, g_savedMemoryMirror})
        EXPECT_EQ(LE_Get8(image, kSaveStateFlags) & (SAVEHDR_GAME_COMPLETED | SAVEHDR_CHAPTER_DONE),
                  SAVEHDR_GAME_COMPLETED | SAVEHDR_CHAPTER_DONE);
    // Completing the game does not unlock every number: 5 is beyond the two chapters, and of the
    // negative numbers tried here -1 is accepted and -2 is not.
    EXPECT_FALSE(PROFILE_IsLevelUnlocked(5));
    EXPECT_FALSE(PROFILE_IsLevelUnlocked(-2));
}

TEST_F(GameProgressTest, PlayTimeGoesToHeadersProfileAndChapter) {
    s_general.SetChapterCount(2);
    SetChapter(1);
    LE_Put32(PROFILE_GetChapterRow(1), kChapterRowStart, 10);
    LE_Put32(g_profileData, kProfilePlaySeconds, 1000);
    // 12.5 seconds in all, of which the last frame took 0.6. The clock stood at 11.9 before that
    // frame, so it passed 12 and the profile gains one second.
    g_gameTracker.playTimeUs = 12500000;
    g_gameTracker.frameTimeUs = 600000;
    SAVE_UpdatePlayTime();
    for (const uint8_t* image : {g_savedMemoryLive, g_savedMemoryMirror})
        EXPECT_EQ(LE_Get32(image, kSavePlaySeconds), 12u);
    EXPECT_EQ(LE_Get32(g_profileData, kProfilePlaySeconds), 1001u) << "one whole second crossed";
    // The chapter's time is the total less its start: 12 - 10 = 2. Variables 277 and 279 show the
    // chapter's time and the total.
    EXPECT_EQ(LE_Get32(PROFILE_GetChapterRow(1), kChapterRowElapsed), 2u);
    EXPECT_EQ(GAMEVAR_Get(277), 2.0f);
    EXPECT_EQ(GAMEVAR_Get(279), 12.0f);
}

// Answers query 87 with the address of a 24-byte restart point: the unit name at the front and the
// point's number, 3, as a little-endian value at byte 20. The block is static, so the address
// stays valid after the return. Other queries get 0.
uint64_t AnswerRestartPoint(Instance*, uint32_t code) {
    static const char point[24] = {'p', 'u', '7', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0};
    return code == 87 ? uint64_t(reinterpret_cast<uintptr_t>(point)) : 0;
}

// Stands in for a menu condition and makes it hold whatever its argument.
uint32_t Always(int32_t) {
    return true;
}

// Her equipment: the grapple, the second pair (ammunition type 2, one
// round in each hand) and the single weapon (type 1, five rounds), armed;
// the first pair is empty, so its reserve is entry 0's.
TEST_F(GameProgressTest, TheHeaderTakesTheRestartPointAndTheCarriedItems) {
    constexpr int32_t kSingle = 50, kPair = 51, kGrapple = 52;
    kit.objects = {PLAYERKIT_EquipmentObject("single", kSingle, equiptest::Weapon(3, 1, 20)),
                   PLAYERKIT_EquipmentObject("pair", kPair, equiptest::Weapon(2, 2, 10)),
                   PLAYERKIT_EquipmentObject("grapple", kGrapple, equiptest::Item(4, 1, 1))};
    Open();
    PlayerData data{};
    gPlayer = &data;
    // Slot 3 is the weapon in use. Variable 62 selects the same slot below, which is what makes
    // items[3] 1.
    data.weaponSlot = 3;
    // Reserves are indexed by ammunition type: type 1 for the single weapon, type 2 for the second
    // pair.
    data.ammoReserve[0] = 16;
    data.ammoReserve[1] = 40;
    data.ammoReserve[2] = 20;
    PLAYER_SetSlotInstance(3, 0, equiptest::MakeEquipment(Born(Load(kSingle)), true, 0, 5));
    // One object is loaded and two instances are born from it, one for each hand of slot 2.
    ObjectData* pair = Load(kPair);
    PLAYER_SetSlotInstance(2, 0, equiptest::MakeEquipment(Born(pair), true, 0, 1));
    PLAYER_SetSlotInstance(2, 1, equiptest::MakeEquipment(Born(pair), true, 0, 1));
    PLAYER_SetSlotInstance(4, 0, equiptest::MakeEquipment(Born(Load(kGrapple)), false));
    static Instance player;
    player.queryHandler = AnswerRestartPoint;
    g_gameTracker.playerInstance = &player;
    GAMEVAR_Set(61, 4.0f, true);
    GAMEVAR_Set(62, 3.0f, true);
    GAMEVAR_Set(83, 6.0f, true);  // item slot 5
    SAVE_PrepareHeader();
    EXPECT_STREQ(reinterpret_cast<const char*>(g_savedMemoryLive + kSaveRestartUnit), "pu7");
    EXPECT_EQ(LE_GetS32(g_savedMemoryLive, kSaveRestartPoint), 3);
    const uint8_t* items = g_savedMemoryLive + kSaveItems;
    // State n sits in bit n + 1: 0x0A has bits 1 and 3 set for states 0 and 2, with bit 2 clear
    // for state 1. The mask leaves the other bits out.
    EXPECT_EQ(items[0] & 0x0E, 0x0A) << "equipment states 0 and 2";
    EXPECT_EQ(items[1], 4);
    EXPECT_EQ(items[2], 3);
    EXPECT_EQ(items[3], 1) << "the selected weapon is the one in use";
    // Loaded rounds and reserve alternate: 5 and 40 for the single weapon, 1 + 1 = 2 and 20 for
    // the second pair, 0 and 16 for the empty first pair. The six 16-bit values fill bytes 4 to
    // 15, so the item counts follow at 16.
    const int16_t ammo[6] = {5, 40, 2, 20, 0, 16};
    for (int32_t n = 0; n < 6; ++n) EXPECT_EQ(LE_GetS16(items, 4 + 2 * uint32_t(n)), ammo[n]) << n;
    EXPECT_EQ(items[16], 6);

    // No weapon selected: not held; condition 42 keeps the restart point.
    GAMEVAR_Set(62, -1.0f, true);
    MENU_OverrideCondition(42, Always);
    // The player still answers pu7, so finding eg1 after the call shows that the header's restart
    // unit was not written again.
    memcpy(g_savedMemoryLive + kSaveRestartUnit, "eg1", 4);
    SAVE_PrepareHeader();
    // The -1 of no selection is kept in one byte and so reads back as 0xFF.
    EXPECT_EQ(items[2], 0xFF);
    EXPECT_EQ(items[3], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(g_savedMemoryLive + kSaveRestartUnit), "eg1");
}

// A restore takes the profile's difficulty; one outside 0 to 3, which
// would pick tuning that does not exist, is taken as 1.
TEST_F(GameProgressTest, TheProfilesDifficultyIsTakenWithinItsRange) {
    // Takes a state first, for the restores in the loop to work from.
    SAVE_SnapshotGameState(0);
    // 3 is the last value accepted and 4 the first refused. -1 is stored as 0xFFFF and has to be
    // read as signed to count as below the range.
    for (const int16_t stored : {int16_t(2), int16_t(3), int16_t(4), int16_t(-1), int16_t(200)}) {
        LE_Put16(g_profileData, kProfileDifficulty, uint16_t(stored));
        ASSERT_TRUE(SAVE_RestoreGameState(1));
        EXPECT_EQ(GAMEVAR_GetInt(GV_DIFFICULTY), stored >= 0 && stored <= 3 ? stored : 1) << stored;
    }
}

// The profile's reset puts the camera's and the aim's axes back to not
// inverted, whatever they were.
TEST_F(GameProgressTest, AProfileResetLeavesNoAxisInverted) {
    // The order matters: entry n belongs to game variable 12 + n and to byte n of the profile's
    // sense options.
    void (*const set[4])(bool) = {CAMERA_SetOption12, CAMERA_SetOption13, CAMERA_SetOption14, CAMERA_SetOption15};
    bool (*const get[4])() = {CAMERA_GetOption12, CAMERA_GetOption13, CAMERA_GetOption14, CAMERA_GetOption15};
    // Inverts the four axes first, as a reset of axes already in their normal state would prove
    // nothing.
    for (int32_t option = 0; option < 4; ++option) set[option](true);
    for (int32_t option = 0; option < 4; ++option) EXPECT_TRUE(get[option]()) << option;
    PROFILE_Reset(0);
    // Not inverted is 1 for options 12 and 14 but -1 for 13 and 15, so the sign alone does not
    // tell whether an axis is inverted.
    const float expected[4] = {1.0f, -1.0f, 1.0f, -1.0f};
    for (int32_t option = 0; option < 4; ++option) {
        EXPECT_FALSE(get[option]()) << option;
        EXPECT_EQ(GAMEVAR_Get(12 + option), expected[option]) << option;
        EXPECT_EQ(g_profileData[kProfileSenseOptions + uint32_t(option)], 0) << option;
    }
    EXPECT_EQ(LE_Get32(g_profileData, kProfileMusicVolume), 128u);
    EXPECT_EQ(LE_GetS16(g_profileData, kProfileCharacterChoice), 100);
    EXPECT_EQ(LE_Get16(g_profileData, kProfileVersion), SAVE_GetVersion());
}

TEST_F(GameProgressTest, ObjectiveSlotsAreFilledAndSelected) {
    s_general.SetChapterCount(1);
    s_general.SetObjective(0, 0, 0, 0);
    // The only valid record here: slot 0 has no text, slot 3 has a text but 0 as its second value,
    // and slot 1 has no record at all.
    ObjectiveRecord& second = s_general.SetObjective(0, 2, 71, 1);
    s_general.SetObjective(0, 3, 72, 0);
    // Walks the slots in order and puts the last valid record into those without a valid one.
    // Slots 3 to 63 therefore share slot 2's record.
    SAVE_FillObjectiveSlots();
    const uint8_t* row = GENERAL_GetChapterRow(0);
    EXPECT_EQ(GENERAL_GetObjective(row, 1), GENERAL_GetObjective(row, 0)) << "slot 0 when none is valid before";
    EXPECT_EQ(GENERAL_GetObjective(row, 3), &second) << "an invalid record takes the last valid one";
    EXPECT_EQ(GENERAL_GetObjective(row, 63), &second);

    SAVE_SelectObjective(0, 1);
    EXPECT_EQ(GAMEVAR_Get(48), 0.0f) << "a text of 0 changes nothing";
    // Variable 48 takes the slot asked for, 5, while the text number 71 in variable 50 comes from
    // the shared record. Variable 49 tells whether that record has been shown.
    SAVE_SelectObjective(5, 0);
    EXPECT_EQ(GAMEVAR_Get(48), 5.0f);
    EXPECT_EQ(GAMEVAR_Get(49), 0.0f);
    EXPECT_EQ(GAMEVAR_Get(50), 71.0f);
    // Marks the record as shown, not the slot. That is why slot 5, selected with 0 next, still
    // reports 1.
    SAVE_SelectObjective(2, 1);
    EXPECT_EQ(second.shown, 1);
    EXPECT_EQ(GAMEVAR_Get(49), 1.0f);
    SAVE_SelectObjective(5, 0);
    EXPECT_EQ(GAMEVAR_Get(49), 1.0f) << "shown before";
    // Slots run from 0 to 63, so 64 is ignored and the selection stays at 5.
    SAVE_SelectObjective(64, 1);
    EXPECT_EQ(GAMEVAR_Get(48), 5.0f);
    SAVE_ClearObjective();
    EXPECT_EQ(GAMEVAR_Get(48), 0.0f);
    EXPECT_EQ(GAMEVAR_Get(49), 0.0f);
}

TEST_F(GameProgressTest, AChapterStartClearsTheCountersOfItsOwnLevels) {
    s_general.SetLevel(0, 2, 1, {"pu1"});
    s_general.SetLevel(1, 5, 2, {"gr1"});
    // This level is in the chapter being cleared, but its id is beyond the ids 0 to 14 checked
    // below.
    s_general.SetLevel(2, 40, 1, {"pu9"});
    // Gives each counter a value other than zero, so a cleared one stands out from one left alone.
    for (uint32_t at = kSaveLevelCounters; at < kSaveLevelCounters + kSaveLevelCountersSize; at += 4)
        LE_Put32(g_savedMemoryLive, at, 9);
    SAVE_ClearLevelState(1, 0);
    for (int32_t id = 0; id < 15; ++id) {
        const uint32_t expected = id == 2 ? 0 : 9;
        // Each id owns two 32-bit counters, 8 bytes: those of id 2 are bytes 16 to 23. Id 5
        // belongs to chapter 2 and must keep its 9s.
        EXPECT_EQ(LE_Get32(g_savedMemoryLive, kSaveLevelCounters + 8 * uint32_t(id)), expected) << id;
        EXPECT_EQ(LE_Get32(g_savedMemoryLive, kSaveLevelCounters + 8 * uint32_t(id) + 4), expected) << id;
    }
}

}  // namespace
