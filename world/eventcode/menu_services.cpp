/*
 * Answers level code's requests for screens. A menu name is looked up in a table, the matching
 * row's hook (if it has one) runs, and only then is the screen pushed. The quit question hands a
 * message box the callback that ends play. The screen fades drive one shared fade channel, which
 * the demo hook also returns to 0.
 */
#include "world/eventcode/menu_services.h"

#include "core/fade_channels.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/loop/game_frame.h"
#include "core/util/text.h"
#include "ui/localization.h"
#include "ui/menus/menu_tables.h"
#include "ui/screens/screen_stack.h"
#include "world/eventcode/service_arguments.h"
#include "world/progress/rewards.h"
#include "world/save/game_progress.h"
#include "world/save/saved_memory.h"

namespace {

constexpr int32_t kChapterEndScreen = 4800;
constexpr int32_t kChapterEndShownVariable = 574;
constexpr int32_t kChapterEndCounter = 12;
constexpr int32_t kHubCondition = 21;
constexpr float kLastLevel = 14.0f;
constexpr int32_t kScreenFadeFrames = 20;
constexpr int32_t kDemoFadeFrames = 15;

void CompleteLevelAndShowRewards() {
    SAVE_CompleteLevel();
    SAVE_SnapshotGameState(0);
    COLLECT_ShowNewRewards(GENERAL_GetRewardList(), nullptr);
}

void BeforeDemo() {
    GAMELOOP_SetFadeChannel(FADE_CINE_LETTERBOX, 0, kDemoFadeFrames);
    GAMELOOP_SetFadeChannel(FADE_BLACK, 0, kDemoFadeFrames);
}

// Level 14 also completes the game. Level 0 of chapter 0 completes a level a second time and then
// the chapter, but only if condition 21 holds, which is asked only once both numbers are 0. The
// snapshot comes after these completions so that it is taken of their result.
void BeforeLevelComplete() {
    SAVE_CompleteLevel();
    const float level = GAMEVAR_Get(GV_STATISTICS_LEVEL);
    if (level == kLastLevel) SAVE_CompleteGame();
    if (level == 0.0f && SAVE_GetCurrentChapter() == 0 && MENU_GetConditionCallback(kHubCondition)(0)) {
        SAVE_CompleteLevel();
        SAVE_CompleteChapter();
    }
    SAVE_SnapshotGameState(0);
    GAMEVAR_ShowLevelStatistics();
    COLLECT_ShowNewRewards(GENERAL_GetRewardList(), nullptr);
}

struct NamedMenu {
    const char* name;
    int32_t screen;
    void (*before)();
};

const NamedMenu kMenus[] = {
    {"unlocks", 1040, nullptr},
    {"computer", 1041, nullptr},
    {"costume", 3001, nullptr},
    {"pianomusicmenu", 3004, nullptr},
    {"demo", 21, BeforeDemo},
    {"demo2", 21, BeforeDemo},
    {"quitMansion", 46, nullptr},
    {"LevelLoadComplete", 63, CompleteLevelAndShowRewards},
    {"backtrackmenu", 48, nullptr},
    {"LevelComplete", 50, BeforeLevelComplete},
    {"relic01peru", 3010, nullptr},
    {"relic02peruB", 3011, nullptr},
    {"relic03greece", 3012, nullptr},
    {"relic04greeceB", 3013, nullptr},
    {"relic05egypt", 3014, nullptr},
    {"relic06egyptB", 3015, nullptr},
    {"relic07atlantis", 3016, nullptr},
    {"relic08atlantisB", 3017, nullptr},
};

}  // namespace

void EVENT_OpenMenuByName(const MenuNameRecord* record) {
    if (!EVENT_IsReadable(record, sizeof *record, "EVENT_OpenMenuByName")) return;
    const char* name = EVENT_Text(record->name, "EVENT_OpenMenuByName");
    if (!name) return;
    // The first row that matches wins: "levelcomplete" finds the "LevelComplete" row, runs
    // BeforeLevelComplete and then pushes screen 50.
    for (const NamedMenu& menu : kMenus) {
        if (UTIL_CompareNoCase(menu.name, name) != 0) continue;
        if (menu.before) menu.before();
        UI_PushScreen(menu.screen, 1);
        return;
    }
}

void EVENT_ShowQuitMessage(int32_t textId) {
    UI_ShowMessageBox(LOCALS_GetText(textId), EVENT_QuitToFrontEnd, 0, 0);
}

void EVENT_QuitToFrontEnd(int32_t) {
    UI_PopScreen();
    GAMELOOP_EndPlay(EXIT_TO_FRONT_END);
}

void EVENT_OpenChapterEndScreen(int32_t index) {
    GAMEVAR_Set(kChapterEndShownVariable, 1.0f, true);
    int16_t value;
    // value is uninitialised until the lookup succeeds, so it must be tested second. With no
    // entry, or an entry of 0, the counter keeps what it held and the screen still opens.
    if (GENERAL_GetChapterEndValue(index, &value) && value != 0) GAMEVAR_SetCounter(kChapterEndCounter, value);
    UI_PushScreen(kChapterEndScreen, 1);
}

void EVENT_FadeOutScreen() {
    GAMELOOP_SetFadeChannel(FADE_CINE_LETTERBOX, 100, kScreenFadeFrames);
}

void EVENT_FadeInScreen() {
    GAMELOOP_SetFadeChannel(FADE_CINE_LETTERBOX, 0, kScreenFadeFrames);
}
