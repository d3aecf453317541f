#include <cstring>

#include "audio/sound.h"
#include "core/fade_channels.h"
#include "core/game_variables.h"
#include "core/loop/game_frame.h"
#include "core/loop/main_loop.h"
#include "core/memory/ptr32.h"
#include "core/general_data.h"
#include "player/player_switch.h"
#include "ui/screens/title_backdrop.h"
#include "ui/menus/menu_tables.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/progress/collectables.h"
#include "world/progress/rewards.h"

namespace {

constexpr uint32_t kMessageGoToHub = 0x40011;
constexpr char kHubName[] = "hub1";
constexpr int32_t kScreenRewardsShown = 13;
constexpr int32_t kScreenQuitQuestion = 4700;
constexpr int32_t kBackgroundRewards = 21;
constexpr int32_t kRefreshParameter = 16;
constexpr int32_t kSwitchFadeFrames = 10;

// The menu is busy while the top screen's closing transition runs.
bool MenuBusy() {
    return UI_IsMenuOpen() && UI_IsClosingTopScreen() && !UI_IsTopScreenCloseDone();
}

bool LevelFadeDone() {
    return g_gameTracker.fadeChannels[FADE_LEVEL].current >= 100.0f;
}

// Slot 1: back to the front end once the level has faded out.
int32_t EndPlayAfterFade(int32_t) {
    if (!LevelFadeDone()) return 0;
    GAMELOOP_EndPlay(EXIT_TO_FRONT_END);
    return 1;
}

// Slot 2: send the player to the hub once the level has faded out.
int32_t GoToHubAfterFade(int32_t) {
    if (!LevelFadeDone()) return 0;
    if (Instance* player = g_gameTracker.playerInstance) INSTANCE_Post(player, kMessageGoToHub, PTR32_Address(kHubName));
    return 1;
}

// Slot 3: open a screen once the menu has settled; 16 first refreshes the
// progress and announces new rewards on their own screen.
int32_t PushScreenWhenIdle(int32_t parameter) {
    if (MenuBusy()) return 0;
    if (UI_IsMenuOpen() && UI_IsClosingTopScreen() && UI_IsTopScreenCloseDone()) UI_PopScreen();
    int32_t anyNew = 0;
    bool shown = false;
    if (parameter == kRefreshParameter) {
        COLLECT_UpdateCompletion();
        shown = COLLECT_ShowNewRewards(GENERAL_GetRewardList(), &anyNew);
        UI_SetBackgroundScreen(kBackgroundRewards);
    }
    UI_PushScreen(parameter, 0);
    if (shown) UI_PushScreen(kScreenRewardsShown, 0);
    return 1;
}

// Slot 4: the character switch behind a fade, one step a frame.
int32_t s_switchStep = 0;

int32_t SwitchCharacter(int32_t) {
    if (g_mainLoop.state == MAINSTATE_FRONT_END) return 1;
    if (MenuBusy()) {
        s_switchStep = 0;
        return 0;
    }
    GameTracker& tracker = g_gameTracker;
    switch (s_switchStep) {
        case 0:
            if (tracker.playerObjectId == tracker.characterSwitchId) return 1;
            SOUND_PauseAll();
            GAMELOOP_SetFadeChannel(FADE_LEVEL, 100, kSwitchFadeFrames);
            s_switchStep = 1;
            return 0;
        case 1:
            if (LevelFadeDone()) s_switchStep = 2;
            return 0;
        case 2:
            tracker.playerCharacterId = tracker.characterSwitchId;
            PLAYER_DebugSwitchCharacter();
            GAMELOOP_SetFadeChannel(FADE_LEVEL, 0, kSwitchFadeFrames);
            if (const int32_t counter = GENERAL_GetCharacterSwitchCounter())
                GAMEVAR_SetCounter(counter, int16_t(GAMEVAR_GetCounter(counter) + 1));
            s_switchStep = 3;
            return 0;
        default:
            if (tracker.fadeChannels[FADE_LEVEL].current > 0.0f) return 0;
            SOUND_ResumeAll();
            s_switchStep = 0;
            return 1;
    }
}

// Slot 5: wait for the menu to settle.
int32_t WaitForMenu(int32_t) {
    return MenuBusy() ? 0 : 1;
}

// Slot 6: reload the title backdrop once the menu has settled.
int32_t ReloadBackdrop(int32_t) {
    if (MenuBusy()) return 0;
    MENU_ReloadTitleBackdrop();
    return 1;
}

// Slot 7: jump to the cinematic action 15 named.
int32_t JumpToCinematic(int32_t parameter) {
    GameTracker& tracker = g_gameTracker;
    memset(tracker.cineName, 0, sizeof tracker.cineName);
    memcpy(tracker.cineName, MENU_GetPendingCinematic(), strnlen(MENU_GetPendingCinematic(), sizeof tracker.cineName - 1));
    tracker.chapterMenuValue = parameter;
    tracker.cineJump = 1;
    g_mainLoop.state = MAINSTATE_JUMP_TO_CINE;
    UI_PopAllScreens();
    return 1;
}

// Slot 8: the selected area's statistics.
int32_t ShowStatistics(int32_t) {
    GAMEVAR_ShowLevelStatistics();
    return 1;
}

// Slot 22: the quit question.
int32_t AskQuit(int32_t) {
    UI_PushScreen(kScreenQuitQuestion, 0);
    return 1;
}

constexpr MenuSpecial kSpecials[kMenuSpecialCount] = {
    nullptr,          EndPlayAfterFade, GoToHubAfterFade, PushScreenWhenIdle, SwitchCharacter,
    WaitForMenu,      ReloadBackdrop,   JumpToCinematic,  ShowStatistics,     nullptr,
    nullptr,          nullptr,          nullptr,          nullptr,            nullptr,
    nullptr,          nullptr,          nullptr,          nullptr,            nullptr,
    nullptr,          nullptr,          AskQuit,          nullptr,
};

char s_pendingCinematic[32];

}  // namespace

MenuSpecial MENU_GetSpecialCallback(int32_t n) {
    if (n < 0 || n >= kMenuSpecialCount) return nullptr;
    return kSpecials[n];
}

void MENU_SetPendingCinematic(const char* name) {
    const size_t length = name ? strlen(name) : 0;
    if (length >= sizeof s_pendingCinematic) {
        s_pendingCinematic[0] = 0;
        return;
    }
    memcpy(s_pendingCinematic, name ? name : "", length + 1);
}

const char* MENU_GetPendingCinematic() {
    return s_pendingCinematic;
}

void MENU_ResetSpecials() {
    s_switchStep = 0;
    s_pendingCinematic[0] = 0;
}
