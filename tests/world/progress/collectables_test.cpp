// Collectables: pickups counted once for good, their statistics in game
// variables, the completion percentage and the per-level counters; rewards:
// their conditions, unlocking and announcing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/tools/locals_table.h"
#include "audio/playing_sounds.h"
#include "core/game_variables.h"
#include "tests/audio/audio_test_kit.h"
#include "tests/world/progress/general_data_fixture.h"
#include "ui/localization.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/progress/collectables.h"
#include "world/progress/rewards.h"
#include "world/save/game_progress.h"
#include "world/save/profile_data.h"
#include "world/save/save_manager.h"
#include "world/save/saved_memory.h"

namespace {

// The tests feed pickups, counts and rewards to the COLLECT functions and follow the results
// through the profile, the save images and the game variables. A pickup is credited to the chapter
// that is current in the live save image, so SetChapter comes before it; publishing then copies
// counts and totals into game variables. Completion and reward conditions are worked out from the
// same profile counts, measured against the totals in the fixture's chapter table. Which reward
// categories were already announced is kept apart from the profile and has its own reset.
GeneralDataFixture s_general;

class CollectablesTest : public testing::Test {
protected:
    // Chapters 1 and 2 are the ones whose pickups count: 30, 10 and 4 by kind, 44 together.
    // Chapter 0's fives and chapter 3's 99 are there to spoil a sum that wrongly includes them.
    // The announced categories are reset separately because resetting saved memory is not relied
    // on to do it.
    void SetUp() override {
        s_general.Install();
        s_general.SetChapterCount(4);
        s_general.SetChapterTotals(0, 5, 5, 5, true);  // chapter 0 never counts
        s_general.SetChapterTotals(1, 10, 4, 2, true);
        s_general.SetChapterTotals(2, 20, 6, 2, true);
        s_general.SetChapterTotals(3, 99, 0, 0, false);
        memset(g_gameTracker.unitName, 0, sizeof g_gameTracker.unitName);
        g_gameTracker.gameFlags = 0;
        SAVE_InitSavedMemory();
        SAVE_CreateManager();
        COLLECT_ResetShownRewards();
        GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, true);
    }
    void TearDown() override {
        // One test sets a tracker flag that makes every reward met; left on, it would upset later
        // reward tests.
        g_gameTracker.gameFlags = 0;
        g_generalGameData = nullptr;
        SAVE_InitSavedMemory();
        COLLECT_ResetShownRewards();
    }
    static void SetChapter(int32_t chapter) { LE_Put16(g_savedMemoryLive, kSaveChapter, uint32_t(chapter)); }
    static void SetCount(int32_t chapter, int32_t kind, uint8_t count) {
        // A row holds one byte per kind, kinds 0 to 2 side by side, so a count cannot exceed 255.
        PROFILE_GetChapterRow(chapter)[kChapterRowCounts + uint32_t(kind)] = count;
    }
    // A collectable instance of a type in unit 3.
    static Instance* Pickup(int32_t introId, int16_t type, int16_t special = 0, int32_t sound = 0) {
        // The instances point at these blocks after the call returns, so both arrays are static.
        // Eight slots are used in turn: a ninth call overwrites the first pickup, so a test must
        // not hold on to more than eight.
        static uint8_t blocks[8][36];
        static Instance instances[8];
        static int32_t next;
        const int32_t i = next++ % 8;
        memset(blocks[i], 0, sizeof blocks[i]);
        // The first word must be 17 for the block to be taken as a collectable; the type, the
        // special's id and the sound follow at offsets 28, 30 and 32.
        LE_Put32(blocks[i], 0, 17);
        LE_Put16(blocks[i], 28, uint16_t(type));
        LE_Put16(blocks[i], 30, uint16_t(special));
        LE_Put32(blocks[i], 32, uint32_t(sound));
        instances[i] = Instance{};
        instances[i].introBlock = blocks[i];
        instances[i].introId = introId;
        instances[i].unit = 3;
        return &instances[i];
    }
};

TEST_F(CollectablesTest, APickupCountsOnceInItsChapterAndLevel) {
    SetChapter(1);
    COLLECT_OnPickup(Pickup(40, 0));
    // The same intro id again: the profile's list of collected intros is what stops a second
    // count.
    COLLECT_OnPickup(Pickup(40, 0));
    COLLECT_OnPickup(Pickup(41, 1));
    COLLECT_OnPickup(Pickup(42, 7));
    EXPECT_EQ(COLLECT_GetChapterCount(0, 1), 1);
    EXPECT_EQ(COLLECT_GetChapterCount(1, 1), 1);
    EXPECT_TRUE(PROFILE_IsIntroCollected(40));
    EXPECT_TRUE(PROFILE_IsIntroCollected(42)) << "an unknown type is listed but not counted";
    EXPECT_EQ(GAMEVAR_Get(145), 1.0f);
    // Variables 145 and 146 are the current chapter's count and total of kind 0, here 1 of 10; 151
    // and 152 are the same pair over the counting chapters, 1 of 30.
    EXPECT_EQ(GAMEVAR_Get(146), 10.0f);
    EXPECT_EQ(GAMEVAR_Get(147), 1.0f);
    EXPECT_EQ(GAMEVAR_Get(197 + 1), 1.0f);
    EXPECT_EQ(GAMEVAR_Get(151), 1.0f);
    EXPECT_EQ(GAMEVAR_Get(152), 30.0f) << "chapters 1 and 2 count, 0 and 3 do not";

    // The level of the unit the pickup lies in: unit 3 is not loaded, so its
    // name matches no level and only the chapter counts. Directly by id:
    COLLECT_AddKind2(4);
    // Levels run from 0 to 14, so 15 has no row to raise. The chapter is credited even so, which
    // makes its count 2.
    COLLECT_AddKind2(15);
    EXPECT_EQ(PROFILE_GetLevelRow(4)[kLevelRowCounts + 2], 1);
    EXPECT_EQ(COLLECT_GetChapterCount(2, 1), 2);
    COLLECT_Publish(0);
    EXPECT_EQ(GAMEVAR_Get(400 + 4), 1.0f);

    // The sound-only type plays its sound as the exclusive sound and counts
    // nothing.
    audiotest::SoundFiles sounds;
    // Sound 612 is built from a short tone: its record names sample 3, which the bank section
    // supplies. The pickup below carries 612 as its sound.
    sounds.Load({AUDIOKIT_BankSection(3, 22050, AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(440.0f, 640, 22050, 0.5f))),
                 AUDIOKIT_RecordSection(612, AUDIOKIT_SampleRecord(3))});
    COLLECT_OnPickup(Pickup(43, 3, 0, 612));
    // The low 16 bits of the handle hold the sound's number, so the rest is masked off before
    // comparing.
    EXPECT_EQ(SOUND_GetExclusiveSound() & 0xFFFF, 612);
    EXPECT_TRUE(SOUND_IsPlaying(SOUND_GetExclusiveSound()));
    SOUND_StopAllInstances(0);
    EXPECT_FALSE(PROFILE_IsIntroCollected(43));
    // A block of another type is no collectable.
    Instance* other = Pickup(44, 0);
    // 16 in place of 17 is the one difference from a valid pickup.
    LE_Put32(static_cast<uint8_t*>(other->introBlock), 0, 16);
    COLLECT_OnPickup(other);
    EXPECT_FALSE(PROFILE_IsIntroCollected(44));
}

TEST_F(CollectablesTest, SpecialsSetTheirBitsAndCounters) {
    // The arguments are the special's place in the table, its id and its value. A pickup carries
    // the id, and the place found for it selects the bit.
    s_general.SetSpecial(3, 500, 7);
    s_general.SetSpecial(43, 501, 8);
    SetChapter(2);
    COLLECT_OnPickup(Pickup(50, 2, 501));
    EXPECT_EQ(GAMEVAR_GetCounter(13), 501);
    EXPECT_EQ(GAMEVAR_GetCounter(12), 8);
    EXPECT_EQ(GAMEVAR_Get(51), 43.0f);
    // Place 43 gives bit 43 - 41 = 2, shown in variable 444 + 2.
    EXPECT_EQ(LE_Get32(g_profileData, kProfileSpecialBits), 1u << 2);
    EXPECT_EQ(GAMEVAR_Get(444 + 2), 1.0f);
    // Specials outside 41 to 47 take bit (j - 41) mod 32; the publish that
    // follows shows bits 0 to 7.
    COLLECT_OnPickup(Pickup(51, 2, 500));
    // Place 3 gives 3 - 41 = -38, which is 26 mod 32. Bit 26 lies outside the eight published
    // ones, so variable 451 stays 0.
    EXPECT_EQ(LE_Get32(g_profileData, kProfileSpecialBits), 1u << 2 | 1u << ((3 - 41) & 31));
    EXPECT_EQ(GAMEVAR_Get(451), 0.0f);
    s_general.SetSpecial(48, 502, 9);
    COLLECT_OnPickup(Pickup(52, 2, 502));
    // Place 48 gives bit 7, the last one published, at 444 + 7.
    EXPECT_EQ(GAMEVAR_Get(451), 1.0f);
    EXPECT_EQ(GAMEVAR_Get(51), 48.0f);
}

TEST_F(CollectablesTest, ThePercentageWeighsPickupsAgainstProgress) {
    struct Case {
        // The weight is the share of progress, and pickups get the remainder: at 0.3 they make up
        // 0.7 of the result.
        float weight;
        uint8_t counts[2][3];
        bool chapters[3];
        int32_t levelsReached;
        int32_t percent;
    };
    // Chapters 0, 1 and 2 count toward the chapters done; the pickups are
    // those of chapters 1 and 2 (16 and 28 of them).
    const Case cases[] = {
        // Everything collected, every counting chapter done: exactly 100.
        {0.3f, {{10, 4, 2}, {20, 6, 2}}, {true, true, true}, 0, 100},
        // f = 16 / 44, p = 2 / 3: 0.7 x 0.3636 + 0.3 x 0.6667.
        {0.3f, {{10, 4, 2}, {0, 0, 0}}, {true, true, false}, 0, 45},
        // p = 12 levels x 0.0667 = 0.8: 0.5 x 0.3636 + 0.5 x 0.8.
        {0.5f, {{10, 4, 2}, {0, 0, 0}}, {false, false, false}, 12, 58},
        {1.0f, {{0, 0, 0}, {0, 0, 0}}, {false, false, false}, 0, 0},
    };
    for (const Case& c : cases) {
        // Level rows are only ever set to 1 in this loop, so without the reset the levels reached
        // in one case would carry into the next. It also clears the best percentage, which would
        // otherwise stay at the first case's 100.
        PROFILE_Reset(0);
        for (int32_t ch = 1; ch <= 2; ++ch)
            for (int32_t k = 0; k < 3; ++k) SetCount(ch, k, c.counts[ch - 1][k]);
        for (int32_t ch = 0; ch < 3; ++ch) PROFILE_GetChapterRow(ch)[kChapterRowCompleted] = c.chapters[ch];
        for (int32_t l = 0; l < c.levelsReached; ++l) PROFILE_GetLevelRow(l)[kLevelRowReached] = 1;
        s_general.SetCompletionWeight(c.weight);
        COLLECT_UpdateCompletion();
        EXPECT_EQ(LE_Get8(g_savedMemoryLive, kSaveCompletion), c.percent) << c.weight;
        EXPECT_EQ(LE_Get8(g_savedMemoryMirror, kSaveCompletion), c.percent) << c.weight;
    }
    EXPECT_EQ(LE_Get8(g_profileData, kProfileBestCompletion), 0) << "each case reset the profile";
    SAVE_SetProgressValue(40);
    SAVE_SetProgressValue(30);
    EXPECT_EQ(LE_Get8(g_profileData, kProfileBestCompletion), 40) << "the profile keeps the best";
}

// No counting chapter: 0 %, not a division by zero; a weight from the data
// that gives no number still gives a percentage from 0 to 100.
TEST_F(CollectablesTest, ThePercentageStaysAPercentage) {
    // With the flags cleared no chapter counts, so both the pickup total and the number of
    // chapters are 0. Every level is marked reached and the weight is 0.5, so a result of 0 also
    // shows that levels alone earn nothing here.
    for (int32_t ch = 0; ch < 4; ++ch) s_general.Chapter(ch)[kChapterFlagsOffset] = 0;
    for (int32_t l = 0; l < 15; ++l) PROFILE_GetLevelRow(l)[kLevelRowReached] = 1;
    s_general.SetCompletionWeight(0.5f);
    COLLECT_UpdateCompletion();
    EXPECT_EQ(LE_Get8(g_savedMemoryLive, kSaveCompletion), 0);

    s_general.SetChapterTotals(1, 10, 0, 0, true);
    // NaN fails both comparisons of an ordinary clamp, and converting a float that is out of range
    // to an integer is undefined, so such weights must be dealt with before the conversion.
    for (float weight : {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f}) {
        s_general.SetCompletionWeight(weight);
        COLLECT_UpdateCompletion();
        EXPECT_LE(LE_Get8(g_savedMemoryLive, kSaveCompletion), 100) << weight;
    }
}

TEST_F(CollectablesTest, TheLevelCountersFollowTheCurrentLevel) {
    GAMEVAR_Set(GV_STATISTICS_LEVEL, 3.0f, true);
    COLLECT_AddLevelCounterA();
    COLLECT_AddLevelCounterA();
    COLLECT_AddLevelCounterB();
    // Each level has 8 bytes, counter A and then counter B, so level 3 starts at 3 x 8 = 24 and
    // its second counter is at 28.
    EXPECT_EQ(LE_Get32(g_savedMemoryLive, kSaveLevelCounters + 24), 2u);
    EXPECT_EQ(LE_Get32(g_savedMemoryLive, kSaveLevelCounters + 28), 1u);
    EXPECT_EQ(GAMEVAR_Get(GV_LEVEL_DEATHS), 2.0f);
    EXPECT_EQ(GAMEVAR_Get(GV_LEVEL_PICKUPS), 1.0f);
    GAMEVAR_Set(GV_STATISTICS_LEVEL, 4.0f, true);
    COLLECT_PublishLevelCounters();
    // Level 4 has no counts yet; a 2 here would be level 3's value left standing.
    EXPECT_EQ(GAMEVAR_Get(GV_LEVEL_DEATHS), 0.0f);
    COLLECT_ResetLevelCounters();
    // Level 4 is current by now, so the reset has to reach other levels' counters too.
    EXPECT_EQ(LE_Get32(g_savedMemoryLive, kSaveLevelCounters + 24), 0u);
}

// The full publication brings the current level's two counters along;
// the partial one leaves them.
TEST_F(CollectablesTest, TheFullPublicationWritesTheLevelCounters) {
    GAMEVAR_Set(GV_STATISTICS_LEVEL, 6.0f, false);
    LE_Put32(g_savedMemoryLive, kSaveLevelCounters + 8 * 6, 7);
    LE_Put32(g_savedMemoryLive, kSaveLevelCounters + 8 * 6 + 4, 3);
    // The neighbouring level holds 50, so that reading the wrong row cannot pass unnoticed.
    LE_Put32(g_savedMemoryLive, kSaveLevelCounters + 8 * 5, 50);
    // No count can be -1, so finding it after the partial publication proves that the variables
    // were not written.
    GAMEVAR_Set(GV_LEVEL_DEATHS, -1.0f, false);
    GAMEVAR_Set(GV_LEVEL_PICKUPS, -1.0f, false);
    COLLECT_Publish(1);
    EXPECT_EQ(GAMEVAR_Get(GV_LEVEL_DEATHS), -1.0f);
    EXPECT_EQ(GAMEVAR_Get(GV_LEVEL_PICKUPS), -1.0f);
    COLLECT_Publish(0);
    EXPECT_EQ(GAMEVAR_Get(GV_LEVEL_DEATHS), 7.0f);
    EXPECT_EQ(GAMEVAR_Get(GV_LEVEL_PICKUPS), 3.0f);
    GAMEVAR_Set(GV_STATISTICS_LEVEL, 0.0f, false);
}

// --- Rewards -------------------------------------------------------------------------------

TEST_F(CollectablesTest, RewardPercentagesUseTheRightCountsAndTotals) {
    // A reward's chapter is one more than the profile's: 2 means chapter 1, and 0 means the
    // counting chapters together. Chapter 1 has 5 of 10, so 50 is met and 51 is not. Over both
    // chapters kind 2 has 1 of 4, so 25 is met and 26 is not. With -1 even 100 percent of
    // everything is met, although the counts fall short.
    struct Case {
        int16_t chapter;
        int16_t required[3];
        bool met;
    };
    // Chapter 1 has totals 10, 4, 2; chapter 2 totals 20, 6, 2. Counts: chapter
    // 1 has 5, 2, 1 and chapter 2 has 10, 3, 0.
    const Case cases[] = {
        {2, {50, 0, 0}, true},   {2, {51, 0, 0}, false}, {3, {50, 50, 0}, true}, {3, {0, 0, 1}, false},
        {0, {50, 50, 0}, true},  {0, {0, 0, 26}, false}, {0, {0, 0, 25}, true},  {-1, {100, 100, 100}, true},
    };
    SetCount(1, 0, 5);
    SetCount(1, 1, 2);
    SetCount(1, 2, 1);
    SetCount(2, 0, 10);
    SetCount(2, 1, 3);
    for (const Case& c : cases) {
        // The record's fields are, in order, id, category, special, chapter, the three required
        // percentages and the flags.
        RewardRecord reward{1, 0, 0, c.chapter, {c.required[0], c.required[1], c.required[2]}, 0};
        EXPECT_EQ(COLLECT_IsRewardConditionMet(&reward), c.met)
            << c.chapter << ": " << c.required[0] << " " << c.required[1] << " " << c.required[2];
    }
}

TEST_F(CollectablesTest, RewardFlagConditions) {
    struct Case {
        uint32_t flags;
        int16_t chapter;
        bool gameCompleted;
        bool met;
    };
    // Both marks are put on profile chapter 1 alone, so records with chapter 2 pass the 0x020 and
    // 0x0C0 conditions and records with chapter 3 fail them.
    PROFILE_GetChapterRow(1)[kChapterRowCompleted] = 1;
    PROFILE_GetChapterRow(1)[kChapterRowHardCompleted] = 1;
    SetChapter(1);
    const Case cases[] = {
        {0x001, 0, false, false}, {0x001, 0, true, true},  {0x002, 0, true, false}, {0x008, 0, true, false},
        {0x0C0, 2, false, true},  {0x0C0, 3, false, false}, {0x020, 2, false, true}, {0x020, 3, false, false},
        {0x010, 2, false, false}, {0x004, 0, false, true},
        // Bit 8 with the game completed is met at once, percentages and all.
        {0x108, 2, true, true},   {0x108, 2, false, false},
    };
    for (const Case& c : cases) {
        LE_Put16(g_profileData, kProfileFlags, c.gameCompleted ? PROFILEFLAG_GAME_COMPLETED : 0);
        // Nothing has been collected, so the 100 percent asked of the 0x108 records cannot be
        // reached; the first of them passes through the completed game alone.
        RewardRecord reward{1, 0, 0, c.chapter, {c.flags == 0x108 ? int16_t(100) : int16_t(0), 0, 0}, c.flags};
        EXPECT_EQ(COLLECT_IsRewardConditionMet(&reward), c.met) << std::hex << c.flags << " " << c.chapter;
    }
    // The tracker's flag makes every reward met.
    RewardRecord never{1, 0, 0, 0, {0, 0, 0}, 0x008};
    // The record's 0x008 was refused above even with the game completed, so only the tracker's
    // flag can make it met.
    g_gameTracker.gameFlags |= 0x400000;
    EXPECT_TRUE(COLLECT_IsRewardConditionMet(&never));
}

TEST_F(CollectablesTest, ASpecialRewardNeedsItsBit) {
    RewardRecord reward{1, 0, 3, 2, {0, 0, 2}, 0};
    EXPECT_FALSE(COLLECT_IsRewardConditionMet(&reward));
    // With both required[2] and the record's chapter at 2, the bit is 2 + 2 x 1 - 3 = 1. In a
    // record with a special, required[2] picks the bit and is not a percentage.
    LE_Put32(g_profileData, kProfileSpecialBits, 1u << (2 + 2 * 1 - 3));
    EXPECT_TRUE(COLLECT_IsRewardConditionMet(&reward));
    reward.chapter = 1;  // chapter 0 has no specials
    EXPECT_FALSE(COLLECT_IsRewardConditionMet(&reward));
    reward.chapter = 2;
    // By the same sum this asks for bit 199. Shifting a 32-bit word that far is undefined, so the
    // range has to be checked before the shift.
    reward.required[2] = 200;  // a bit beyond the word
    EXPECT_FALSE(COLLECT_IsRewardConditionMet(&reward));
}

// Two rewards of one category unlocked together: only the first is
// announced; the second is marked at the next refresh. A reward naming a
// chapter beyond the profile's five is never met.
TEST_F(CollectablesTest, NewRewardsAreAnnouncedOncePerCategory) {
    const char* texts[] = {"zero", "one", "two", "three"};
    LoadKitLocals(texts, 4);
    s_general.SetRewardText(1, 1);
    s_general.SetRewardText(2, 2);
    // These references are read after further rewards have been added, so the fixture must keep
    // records in place as the list grows.
    RewardRecord& first = s_general.AddReward(10, 1, 0, {}, 0);
    RewardRecord& second = s_general.AddReward(11, 1, 0, {}, 0);
    RewardRecord& other = s_general.AddReward(12, 2, 0, {}, 0);
    RewardRecord& quiet = s_general.AddReward(13, 2, 0, {}, 0x20);
    RewardRecord& later = s_general.AddReward(14, 2, 2, {50}, 0);
    RewardRecord& beyond = s_general.AddReward(15, 2, 6, {}, 0);
    RewardRecord& outside = s_general.AddReward(16, 40, 0, {}, 0);
    const void* list = GENERAL_GetRewardList();

    int32_t anyNew = -1;
    EXPECT_TRUE(COLLECT_ShowNewRewards(list, &anyNew));
    EXPECT_EQ(anyNew, 1);
    // Text slots are filled from 5 upwards, one for each category announced, with that category's
    // text.
    EXPECT_STREQ(UI_GetTextSlot(5), "one");
    EXPECT_STREQ(UI_GetTextSlot(6), "two");
    EXPECT_TRUE(first.flags & REWARD_UNLOCKED);
    EXPECT_FALSE(second.flags & REWARD_UNLOCKED);
    EXPECT_TRUE(other.flags & REWARD_UNLOCKED);
    EXPECT_FALSE(quiet.flags & REWARD_UNLOCKED);
    EXPECT_FALSE(later.flags & REWARD_UNLOCKED);
    // Category 40 gets no announcement, and the reward stays locked until the refresh, which does
    // not look at announcements.
    EXPECT_FALSE(outside.flags & REWARD_UNLOCKED);

    // 5 of chapter 1's 10 is the 50 percent that reward 14 asks for, so it is met from here on.
    SetCount(1, 0, 5);
    EXPECT_FALSE(COLLECT_ShowNewRewards(list, nullptr)) << "category 2 was announced in this run";
    COLLECT_RefreshRewardUnlocks(list);
    EXPECT_TRUE(second.flags & REWARD_UNLOCKED);
    EXPECT_TRUE(later.flags & REWARD_UNLOCKED);
    EXPECT_TRUE(outside.flags & REWARD_UNLOCKED);
    EXPECT_FALSE(beyond.flags & REWARD_UNLOCKED);
    // Seven rewards were added and only number 15 is unmet: its chapter 6 stands for profile
    // chapter 5, while the profile ends at 4.
    EXPECT_EQ(COLLECT_CountMetRewards(list), 6);
    EXPECT_TRUE(COLLECT_IsRewardMetById(list, 14));
    EXPECT_FALSE(COLLECT_IsRewardMetById(list, 15));
    // An id that is not in the list counts as not met.
    EXPECT_FALSE(COLLECT_IsRewardMetById(list, 99));
    // The texts were loaded for this test only, and teardown does not remove them.
    LoadKitLocals(nullptr, 0);
}

}  // namespace
