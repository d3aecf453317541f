/*
 * Does the work of one main-loop pass for the current main state. GAMELOOP_RunStatePass picks a
 * pass function by loop->state, and that function writes the state that the next pass runs. During
 * play the tracker's exitRequest steers: PlayPass runs frames until a request ends the play, tears
 * the level down and lets HandleExitRequest choose what follows. LoadLevelPass and
 * JumpToCinematicPass lead back into play, while the movie and splash passes walk
 * g_movieChainTable through loop->chainIndex. The chapter passes between levels through the saved
 * game's live image, with some fields also written to the mirror.
 */
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "audio/sound.h"
#include "cine/cinematics.h"
#include "cine/movie.h"
#include "core/fade_channels.h"
#include "core/files/file_system.h"
#include "core/frame_timing.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/loop/argument_file.h"
#include "core/loop/game_frame.h"
#include "core/loop/level_start.h"
#include "core/loop/main_loop.h"
#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "fx/effect_manager.h"
#include "fx/screen_effect_queue.h"
#include "physics/game_world.h"
#include "platform/host/host.h"
#include "platform/pc/clock.h"
#include "platform/pc/controllers.h"
#include "platform/pc/force_feedback.h"
#include "platform/pc/mouse.h"
#include "platform/pc/tick.h"
#include "render/port/font.h"
#include "render/port/picture.h"
#include "render/port/port.h"
#include "ui/localization.h"
#include "ui/screens/title_backdrop.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_stack.h"
#include "ui/hud/subtitle_box.h"
#include "world/eventcode/cine_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/progress/chapters.h"
#include "world/progress/collectables.h"
#include "world/progress/rewards.h"
#include "world/save/game_progress.h"
#include "world/save/save_manager.h"
#include "world/save/saved_memory.h"
#include "world/units/object_lists.h"
#include "world/units/object_tracker.h"
#include "world/units/stream_units.h"

namespace {

constexpr int32_t kSplashAction = 9;
constexpr float kSplashDepth = 17.0f;
// Milliseconds are divided by 30, so one frame unit is 30 ms of real time.
constexpr float kMsToFrames = 0.033333335f;
constexpr int32_t kCompletionDelayFrames = 30;
constexpr uint32_t kPlayerCineStart = 0x4000E;
constexpr char kCineSeparator = 0x40;
// Room for 19 characters and the terminating zero.
constexpr int32_t kCineUnitNameSize = 20;
constexpr const char* kAttractList[] = {"attract1"};
constexpr int32_t kAttractCount = sizeof kAttractList / sizeof kAttractList[0];

// UI screens the main loop opens or waits on.
enum LoopScreen : int32_t {
    SCREEN_STATISTICS = 8,
    SCREEN_REWARDS = 13,
    SCREEN_GAME_OVER_MENU = 14,
    SCREEN_GAME_OVER = 15,
    SCREEN_LEVEL_BACKGROUND = 21,
    SCREEN_LEVEL_END = 50,
    SCREEN_LEVEL_END_2 = 51,
    SCREEN_FRONT_END_TOP = 2102,
    SCREEN_PAUSE_HOLD = 3001,
};
constexpr int32_t kFirstChapterMessage = 352;
constexpr int32_t kRewardMessage = 354;

// Answers null for -1 as well as for an index past the table, so the chain loops can end on a null
// row without a test of their own.
const MovieChainRow* ChainRow(int32_t index) {
    return index >= 0 && index < kMovieChainRows ? &g_movieChainTable[index] : nullptr;
}

// False covers both a splash row and the end of the chain; callers that must tell them apart look
// at the index itself.
bool NextIsMovie(int32_t index) {
    const MovieChainRow* row = ChainRow(index);
    return row && row->kind == MOVIECHAIN_MOVIE;
}

void SetGameVariable(int32_t row, float value) {
    GAMEVAR_Set(row, value, true);
}

// The tracker's 64-character cinematic name need not end inside its field.
void CineName(char out[sizeof(GameTracker::cineName) + 1]) {
    memcpy(out, g_gameTracker.cineName, sizeof g_gameTracker.cineName);
    out[sizeof g_gameTracker.cineName] = 0;
}

// Three sources are tried in order, with 0 meaning not set: the saved game's next chapter, the
// chapter table's, then the following number. Chapter 4 with 0 in both places gives 5. The live
// image must not be null.
int16_t NextChapterOf(int32_t chapter, const uint8_t* live) {
    if (const int16_t next = LE_GetS16(live, kSaveNextChapter)) return next;
    if (const uint8_t* row = GENERAL_GetChapterRow(chapter)) {
        int16_t next;
        memcpy(&next, row + kChapterNextOffset, sizeof next);
        if (next) return next;
    }
    return int16_t(chapter + 1);
}

// A chapter without a table row gives 0.
float ChapterProgressValue(int32_t chapter) {
    const uint8_t* row = GENERAL_GetChapterRow(chapter);
    int32_t value = 0;
    if (row) memcpy(&value, row + kChapterProgressValueOffset, sizeof value);
    return float(value);
}

// --- Play -------------------------------------------------------------------

// The level's statistics and the messages of a chapter's end: kept while the
// end screens are open.
struct CompletionState {
    bool rewardsShown;
    // Takes the answer of UI_ShowMessageBox, so a box that answers false is tried again on the
    // next pass.
    bool messageShown;
    bool rewardsScreenOpened;
};
CompletionState s_completion;

// Called back from the first chapter's message with 1 when new rewards were found. It pops that
// message first and then puts up the reward message, which RunLevelCompletion no longer shows
// itself once messageShown is set.
void OnFirstChapterMessage(int32_t rewardsShown) {
    UI_PopScreen();
    if (rewardsShown) UI_ShowMessageBox(LOCALS_GetText(kRewardMessage), nullptr, 0, 0);
}

// Closes the finished chapter in the saved game and makes the next one current. Level values are
// committed before the level and then the chapter are marked complete.
void FinishChapter(GameTracker& tracker, int32_t chapter, bool changed) {
    uint8_t* live = g_savedMemoryLive;
    uint8_t* mirror = g_savedMemoryMirror;
    const int16_t next = NextChapterOf(chapter, live);
    CHAPTER_SetInventoryChapter(next);
    GAMEVAR_CommitLevelValues();
    SAVE_CompleteLevel();
    SAVE_CompleteChapter();
    // Both images get the same chapter and start unit so that they agree. If the chapter table has
    // no row for the next chapter, the restart unit keeps its earlier value.
    for (uint8_t* image : {live, mirror}) {
        LE_Put16(image, kSaveChapter, uint16_t(next));
        if (const uint8_t* row = GENERAL_GetChapterRow(next))
            memcpy(image + kSaveRestartUnit, row + kChapterStartUnitOffset, kChapterStartUnitSize);
    }
    tracker.playState = PLAYSTATE_LEVEL_FINISHED;
    SAVE_MarkDirty();
    if (changed && GENERAL_GetRewardList()) COLLECT_ShowNewRewards(GENERAL_GetRewardList(), nullptr);
}

// Runs on pass after pass while the completed level keeps playing behind its end screens. The
// first pass finishes the chapter and opens the screens, later ones find the latch set and wait,
// and the pass that finds the screens closed asks for the chapter change.
void RunLevelCompletion(GameTracker& tracker) {
    const uint8_t* live = g_savedMemoryLive;
    if (!live || !g_savedMemoryMirror) return;
    // Read before FinishChapter stores the next chapter in the same field, so on the first pass
    // this is the chapter just played.
    const int32_t chapter = LE_GetS16(live, kSaveChapter);
    if (UI_GetBackgroundScreenId() == SCREEN_LEVEL_BACKGROUND) UI_SetBackgroundScreen(0);
    const bool changed = GAMEVAR_Get(GV_PREVIOUS_CHAPTER) != GAMEVAR_Get(GV_CHAPTER);
    if (!SAVE_ChapterEndLatch(2)) FinishChapter(tracker, chapter, changed);
    // Setting the latch keeps the statistics, the reward check and the end screen from being
    // started again on the passes that follow.
    if (!SAVE_ChapterEndLatch(2)) {
        SAVE_ChapterEndLatch(1);
        s_completion = CompletionState{};
        GAMEVAR_ShowLevelStatistics();
        s_completion.rewardsShown = COLLECT_ShowNewRewards(GENERAL_GetRewardList(), nullptr);
        UI_PushScreen(SCREEN_LEVEL_END, 0);
    }
    if (UI_IsScreenOnStack(SCREEN_LEVEL_END) || UI_IsScreenOnStack(SCREEN_LEVEL_END_2) ||
        UI_IsScreenOnStack(SCREEN_STATISTICS)) {
        // The first chapter's message goes ahead of the reward message, which then follows from
        // its callback; otherwise the reward message is shown directly.
        if (!s_completion.messageShown && changed && chapter == 1 && GAMEVAR_Get(GV_SEPARATE_MODE) == 0.0f) {
            s_completion.messageShown = UI_ShowMessageBox(LOCALS_GetText(kFirstChapterMessage), OnFirstChapterMessage,
                                                          s_completion.rewardsShown ? 1 : 0, 0);
        } else if (!s_completion.messageShown && s_completion.rewardsShown) {
            s_completion.messageShown = UI_ShowMessageBox(LOCALS_GetText(kRewardMessage), nullptr, 0, 0);
        }
        if (s_completion.rewardsShown && !s_completion.rewardsScreenOpened)
            s_completion.rewardsScreenOpened = UI_PushScreen(SCREEN_REWARDS, 0);
        // As long as one of the end screens is on the stack, play is not moved on.
        return;
    }
    SAVE_ChapterEndLatch(0);
    // PlayPass tests the request right after this call, so the teardown and the move to the next
    // level happen in the same pass.
    tracker.exitRequest = EXIT_CHAPTER_CHANGE;
    tracker.playState = PLAYSTATE_RUNNING;
    SetGameVariable(GV_LOAD_PROGRESS, 0.0f);
    if (GENERAL_GetChapterRow(SAVE_GetCurrentChapter()))
        SetGameVariable(GV_LOAD_PROGRESS_KEPT, ChapterProgressValue(SAVE_GetCurrentChapter()));
}

// Runs after each frame of a cinematic jump, in three steps. When the trigger is done the
// cinematic starts with the level fade held at 100; once it is active and its sound is not
// playing, the level fade goes to 0 over 30 and cineJumpStarted is set; when it is no longer
// active, play ends towards the front end.
void FollowCinematicJump(GameTracker& tracker) {
    char name[sizeof tracker.cineName + 1];
    CineName(name);
    if (QENCine_IsTriggerDone()) {
        QENCine_StartBlockingCine(name, 0);
        if (tracker.playerInstance) INSTANCE_Post(tracker.playerInstance, kPlayerCineStart, 1);
        tracker.gameFlags |= GAMEFLAG_CINE_JUMP_STARTED;
        GAMELOOP_SetFadeChannel(FADE_LEVEL, 100, 0);
        GAMELOOP_SetFadeChannel(FADE_CINE_LETTERBOX, 100, 0);
    }
    FILE_GetFileSystem()->Pump();
    const bool sound = QENCine_IsCineSoundPlaying();
    const bool active = QENCine_IsCineActive();
    if (!tracker.cineJumpStarted) {
        if (active && !sound) {
            UI_SetPadCheckSuppressed(false);
            GAMELOOP_SetFadeChannel(FADE_LEVEL, 0, 30);
            tracker.cineJumpStarted = 1;
        }
        return;
    }
    // Reached only after the start was seen, so a cinematic that has not begun yet is not mistaken
    // for one that has finished.
    if (active) return;
    UI_SetPadCheckSuppressed(false);
    SUBTITLE_ClearBox();
    GFX_SetClearColor(0.0f, 0.0f, 0.0f);
    GFX_StartFade(0, 0, 0);
    FX_ClearScreenEffectQueue();
    GAMELOOP_EmptyFrame();
    GAMELOOP_EmptyFrame();
    GAMELOOP_EndPlay(EXIT_TO_FRONT_END);
}

// Releases what the level held before another state takes over. Sounds and rumble stop first,
// units go before the objects, and the file requests are waited for before the tracker's speeds
// and menu fields are reset.
void TearDownPlay(GameTracker& tracker) {
    GAMELOOP_ClearFadeChannels();
    GFX_SetClearColor(0.0f, 0.0f, 0.0f);
    GFX_SetFog(0.0f, 0.0f, 0.0f, 37887.0f, 37888.0f);
    tracker.gameFlags &= ~0x10u;
    QENCine_ReleaseStream();
    SOUND_StopAll();
    PADSHOCK_SetDirectRumble(0, 0, 0, 0);
    STREAM_DumpAllExcept(0, false);
    OBJECT_DumpUnneeded(nullptr);
    FX_ResetAll();
    FX_ClearScreenEffectQueue();
    GAMELOOP_FlushFrames();
    PHYS_ResetWorld();
    FILE_GetFileSystem()->WaitAll();
    GAMELOOP_ResetAfterPlay();
}

// Records the end of the game and opens its screens, but leaves the main state at play. The
// request set at the end makes the following passes wait in WaitInGameOverScreens.
void GameOver(GameTracker& tracker) {
    GAMELOOP_FlushFrames();
    uint8_t* live = g_savedMemoryLive;
    if (live) {
        // Two 32-bit writes set all 64 level code bits, in the live image alone.
        LE_Put32(live, kSaveLevelCodeBits, 0xFFFFFFFFu);
        LE_Put32(live, kSaveLevelCodeBits + 4, 0xFFFFFFFFu);
    }
    if (live && LE_GetS16(live, kSaveChapter) > 0) {
        GAMEVAR_CommitLevelValues();
        SAVE_CompleteGame();
        SAVE_MarkDirty();
        // With the skip flag cleared, FrontEndPass makes its save call when it starts with no menu
        // open.
        g_skipFrontEndSave = 0;
        const bool shown = COLLECT_ShowNewRewards(GENERAL_GetRewardList(), nullptr);
        // Screens are pushed from the bottom up: the menu ends on top, the rewards, if there are
        // new ones, below it, and the game-over screen at the bottom.
        UI_PushScreen(SCREEN_GAME_OVER, 0);
        if (shown) UI_PushScreen(SCREEN_REWARDS, 0);
        UI_PushScreen(SCREEN_GAME_OVER_MENU, 0);
    }
    tracker.exitRequest = EXIT_GAME_OVER_SCREENS;
}

// The game-over screens are waited on one pass of the main loop at a time,
// so that the platform tick still runs and the program can quit meanwhile.
void WaitInGameOverScreens(MainLoopState* loop, GameTracker& tracker) {
    // One frame of menu input, update and drawing for each pass, standing in for GAMELOOP_Frame,
    // which is not run while these screens are open.
    if (UI_IsMenuOpen()) {
        PAD_UpdateAll();
        GAMELOOP_UpdateTiming();
        UI_Update();
        GFX_BeginFrame(0);
        UI_Draw();
        FONT_FlushText();
        GFX_EndFrame(0);
        return;
    }
    g_mainMenuFlag = 1;
    if (g_uiScreenSet) g_uiScreenSet->LoadGeneralAndFrontEnd(kUIArenaFrontEnd);
    loop->state = MAINSTATE_FRONT_END;
    // Cleared here because this path bypasses the level load, which otherwise resets the request.
    tracker.exitRequest = EXIT_NONE;
    tracker.playState = PLAYSTATE_RUNNING;
}

// Turns the reason play ended into the next main state and the loading presentation. PlayPass has
// torn the level down by now, except while the game-over screens are waited on.
void HandleExitRequest(MainLoopState* loop, GameTracker& tracker) {
    const uint8_t* live = g_savedMemoryLive;
    switch (tracker.exitRequest) {
        case EXIT_TO_FRONT_END:
            GAMELOOP_FlushFrames();
            SAVE_MarkDirty();
            if (g_uiScreenSet) g_uiScreenSet->LoadGeneralAndFrontEnd(kUIArenaFrontEnd);
            loop->state = MAINSTATE_FRONT_END;
            break;
        case EXIT_GAME_OVER:
            GameOver(tracker);
            break;
        case EXIT_RELOAD_UNIT:
            GAMELOOP_FlushFrames();
            loop->state = MAINSTATE_LOAD_LEVEL;
            tracker.loadingMode = 0;
            // Without the keep flag the chapter starts afresh, with its state and inventory reset.
            // LoadLevelPass clears the flag, so it holds for one reload.
            if (!(tracker.gameFlags2 & GAMEFLAG2_KEEP_STATE)) {
                SAVE_ResetGameState(0);
                CHAPTER_Start(SAVE_GetCurrentChapter());
                CHAPTER_SetupInventory();
            }
            break;
        case EXIT_LEVEL_CHANGE: {
            GAMELOOP_FlushFrames();
            const float progress = GAMEVAR_Get(GV_LOAD_PROGRESS);
            // A positive value moves to the kept variable before it is zeroed: 40 leaves 40 kept
            // and 0 pending. A value of 0 leaves the kept one untouched.
            if (progress > 0.0f) SetGameVariable(GV_LOAD_PROGRESS_KEPT, progress);
            SetGameVariable(GV_LOAD_PROGRESS, 0.0f);
            loop->state = MAINSTATE_LOAD_LEVEL;
            tracker.loadingMode = 2;
            SAVE_RestoreGameState(0);
            tracker.gameFlags2 &= ~GAMEFLAG2_LEVEL_CHANGE;
            tracker.exitRequest = EXIT_NONE;
            break;
        }
        case EXIT_CHAPTER_CHANGE:
            loop->state = MAINSTATE_LOAD_LEVEL;
            tracker.loadingMode = 1;
            // The next chapter was stored by the level's end; without a saved game chapter 0 is
            // selected.
            CHAPTER_Select(live ? LE_GetS16(live, kSaveNextChapter) : 0, 0);
            // Both options must be zeroed, or GAMELOOP_ResetPlayFlags would select their chapter
            // over this one during the load.
            loop->chapterArgument = 0;
            loop->chapterVariablesArgument = 0;
            break;
        // PlayPass keeps running frames for this request and returns before reaching the switch.
        case EXIT_LEVEL_COMPLETED:
            break;
        case EXIT_RESTART_FROM_SAVE:
            GAMELOOP_FlushFrames();
            loop->state = MAINSTATE_LOAD_LEVEL;
            tracker.loadingMode = 1;
            loop->chapterArgument = 0;
            loop->chapterVariablesArgument = 0;
            SAVE_RestoreGameState(1);
            break;
        case EXIT_MAIN_MENU:
            if (g_uiScreenSet) g_uiScreenSet->LoadGeneralAndFrontEnd(kUIArenaFrontEnd);
            loop->state = MAINSTATE_FRONT_END;
            g_mainMenuFlag = 1;
            break;
        case EXIT_GAME_OVER_SCREENS:
            WaitInGameOverScreens(loop, tracker);
            break;
        // Any other request loads the unit the tracker names, with the loading mode left as it
        // was.
        default:
            loop->state = MAINSTATE_LOAD_LEVEL;
            break;
    }
}

// Runs one frame of play, or ends the play when a request asks for it. A completed level still
// runs frames, since its end screens need them.
void PlayPass(MainLoopState* loop) {
    GameTracker& tracker = g_gameTracker;
    // The count starts at 0 with the load and must pass 30, so completion begins no earlier than
    // frame 31, and not while a statistics or pause screen or a pause hold is there.
    if (tracker.exitRequest == EXIT_LEVEL_COMPLETED && tracker.frameCount > uint32_t(kCompletionDelayFrames) &&
        !UI_IsScreenOnStack(SCREEN_STATISTICS) && !UI_IsScreenOnStack(SCREEN_PAUSE_HOLD) && !tracker.pauseHold)
        RunLevelCompletion(tracker);
    if (tracker.exitRequest == EXIT_NONE || tracker.exitRequest == EXIT_LEVEL_COMPLETED) {
        FONT_Printf(FONT_GetDefault(), " ");
        GAMELOOP_Frame(&tracker);
        if (tracker.cineJump) FollowCinematicJump(tracker);
        return;
    }
    // The game-over screens are waited on over many passes after the level has gone, so the
    // teardown is not repeated for them.
    if (tracker.exitRequest != EXIT_GAME_OVER_SCREENS) TearDownPlay(tracker);
    HandleExitRequest(loop, tracker);
}

// --- Level loads ------------------------------------------------------------------

// Loads shared by a level load and a jump into a cinematic.
void PrepareLevelLoad(GameTracker& tracker) {
    // The count restarts here for the completion delay in PlayPass. Both callers run this before
    // GAMELOOP_StartLevel, so the general screens, the physics world and the object lists are
    // there when the unit loads.
    tracker.frameCount = 0;
    tracker.timeMult = 0.5f;
    if (g_uiScreenSet) g_uiScreenSet->LoadGeneral(kUIArenaInGame);
    PHYS_CreateGameWorld();
    STREAM_LoadObjectLists();
}

bool IsUnitNamed(const char* name, const char* wanted) {
    return strcasecmp(name, wanted) == 0;
}

void LoadLevelPass(MainLoopState* loop) {
    GameTracker& tracker = g_gameTracker;
    uint8_t* live = g_savedMemoryLive;
    uint8_t* mirror = g_savedMemoryMirror;
    // A finished game loads nothing: the chain goes from row 3 "end" to row 0 "intro", and the
    // menu flag then sends StateAfterChain to the front end.
    if (live && (LE_Get8(live, kSaveStateFlags) & SAVEHDR_END_OF_GAME)) {
        loop->state = MAINSTATE_MOVIE_CHAIN;
        loop->chainIndex = kMovieChainEnd;
        g_mainMenuFlag = 1;
        return;
    }
    GAMELOOP_ResetPlayFlags();
    // HandleExitRequest has already acted on this flag, so it is dropped here and does not reach
    // the next reload.
    tracker.gameFlags2 &= ~GAMEFLAG2_KEEP_STATE;
    PrepareLevelLoad(tracker);
    tracker.exitPending = 0;

    const bool separateMode = GAMEVAR_Get(GV_SEPARATE_MODE) != 0.0f;
    const bool nextLevel = loop->bytes[kNextLevelPendingByte] && !separateMode;
    // Stores the next chapter ahead of the level's end, so that FinishChapter and the chapter
    // change both find the same number. Chapter 3 with no other next chapter set gives previous 3
    // and next 4.
    if (nextLevel && live) {
        const int32_t chapter = LE_GetS16(live, kSaveChapter);
        const int16_t next = NextChapterOf(chapter, live);
        SetGameVariable(GV_PREVIOUS_CHAPTER, float(chapter));
        SetGameVariable(GV_NEXT_CHAPTER, float(next));
        LE_Put16(live, kSaveNextChapter, uint16_t(next));
        loop->bytes[kNextLevelPendingByte] = 0;
    }
    // The unit name is compared without regard to letter case, and the bit goes into both images
    // so that they agree.
    if (live && mirror && LE_GetS16(live, kSaveChapter) == 1 && !separateMode && IsUnitNamed(tracker.unitName, "Pu1")) {
        for (uint8_t* image : {live, mirror}) LE_Put8(image, kSaveMoreFlags, LE_Get8(image, kSaveMoreFlags) | 0x02u);
    }

    GAMELOOP_StartLevel(tracker.unitName, &tracker);
    MENU_SelectTitleBackdrop(SAVE_GetCurrentChapter());
    // Cleared after the start, so a request raised while loading cannot end the new play on its
    // first pass.
    tracker.exitRequest = EXIT_NONE;
    loop->state = MAINSTATE_PLAY;
    FILE_GetFileSystem()->WaitAll();
    if (nextLevel) {
        // The level is entered as already completed: PlayPass lets it run for its delay and then
        // starts the end screens.
        tracker.exitRequest = EXIT_LEVEL_COMPLETED;
        loop->completion = 1;
    }
    // Also drops a pending mark that separate mode ignored above, so it cannot take effect at a
    // later load.
    loop->bytes[kNextLevelPendingByte] = 0;

    if (separateMode && GAMEVAR_GetInt(GV_DIFFICULTY) == 3 && GAMEVAR_Get(GV_COUNTDOWN) == 0.0f) {
        // The text may stand anywhere in the unit's name, in any letter case; units without it get
        // their value from SAVE_ApplyLevelValue.
        if (strcasestr(tracker.unitName, "pusource"))
            SetGameVariable(GV_COUNTDOWN, 0.0f);
        else
            SAVE_ApplyLevelValue();
    }
}

// Starts a level for the sake of one cinematic. The tracker's cinematic name may carry the unit to
// load in front of a separator; FollowCinematicJump takes over once play runs.
void JumpToCinematicPass(MainLoopState* loop) {
    GameTracker& tracker = g_gameTracker;
    GAMELOOP_ResetPlayFlags();
    UI_SetPadCheckSuppressed(true);
    // The options are set aside around the reset of the game state and put back after it, so the
    // player's choices outlast the jump.
    GAMEVAR_SnapshotOptions();
    SAVE_ResetGameState(1);
    GAMEVAR_RestoreOptions();
    tracker.gameFlags2 = (tracker.gameFlags2 | 0x4) & ~GAMEFLAG2_KEEP_STATE;
    // Must follow GAMELOOP_ResetPlayFlags, which clears this field.
    tracker.cineJump = 1;
    tracker.playerCharacterId = 0;
    if (uint8_t* live = g_savedMemoryLive)
        LE_Put8(live, kSaveStateFlags, LE_Get8(live, kSaveStateFlags) | SAVEHDR_CHAPTER_END);
    PrepareLevelLoad(tracker);

    char name[sizeof tracker.cineName + 1];
    CineName(name);
    // "gr32@scene" gives unit "gr32", with letters "gr" and number 32 for the chapter, and leaves
    // "scene" as the cinematic. Without a separator the tracker's present unit is loaded and the
    // whole name is the cinematic.
    if (const char* separator = strchr(name, kCineSeparator)) {
        char unit[kCineUnitNameSize];
        snprintf(unit, sizeof unit, "%.*s", int(separator - name), name);
        snprintf(tracker.unitName, sizeof tracker.unitName, "%s", unit);
        char letters[kCineUnitNameSize];
        char number[kCineUnitNameSize];
        GAMELOOP_ParseUnitLetters(unit, letters, kCineUnitNameSize);
        GAMELOOP_ParseUnitNumber(unit, number, kCineUnitNameSize);
        SAVE_SetChapterFromUnitName(letters, GAMELOOP_UnitNumberValue(number));
        CHAPTER_SetupInventory();
        SetGameVariable(GV_LOAD_PROGRESS, 0.0f);
        if (g_savedMemoryLive && GENERAL_GetChapterRow(SAVE_GetCurrentChapter()))
            SetGameVariable(GV_LOAD_PROGRESS_KEPT, ChapterProgressValue(SAVE_GetCurrentChapter()));
        // Source and target overlap in one buffer, hence memmove; the extra 1 carries the
        // terminating zero along.
        memmove(name, separator + 1, strlen(separator + 1) + 1);
        // Zeroed first so that no tail of the longer name stays behind the shorter one.
        memset(tracker.cineName, 0, sizeof tracker.cineName);
        memcpy(tracker.cineName, name, strlen(name));
    }

    GAMELOOP_StartLevel(tracker.unitName, &tracker);
    tracker.exitRequest = EXIT_NONE;
    loop->state = MAINSTATE_PLAY;
    FILE_GetFileSystem()->WaitAll();
    // Started after the level and its files are in; the trigger set on the current unit is what
    // FollowCinematicJump polls.
    QENCine_StartCine(name);
    QENCine_StartTrigger(tracker.currentUnitId, name);
}

// --- Movies, splash screens and the front end ---------------------------------------

// A chain that goes on continues in the other kind of row; at its end the
// front end follows when the main-menu flag asks for it, else the level.
void StateAfterChain(MainLoopState* loop, int32_t stateWhileChainGoesOn) {
    if (loop->chainIndex >= 0) {
        loop->state = stateWhileChainGoesOn;
    } else if (g_mainMenuFlag) {
        loop->state = MAINSTATE_FRONT_END;
        g_mainMenuFlag = 0;
    } else {
        loop->state = MAINSTATE_LOAD_LEVEL;
    }
}

// Plays successive movie rows within one pass and stops at a splash row or the end of the chain.
// The end-of-game chain goes through EVENT_PlayMovie with screen fades, the start chain through
// MOVIE_Play.
void MovieChainPass(MainLoopState* loop) {
    if (loop->chainIndex == kMovieChainEnd) {
        do {
            FX_StartScreenFade(100, 0);
            FX_StartScreenFade(0, 30);
            const MovieChainRow* row = ChainRow(loop->chainIndex);
            EVENT_PlayMovie(row->name);
            loop->chainIndex = row->next;
        } while (loop->chainIndex >= 0 && NextIsMovie(loop->chainIndex));
        FX_StartScreenFade(0, 0);
        GAMELOOP_EmptyFrame();
        GAMELOOP_EmptyFrame();
    } else {
        while (const MovieChainRow* row = ChainRow(loop->chainIndex)) {
            MOVIE_Play(row->name);
            loop->chainIndex = row->next;
            if (!NextIsMovie(loop->chainIndex)) break;
        }
    }
    // When the application must quit, the state is left alone and no further one is chosen.
    if (!PC_Tick()) return;
    StateAfterChain(loop, MAINSTATE_SPLASH_CHAIN);
    if (!loop->soundOff) SOUND_StopAll();
}

// Shows successive splash rows and stops at the first movie. From row 2 "legal" the index becomes
// 1, a movie, so the next pass continues in the movie chain.
void SplashChainPass(MainLoopState* loop) {
    while (const MovieChainRow* row = ChainRow(loop->chainIndex)) {
        GAMELOOP_ShowSplash(loop->chainIndex, row->next);
        loop->chainIndex = row->next;
        if (NextIsMovie(loop->chainIndex)) break;
    }
    StateAfterChain(loop, MAINSTATE_MOVIE_CHAIN);
}

void FrontEndPass(MainLoopState* loop) {
    // Puts back the start unit, since the tracker still names the last level played.
    GAMELOOP_SetUnitName(g_startUnitName);
    if (UI_GetTopScreenId() == SCREEN_FRONT_END_TOP) UI_PopScreen();
    if (!UI_IsMenuOpen()) {
        // The save call is left out when a menu is already open or the menus asked to skip it; the
        // skip counts for one entry.
        if (!g_skipFrontEndSave) SAVE_EnterFrontEnd();
        g_skipFrontEndSave = 0;
    }
    g_mainMenuFlag = 0;
    MENU_TitleLoop(loop);
}

void OneMoviePass(MainLoopState* loop) {
    char name[sizeof g_gameTracker.cineName + 1];
    CineName(name);
    MOVIE_Play(name);
    loop->state = MAINSTATE_FRONT_END;
    // State and flag are given values before the tick, so a return for quitting leaves them
    // defined; a normal end sets the flag to 1.
    g_mainMenuFlag = 0;
    if (!PC_Tick()) return;
    g_mainMenuFlag = 1;
    loop->state = MAINSTATE_FRONT_END;
    if (!loop->soundOff) SOUND_StopAll();
}

bool SplashSkipped() {
    const ControllerState* pad = PAD_GetController(0);
    // A missing controller or action map counts as no press, and the mouse can still skip.
    const ActionMap* map = pad ? pad->GetActionMap() : nullptr;
    const bool action = map && (map->GetAction(kSplashAction).flags & ACTION_PRESSED);
    return action || (INPUT_ReadMouseButton(0) & INPUT_MOUSE_PRESSED);
}

// The picture of a splash without a screen; a missing or damaged picture is
// a warning and the splash shows black.
Picture* LoadSplashPicture(const char* name) {
    char path[kFileDataPrefixSize + sizeof(MovieChainRow::name) + 8];
    FILE_MakeRawPath(path, sizeof path, name);
    FileSystem* fileSystem = FILE_GetFileSystem();
    const uint32_t size = fileSystem->Size(path);
    char* file = FILE_ReadWholeFile(path, nullptr, fileSystem);
    Picture* picture = SKUTEX_LoadFromMemory(file, file ? size : 0);
    if (file) MEM_Free(file);
    if (!picture) {
        char line[128];
        snprintf(line, sizeof line, "Unable to load image: %s\n", name);
        HOST_DebugOutput(line);
    }
    return picture;
}

}  // namespace

void GAMELOOP_RunStatePass(MainLoopState* loop) {
    switch (loop->state) {
        case MAINSTATE_PLAY:
            PlayPass(loop);
            break;
        case MAINSTATE_LOAD_LEVEL:
            LoadLevelPass(loop);
            break;
        case MAINSTATE_MOVIE_CHAIN:
            MovieChainPass(loop);
            break;
        case MAINSTATE_ATTRACT_MOVIE:
            GAMELOOP_PlayAttractMovie(loop);
            break;
        case MAINSTATE_FRONT_END:
            FrontEndPass(loop);
            break;
        case MAINSTATE_SPLASH_CHAIN:
            SplashChainPass(loop);
            break;
        case MAINSTATE_QUIT:
            // GAMELOOP_Main sees this after the pass has finished, so the pass's tick still runs.
            loop->quit = 1;
            break;
        case MAINSTATE_JUMP_TO_CINE:
            JumpToCinematicPass(loop);
            break;
        case MAINSTATE_ONE_MOVIE:
            OneMoviePass(loop);
            break;
        // A number without a case, such as 0 or 4, does no work and leaves the state unchanged.
        default:
            break;
    }
}

void GAMELOOP_PlayAttractMovie(MainLoopState* loop) {
    if (loop->attractOverride) {
        MOVIE_Play(loop->attractOverride);
        loop->attractOverride = nullptr;
    } else {
        MOVIE_Play(kAttractList[g_attractIndex % kAttractCount]);
        // The index wraps at the list's length; with one entry it stays 0.
        g_attractIndex = (g_attractIndex + 1) % kAttractCount;
    }
    loop->state = MAINSTATE_FRONT_END;
}

void GAMELOOP_ShowSplash(int32_t rowIndex, int32_t) {
    const MovieChainRow* row = ChainRow(rowIndex);
    if (!row) return;
    char call[80];
    snprintf(call, sizeof call, "GAMELOOP_ShowSplash %s", row->name);
    TRACE_NoteCall(call);
    g_gameTracker.gameFlags &= ~GAMEFLAG_PLAY_ENDING;
    FX_StartScreenFade(80, 0);
    GFX_SetFog(0.0f, 0.0f, 0.0f, 0.0f, 65536.0f);
    GFX_SetClearColor(0.0f, 0.0f, 0.0f);
    GAMELOOP_EmptyFrame();
    PC_Tick();
    Picture* picture = nullptr;
    if (row->screenId)
        UI_PushScreen(row->screenId, 0);
    else
        picture = LoadSplashPicture(row->name);
    FX_StartScreenFade(0, 30);

    // The first turn has measured no time yet, so neither the fade nor the clock moves in it.
    float alpha = 0.0f;
    float elapsed = 0.0f;
    float frames = 0.0f;
    bool ending = false;
    // A frame's time runs from one frame's end to the next, the tick and its
    // pacing included: a frame that draws in no time still takes its time.
    uint64_t frameEnd = PC_GetTimeMs();
    while (PC_Tick()) {
        PAD_UpdateAll();
        // Time counts two units for each 30 ms frame, so the 300 units of "legal" pass after about
        // 4.5 seconds.
        elapsed += 2.0f * frames;
        const bool skipped = elapsed > float(row->minimumTime) && SplashSkipped();
        if (skipped || (row->maximumTime != 0 && elapsed > float(row->maximumTime))) ending = true;
        // Once set, ending stays set, and the loop is left when alpha is back at 0. The speed is
        // in 256ths for each frame: 16 fades a full picture out in 16 frames, about 480 ms. A
        // splash with a screen is not drawn with alpha but still waits that long.
        if (ending) {
            if (alpha <= 0.0f) break;
            alpha -= row->fadeOutSpeed * frames / 256.0f;
            if (alpha < 0.0f) alpha = 0.0f;
        } else if (alpha < 1.0f) {
            alpha += row->fadeInSpeed * frames / 256.0f;
            if (alpha > 1.0f) alpha = 1.0f;
        }
        GFX_BeginFrame(0);
        if (row->screenId) {
            UI_Update();
            UI_Draw();
        } else if (picture) {
            SKUTEX_DrawTexture(picture, 0.0f, 0.0f, 1.0f, 1.0f, kSplashDepth, alpha, alpha, alpha, -1.0f, false);
        }
        FONT_FlushText();
        GFX_EndFrame(0);
        const uint64_t now = PC_GetTimeMs();
        frames = float(now - frameEnd) * kMsToFrames;
        frameEnd = now;
    }
    GAMELOOP_EmptyFrame();
    // Runs after a quitting tick as well as a normal end. Screens opened above the splash's own
    // are popped with it, since popping goes on until it has left the stack.
    if (row->screenId) {
        while (UI_IsScreenOnStack(row->screenId)) UI_PopScreen();
    } else {
        SKUTEX_FreeTexture(picture);
    }
}
