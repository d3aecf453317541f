/*
 * Maps a menu action number to the function that carries it out, and holds the rows for screens,
 * pages, messages and the inventory ring. MENU_GetActionCallback looks the number up in kActions,
 * whose functions share one signature; a row typically tests the navigation code before it changes
 * anything and answers 0 for a code it does not take. What must last between calls sits in
 * g_menuFlow, g_menuCheats and g_ringLastChoice. RingChoice leaves its entry in the last of these,
 * and RingClosing uses it and forgets it. MENU_ResetActions puts all three back to their start
 * values.
 */
#include "ui/menus/menu_actions.h"

#include "core/game_variables.h"
#include "core/loop/game_frame.h"
#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "player/equipment/equipment.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_menu_state.h"
#include "player/weapon_state.h"
#include "ui/hud/fade_groups.h"
#include "ui/menus/control_bindings.h"
#include "ui/menus/menu_action_rows.h"
#include "ui/menus/menu_page_sounds.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/menus/page_handlers.h"
#include "ui/screens/message_records.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/save/save_message_flags.h"

// Starts zeroed, so before row 90 stores a request the pending one reads as chapter 0 with an
// empty unit.
MenuFlowState g_menuFlow;
MenuCheatState g_menuCheats;

namespace {

constexpr int32_t kGameVarFlag574 = 574;
constexpr int32_t kScreenAlternate = 4035;
constexpr int32_t kScreenHelpChain = 4015;
// Messages posted to the player: ring entry 5 sends the first, entry 6 the second, both with data
// 0. kRingEquip carries the entry number as its data.
constexpr uint32_t kRingUseFirst = 0x800000D3;
constexpr uint32_t kRingUseSecond = 0x800000D4;
constexpr uint32_t kRingEquip = 0x40075;
constexpr int32_t kRingFirstEquipment = 8;
constexpr int32_t kRingLastEquipment = 39;
constexpr int32_t kWeaponFadeGroup = 5;

// Both ends count: 8 and 39 are equipment, 7 and 40 are not and take RingChoice's weapon branch.
bool IsEquipmentEntry(int32_t entry) {
    return entry >= kRingFirstEquipment && entry <= kRingLastEquipment;
}

// Null while there is no player instance, so callers test it before posting.
Instance* Player() {
    return g_gameTracker.playerInstance;
}

}  // namespace

bool MENU_PausedInMenu() {
    return g_gameTracker.playState == PLAYSTATE_PAUSED;
}

namespace menurow {

// 255 lies outside the equipment range 8 to 39, so RingClosing's range test fails while nothing is
// remembered.
uint8_t g_ringLastChoice = 255;

// The page must not be null and is not tested for being active here; the caller checks both.
void PressAndDeactivate(UIPage* page) {
    page->PressFocused();
    page->PlayConfirmSound();
    page->BeginDeactivate();
}

// The parameter is the id of the page to close, which need not be the page holding the item: the
// press effect goes to the item's page, the sound and the deactivation to the page found. A page
// already inactive answers 5 with no sound; an unknown id answers 0.
int32_t DeactivatePage(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    UIPage* found = g_uiScreenSet ? g_uiScreenSet->FindPage(parameter) : nullptr;
    if (!found) return 0;
    if (!found->IsActive()) return 5;
    if (page) page->PressFocused();
    found->PlayConfirmSound();
    found->BeginDeactivate();
    return 5;
}

int32_t ActivatePage(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    UIPage* found = g_uiScreenSet ? g_uiScreenSet->FindPage(parameter) : nullptr;
    if (!found) return 0;
    if (found->IsActive()) return 5;
    found->PlayConfirmSound();
    if (page) page->PressFocused();
    found->Activate();
    return 5;
}

// The loop includes the parameter, so it counts the screens beyond the first: 0 pops one, 2 pops
// three.
int32_t PopScreens(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (code != NAV_ACCEPT && code != NAV_BACK) return 0;
    MENU_PageLeaveSound(page);
    for (int32_t i = 0; i <= parameter; ++i) UI_PopScreen();
    return 1;
}

int32_t CloseClearing574(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT && code != NAV_BACK) return 0;
    GAMEVAR_Set(kGameVarFlag574, 0.0f, true);
    MENU_LeaveWithLeaveSound(page);
    UI_CloseTopScreen();
    return 1;
}

int32_t PushScreen(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    MENU_LeaveWithConfirm(page);
    UI_PushScreen(parameter, 0);
    return 5;
}

int32_t UnloadAndPush(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    MENU_LeaveWithConfirm(page);
    // The unload runs its own black frames before it returns, so the new screen is pushed only
    // once the world is gone.
    MENU_UnloadWorld();
    UI_PushScreen(parameter, 0);
    return 5;
}

int32_t MessageFirst(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    MENU_LeaveWithConfirm(page);
    UI_MessageFirstButton();
    return 1;
}

int32_t MessageSecond(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    MENU_LeaveWithConfirm(page);
    UI_MessageSecondButton();
    return 1;
}

// The parameter is only a switch here, not a count: a positive value pops one screen. The answer
// is 0 whether or not it popped.
int32_t PopIfPositive(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (code != NAV_ACCEPT || parameter <= 0) return 0;
    MENU_PageConfirmSound(page);
    UI_PopScreen();
    return 0;
}

// The parameter only enables the row; the screen pushed is the fixed one, not the parameter.
int32_t PushAlternate(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (code != NAV_ALTERNATE || parameter <= 0) return 0;
    MENU_PageConfirmSound(page);
    UI_PushScreen(kScreenAlternate, 1);
    return 0;
}

// Takes away screen 4015 and whatever lies above it. With 4015 second and another screen on top,
// two pops run and the bottom screen stays. If 4015 is not on the stack nothing is popped, but the
// answer is still 5.
int32_t PopWhile4015(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    MENU_PageConfirmSound(page);
    // Each pop takes one screen; the stack holds at most six.
    for (int32_t i = 0; i < kUIStackSize && UI_IsScreenOnStack(kScreenHelpChain); ++i) UI_PopScreen();
    return 5;
}

int32_t PopTwice(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    MENU_PageConfirmSound(page);
    UI_PopScreen();
    UI_PopScreen();
    return 0;
}

int32_t PopSettingMessage(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    g_saveMessageFlags.second = 1;
    if (!MENU_PausedInMenu()) MENU_PageConfirmSound(page);
    UI_PopScreen();
    return 0;
}

// Silent only when both hold: the game is paused in a menu and the parameter is 0. Otherwise the
// leave sound plays.
int32_t PopQuietInMenu(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    if (!(MENU_PausedInMenu() && parameter == 0)) MENU_PageLeaveSound(page);
    UI_PopScreen();
    return 0;
}

int32_t DisplayModePicker(UIPage* page, void*, int32_t, const char*, int32_t code) {
    // Accept is turned into a step to the right, so it moves the picker on; other codes reach the
    // picker unchanged.
    return MENU_DisplayModeInput(page, code == NAV_ACCEPT ? NAV_RIGHT : code);
}

int32_t DeactivateOwnPage(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    if (page && page->IsActive()) PressAndDeactivate(page);
    return 5;
}

// The inventory ring's choice: the two use entries, an item of the
// equipment slots to put away, or a weapon to switch to.
int32_t RingChoice(UIPage* page, void*, int32_t entry, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    if (!page || !page->IsActive()) return 5;
    const PlayerMenuState& player = g_playerMenuState;
    // These two entries neither need the player to be ready nor touch g_ringLastChoice. The ring
    // closes even when there is no player to post to.
    if (entry == 5 || entry == 6) {
        if (Instance* p = Player()) INSTANCE_Post(p, entry == 5 ? kRingUseFirst : kRingUseSecond, 0);
        page->PlayConfirmSound();
        UI_CloseTopScreen();
        return 5;
    }
    // Stays false unless a branch below accepts the entry; the shared ending then either refuses
    // or closes the ring.
    bool chosen = false;
    if (IsEquipmentEntry(entry)) {
        // Only the item in hand can be put away: with heldSlot 12, entry 12 is accepted and entry
        // 13 refused. The player must also be ready and not already in the ring state.
        chosen = (player.itemFlags & kPlayerItemReady) && PLAYER_TopStateIndex() != kPlayerStateRing &&
                 gPlayer && entry == gPlayer->heldSlot;
        if (chosen) {
            if (Instance* p = Player()) INSTANCE_Post(p, kRingEquip, uint32_t(entry));
        }
    } else if (gPlayer && gPlayer->nextEquipment == -1) {
        // Reached only while nextEquipment is -1, so a weapon switch still waiting there makes the
        // ring refuse another.
        chosen = true;
        // A valid slot weapon is queued directly and shown at once; another entry is left to the
        // player's own message handling.
        if (PLAYER_IsSlotWeaponValid(entry)) {
            gPlayer->nextEquipment = int8_t(entry);
            PLAYER_ShowSlotWeapons(entry);
            HUD_TriggerFadeGroup(kWeaponFadeGroup);
        } else if (Instance* p = Player()) {
            INSTANCE_Post(p, kRingEquip, uint32_t(entry));
        }
    }
    // A refusal keeps the ring open and leaves the remembered choice as it was.
    if (!chosen) {
        page->PlayBackSound();
        return 5;
    }
    page->PlayConfirmSound();
    UI_CloseTopScreen();
    // Weapon entries are stored too; RingClosing filters them out by range.
    g_ringLastChoice = uint8_t(entry);
    return 5;
}

// Ignores the code, so it does its work on whatever event calls it.
int32_t RingClosing(UIPage*, void*, int32_t, const char*, int32_t) {
    const PlayerMenuState& player = g_playerMenuState;
    // The state changes only if the hand still holds the item that was chosen. After entry 12 with
    // heldSlot 12 the player enters the ring state; after weapon entry 3 the choice is merely
    // forgotten.
    if ((player.itemFlags & kPlayerItemReady) && gPlayer && gPlayer->heldSlot == g_ringLastChoice &&
        IsEquipmentEntry(g_ringLastChoice))
        PLAYER_SetState(g_playerStateMachine, kPlayerStateRing, 0);
    g_ringLastChoice = 255;
    return 0;
}

int32_t PopConfirm(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    MENU_PageConfirmSound(page);
    UI_PopScreen();
    return 0;
}

}  // namespace menurow

namespace {

using namespace menurow;
// Fills the numbers that have no row, so a lookup there gives a callable function and not null.
constexpr MenuAction N = MENU_ActionNothing;

// The position is the action number, so an entry inserted in the middle would renumber the rows
// after it. Too few entries would leave null pointers at the end.
constexpr MenuAction kActions[kMenuActionCount] = {
    N,                   DeactivatePage,       ActivatePage,          PopScreens,         CloseClearing574,     // 0-4
    PushScreen,          UnloadAndPush,        MessageFirst,          MessageSecond,      FadeOutToEnd,         // 5-9
    FadeOutQuietly,      WriteSettingsAndQuit, Quit,                  N,                  ShowPicture,          // 10-14
    KeepCinematic,       SkipCinematic,        PreviewSound,          StopPreviewAndClose, StartLoading,        // 15-19
    Difficulty,          StartArea,            ContinueOrNewGame,     SaveConfirmation,   OpenDeviceToLoad,     // 20-24
    MENU_StartChapter,   FirstChapter,         N,                     OpenDeviceToPlay,   Load,                 // 25-29
    SaveFlowA,           SaveFlowB,            Save,                  OpenDevice,         StartInPlay,          // 30-34
    RestartChapter,      PlayMovie,            EndToChapterSelect,    CancelOptions,      AcceptOptions,        // 35-39
    PopIfPositive,       PushAlternate,        N,                     PopWhile4015,       PopTwice,             // 40-44
    PopSettingMessage,   PopIfPositive,        PopQuietInMenu,        N,                  N,                    // 45-49
    Resume,              SaveStateEight,       ApplyGraphics,         RevertGraphics,     MENU_ActionControlDefaults, // 50-54
    DisplayModePicker,   MENU_ActionStickPreset, MENU_ActionInputDevice, ToggleOption21,     CycleOption24,        // 55-59
    N,                   N,                    N,                     N,                  N,                    // 60-64
    N,                   N,                    N,                     N,                  DeactivateOwnPage,    // 65-69
    RingChoice,          RingClosing,          PauseIntoMenu,         N,                  PopTwice,             // 70-74
    N,                   N,                    N,                     WriteProfileSettings, PopSettingFirstFlag, // 75-79
    AnswerSaveMessage,   LoadQuietly,          OneCheat,              PopConfirm,         N,                    // 80-84
    StopPreviewAndLeave, RestoreFrontEndStream, ChapterEntryPickUp,   StopSaveSoundAndClose, EndOrResume,       // 85-89
    StoreChapterRequest, StartChapterRequest,  SelectEntry,           NextArea,           ApplyCheats,          // 90-94
    StoreCheats,         RestartAtArea,                                                                         // 95-96
};

}  // namespace

int32_t MENU_ActionNothing(UIPage*, void*, int32_t, const char*, int32_t) {
    return 0;
}

MenuAction MENU_GetActionCallback(int32_t n) {
    // A number below 0 or past the table gives the do-nothing action, so the caller needs no range
    // check of its own.
    if (n < 0 || n >= kMenuActionCount) return MENU_ActionNothing;
    return kActions[n];
}

// Sets the resume bit alone and leaves the pause flag as it is.
void MENU_RequestResume() {
    g_gameTracker.gameFlags |= GAMEFLAG_RESUME_REQUESTED;
}

void UI_AnswerQuestionNo(int32_t popAtOnce) {
    if (popAtOnce)
        UI_PopScreen();
    else
        UI_CloseTopScreen();
}

// A pending chapter request and the entry row 92 chose are dropped with the flow state. The cheat
// word is cleared too, but the game variables it mirrors are not touched here.
void MENU_ResetActions() {
    menurow::ForgetPreview();
    menurow::g_ringLastChoice = 255;
    g_menuFlow = MenuFlowState{};
    g_menuCheats = MenuCheatState{};
}
