#pragma once
#include <cstdint>

// Writes the collectable statistics into their game variables; with partial
// set only the per-level ones.
void COLLECT_Publish(int32_t partial);
// Announces the rewards of the list that became available; true when any
// was shown. The second answer tells whether any of them is new.
bool COLLECT_ShowNewRewards(const void* rewardList, int32_t* anyNew);
// The countdown ran out: the level counts as finished and the rewards screen
// (62) opens.
void COLLECT_OpenRewardsScreen();

// The time-trial timer, game variable 549, in seconds: it counts down while
// the direction is negative and up while it is positive. The frame timing
// plays a tick sound each time it falls below the mark, and lowers the mark
// by one second.
extern float g_timeTrialDirection;
extern float g_timeTrialMark;
// Clears the 11-byte level-progress block of the statistics (every level
// start).
void COLLECT_ClearLevelProgress();
// Zeroes the per-level counters of all 15 levels in the live header and
// game variables 481 and 482.
void COLLECT_ResetLevelCounters();
// Refreshes the unlock flags of the general data's reward list.
void COLLECT_RefreshRewardUnlocks();
