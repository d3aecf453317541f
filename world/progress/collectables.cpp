#include "world/progress/collectables.h"

#include <cstring>

#include "core/game_variables.h"
#include "core/trace/call_record.h"
#include "ui/screens.h"
#include "world/game_tracker.h"
#include "world/save/saved_memory.h"

float g_timeTrialDirection;
float g_timeTrialMark;

// The statistics come with the chapters and rewards; until then there is
// nothing to publish.
void COLLECT_Publish(int32_t) {}

bool COLLECT_ShowNewRewards(const void*, int32_t* anyNew) {
    TRACE_NoteCall("COLLECT_ShowNewRewards");
    if (anyNew) *anyNew = 0;
    return false;
}

void COLLECT_OpenRewardsScreen() {
    g_gameTracker.playState = PLAYSTATE_LEVEL_FINISHED;
    UI_PushScreen(62, 0);
}

void COLLECT_ClearLevelProgress() {
    TRACE_NoteCall("COLLECT_ClearLevelProgress");
}

void COLLECT_ResetLevelCounters() {
    if (g_savedMemoryLive) memset(g_savedMemoryLive + kSaveLevelCounters, 0, kSaveLevelCountersSize);
    GAMEVAR_Set(GV_LEVEL_DEATHS, 0.0f, true);
    GAMEVAR_Set(GV_LEVEL_PICKUPS, 0.0f, true);
}

// The reward list's flags come with the rewards.
void COLLECT_RefreshRewardUnlocks() {
    TRACE_NoteCall("COLLECT_RefreshRewardUnlocks");
}
