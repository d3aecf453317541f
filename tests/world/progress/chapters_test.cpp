// Chapters: selecting and starting them, their start times and start points,
// the carried items they give, the rewards' extras and level code's
// questions.
#include <gtest/gtest.h>

#include <cstring>

#include "core/game_variables.h"
#include "platform/pc/fatal_error.h"
#include "tests/world/progress/general_data_fixture.h"
#include "world/game_tracker.h"
#include "world/progress/chapters.h"
#include "world/save/profile_data.h"
#include "world/save/saved_memory.h"

namespace {

// The tests write raw fields into the fixture's chapter and level tables and into the live save
// image, call the CHAPTER functions, then read the outcome from the save images, the profile's
// chapter rows and the game variables. The current chapter held in the save image ties them
// together: it decides whether a start is a repeat and whose items are given. All this state is
// global and outlives a test, so setup rebuilds it and teardown detaches the tables again.
GeneralDataFixture s_general;

class ChaptersTest : public testing::Test {
protected:
    // A count of 3 makes 0 to 2 the valid chapters, which is why 7 and 3 serve as indices beyond
    // the table below. Separate mode is switched off because starts and item setup behave
    // differently under it.
    void SetUp() override {
        s_general.Install();
        s_general.SetChapterCount(3);
        memset(g_gameTracker.unitName, 0, sizeof g_gameTracker.unitName);
        g_gameTracker.playTimeUs = 0;
        SAVE_InitSavedMemory();
        GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, true);
    }
    void TearDown() override {
        GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, true);
        // The pointer is global, so clearing it keeps later tests in the same program from reading
        // this fixture's tables.
        g_generalGameData = nullptr;
        SAVE_InitSavedMemory();
    }
    static uint8_t* Items(int32_t chapter) { return s_general.Chapter(chapter) + kChapterItemsOffset; }
    // Carried items share the layout of a chapter's or level's item block, so the same kItems
    // offsets work on all of them.
    static const uint8_t* Carried() { return g_savedMemoryLive + kSaveItems; }
    // Start times are whole seconds while play time runs in microseconds: 90000000 reads back as
    // 90.
    static uint32_t StartSecond(int32_t chapter) { return LE_Get32(PROFILE_GetChapterRow(chapter), kChapterRowStart); }
};

TEST_F(ChaptersTest, StartingTheSameChapterAgainKeepsItsStartTime) {
    CHAPTER_Start(1);
    g_gameTracker.playTimeUs = 90000000;
    EXPECT_EQ(StartSecond(1), 0u);
    // Chapter 1 is already current, so this start must not store 90 over the 0.
    CHAPTER_Start(1);
    EXPECT_EQ(StartSecond(1), 0u);
    CHAPTER_Start(2);
    EXPECT_EQ(StartSecond(2), 90u);
    EXPECT_EQ(SAVE_GetCurrentChapter(), 2);
    EXPECT_EQ(GAMEVAR_GetInt(GV_CHAPTER), 2);
    EXPECT_EQ(GAMEVAR_GetInt(GV_NEXT_CHAPTER), 3) << "a next chapter of 0 is the one after";
    // In the separate mode every start stores a time of its own.
    GAMEVAR_Set(GV_SEPARATE_MODE, 1.0f, true);
    g_gameTracker.playTimeUs = 120000000;
    // Chapter 2 is current here as well, yet 120 is stored, in a field separate from the normal
    // start time.
    CHAPTER_Start(2);
    EXPECT_EQ(LE_Get32(PROFILE_GetChapterRow(2), kChapterRowSeparateStart), 120u);
}

TEST_F(ChaptersTest, TheStartPointAndTheChapterValuesComeFromTheRow) {
    snprintf(g_gameTracker.unitName, sizeof g_gameTracker.unitName, "elsewhere");
    memcpy(g_savedMemoryLive + kSaveRestartUnit, "kept", 5);
    LE_Put32(g_savedMemoryLive, kSaveRestartPoint, 4);
    LE_Put32(s_general.Chapter(1), kChapterValueAOffset, 11);
    LE_Put32(s_general.Chapter(1), kChapterValueBOffset, 12);
    LE_Put16(s_general.Chapter(1), kChapterNextOffset, 0);
    // A start point of 0 leaves the header's; a selection without keep still
    // sets the current unit.
    CHAPTER_Select(1, 0);
    // The second argument of the selection is the keep switch; with 0 the current unit is
    // replaced.
    EXPECT_STREQ(g_gameTracker.unitName, "unit1");
    EXPECT_STREQ(reinterpret_cast<const char*>(g_savedMemoryLive + kSaveRestartUnit), "kept");
    EXPECT_EQ(LE_GetS32(g_savedMemoryLive, kSaveRestartPoint), 4);
    EXPECT_EQ(LE_GetS32(g_savedMemoryLive, kSaveFilterValue), 11);
    EXPECT_EQ(CHAPTER_GetSecondaryValue(), 12);

    // A start point and a start unit that fills its 16 bytes.
    LE_Put16(s_general.Chapter(2), kChapterStartPointOffset, 6);
    // All 16 bytes are characters with no terminator, so the name must be read by length, and the
    // saved copy needs a terminator of its own to compare equal as a string.
    memcpy(s_general.Chapter(2) + kChapterStartUnitOffset, "abcdefghijklmnop", 16);
    snprintf(g_gameTracker.unitName, sizeof g_gameTracker.unitName, "elsewhere");
    CHAPTER_Select(2, 1);
    EXPECT_STREQ(g_gameTracker.unitName, "elsewhere") << "keep leaves the unit";
    EXPECT_STREQ(reinterpret_cast<const char*>(g_savedMemoryLive + kSaveRestartUnit), "abcdefghijklmnop");
    EXPECT_EQ(LE_GetS32(g_savedMemoryLive, kSaveRestartPoint), 6);

    // An index outside the table selects nothing.
    CHAPTER_Select(7, 0);
    EXPECT_EQ(SAVE_GetCurrentChapter(), 2);
}

TEST_F(ChaptersTest, AChaptersAmmunitionIsGivenOnceAndItemCountsNeverFall) {
    LE_Put16(Items(1), kItemsAmmo, 10);
    LE_Put16(Items(1), kItemsAmmo + 10, 3);
    Items(1)[kItemsVariable61] = 2;
    Items(1)[kItemsWeapon] = 255;
    Items(1)[kItemsWeaponHeld] = 1;
    Items(1)[kItemsFlags] = 0x21;
    Items(1)[kItemsCounts] = 4;
    Items(1)[kItemsCounts + 1] = 1;
    LE_Put16(g_savedMemoryLive, kSaveChapter, 1);
    // The chapter offers 1 of this item and 7 are already held, so the larger number has to win.
    g_savedMemoryLive[kSaveItems + kItemsCounts + 1] = 7;
    CHAPTER_SetupInventory();
    // The second call is what tests "once": ammunition added twice would read 20 and 6 instead of
    // 10 and 3.
    CHAPTER_SetupInventory();
    EXPECT_EQ(LE_GetS16(Carried(), kItemsAmmo), 10);
    EXPECT_EQ(LE_GetS16(Carried(), kItemsAmmo + 10), 3);
    EXPECT_EQ(Carried()[kItemsWeaponHeld], 1);
    EXPECT_EQ(Carried()[kItemsFlags], 0x21);
    EXPECT_EQ(Carried()[kItemsCounts], 4);
    EXPECT_EQ(Carried()[kItemsCounts + 1], 7) << "a larger count stays";
    EXPECT_EQ(GAMEVAR_Get(83), 4.0f) << "item slot 5";
    EXPECT_EQ(GAMEVAR_Get(84), 7.0f) << "item slot 6";
    EXPECT_EQ(GAMEVAR_Get(61), 2.0f);
    EXPECT_EQ(GAMEVAR_Get(62), -1.0f) << "255 is no weapon";
    // A set bit means the chapter's ammunition is still to be given. Chapter 1 clears bit 1: 0xFF
    // without 0x02 is 0xFD.
    EXPECT_EQ(LE_Get8(g_savedMemoryLive, kSaveAmmoChapters), 0xFDu);

    // The chapter of the carried items may be chosen; one beyond the table
    // is ignored.
    LE_Put16(Items(2), kItemsAmmo, 5);
    CHAPTER_SetInventoryChapter(2);
    EXPECT_EQ(LE_GetS16(g_savedMemoryLive, kSaveItemsChapter), 2);
    // Chapter 2's bit was still set, so its 5 rounds are added to the 10 already carried.
    EXPECT_EQ(LE_GetS16(Carried(), kItemsAmmo), 15);
    CHAPTER_SetInventoryChapter(3);
    EXPECT_EQ(LE_GetS16(g_savedMemoryLive, kSaveItemsChapter), 2);
}

// In the separate mode the level's items are taken as they are, then the
// rewards' extras: with reward bit 5 the weapon is cleared before completed
// chapters give theirs.
TEST_F(ChaptersTest, TheSeparateModeTakesTheLevelsItemsAndTheRewardsExtras) {
    s_general.SetLevel(0, 3, 1, {"pu4"});
    uint8_t* block = s_general.Level(0) + kLevelItemsOffset;
    // Weapon 9 is the level's own; reading 0 later proves that the reward cleared it, not that it
    // was missing.
    block[kItemsWeapon] = 9;
    block[kItemsFlags] = 0x01;
    LE_Put16(block, kItemsAmmo, 30);
    Items(1)[kItemsWeapon] = 255;
    Items(1)[kItemsFlags] = 0x08;
    Items(2)[kItemsWeapon] = 6;
    snprintf(g_gameTracker.unitName, sizeof g_gameTracker.unitName, "pu4");
    // In the normal mode this 50 would survive as the larger count.
    g_savedMemoryLive[kSaveItems + kItemsCounts] = 50;
    GAMEVAR_Set(GV_SEPARATE_MODE, 1.0f, true);

    LE_Put32(g_profileData, kProfileRewardBits, 1u << 5);
    CHAPTER_SetupInventory();
    // Chapter 2 has weapon 6, but it may not give it before chapter 1 is completed.
    EXPECT_EQ(Carried()[kItemsWeapon], 0) << "no chapter is completed";
    EXPECT_EQ(LE_GetS16(Carried(), kItemsAmmo), 30);
    EXPECT_EQ(Carried()[kItemsCounts], 0) << "the level's count, not the larger";

    PROFILE_GetChapterRow(1)[kChapterRowCompleted] = 1;
    LE_Put32(g_profileData, kProfileRewardBits, 1u << 5 | 1u << 4);
    CHAPTER_SetupInventory();
    // Chapter 1 completed: its weapon (none) and flags; chapter 2 follows a
    // completed chapter: its weapon.
    EXPECT_EQ(Carried()[kItemsWeapon], 6);
    EXPECT_EQ(GAMEVAR_Get(62), 6.0f);
    // 0x01 is the level's flag and 0x08 chapter 1's; 0x04 is set in neither block and comes with
    // the rewards.
    EXPECT_EQ(Carried()[kItemsFlags], 0x01 | 0x04 | 0x08);
}

TEST_F(ChaptersTest, LevelCodeAsksAboutTheChapter) {
    LE_Put16(g_savedMemoryLive, kSaveChapter, 1);
    // Chapter names match without regard to case: CHAPTER1, Chapter2 and chapter2 are all accepted
    // in these tests.
    EXPECT_TRUE(CHAPTER_IsCurrent("CHAPTER1"));
    EXPECT_FALSE(CHAPTER_IsCurrent("chapter2"));
    CHAPTER_SetSecondaryValue(-5);
    EXPECT_EQ(CHAPTER_GetSecondaryValue(), -5);
    EXPECT_EQ(LE_GetS32(g_savedMemoryLive, kSaveChapterValueB), -5);
    // Flags 0 to 63 fill two 32-bit words. 0 and 31 set the outer bits of the first, 32 and 63
    // those of the second; 64 and -1 must leave both words alone.
    for (int32_t n : {0, 31, 32, 63, 64, -1}) SAVE_SetGameFlag(n);
    EXPECT_EQ(LE_Get32(g_savedMemoryLive, kSaveLevelCodeBits), 0x80000001u);
    EXPECT_EQ(LE_Get32(g_savedMemoryLive, kSaveLevelCodeBits + 4), 0x80000001u);
    g_gameTracker.chapterMenuValue = 77;
    EXPECT_EQ(CHAPTER_GetSelectedValue(), 77);
    EXPECT_EQ(CHAPTER_FindByName("Chapter2"), 2);
}

TEST_F(ChaptersTest, AJumpToAnUnknownChapterIsFatal) {
    // The call runs in a child process, so ending the program there does not end the test run.
    EXPECT_EXIT(CHAPTER_JumpByName("nowhere"), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "chapter nowhere doesn't exist");
}

TEST_F(ChaptersTest, AJumpAsksForTheChapterAndEndsPlay) {
    LE_Put16(g_savedMemoryLive, kSaveItemsChapter, 1);
    // This is written to the live image alone, so finding 44 in the mirror shows that the jump
    // carries live data across.
    LE_Put16(g_savedMemoryLive, kSavePlayerCharacter, 44);
    g_gameTracker.exitRequest = 0;
    g_gameTracker.exitPending = 0;
    CHAPTER_JumpByName("chapter2");
    for (const uint8_t* image : {g_savedMemoryLive, g_savedMemoryMirror}) {
        EXPECT_EQ(LE_GetS16(image, kSaveNextChapter), 2);
        EXPECT_EQ(LE_GetS16(image, kSaveItemsChapter), -1);
    }
    EXPECT_EQ(LE_GetS16(g_savedMemoryMirror, kSavePlayerCharacter), 44);
    EXPECT_EQ(g_gameTracker.exitRequest, 8);
    // Teardown does not touch the exit fields, so a request left here would still stand for later
    // tests.
    g_gameTracker.exitRequest = 0;
    g_gameTracker.exitPending = 0;
}

}  // namespace
