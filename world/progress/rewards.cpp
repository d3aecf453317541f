/*
 * Judges the rewards of a packed list against the profile and the collectable counts, and keeps
 * the result as an unlocked bit in each record. Lists are read through RewardCount and RewardAt,
 * and a verdict comes from COLLECT_IsRewardConditionMet, which tries the flag conditions before
 * the percentages. The refresh rewrites the unlocked bit in both directions and in silence, while
 * the announcement only sets it and passes over records that have it already. So a refresh that
 * runs first swallows the announcement of whatever it unlocks.
 */
#include "world/progress/rewards.h"

#include <cstring>

#include "core/general_data.h"
#include "platform/host/host.h"
#include "ui/localization.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/progress/collectables.h"
#include "world/save/profile_data.h"

namespace {

// While set, every reward counts as met.
constexpr uint32_t kAllRewardsFlag = 0x400000;
constexpr uint32_t kConditionGameCompleted = 0x001;
constexpr uint32_t kConditionProfileFlag7 = 0x002;
constexpr uint32_t kConditionAllLevels = 0x004;
constexpr uint32_t kConditionNever = 0x008;
constexpr uint32_t kConditionChapterAllLevels = 0x010;
constexpr uint32_t kConditionCurrentChapter = 0x020;  // also keeps the reward from being announced
// Two bits with one meaning: either of them alone asks for the test.
constexpr uint32_t kConditionHardCompleted = 0x0C0;
constexpr uint32_t kConditionDoneGame = 0x100;
// The union of all the conditions above; a reward with none of these bits depends on its
// percentages alone.
constexpr uint32_t kConditionBits = 0x1FF;
constexpr int32_t kSpecialCategory = 3;
constexpr int32_t kFirstRewardSlot = 5;

// Indexed by category. Once an entry is set, further rewards of that category stay silent and are
// not unlocked by the announcement, only by a refresh.
bool s_shown[kRewardCategoryCount];
bool s_warnedChapter;

// A null list and a negative stored count both read as empty, so the loops below need no check of
// their own.
int32_t RewardCount(const uint8_t* list) {
    if (!list) return 0;
    int32_t count;
    memcpy(&count, list + kRewardListCountOffset, sizeof count);
    return count > 0 ? count : 0;
}

// The list holds 4-byte pointers to the records, not the records themselves. The index must lie
// below RewardCount; nothing is checked here.
RewardRecord* RewardAt(const uint8_t* list, int32_t n) {
    Ptr32<RewardRecord> slot;
    memcpy(&slot, list + kRewardListRewardsOffset + 4 * uint32_t(n), sizeof slot);
    return slot.Get();
}

// Below the requirement fails; a requirement of 0 or a total of 0 is no test.
bool PercentReached(int32_t required, int32_t collected, int32_t total) {
    if (required <= 0 || total == 0) return true;
    // The division rounds down: with 50 required, 7 of 15 gives 46 and fails, 8 of 15 gives 53 and
    // passes. The product is taken in 64 bits so that it cannot overflow.
    return int64_t(collected) * 100 / total >= required;
}

// The flag conditions in their order; any that fails fails the reward.
bool ConditionsMet(const RewardRecord& reward) {
    const uint32_t flags = reward.flags;
    // The record counts chapters from 1, with 0 for the whole game, while the profile calls count
    // from 0; hence n - 1 throughout.
    const int32_t n = reward.chapter;
    if ((flags & kConditionGameCompleted) && !PROFILE_IsGameCompleted()) return false;
    if ((flags & kConditionProfileFlag7) &&
        !(g_profileData && (LE_Get16(g_profileData, kProfileFlags) & PROFILEFLAG_SEVEN)))
        return false;
    if ((flags & kConditionChapterAllLevels) && n > 0 && !PROFILE_IsChapterFullyCompleted(n - 1)) return false;
    if ((flags & kConditionAllLevels) && !PROFILE_AreAllLevelsCompleted()) return false;
    if (flags & kConditionNever) return false;
    if ((flags & kConditionHardCompleted) && n > 0 &&
        !(PROFILE_IsLevelUnlocked(n - 1) && PROFILE_IsChapterCompletedMode2(n - 1)))
        return false;
    if ((flags & kConditionCurrentChapter) && n != 0 && SAVE_GetCurrentChapter() != n - 1) return false;
    return true;
}

// The chapter counts from 0 here. Each chapter from 1 on owns two neighbouring bits for specials 1
// and 2: chapter 1 has bits 0 and 1, and special 2 of chapter 4 is bit 2 + 8 - 3 = 7.
bool SpecialCollected(int32_t special, int32_t chapter) {
    if (chapter == 0 || !g_profileData) return false;
    const int32_t bit = special + 2 * chapter - 3;
    return bit >= 0 && bit < 32 && (LE_Get32(g_profileData, kProfileSpecialBits) >> bit & 1u);
}

bool PercentagesMet(const RewardRecord& reward) {
    const int32_t n = reward.chapter;
    // A negative chapter asks for no percentages at all.
    if (n < 0) return true;
    if (n == 0) {
        for (int32_t k = 0; k < 3; ++k)
            if (!PercentReached(reward.required[k], COLLECT_SumCollected(k), COLLECT_SumTotal(k))) return false;
        return true;
    }
    const int32_t chapter = n - 1;
    for (int32_t k = 0; k < 2; ++k)
        if (!PercentReached(reward.required[k], COLLECT_GetChapterCount(k, chapter), COLLECT_GetChapterTotal(k, chapter)))
            return false;
    // For this category the third number names a special to be collected and is not a percentage.
    if (reward.category == kSpecialCategory && reward.required[2] > 0)
        return SpecialCollected(reward.required[2], chapter);
    return PercentReached(reward.required[2], COLLECT_GetChapterCount(2, chapter), COLLECT_GetChapterTotal(2, chapter));
}

}  // namespace

bool COLLECT_IsRewardConditionMet(const void* p) {
    const RewardRecord& reward = *static_cast<const RewardRecord*>(p);
    // Comes before the all-rewards flag, so even that flag cannot unlock such a reward.
    if (reward.chapter > kProfileChapterRowCount) {
        if (!s_warnedChapter)
            HOST_DebugOutput("WARNING: a reward names a chapter beyond the profile's five; it is never met\n");
        s_warnedChapter = true;
        return false;
    }
    if (g_gameTracker.gameFlags & kAllRewardsFlag) return true;
    if (reward.flags & kConditionBits) {
        // A completed game meets this reward at once, past its other conditions and percentages.
        // Before that the bit fails nothing by itself: flags 0x108 are met only through game
        // completion.
        if ((reward.flags & kConditionDoneGame) && PROFILE_IsGameCompleted()) return true;
        if (!ConditionsMet(reward)) return false;
    }
    return PercentagesMet(reward);
}

int32_t COLLECT_CountMetRewards(const void* rewardList) {
    const uint8_t* list = static_cast<const uint8_t*>(rewardList);
    int32_t met = 0;
    for (int32_t n = 0; n < RewardCount(list); ++n) met += COLLECT_IsRewardConditionMet(RewardAt(list, n));
    return met;
}

bool COLLECT_IsRewardMetById(const void* rewardList, int32_t id) {
    const uint8_t* list = static_cast<const uint8_t*>(rewardList);
    for (int32_t n = 0; n < RewardCount(list); ++n)
        if (RewardAt(list, n)->id == id) return COLLECT_IsRewardConditionMet(RewardAt(list, n));
    return false;
}

bool COLLECT_IsRewardMetByType(const void* rewardList, int32_t type) {
    const uint8_t* list = static_cast<const uint8_t*>(rewardList);
    for (int32_t n = 0; n < RewardCount(list); ++n)
        if (RewardAt(list, n)->type == type) return COLLECT_IsRewardConditionMet(RewardAt(list, n));
    return false;
}

// Reads the stored bit without judging again, so it can differ from STATS_IsRewardAvailable until
// the next refresh.
bool STATS_IsRewardUnlocked(int16_t id) {
    const uint8_t* list = static_cast<const uint8_t*>(GENERAL_GetRewardList());
    for (int32_t n = 0; n < RewardCount(list); ++n)
        if (const RewardRecord* reward = RewardAt(list, n); reward && reward->id == id)
            return (reward->flags & REWARD_UNLOCKED) != 0;
    return false;
}

bool STATS_IsRewardAvailable(int16_t id) {
    return COLLECT_IsRewardMetById(GENERAL_GetRewardList(), id);
}

void COLLECT_RefreshRewardUnlocks(const void* rewardList) {
    const uint8_t* list = static_cast<const uint8_t*>(rewardList);
    for (int32_t n = 0; n < RewardCount(list); ++n) {
        RewardRecord* reward = RewardAt(list, n);
        // An unlocked reward is locked again when its condition no longer holds, as one tied to
        // the current chapter does after a chapter change.
        reward->flags = COLLECT_IsRewardConditionMet(reward) ? reward->flags | REWARD_UNLOCKED
                                                              : reward->flags & ~REWARD_UNLOCKED;
    }
}

// A category outside the list's text numbers has no text and no place in the
// shown table: such a reward is unlocked by the refresh but never announced.
bool COLLECT_ShowNewRewards(const void* rewardList, int32_t* anyNew) {
    const uint8_t* list = static_cast<const uint8_t*>(rewardList);
    int32_t slot = kFirstRewardSlot;
    bool announced = false;
    for (int32_t n = 0; n < RewardCount(list); ++n) {
        RewardRecord* reward = RewardAt(list, n);
        const int32_t category = reward->category;
        if ((reward->flags & REWARD_UNLOCKED) || (reward->flags & kConditionCurrentChapter)) continue;
        if (category >= kRewardCategoryCount || s_shown[category] || !COLLECT_IsRewardConditionMet(reward)) continue;
        // The list begins with a table of 16-bit text numbers, one per category.
        int16_t text;
        memcpy(&text, list + 2 * uint32_t(category), sizeof text);
        UI_SetTextSlot(slot++, LOCALS_GetText(text));
        s_shown[category] = true;
        reward->flags |= REWARD_UNLOCKED;
        announced = true;
    }
    // Looks at the whole run, so it can be set although this call announced nothing.
    if (anyNew) *anyNew = s_shown[1] || s_shown[10];
    return announced;
}

void COLLECT_ResetShownRewards() {
    memset(s_shown, 0, sizeof s_shown);
}
