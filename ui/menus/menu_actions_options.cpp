/*
 * Carries out the menu rows for saving and loading, options, graphics and cheats. The handlers
 * return 0 for a navigation code they do not take, except AnswerSaveMessage, which hands every
 * code on to the save code. Option pages work against a snapshot: accepting takes a new one,
 * cancelling restores the old one first. Cheats work in a similar way, with StoreCheats recording
 * the cheat variables as bits of g_menuCheats.cheatWord and ApplyCheats toggling the ones that
 * differ from it. Save handlers set their g_menuFlow fields before they call into the save code.
 */
#include <cstring>

#include "audio/playing_sounds.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "objects/physob_events.h"
#include "platform/pc/settings.h"
#include "player/player_menu_state.h"
#include "render/pc/device_manager.h"
#include "ui/localization.h"
#include "ui/menus/display_mode_pages.h"
#include "ui/menus/menu_action_rows.h"
#include "ui/menus/menu_actions.h"
#include "ui/menus/menu_page_sounds.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/save/game_progress.h"
#include "world/save/profile_data.h"
#include "world/save/save_manager.h"
#include "world/save/save_message_flags.h"
#include "world/save/saved_memory.h"

namespace {

constexpr int32_t kScreenQuitQuestion = 4700;
constexpr int32_t kScreenSaveAndQuit = 58;
constexpr int32_t kScreenProfileSettings = 4026;
constexpr int32_t kScreenCombatModeNotice = 19;
constexpr int32_t kSpecialPushWhenIdle = 3;
constexpr int32_t kGameVarOption21 = 21;
constexpr int32_t kGameVarOption24 = 24;
constexpr int32_t kGameVarEntryIndex = 48;
constexpr int32_t kGameVarEntryTaken = 49;
constexpr int32_t kGameVarFlag574 = 574;
constexpr int32_t kGameVarModeCountdown = 501;
constexpr int32_t kQuestionText = 341;
constexpr int32_t kEntryCounter = 11;
constexpr uint32_t kCheatEvent = 174;
constexpr uint32_t kCheatInvincible = 0x100000;  // debug flag word 2
constexpr uint32_t kCheatFlagWord2 = 0x40;
constexpr uint32_t kHighestSingleBit = 64;

// The cheats of the extras menu: the game variable, its bit of the cheat
// word and the toggle it runs.
struct CheatRow {
    int32_t variable;
    int32_t bit;
    int32_t toggle;
};
// In each row the bit and the toggle add up to 33, from 31 + 2 down to 21 + 12. Toggle 1 has no
// row, so it is reached only by calling MENU_ToggleCheat with 1.
constexpr CheatRow kCheats[] = {
    {42, 31, 2}, {43, 30, 3}, {39, 29, 4},  {38, 28, 5},  {40, 27, 6},  {47, 26, 7},
    {37, 25, 8}, {41, 24, 9}, {44, 23, 10}, {46, 22, 11}, {45, 21, 12},
};

bool CheatOn(const CheatRow& row) {
    return GAMEVAR_Get(row.variable) != 0.0f;
}

bool CheatBit(const CheatRow& row) {
    return (g_menuCheats.cheatWord >> row.bit) & 1u;
}

void MarkCheatChanged() {
    const uint8_t mode = g_gameTracker.playState;
    if (mode == 4 || mode == PLAYSTATE_PAUSED) g_playerMenuState.cheatChanged = 1;
}

bool Accepts(int32_t code) {
    return code == NAV_ACCEPT;
}

bool LeftRightOrAccept(int32_t code) {
    return code == NAV_LEFT || code == NAV_RIGHT || code == NAV_ACCEPT;
}

// Parameter 0 deactivates the page itself; any other value closes the top screen instead. The page
// must not be null when the parameter is 0.
void CloseOrDeactivate(UIPage* page, int32_t parameter) {
    if (parameter != 0)
        UI_CloseTopScreen();
    else
        page->BeginDeactivate();
}

// The cancel of an options page once the options are restored.
void LeaveRestoredOptions(UIPage* page, int32_t parameter) {
    if (!page) return;
    MENU_LeaveWithLeaveSound(page);
    // Must come after the caller's GAMEVAR_RestoreOptions, so that the snapshot holds the restored
    // values and not the abandoned ones.
    GAMEVAR_SnapshotOptions();
    CloseOrDeactivate(page, parameter);
}

// Runs when the question of ToggleOption21 is answered with yes; until then the variable stays 0.
// The top screen is popped before the next one is pushed, so the two do not pile up.
void YesToOption21(int32_t) {
    GAMEVAR_Set(kGameVarOption21, 1.0f, true);
    UI_PopScreen();
    UI_PushScreen(kScreenQuitQuestion, 0);
}

void NoToOption21(int32_t) {
    UI_AnswerQuestionNo(0);
}

// The anti-aliasing flags the adapter in use offers; none without a device.
uint32_t DeviceSingleBitMask() {
    const AdapterInfo* adapter = g_pcDeviceManager ? g_pcDeviceManager->GetCurrentAdapter() : nullptr;
    return adapter ? adapter->antiAliasingFlags : 0;
}

}  // namespace

// Steps from one offered flag to the next, with 0 as the stop between the two ends. With mask 22
// (2, 4 and 16), going up from 4 passes 8 and gives 16, going up from 16 finds nothing up to 64
// and gives 0, and going down from 0 starts at 64 and gives 16. The value must be 0 or a single
// bit no higher than 64.
uint32_t MENU_NextSingleBit(uint32_t value, uint32_t mask, bool down) {
    if (down) {
        // Going down from 1 makes the start 0, so the loop is skipped and the answer is 0.
        const uint32_t start = value == 0 ? kHighestSingleBit : value >> 1;
        for (uint32_t bit = start; bit != 0; bit >>= 1)
            if (mask & bit) return bit;
        return 0;
    }
    for (uint32_t bit = value == 0 ? 1 : value << 1; bit <= kHighestSingleBit; bit <<= 1)
        if (mask & bit) return bit;
    return 0;
}

// Flips one cheat, so calling it twice with the same number undoes the flags it changed. The
// player, if there is one, gets the event for every number, even those that change no flag here.
// Number 1 answers with the new state of its flag, the others with n - 1.
int32_t MENU_ToggleCheat(int32_t n) {
    if (Instance* player = g_gameTracker.playerInstance) PHYSOB_TriggerEvent(player, kCheatEvent, 255, 0, nullptr);
    GameTracker& tracker = g_gameTracker;
    switch (n) {
        case 1:
            g_menuCheats.oneShotKill = !g_menuCheats.oneShotKill;
            return g_menuCheats.oneShotKill;
        case 2:
            tracker.debugFlags2 ^= kCheatInvincible;
            break;
        case 7:
            g_menuCheats.combatCameraSwitch ^= 1u;
            break;
        case 8:
            tracker.debugFlags2 ^= kCheatFlagWord2;
            break;
        case 9:
            g_playerMenuState.optionsWord ^= kPlayerOptionAllWeapons;
            break;
        default:
            break;
    }
    return n - 1;
}

namespace menurow {

int32_t SaveConfirmation(UIPage* page, void*, int32_t parameter, const char* text, int32_t code) {
    if (!Accepts(code)) return 0;
    SAVE_RunAfterSaveCheck(page, 0, parameter, text, code);
    return 0;
}

int32_t OpenDeviceToLoad(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    MENU_LeaveWithConfirm(page);
    // OpenDeviceToPlay differs only in setting this to 0. It is written before the save menu
    // opens, so the value is already in place for whatever reads it from there on.
    g_menuFlow.loadContinue = 1;
    SAVE_OpenSaveMenu();
    return 1;
}

int32_t OpenDeviceToPlay(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    MENU_LeaveWithConfirm(page);
    g_menuFlow.loadContinue = 0;
    SAVE_OpenSaveMenu();
    return 1;
}

int32_t LoadQuietly(UIPage*, void*, int32_t, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    SAVE_ContinueGame();
    return 1;
}

// Adds the page's confirm and leave step to LoadQuietly, which ignores its page.
int32_t Load(UIPage* page, void* item, int32_t parameter, const char* text, int32_t code) {
    if (!Accepts(code)) return 0;
    MENU_LeaveWithConfirm(page);
    return LoadQuietly(page, item, parameter, text, code);
}

int32_t SaveFlowA(UIPage*, void*, int32_t parameter, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    // Parameter 0 switches the flow on and any other value switches it off; SaveFlowB follows the
    // same rule for its own flag.
    g_menuFlow.saveFlowA = parameter == 0;
    return 5;
}

int32_t SaveFlowB(UIPage*, void*, int32_t parameter, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    g_menuFlow.saveFlowB = parameter == 0;
    return 5;
}

int32_t Save(UIPage* page, void*, int32_t parameter, const char* text, int32_t code) {
    if (!Accepts(code)) return 0;
    MENU_LeaveWithConfirm(page);
    // The text picks what happens to the screens before the save is requested: "popall" empties
    // the stack, "saveandquit" pushes screen 58, and any other text or none leaves it as it is.
    if (text && strcmp(text, "popall") == 0) UI_PopAllScreens();
    if (text && strcmp(text, "saveandquit") == 0) UI_PushScreen(kScreenSaveAndQuit, 0);
    // Only the low eight bits are kept, so a parameter has to lie between 0 and 255 to survive
    // unchanged.
    g_menuFlow.resumeTarget = uint8_t(parameter);
    SAVE_RequestSave();
    return 1;
}

int32_t OpenDevice(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    MENU_LeaveWithConfirm(page);
    SAVE_OpenSaveMenu();
    return 1;
}

int32_t SaveStateEight(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT && code != NAV_BACK) return 0;
    MENU_LeaveWithLeaveSound(page);
    UI_CloseTopScreen();
    SAVE_SetState(8);
    return 1;
}

int32_t WriteProfileSettings(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    MENU_PageConfirmSound(page);
    // Pops until the profile settings screen is gone, along with whatever lies above it. Nothing
    // is popped when it is not on the stack, and the count ends the loop after kUIStackSize pops
    // at the latest.
    for (int32_t i = 0; i < kUIStackSize && UI_IsScreenOnStack(kScreenProfileSettings); ++i) UI_PopScreen();
    PROFILE_UpdateFromOptions();
    return 5;
}

int32_t PopSettingFirstFlag(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    if (!MENU_PausedInMenu()) MENU_PageConfirmSound(page);
    UI_PopScreen();
    g_saveMessageFlags.first = 1;
    return 0;
}

int32_t AnswerSaveMessage(UIPage*, void*, int32_t parameter, const char*, int32_t code) {
    return SAVE_OpFinish(parameter, code);
}

// Entry r (game variable 48) of the saved chapter's entry list: its value
// goes to counter 11 and, when not 0, its sound plays, it is marked taken
// and the screen the parameter names opens.
int32_t ChapterEntryPickUp(UIPage* page, void* item, int32_t parameter, const char* text, int32_t code) {
    if (!Accepts(code)) return 0;
    const uint8_t* row = g_savedMemoryLive ? GENERAL_GetChapterRow(SAVE_GetCurrentChapter()) : nullptr;
    ObjectiveRecord* entry = GENERAL_GetObjective(row, GAMEVAR_GetInt(kGameVarEntryIndex));
    // Without an entry, counter 11 keeps its earlier value. An entry whose text is 0 is different:
    // it has set the counter to 0 by the time the handler returns.
    if (!entry) return 0;
    GAMEVAR_SetCounter(kEntryCounter, entry->text);
    if (entry->text == 0) return 0;
    // The handle goes to the save code, which is where the media row StopSaveSoundAndClose has it
    // stopped.
    SAVE_SetSaveSound(SOUND_Play(entry->second));
    entry->shown = 1;
    GAMEVAR_Set(kGameVarEntryTaken, 1.0f, true);
    PushScreen(page, item, parameter, text, code);
    return 5;
}

int32_t Difficulty(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    MENU_LeaveWithConfirm(page);
    if (page) page->BeginDeactivate();
    GAMEVAR_Set(GV_DIFFICULTY, float(parameter), true);
    return 5;
}

int32_t CancelOptions(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    GAMEVAR_RestoreOptions();
    LeaveRestoredOptions(page, parameter);
    return 5;
}

int32_t AcceptOptions(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    // Asked before the snapshot, which makes the current values the ones to compare with;
    // afterwards the change could no longer be seen.
    const bool combatChanged = GAMEVAR_IsOptionChanged(GV_COMBAT_MODE);
    GAMEVAR_SnapshotOptions();
    if (!page) return 5;
    MENU_LeaveWithConfirm(page);
    if (parameter == 0) {
        page->BeginDeactivate();
        return 5;
    }
    UI_CloseTopScreen();
    // The notice needs both a changed combat mode and parameter 19. It is left to a pending
    // callback, as the top screen has only just been closed.
    if (combatChanged && parameter == kScreenCombatModeNotice)
        UI_SetPendingCallback(MENU_GetSpecialCallback(kSpecialPushWhenIdle), kScreenCombatModeNotice);
    return 5;
}

// Tries the new graphics options without taking a snapshot, so RevertGraphics can still restore
// the earlier ones. The countdown is started before the screen named by the parameter is pushed.
int32_t ApplyGraphics(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    MENU_LeaveWithConfirm(page);
    PC_ApplyGraphicsOptions();
    GAMEVAR_Set(GV_WIDESCREEN, GAMEVAR_Get(GV_WIDESCREEN_FOLLOWER), true);
    MENU_StartModeCountdown();
    UI_PushScreen(parameter, 0);
    return 5;
}

int32_t RevertGraphics(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    GAMEVAR_RestoreOptions();
    // Applied after the restore, so that the device gets the earlier options back; the other order
    // would apply the rejected ones again.
    PC_ApplyGraphicsOptions();
    LeaveRestoredOptions(page, parameter);
    return 5;
}

int32_t ToggleOption21(UIPage*, void*, int32_t, const char*, int32_t code) {
    if (!LeftRightOrAccept(code)) return 0;
    // Turning the option on asks first and leaves the change to YesToOption21, while turning it
    // off takes effect at once. Left, right and accept all do the same here.
    if (GAMEVAR_Get(kGameVarOption21) == 0.0f) {
        const char* question = LOCALS_GetText(GENERAL_GetTextNumber(kQuestionText));
        UI_ShowQuestion(question, nullptr, YesToOption21, 0, NoToOption21, 0, nullptr, 0, 0);
        return 0;
    }
    GAMEVAR_Set(kGameVarOption21, 0.0f, true);
    UI_PushScreen(kScreenQuitQuestion, 0);
    return 0;
}

int32_t CycleOption24(UIPage*, void*, int32_t, const char*, int32_t code) {
    if (!LeftRightOrAccept(code)) return 0;
    const uint32_t value = uint32_t(GAMEVAR_GetInt(kGameVarOption24));
    // Left steps down, right and accept step up. Without a device the mask is 0, so the next value
    // is 0 as well.
    const uint32_t next = MENU_NextSingleBit(value, DeviceSingleBitMask(), code == NAV_LEFT);
    // Nothing to change, as when the value is 0 and no flag is offered, so no screen is pushed.
    if (next == value) return 0;
    GAMEVAR_Set(kGameVarOption24, float(next), true);
    UI_PushScreen(kScreenQuitQuestion, 0);
    return 0;
}

int32_t SelectEntry(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    MENU_LeaveWithConfirm(page);
    g_menuFlow.selectedEntry = parameter;
    return 1;
}

int32_t OneCheat(UIPage*, void*, int32_t parameter, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    MarkCheatChanged();
    MENU_ToggleCheat(parameter);
    return 0;
}

// Brings the cheats in line with their variables by toggling only the rows that differ from the
// cheat word. If variable 42 is 1 and bit 31 is clear, toggle 2 runs; if both agree, nothing does.
// The word itself is not updated here, so StoreCheats has to record the state again before the
// next round of changes.
int32_t ApplyCheats(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    for (const CheatRow& row : kCheats)
        if (CheatOn(row) != CheatBit(row)) MENU_ToggleCheat(row.toggle);
    MarkCheatChanged();
    GAMEVAR_Set(kGameVarFlag574, 0.0f, true);
    MENU_LeaveWithLeaveSound(page);
    UI_CloseTopScreen();
    return 0;
}

int32_t StoreCheats(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (!Accepts(code)) return 0;
    for (const CheatRow& row : kCheats) {
        // The unsigned 1 matters for the first row, whose bit 31 is the top bit of the word.
        const uint32_t bit = 1u << row.bit;
        if (CheatOn(row))
            g_menuCheats.cheatWord |= bit;
        else
            g_menuCheats.cheatWord &= ~bit;
    }
    GAMEVAR_SnapshotOptions();
    MENU_LeaveWithConfirm(page);
    UI_PushScreen(parameter, 0);
    return 0;
}

}  // namespace menurow
