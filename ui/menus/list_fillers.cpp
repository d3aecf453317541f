/*
 * Fills the menus' lists of saves, profiles, dialogue lines, unlockables and gear. A filler for a
 * dynamic list calls Begin with the most rows it can need, then adds rows in order, and passes on
 * a false from either step at once. Text rows carry only an index as their value: the text
 * functions turn it into words, and the row actions turn it into a save or profile to act on.
 * Template rows are chosen by key instead and need no such functions. Refresh tests tell the list
 * when saves or profiles have changed and the rows must be built again.
 */
#include "ui/menus/list_fillers.h"

#include "core/general_data.h"
#include "player/equipment/equipment.h"
#include "player/player_menu_state.h"
#include "ui/elements/scroll_list.h"
#include "ui/localization.h"
#include "ui/menus/dynamic_list.h"
#include "ui/menus/nav_code.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/progress/rewards.h"
#include "world/save/game_progress.h"
#include "world/save/save_manager.h"

namespace {

// Positions in the general data's text table, not text numbers; MENU_GeneralText does the mapping.
constexpr int32_t kNewSaveText = 246;
constexpr int32_t kNewProfileText = 247;

// Text rows are keyed by their value and the same value names the same row.
int32_t RowValue(UIDynamicList* list, int32_t row) {
    const UIListTextRow* r = list->TextRow(row);
    // Values count from 0, so the -1 of a missing row matches no real row.
    return r ? r->value : -1;
}

bool SameValue(int32_t a, int32_t b) {
    // A value is a position, so after a deletion the same value can name a different save or
    // profile.
    return a == b;
}

// --- Saves -------------------------------------------------------------------

const char* SaveText(int32_t value, int32_t, int32_t) {
    // The count is read at each call, so the first value past the saves is the new slot.
    return value < SAVE_GetSaveCount() ? SAVE_GetSaveDisplayText(value) : MENU_GeneralText(kNewSaveText);
}

// The details follow the selected row only: the other rows are told code 0
// every frame as well.
int32_t ShowSaveDetails(UIListTextRow* row) {
    if (row->shown) SAVE_ShowSaveEntry(row->value);
    return 0;
}

// Accept writes into the slot (a new one past the saves) or loads it; delete
// asks to delete it.
template <void (*Accept)(int32_t)>
int32_t SaveRow(UIDynamicList*, UIListTextRow* row, int32_t code) {
    // A row action is a plain function pointer with no place for extra data, so the call made on
    // accept is fixed as a template argument.
    switch (code) {
        case NAV_ACCEPT:
            Accept(row->value);
            return code;
        case NAV_DELETE:
            SAVE_AskDeleteSave(row->value);
            return code;
        default:
            return ShowSaveDetails(row);
    }
}

bool SaveListChanged(UIDynamicList*) {
    return SAVE_TakeSaveListChanged();
}

// The load list has nothing to show once the last save is gone.
bool LoadListChanged(UIDynamicList*) {
    // The count is looked at only after a change, so a list opened without saves is not closed
    // from here.
    if (!SAVE_TakeSaveListChanged()) return false;
    if (SAVE_GetSaveCount() == 0) UI_CloseTopScreen();
    return true;
}

bool FillSaves(UIDynamicList* list, UIPage* page, bool withNewSlot, UIListRowAction action,
               UIListRefreshTest refresh) {
    const int32_t saves = SAVE_GetSaveCount();
    // With 3 saves and room for another this gives 4 rows: values 0 to 2 are saves and 3 is the
    // new slot.
    const int32_t rows = saves + (withNewSlot && SAVE_CanCreateSave() ? 1 : 0);
    if (!list->Begin(rows, page, RowValue, SameValue, refresh)) return false;
    for (int32_t i = 0; i < rows; ++i)
        if (!list->AddTextRow(action, i, SaveText, nullptr)) return false;
    return true;
}

// --- Profiles ----------------------------------------------------------------

const char* ProfileText(int32_t value, int32_t, int32_t) {
    return value < SAVE_GetProfileCount() ? SAVE_GetProfileDisplayText(value) : MENU_GeneralText(kNewProfileText);
}

int32_t ProfileRow(UIDynamicList*, UIListTextRow* row, int32_t code) {
    switch (code) {
        case NAV_ACCEPT:
            // With 2 profiles, values 0 and 1 load and 2 starts a new one.
            if (row->value >= SAVE_GetProfileCount())
                SAVE_BeginNewProfile();
            else
                SAVE_LoadProfile(row->value);
            return code;
        case NAV_DELETE:
            // The active profile answers with its message instead.
            SAVE_AskDeleteProfile(row->value);
            return code;
        default:
            if (row->shown) SAVE_ShowProfileEntry(row->value);
            return 0;
    }
}

bool ProfileListChanged(UIDynamicList*) {
    return SAVE_TakeProfileListChanged();
}

// --- Dialogue log ------------------------------------------------------------

const char* DialogueText(int32_t value, int32_t, int32_t) {
    return SAVE_DialogueLogLine(value);
}

}  // namespace

const char* MENU_GeneralText(int32_t k) {
    return LOCALS_GetText(GENERAL_GetTextNumber(k));
}

bool MENU_FillUnlockables(UIDynamicList* list, UIPage* page) {
    // Every template may be added, so templateCount is always enough; null or skipped templates
    // just leave capacity unused.
    if (!list->Begin(list->templateCount, page, nullptr, nullptr, nullptr)) return false;
    const bool all = (g_gameTracker.debugFlags4 & kUnlockAllFlag) != 0;
    for (int32_t i = 0; i < list->templateCount; ++i) {
        UIListRowTemplate* row = list->templates[i];
        if (!row) continue;
        const bool unlocked = all || STATS_IsRewardUnlocked(row->key);
        // Set before the skip test, so the flag follows the current progress even for a row that
        // is then left out.
        row->unlocked = unlocked ? 1 : 0;
        // Without the list flag a locked row is still added, with unlocked at 0.
        if (!unlocked && (list->flags & kListSkipLocked)) continue;
        if (!list->AddTemplateRow(row->key)) return false;
    }
    return true;
}

bool MENU_FillGear(UIDynamicList* list, UIPage* page) {
    // Both end slots count, hence the + 1.
    if (!list->Begin(kLastGearSlot - kFirstGearSlot + 1, page, nullptr, nullptr, nullptr)) return false;
    for (int32_t slot = kFirstGearSlot; slot <= kLastGearSlot; ++slot) {
        // Empty slots get no row. The slot number doubles as the template key, so the list's
        // templates must be keyed by slot.
        if (!PLAYER_GetSlotInstance(slot, 0)) continue;
        if (!list->AddTemplateRow(slot)) return false;
    }
    return true;
}

bool MENU_FillDialogueLog(UIDynamicList* list, UIPage* page) {
    const int32_t lines = SAVE_DialogueLogCount();
    // There is no refresh test and the rows get no action: the log is only for reading, and lines
    // logged later join at the next fill.
    if (!list->Begin(lines, page, RowValue, SameValue, nullptr)) return false;
    for (int32_t i = 0; i < lines; ++i)
        if (!list->AddTextRow(nullptr, i, DialogueText, nullptr)) return false;
    return true;
}

bool MENU_FillSavesToWrite(UIDynamicList* list, UIPage* page) {
    return FillSaves(list, page, true, SaveRow<SAVE_AskOverwriteSave>, SaveListChanged);
}

bool MENU_FillSavesToLoad(UIDynamicList* list, UIPage* page) {
    // Without a new slot every row stands for an existing save when the list is filled, so accept
    // has something to load.
    return FillSaves(list, page, false, SaveRow<SAVE_AskLoadSave>, LoadListChanged);
}

bool MENU_FillProfiles(UIDynamicList* list, UIPage* page) {
    const int32_t profiles = SAVE_GetProfileCount();
    const int32_t rows = profiles + (SAVE_CanCreateProfile() ? 1 : 0);
    if (!list->Begin(rows, page, RowValue, SameValue, ProfileListChanged)) return false;
    for (int32_t i = 0; i < rows; ++i)
        if (!list->AddTextRow(ProfileRow, i, ProfileText, nullptr)) return false;
    return true;
}

bool MENU_FillDialogueLogText(UIElement* list) {
    const int32_t lines = SAVE_DialogueLogCount();
    // Writes straight into a scrolling text element, without Begin or row values. It clears
    // nothing itself, and an empty log still counts as success.
    for (int32_t i = 0; i < lines; ++i) UI_ScrollListAddText(list, SAVE_DialogueLogLine(i), nullptr);
    return true;
}
