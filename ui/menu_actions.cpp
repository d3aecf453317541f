#include "ui/menu_actions.h"

#include <cstdio>
#include <cstring>

#include "core/game_variables.h"
#include "core/loop/game_frame.h"
#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "world/game_tracker.h"
#include "world/progress/chapters.h"
#include "world/save/saved_memory.h"

namespace {

// The pages of the menus come with the user interface. Until then an action
// that starts play loads its unit: from the front end at once, in play
// through a restart from the saved game just restored.
int32_t StartFromFrontEnd(void*, int32_t, int32_t, const char* text, int32_t) {
    TRACE_NoteCall("MENU_Action25");
    if (text && text[0]) GAMELOOP_SetUnitName(text);
    g_mainLoop.state = MAINSTATE_LOAD_LEVEL;
    return 1;
}

int32_t StartInPlay(void*, int32_t, int32_t, const char* text, int32_t) {
    TRACE_NoteCall("MENU_Action34");
    char unit[sizeof g_gameTracker.unitName];
    snprintf(unit, sizeof unit, "%s", text && text[0] ? text : g_gameTracker.unitName);
    GAMELOOP_RequestLevelChange(unit, &g_gameTracker, EXIT_RESTART_FROM_SAVE);
    return 1;
}

int32_t DoNothing(void*, int32_t, int32_t, const char*, int32_t) {
    return 0;
}

}  // namespace

MenuAction MENU_GetActionCallback(int32_t n) {
    if (n == kMenuActionStartFromFrontEnd) return StartFromFrontEnd;
    if (n == kMenuActionStartInPlay) return StartInPlay;
    return DoNothing;
}

int32_t MENU_StartChapterAction(void*, int32_t, int32_t chapter, const char* text, int32_t) {
    TRACE_NoteCall("MENU_StartChapterAction");
    if (text && strcmp(text, "saveoptions") == 0) GAMEVAR_SnapshotOptions();
    const float difficulty = GAMEVAR_Get(GV_DIFFICULTY);
    SAVE_ResetGameState(1);
    GAMEVAR_Set(GV_DIFFICULTY, difficulty, true);
    CHAPTER_Select(chapter, 0);
    g_mainLoop.state = MAINSTATE_LOAD_LEVEL;
    return 1;
}
