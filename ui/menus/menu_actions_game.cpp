/*
 * Starts, restarts, ends, pauses and resumes play from the menus, and unloads the world for the
 * rows that need it. A chapter start picks the unit, fills in the saved header, progress, carried
 * items and load variables, then closes the menus and switches the main loop to loading. The steps
 * pass their results through g_gameTracker, g_mainLoop, the live saved memory and the game
 * variables, so their order matters: the area, for one, is worked out from the unit name set
 * before. Row 90 keeps a chapter request in g_menuFlow, which row 91 later starts.
 */
#include <cctype>
#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "core/fade_channels.h"
#include "core/files/file_system.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/loop/game_frame.h"
#include "core/loop/level_start.h"
#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "core/util/little_endian.h"
#include "core/util/text.h"
#include "fx/effect_manager.h"
#include "physics/game_world.h"
#include "platform/pc/force_feedback.h"
#include "platform/pc/settings.h"
#include "render/port/font.h"
#include "render/port/port.h"
#include "ui/debug/debug_menu_stack.h"
#include "ui/hud/hud_text.h"
#include "ui/screens/title_backdrop.h"
#include "ui/menus/menu_action_rows.h"
#include "ui/menus/menu_actions.h"
#include "ui/menus/menu_page_sounds.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/progress/chapters.h"
#include "world/progress/collectables.h"
#include "world/save/game_progress.h"
#include "world/save/profile_data.h"
#include "world/save/save_manager.h"
#include "world/save/saved_memory.h"
#include "world/units/object_tracker.h"
#include "world/units/stream_units.h"

namespace {

constexpr uint32_t GAMEFLAG2_CHAPTER_START = 0x1000000;
constexpr uint32_t GAMEFLAG2_KEEP_FOR_END = 0x4;
constexpr int32_t kChapterZeroMark = 666;
constexpr int32_t kGameVarSeparateChapter = 56;
constexpr int32_t kGameVarSeparateMode = 57;
constexpr int32_t kGameVarHighlightedArea = 58;
constexpr int32_t kGameVarChosenArea = 59;
constexpr int32_t kScreenChapterSelect = 1004;
constexpr int32_t kScreenStatistics = 8;
constexpr char kTitleCharacterName[] = "title_nyra";
constexpr char kDebugKeyword[] = "debug";
constexpr int32_t kUnloadFrames = 5;
constexpr int32_t kEndFadeFrames = 10;

// Null and an empty string both count as no text, which makes the rows fall back to the chapter's
// own start unit.
bool HasText(const char* text) {
    return text && text[0];
}

// Case is ignored and null is allowed, so callers can ask before they know there is a text.
bool IsDebug(const char* text) {
    return text && UTIL_CompareNoCase(text, kDebugKeyword) == 0;
}

// The chapter's start unit, cut at its field's end.
void StartUnitOf(const uint8_t* row, char* out, size_t size) {
    // A name that fills its field has no terminator, so strnlen bounds the read and the precision
    // copies just that many characters. Callers pass a buffer one byte larger than the field,
    // which holds even a full name.
    const char* unit = reinterpret_cast<const char*>(row + kChapterStartUnitOffset);
    snprintf(out, size, "%.*s", int(strnlen(unit, kChapterStartUnitSize)), unit);
}

void SetUnitToStartUnit(const uint8_t* row) {
    // Without a row the unit name stays what it was, as when "debug" comes with an unknown
    // chapter.
    if (!row) return;
    char unit[kChapterStartUnitSize + 1];
    StartUnitOf(row, unit, sizeof unit);
    GAMELOOP_SetUnitName(unit);
}

int32_t ChapterValue(const uint8_t* row) {
    // A start by unit name can come without a chapter row; its progress value is then 0.
    return row ? LE_GetS32(row, kChapterProgressValueOffset) : 0;
}

void CopyCarriedItems(const uint8_t* row) {
    if (row && g_savedMemoryLive) memcpy(g_savedMemoryLive + kSaveItems, row + kChapterItemsOffset, kItemsSize);
}

// The header's chapter, with its play time and restart unit cleared.
void RecordSavedChapter(int32_t chapter) {
    // Only the live copy is changed, and nothing is written while there is none.
    uint8_t* live = g_savedMemoryLive;
    if (!live) return;
    LE_Put16(live, kSaveChapter, uint16_t(chapter));
    LE_Put32(live, kSavePlaySeconds, 0);
    // A restart unit left from earlier play would otherwise stand beside the new chapter number.
    memset(live + kSaveRestartUnit, 0, kSaveRestartUnitSize);
}

void MarkChapterVariables(int32_t chapter) {
    // Chapter 3 is stored as 3 but chapter 0 as 666, so code reading this variable must turn 666
    // back into chapter 0.
    GAMEVAR_Set(kGameVarSeparateChapter, float(chapter == 0 ? kChapterZeroMark : chapter), true);
    GAMEVAR_Set(kGameVarSeparateMode, 1.0f, true);
}

// The chapter's progress cleared (the previous state kept aside) and the
// area set from the unit it starts in.
void ClearProgressAndSetArea(int32_t chapter) {
    // The area comes from the tracker's unit name, so the caller must have set the unit first, or
    // the area follows the previous one.
    SAVE_ClearLevelState(chapter, 1);
    SAVE_SetLevelFromUnitName(g_gameTracker.unitName);
}

// The running progress restarts at 0, while the kept value takes the chapter's own figure from its
// row.
void SetLoadParameters(const uint8_t* row) {
    GAMELOOP_SetLoadingMode(1);
    GAMEVAR_Set(GV_LOAD_PROGRESS, 0.0f, true);
    GAMEVAR_Set(GV_LOAD_PROGRESS_KEPT, float(ChapterValue(row)), true);
}

// Clearing matters as much as setting: a bit left from an earlier start would otherwise still
// stand for the next chapter.
void SetChapterStartFlag(bool on) {
    if (on)
        g_gameTracker.gameFlags2 |= GAMEFLAG2_CHAPTER_START;
    else
        g_gameTracker.gameFlags2 &= ~GAMEFLAG2_CHAPTER_START;
}

void LeaveMenus(bool popDebugMenu) {
    UI_PopAllScreens();
    if (popDebugMenu) DEBUGMENU_CompletePop(g_gameTracker.menuStack);
    SAVE_FreeOpRecord();
}

// The extras' chapter select starts a chapter as a run of its own: it is
// unlocked, selected keeping its unit, and its inventory set up.
void StartSeparateChapter(int32_t chapter, const uint8_t* row) {
    MarkChapterVariables(chapter);
    // The profile marks the chapter completed as soon as it starts this way, not when it is
    // finished. A chapter without a profile row skips this.
    if (uint8_t* profileRow = PROFILE_GetChapterRow(chapter)) profileRow[kChapterRowCompleted] = 1;
    RecordSavedChapter(chapter);
    ClearProgressAndSetArea(chapter);
    CopyCarriedItems(row);
    // The 1 keeps the unit already set, so a unit named by the menu text survives the selection.
    CHAPTER_Select(chapter, 1);
    // Takes no chapter number, so it comes after the selection.
    CHAPTER_SetupInventory();
}

// Steps 3 and 4 of a chapter start: the start unit, and for an unlocked
// chapter its saved header, variables, progress and area.
void SelectChapter(int32_t chapter, const uint8_t* row) {
    // Comes first because the area below is derived from this unit.
    SetUnitToStartUnit(row);
    // A locked chapter leaves the saved header, variables and progress alone, yet its items and
    // its selection still apply.
    if (PROFILE_IsLevelUnlocked(chapter)) {
        RecordSavedChapter(chapter);
        MarkChapterVariables(chapter);
        ClearProgressAndSetArea(chapter);
    }
    CopyCarriedItems(row);
    CHAPTER_Select(chapter, 0);
}

void HideTitleCharacter() {
    INSTANCE_SetHiddenByName(g_gameTracker.currentUnitId, kTitleCharacterName, 0);
}

// The end of rows 25 and 91: without a page the start goes through row 19;
// from a page the title character goes and loading starts.
int32_t FinishChapterStart(UIPage* page) {
    if (!page) return menurow::StartLoading(nullptr, nullptr, 0, nullptr, NAV_ACCEPT);
    HideTitleCharacter();
    page->PlayConfirmSound();
    UI_PopAllScreens();
    g_gameTracker.gameFlags |= GAMEFLAG_PAUSED_FOR_SAVE;
    // Only the state changes here; control returns to the menu code before the main loop can act
    // on it.
    g_mainLoop.state = MAINSTATE_LOAD_LEVEL;
    return 5;
}

// Unlike MENU_RequestResume this also takes off the pause flag.
void RequestResumeHolding() {
    g_gameTracker.gameFlags &= ~GAMEFLAG_PAUSED_FOR_SAVE;
    g_gameTracker.gameFlags |= GAMEFLAG_RESUME_REQUESTED;
}

// A unit of the hub: "ma" and a decimal digit.
bool IsHubUnit(const char* name) {
    // The tests stop at the first mismatch, so a name shorter than three characters is not read
    // past its terminator. "ma3" and "MA3b" match, "man" does not.
    return (name[0] == 'm' || name[0] == 'M') && (name[1] == 'a' || name[1] == 'A') &&
           isdigit(static_cast<unsigned char>(name[2]));
}

void SetCountersFromHeader() {
    // Ten 16-bit little-endian values in a row: counter 1 is read at offset 0, counter 2 at 2 and
    // counter 10 at 18.
    const uint8_t* counters = SAVE_GetCounters();
    if (!counters) return;
    for (int32_t i = 0; i < 10; ++i) GAMEVAR_SetCounter(i + 1, LE_GetS16(counters, 2 * uint32_t(i)));
}

}  // namespace

void MENU_UnloadWorld() {
    TRACE_NoteCall("MENU_UnloadWorld");
    GFX_SetClearColor(0.0f, 0.0f, 0.0f);
    GAMELOOP_EmptyFrame();
    // The units go before the objects: while a unit is still loaded, the objects it needs would
    // not count as unneeded.
    STREAM_DumpAllExcept(0, false);
    OBJECT_DumpUnneeded(nullptr);
    // The unit this id named has just been dropped.
    g_gameTracker.currentUnitId = 0;
    FX_ResetAll();
    for (int32_t i = 0; i < kUnloadFrames; ++i) GAMELOOP_EmptyFrame();
}

int32_t MENU_StartChapter(UIPage* page, void*, int32_t chapter, const char* text, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    TRACE_NoteCall("MENU_StartChapter");
    const uint8_t* row = GENERAL_GetChapterRow(chapter);
    // An unknown chapter is accepted when the text says what to start, so the row may be null from
    // here on; the helpers below allow for that.
    if (!row && !HasText(text)) return 0;
    // A plain unit name only replaces the unit and skips the chapter selection. "debug" resets the
    // game state and then selects the chapter, as does an empty text without the reset.
    if (HasText(text) && !IsDebug(text)) {
        GAMELOOP_SetUnitName(text);
    } else {
        if (IsDebug(text)) SAVE_ResetGameState(1);
        SelectChapter(chapter, row);
    }
    // Must be asked before LeaveMenus empties the screen stack.
    if (UI_IsScreenOnStack(kScreenChapterSelect)) StartSeparateChapter(chapter, row);
    LeaveMenus(true);
    // Set only for chapter 1 from its own start unit; chapter 1 with a text, or another chapter,
    // clears it.
    SetChapterStartFlag(chapter == 1 && !HasText(text));
    SetLoadParameters(row);
    return FinishChapterStart(page);
}

int32_t MENU_StartNewGame(UIPage* page, void*, int32_t chapter, const char* text, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    TRACE_NoteCall("MENU_StartNewGame");
    // The options are saved before the reset and put back after it. The difficulty travels
    // separately in a local.
    GAMEVAR_SnapshotOptions();
    const float difficulty = GAMEVAR_Get(GV_DIFFICULTY);
    SAVE_ResetGameState(1);
    GAMEVAR_Set(GV_DIFFICULTY, difficulty, true);
    GAMEVAR_RestoreOptions();
    // Taken again only now, so that this snapshot holds the restored difficulty and options. The
    // word must match exactly, including case.
    if (text && strcmp(text, "saveoptions") == 0) GAMEVAR_SnapshotOptions();
    MENU_LeaveWithConfirm(page);
    UI_PopAllScreens();
    DEBUGMENU_CompletePop(g_gameTracker.menuStack);
    const uint8_t* row = GENERAL_GetChapterRow(chapter);
    if (!row) return 0;
    SetUnitToStartUnit(row);
    SAVE_FreeOpRecord();
    g_menuFlow.loadContinue = 0;
    CopyCarriedItems(row);
    CHAPTER_Select(chapter, 0);
    // Set for whichever chapter is started, where MENU_StartChapter sets it for chapter 1 alone.
    SetChapterStartFlag(true);
    SetLoadParameters(row);
    if (chapter == 0) return menurow::StartLoading(page, nullptr, 0, nullptr, NAV_ACCEPT);
    return 1;
}

namespace menurow {

// Does not itself change the main loop's state or request an exit: it starts the level fade,
// raises the pause flag and clears the HUD text.
int32_t FadeOutQuietly(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    MENU_LeaveWithConfirm(page);
    GAMELOOP_SetFadeChannel(FADE_LEVEL, 100, kEndFadeFrames);
    g_gameTracker.gameFlags |= GAMEFLAG_PAUSED_FOR_SAVE;
    g_hudText.Clear();
    return 1;
}

// Adds two steps to the quiet fade, marking the save dirty and dropping the keep flag, then hands
// the same arguments on.
int32_t FadeOutToEnd(UIPage* page, void* item, int32_t parameter, const char* text, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    SAVE_MarkDirty();
    g_gameTracker.gameFlags2 &= ~GAMEFLAG2_KEEP_FOR_END;
    return FadeOutQuietly(page, item, parameter, text, code);
}

int32_t WriteSettingsAndQuit(UIPage*, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    // The settings are stored before they are saved, so that what play changed is part of what
    // gets written. Row 12 quits without either step.
    PC_StoreSettingsAfterPlay();
    PC_SaveSettings();
    g_mainLoop.state = MAINSTATE_QUIT;
    return 0;
}

int32_t Quit(UIPage*, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    g_mainLoop.state = MAINSTATE_QUIT;
    return 0;
}

// Parameter and text are ignored: the unit to load must already be set. The page may be null, as
// in the starts that come without a menu page.
int32_t StartLoading(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    TRACE_NoteCall("MENU_StartLoading");
    MENU_PageConfirmSound(page);
    UI_PopAllScreens();
    g_gameTracker.gameFlags |= GAMEFLAG_PAUSED_FOR_SAVE;
    g_mainLoop.state = MAINSTATE_LOAD_LEVEL;
    return 5;
}

int32_t StartArea(UIPage* page, void*, int32_t area, const char*, int32_t code) {
    // Area numbers start at 100; a lower one is refused before anything changes.
    if ((code != NAV_ACCEPT && code != NAV_ALTERNATE) || area < 100) return 0;
    const bool frontEnd = g_mainLoop.state == MAINSTATE_FRONT_END;
    MENU_PageConfirmSound(page);
    MENU_ReloadTitleBackdrop();
    if (!frontEnd) OBJECT_DumpUnneeded(nullptr);
    GAMEVAR_Set(kGameVarHighlightedArea, float(area), true);
    // Accept both highlights and chooses the area, while the alternate key only highlights it. The
    // screen closes only outside the front end.
    if (code == NAV_ACCEPT) {
        GAMEVAR_Set(kGameVarChosenArea, float(area), true);
        if (!frontEnd) UI_CloseTopScreen();
    }
    return code;
}

int32_t ContinueOrNewGame(UIPage* page, void* item, int32_t, const char* text, int32_t code) {
    if (code != NAV_ACCEPT && code != NAV_START) return 0;
    g_menuFlow.loadContinue = 0;
    MENU_LeaveWithConfirm(page);
    // Continuing needs both a profile name and a saved game; if either is missing, a new game
    // starts at chapter 0.
    if (SAVE_HasProfileName() && PROFILE_HasSavedGame()) {
        SAVE_ContinueFromProfile();
        return code;
    }
    // Accept is passed instead of the code received, because MENU_StartNewGame refuses the start
    // key.
    return MENU_StartNewGame(page, item, 0, text, NAV_ACCEPT);
}

int32_t FirstChapter(UIPage*, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    g_menuFlow.loadContinue = 0;
    const uint8_t* row = GENERAL_GetChapterRow(0);
    if (!row) return 0;
    GAMEVAR_Set(GV_LOAD_PROGRESS, 0.0f, true);
    GAMEVAR_Set(GV_LOAD_PROGRESS_KEPT, float(ChapterValue(row)), true);
    char unit[kChapterStartUnitSize + 1];
    StartUnitOf(row, unit, sizeof unit);
    GAMELOOP_SetUnitName(unit);
    CHAPTER_Start(0);
    CHAPTER_SetupInventory();
    // The counters are read back from the saved header after the chapter and its inventory are set
    // up.
    SetCountersFromHeader();
    // Passing the unit as text takes the named-unit path, so the chapter just started is not
    // selected a second time. With no page, the start ends in row 19.
    return MENU_StartChapter(nullptr, nullptr, 0, unit, NAV_ACCEPT);
}

int32_t StartInPlay(UIPage*, void*, int32_t chapter, const char* text, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    TRACE_NoteCall("MENU_Action34");
    const uint8_t* row = GENERAL_GetChapterRow(chapter);
    if (!row && !HasText(text)) return 0;
    // Sized like the tracker's own name, so a longer text is cut to what the tracker can hold.
    char unit[sizeof g_gameTracker.unitName] = {};
    if (HasText(text))
        snprintf(unit, sizeof unit, "%s", text);
    else
        StartUnitOf(row, unit, sizeof unit);
    CHAPTER_Start(chapter);
    CHAPTER_SetupInventory();
    SetChapterStartFlag(chapter == 1 && !HasText(text));
    GAMEVAR_Set(GV_LOAD_PROGRESS, 0.0f, true);
    GAMEVAR_Set(GV_LOAD_PROGRESS_KEPT, float(ChapterValue(row)), true);
    // This row unloads the world itself and asks for a level change, instead of switching the main
    // loop to its loading state.
    MENU_UnloadWorld();
    GAMELOOP_SetLoadingMode(1);
    GAMELOOP_RequestLevelChange(unit, &g_gameTracker, EXIT_RESTART_FROM_SAVE);
    return 1;
}

int32_t RestartChapter(UIPage* page, void*, int32_t chapter, const char* text, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    const uint8_t* row = GENERAL_GetChapterRow(chapter);
    if (!row && !HasText(text)) return 0;
    if (HasText(text) && !IsDebug(text)) {
        GAMELOOP_SetUnitName(text);
    } else {
        if (IsDebug(text)) SAVE_ResetGameState(1);
        SetUnitToStartUnit(row);
    }
    // Runs whether or not the chapter is unlocked, unlike SelectChapter, and needs the unit set
    // just above.
    ClearProgressAndSetArea(chapter);
    CopyCarriedItems(row);
    CHAPTER_Select(chapter, 0);
    LeaveMenus(false);
    SetChapterStartFlag(chapter == 1 && !HasText(text));
    SetLoadParameters(row);
    if (!page) return StartLoading(nullptr, nullptr, 0, nullptr, NAV_ACCEPT);
    GameTracker& tracker = g_gameTracker;
    page->PlayConfirmSound();
    UI_PopAllScreens();
    tracker.gameFlags |= GAMEFLAG_PAUSED_FOR_SAVE;
    // An exit already requested is left to stand; only without one is play ended here to reload
    // the unit.
    if (tracker.exitRequest == EXIT_NONE) {
        // The snapshot must be taken before play is ended, and only when the tracker is told to
        // keep the state.
        if (tracker.gameFlags2 & GAMEFLAG2_KEEP_STATE) SAVE_SnapshotGameState(0);
        GAMELOOP_EndPlay(EXIT_RELOAD_UNIT);
    }
    // Play may be paused beneath the menu, so it is set running whichever exit applies.
    tracker.playState = PLAYSTATE_RUNNING;
    return 5;
}

int32_t EndToChapterSelect(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    MENU_PageConfirmSound(page);
    UI_PopAllScreens();
    // The current chapter is asked for only while live saved memory exists; without a row the kept
    // progress falls back to 1, not to ChapterValue's 0.
    const uint8_t* row = g_savedMemoryLive ? GENERAL_GetChapterRow(SAVE_GetCurrentChapter()) : nullptr;
    GAMEVAR_Set(GV_LOAD_PROGRESS, 0.0f, true);
    GAMEVAR_Set(GV_LOAD_PROGRESS_KEPT, row ? float(ChapterValue(row)) : 1.0f, true);
    // Written straight over an earlier request, where RestartChapter would leave that one
    // standing.
    g_gameTracker.exitRequest = EXIT_CHAPTER_CHANGE;
    g_gameTracker.playState = PLAYSTATE_RUNNING;
    return 5;
}

int32_t Resume(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (code != NAV_ACCEPT && code != NAV_BACK) return 0;
    MENU_PageLeaveSound(page);
    // Pops parameter + 1 screens, as PopScreens does, and repeats the resume request before each:
    // parameter 1 takes two screens.
    for (int32_t i = 0; i <= parameter; ++i) {
        RequestResumeHolding();
        UI_PopScreen();
    }
    return 1;
}

int32_t PauseIntoMenu(UIPage* page, void*, int32_t parameter, const char* text, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    MENU_LeaveWithConfirm(page);
    // The statistics screen goes only when it is on top; the text "popall" then clears the rest of
    // the stack.
    if (UI_GetTopScreenId() == kScreenStatistics) UI_PopScreen();
    if (text && strcmp(text, "popall") == 0) UI_PopAllScreens();
    g_menuFlow.resumeTarget = uint8_t(parameter);
    GAMELOOP_PauseForSaveMenu();
    return 1;
}

int32_t EndOrResume(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT && code != NAV_BACK) return 0;
    // Page 49 cannot be left with the back key; it has to be accepted.
    if (code == NAV_BACK && page && page->id == 49) return 0;
    MENU_LeaveWithLeaveSound(page);
    GameTracker& tracker = g_gameTracker;
    // The first match decides, so a screen of this group wins over 57 or the statistics screen
    // lying on the same stack. These lookups must come before the branches below that pop the
    // screens.
    if (UI_IsScreenOnStack(49) || UI_IsScreenOnStack(15) || UI_IsScreenOnStack(64)) {
        GAMELOOP_EndPlay(EXIT_TO_FRONT_END);
    } else if (UI_IsScreenOnStack(57)) {
        GAMELOOP_EndPlay(EXIT_CHAPTER_CHANGE);
    } else if (UI_IsScreenOnStack(kScreenStatistics)) {
        UI_PopAllScreens();
        RequestResumeHolding();
        // Only a completed level without a pending character switch also sets the black fade;
        // otherwise play just resumes.
        if (tracker.exitRequest == EXIT_LEVEL_COMPLETED && tracker.characterSwitchId == 0)
            GAMELOOP_SetFadeChannel(FADE_BLACK, 100, 1);
    } else {
        UI_PopAllScreens();
        RequestResumeHolding();
    }
    return 1;
}

// The text holds two decimal digits, the chapter, then the unit to start
// it in or "debug".
int32_t StoreChapterRequest(UIPage* page, void*, int32_t parameter, const char* text, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    // The tests run left to right, so an empty or one-character text is refused without reading
    // past its end.
    if (!text || !isdigit(static_cast<unsigned char>(text[0])) || !isdigit(static_cast<unsigned char>(text[1])))
        return 0;
    MENU_LeaveWithConfirm(page);
    // "07ma3" gives chapter 7 and unit "ma3", "12debug" gives chapter 12 and "debug", and "03"
    // gives chapter 3 with an empty unit, which stands for its start unit.
    g_menuFlow.requestChapter = (text[0] - '0') * 10 + (text[1] - '0');
    // Cut to 31 characters and a terminator; the copy lets the request outlive the menu text.
    snprintf(g_menuFlow.requestUnit, sizeof g_menuFlow.requestUnit, "%s", text + 2);
    UI_PushScreen(parameter, 0);
    return 5;
}

int32_t StartChapterRequest(UIPage* page, void*, int32_t, const char* text, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    // The request is not cleared after use, so it stays in place until row 90 stores another or
    // the actions are reset.
    const int32_t chapter = g_menuFlow.requestChapter;
    const char* unit = g_menuFlow.requestUnit;
    const uint8_t* row = GENERAL_GetChapterRow(chapter);
    if (!row && !unit[0]) return 0;
    if (unit[0] && !IsDebug(unit)) {
        GAMELOOP_SetUnitName(unit);
    } else {
        if (IsDebug(text)) SAVE_ResetGameState(1);
        SelectChapter(chapter, row);
    }
    // Runs without asking for the chapter select screen, as a request is started as a separate run
    // in either case.
    StartSeparateChapter(chapter, row);
    LeaveMenus(true);
    // Off even for chapter 1, unlike in MENU_StartChapter.
    SetChapterStartFlag(false);
    SetLoadParameters(row);
    return FinishChapterStart(page);
}

int32_t NextArea(UIPage*, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    // The stack size bounds the loop, so it ends even if one of the two screens were still
    // reported.
    for (int32_t i = 0; i < kUIStackSize && (UI_IsScreenOnStack(50) || UI_IsScreenOnStack(51)); ++i) UI_PopScreen();
    COLLECT_ClearLevelProgress();
    for (int32_t slot = 5; slot <= 15; ++slot) UI_SetTextSlot(slot, nullptr);
    // In the hub there is no next area to move to: play resumes and the statistics screen is not
    // shown.
    if (IsHubUnit(g_gameTracker.unitName)) {
        MENU_RequestResume();
        return 1;
    }
    SAVE_NextLevel();
    UI_PushScreen(kScreenStatistics, 0);
    return 1;
}

int32_t RestartAtArea(UIPage*, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    const int32_t chapter = SAVE_GetCurrentChapter();
    const uint8_t* row = GENERAL_GetChapterRow(chapter);
    // Popped before the rows are checked, so the screen goes even when no restart follows.
    UI_PopScreen();
    PADSHOCK_SetDirectRumble(0, 0, 0, 0);
    // The area is the one the statistics variable names, not the unit the player stands in.
    const int32_t area = SAVE_FindLevelIndex(nullptr, GAMEVAR_GetInt(GV_STATISTICS_LEVEL));
    const uint8_t* areaRow = GENERAL_GetLevelRow(area);
    if (!row || !areaRow) return 0;
    // Copied because the name is needed again after the selection below.
    char name[kLevelNameSize + 1];
    snprintf(name, sizeof name, "%s", GENERAL_GetLevelName(areaRow));
    GAMELOOP_SetUnitName(name);
    CopyCarriedItems(row);
    GAMEVAR_Set(GV_LOAD_PROGRESS_KEPT, float(ChapterValue(row)), true);
    CHAPTER_Select(chapter, 0);
    // Set a second time because selecting with 0 does not promise to keep the unit; the restart
    // must load the area, not the chapter's start.
    GAMELOOP_SetUnitName(name);
    GAMELOOP_SetLoadingMode(1);
    GAMEVAR_Set(GV_LOAD_PROGRESS, 0.0f, true);
    SOUND_StopAll();
    GAMELOOP_ClearFadeChannels();
    MENU_UnloadWorld();
    PHYS_ResetWorld();
    // Waits for outstanding file work before the play state is reset beneath it.
    FILE_GetFileSystem()->WaitAll();
    GAMELOOP_ResetAfterPlay();
    // The 0 clears the progress without keeping the previous state aside, which
    // ClearProgressAndSetArea does with 1.
    SAVE_ClearLevelState(chapter, 0);
    g_gameTracker.playState = PLAYSTATE_RUNNING;
    StartLoading(nullptr, nullptr, chapter, name, NAV_ACCEPT);
    // Answers 0 although loading was started, so the answer does not tell the caller whether the
    // restart took place.
    return 0;
}

}  // namespace menurow
