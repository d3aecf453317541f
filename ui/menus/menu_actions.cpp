#include <cstdio>
#include <cstring>

#include "core/game_variables.h"
#include "core/loop/game_frame.h"
#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "ui/menus/control_bindings.h"
#include "ui/menus/menu_page_sounds.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/nav_code.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/progress/chapters.h"
#include "world/save/saved_memory.h"

namespace {


// Row 3: back out of parameter + 1 screens.
int32_t PopScreens(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (code != NAV_ACCEPT && code != NAV_BACK) return 0;
    MENU_PageLeaveSound(page);
    for (int32_t i = 0; i <= parameter; ++i) UI_PopScreen();
    return 1;
}

// Row 5: open the screen the parameter names.
int32_t PushScreen(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    MENU_LeaveWithConfirm(page);
    UI_PushScreen(parameter, 0);
    return 5;
}

// Row 12: quit.
int32_t Quit(UIPage*, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    g_mainLoop.state = MAINSTATE_QUIT;
    return 0;
}

// Row 19: load the level the tracker names, holding play until it is up.
int32_t StartLoading(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    TRACE_NoteCall("MENU_StartLoading");
    MENU_PageConfirmSound(page);
    UI_PopAllScreens();
    g_gameTracker.gameFlags |= GAMEFLAG_PAUSED_FOR_SAVE;
    g_mainLoop.state = MAINSTATE_LOAD_LEVEL;
    return 5;
}

// Rows 25 and 34 as the save manager uses them until their own chapter
// steps come: from the front end the text's unit loads at once, in play
// through a restart from the saved game just restored.
int32_t StartFromFrontEnd(UIPage*, void*, int32_t, const char* text, int32_t) {
    TRACE_NoteCall("MENU_Action25");
    if (text && text[0]) GAMELOOP_SetUnitName(text);
    g_mainLoop.state = MAINSTATE_LOAD_LEVEL;
    return 1;
}

int32_t StartInPlay(UIPage*, void*, int32_t, const char* text, int32_t) {
    TRACE_NoteCall("MENU_Action34");
    char unit[sizeof g_gameTracker.unitName];
    snprintf(unit, sizeof unit, "%s", text && text[0] ? text : g_gameTracker.unitName);
    GAMELOOP_RequestLevelChange(unit, &g_gameTracker, EXIT_RESTART_FROM_SAVE);
    return 1;
}

constexpr MenuAction N = MENU_ActionNothing;

// Rows the later menus fill hold the shared do-nothing action until then.
constexpr MenuAction kActions[kMenuActionCount] = {
    N, N, N, PopScreens, N, PushScreen, N, N, N, N,                    // 0-9
    N, N, Quit, N, N, N, N, N, N, StartLoading,                         // 10-19
    N, N, N, N, N, StartFromFrontEnd, N, N, N, N,                       // 20-29
    N, N, N, N, StartInPlay, N, N, N, N, N,                             // 30-39
    N, N, N, N, N, N, N, N, N, N,                                       // 40-49
    N, N, N, N, MENU_ActionControlDefaults, N, MENU_ActionStickPreset, MENU_ActionInputDevice, N, N,  // 50-59
    N, N, N, N, N, N, N, N, N, N,                                       // 60-69
    N, N, N, N, N, N, N, N, N, N,                                       // 70-79
    N, N, N, N, N, N, N, N, N, N,                                       // 80-89
    N, N, N, N, N, N, N,                                                // 90-96
};

}  // namespace

int32_t MENU_ActionNothing(UIPage*, void*, int32_t, const char*, int32_t) {
    return 0;
}

MenuAction MENU_GetActionCallback(int32_t n) {
    if (n < 0 || n >= kMenuActionCount) return MENU_ActionNothing;
    return kActions[n];
}

int32_t MENU_StartChapterAction(UIPage*, void*, int32_t chapter, const char* text, int32_t) {
    TRACE_NoteCall("MENU_StartChapterAction");
    if (text && strcmp(text, "saveoptions") == 0) GAMEVAR_SnapshotOptions();
    const float difficulty = GAMEVAR_Get(GV_DIFFICULTY);
    SAVE_ResetGameState(1);
    GAMEVAR_Set(GV_DIFFICULTY, difficulty, true);
    CHAPTER_Select(chapter, 0);
    g_mainLoop.state = MAINSTATE_LOAD_LEVEL;
    return 1;
}

void MENU_RequestResume() {
    g_gameTracker.gameFlags |= GAMEFLAG_RESUME_REQUESTED;
}
