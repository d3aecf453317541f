/*
 * Carries the program from engine start to shut-down. GAMELOOP_Main starts the engine, reads the
 * options, starts the subsystems and picks the first main state, then repeats GAMELOOP_RunPass
 * until the platform tick answers 0 or the quit field is set. A pass hands g_mainLoop to the
 * current state's work, which may write the state for the next pass. The level to load travels
 * separately, as the unit name in g_gameTracker. GAMELOOP_Shutdown then takes the subsystems down,
 * with units and objects going before the world and the drivers.
 */
#include "core/loop/main_loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/nav/nav_clients.h"
#include "anim/anim_registry.h"
#include "audio/dialogue/dialogue_manager.h"
#include "audio/driver/sound_driver.h"
#include "audio/sound.h"
#include "audio/sound_info.h"
#include "audio/stream/multiplex_stream.h"
#include "camera/camera.h"
#include "cine/cinematics.h"
#include "core/fade_channels.h"
#include "core/files/file_system.h"
#include "core/general_data.h"
#include "core/loop/argument_file.h"
#include "core/loop/data_integrity.h"
#include "core/loop/game_frame.h"
#include "core/loop/level_start.h"
#include "core/resources/section_file.h"
#include "core/trace/call_record.h"
#include "fx/effect_manager.h"
#include "fx/screen_effect_queue.h"
#include "physics/game_world.h"
#include "platform/host/host.h"
#include "platform/pc/controllers.h"
#include "platform/pc/settings.h"
#include "platform/pc/tick.h"
#include "render/port/font.h"
#include "render/port/port.h"
#include "ui/debug/debug_menu_items.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/progress/chapters.h"
#include "world/save/game_progress.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/object_tracker.h"
#include "world/units/stream_units.h"

MainLoopState g_mainLoop;

char g_startUnitName[kStartUnitNameSize];
int32_t g_mainMenuFlag = 1;
int32_t g_healthEnabled = 1;
char g_playerObjectName[kPlayerObjectNameSize];
uint8_t g_skipFrontEndSave;
int32_t g_attractIndex;

namespace {

constexpr int32_t kShutdownFrames = 5;
constexpr int32_t kTrackerUnitNameSize = sizeof(GameTracker::unitName);

// Each change of main state goes to the debugger output, so a run shows the
// road it took.
int32_t s_tracedState = -1;

// Starting from -1, which is no main state, the first pass always writes a line; later passes
// write one when the state differs from the last one reported.
void TraceState(int32_t state) {
    if (state == s_tracedState) return;
    s_tracedState = state;
    char line[64];
    snprintf(line, sizeof line, "Main loop: state %d\n", int(state));
    HOST_DebugOutput(line);
}

}  // namespace

void GAMELOOP_EmptyFrame() {
    GFX_BeginFrame(0);
    FONT_FlushText();
    GFX_EndFrame(0);
}

void GAMELOOP_SetUnitName(const char* name) {
    // The field size includes the terminating zero, so 19 characters fit and a name of 20 is cut
    // by one. The name must not point into the tracker's own field, since the copy below may not
    // overlap.
    if (strlen(name) >= size_t(kTrackerUnitNameSize)) {
        char line[128];
        snprintf(line, sizeof line, "WARNING: the unit name \"%s\" is cut to %d characters\n", name,
                 kTrackerUnitNameSize - 1);
        HOST_DebugOutput(line);
    }
    snprintf(g_gameTracker.unitName, sizeof g_gameTracker.unitName, "%s", name);
}

namespace {

// The chapter and the carried items follow the start unit's letters and
// number ("gr32": chapter of "gr", number 32).
void SetChapterFromUnit(const char* unitName) {
    char letters[kStartUnitNameSize];
    char number[kStartUnitNameSize];
    GAMELOOP_ParseUnitLetters(unitName, letters, kStartUnitNameSize);
    GAMELOOP_ParseUnitNumber(unitName, number, kStartUnitNameSize);
    SAVE_SetChapterFromUnitName(letters, GAMELOOP_UnitNumberValue(number));
    CHAPTER_SetupInventory();
}

// The chapter options name chapters from 1; one the chapter table does not
// hold is dropped with a warning, so a level load never selects it.
void CheckChapterArgument(const char* option, int32_t* argument) {
    // 0 means the option was not given. Options count from 1 and table rows from 0, so chapter 1
    // is looked up as row 0.
    if (*argument == 0 || GENERAL_GetChapterRow(*argument - 1)) return;
    char line[160];
    snprintf(line, sizeof line,
             "WARNING: the option %s names chapter %d, which the chapter table does not hold; it is "
             "ignored\n",
             option, int(*argument));
    HOST_DebugOutput(line);
    *argument = 0;
}

}  // namespace

void GAMELOOP_FlushFrames() {
    FX_ClearScreenEffectQueue();
    for (int32_t i = 0; i < 4; ++i) GAMELOOP_EmptyFrame();
}

void GAMELOOP_ResetPlayFlags() {
    GameTracker& tracker = g_gameTracker;
    GAMELOOP_ClearFadeChannels();
    tracker.gameFlags &= ~0x91u;
    tracker.cineJump = 0;
    tracker.cineJumpStarted = 0;
    // The arguments are checked to lie from 1 to the chapter count.
    if (g_mainLoop.chapterArgument > 0) CHAPTER_Select(g_mainLoop.chapterArgument - 1, 0);
    // Neither argument is zeroed here, so a later load applies it again until HandleExitRequest
    // clears both for a chapter change or a restart from the save.
    if (g_mainLoop.chapterVariablesArgument > 0) CHAPTER_Start(g_mainLoop.chapterVariablesArgument - 1);
}

uint8_t GAMELOOP_RunPass(MainLoopState* loop) {
    // Noted before the state's work, because that work may already write the next state.
    loop->previousState = loop->state;
    TraceState(loop->state);
    GAMELOOP_RunStatePass(loop);
    // Called for the pumping it does; the answer is not used.
    STREAM_IsFileSystemBusy();
    GAMELOOP_CheckDataIntegrity();
    HOST_FlushDebugOutput();
    return PC_Tick();
}

int32_t GAMELOOP_Main(const char* commandLine) {
    MainLoopState& loop = g_mainLoop;
    loop.attractOverride = nullptr;
    loop.bytes[0] = 0;
    GAMELOOP_InitEngine();
    // The engine start gives the tracker its first values, so the options, which are handed the
    // tracker, are parsed after it. A non-zero answer ends the run here, before the subsystems
    // start and without GAMELOOP_Shutdown.
    if (GAMELOOP_ParseOptions(g_startUnitName, &g_gameTracker, commandLine) != 0) return 0;

    loop.state = 0;
    loop.previousState = 0;
    loop.quit = 0;
    loop.bytes[1] = loop.bytes[2] = loop.bytes[3] = 0;
    GFX_SetClearColor(0.0f, 0.0f, 0.0f);
    GAMELOOP_EmptyFrame();

    GAMELOOP_Startup();
    // The check needs the chapter table, which arrives with the general data during start-up, so
    // it cannot move up to the option parsing.
    CheckChapterArgument("-CHAPTER", &loop.chapterArgument);
    CheckChapterArgument("-CHAPTERVARS", &loop.chapterVariablesArgument);
    DEBUGMENU_SetDefaults();
    NAV_Init();
    // The stored choices reach the game before it runs: the shut-down takes
    // them back from the game variables and writes them.
    PC_ReadUserSettings();
    PC_SettingsToGameVariables();

    GAMELOOP_SetUnitName(g_startUnitName);
    if (g_mainMenuFlag) {
        // The start chain is row 2 "legal", a splash, then row 1 "nvidia" and row 0 "intro", both
        // movies, whose next of -1 ends it. With this table the first state is therefore the
        // splash chain.
        loop.chainIndex = kMovieChainLegal;
        loop.state = g_movieChainTable[kMovieChainLegal].kind == MOVIECHAIN_SPLASH ? MAINSTATE_SPLASH_CHAIN
                                                                                   : MAINSTATE_MOVIE_CHAIN;
    } else {
        loop.state = MAINSTATE_LOAD_LEVEL;
        // Going straight to a level passes no menu that could choose a chapter, so it is derived
        // from the unit's name before the first load.
        SetChapterFromUnit(g_startUnitName);
    }
    PC_Tick();
    // The pass runs before quit is tested, so the pass that sets quit still gets its file pump and
    // platform tick.
    while (GAMELOOP_RunPass(&loop) && !loop.quit) {
    }
    GAMELOOP_Shutdown();
    return 0;
}

void GAMELOOP_Shutdown() {
    // The run's last picture, before the shut-down's black frames.
    GFX_SaveScreenshot();
    // Open screens are records of the UI objects the dump may release.
    UI_CloseAllScreens();
    STREAM_DumpAllExcept(0, false);
    OBJECT_DumpUnneeded(nullptr);
    FX_ResetAll();
    FX_ClearScreenEffectQueue();
    GFX_SetClearColor(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < kShutdownFrames; ++i) GAMELOOP_EmptyFrame();
    PHYS_DestroyGameWorld();
    // Outstanding file requests are completed before the screen set and the scene world are
    // destroyed.
    FILE_GetFileSystem()->WaitAll();
    UI_DestroyScreenSet();
    SCENE_DestroyWorld();
    NAV_Shutdown();
    SOUND_StopAll();
    SOUND_ReleaseSoundInfo();
    QENCine_Shutdown();
    if (g_mainLoop.loadedSection) SECTION_Unload(&g_mainLoop.loadedSection);
    // The bindings are saved while the controllers are still up; PAD_Shutdown must stay after
    // this.
    PAD_SaveKeyBindings();
    PAD_Shutdown();
    SNDDRV_Shutdown();
    TRACE_NoteCall("GAMELOOP_Shutdown");
}
