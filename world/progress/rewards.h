#pragma once
#include <cstdint>

// The rewards of the general data's reward list: each unlocks when its
// conditions (game and chapter completion, collectable percentages) are met,
// and newly unlocked ones are announced in heads-up text slots. A list is
// the address the general data holds (GENERAL_GetRewardList); null is an
// empty list.

// Whether the reward's conditions are met. A reward naming a chapter beyond
// the profile's five is never met (with a warning once).
bool COLLECT_IsRewardConditionMet(const void* reward);
int32_t COLLECT_CountMetRewards(const void* rewardList);
// The first reward with that id, or of that type: whether it is met; false
// when the list has none.
bool COLLECT_IsRewardMetById(const void* rewardList, int32_t id);
bool COLLECT_IsRewardMetByType(const void* rewardList, int32_t type);
// Whether the general data's reward of that id is unlocked; false for an id
// the list does not hold.
bool STATS_IsRewardUnlocked(int16_t id);
// Whether the general data's reward of that id passes its conditions now;
// false for an id the list does not hold.
bool STATS_IsRewardAvailable(int16_t id);
// Every reward's unlocked flag becomes its condition.
void COLLECT_RefreshRewardUnlocks(const void* rewardList);
// Announces each reward that became met and is not unlocked yet, once per
// category for the whole run, in text slots from 5 on, and marks it
// unlocked; rewards with flag bit 5 are never announced. The second answer
// (when asked for) tells whether category 1 or 10 has been announced in this
// run. True when anything was announced.
bool COLLECT_ShowNewRewards(const void* rewardList, int32_t* anyNew);
// Forgets which categories were announced (a new run, for the tests).
void COLLECT_ResetShownRewards();
