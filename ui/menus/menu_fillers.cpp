/*
 * Maps the filler numbers carried by UI data to list and text filler functions through two fixed
 * tables. A number outside a table gets a filler that leaves its target untouched and answers
 * true, so callers need no null test.
 */
#include "ui/menus/control_bindings.h"
#include "ui/menus/list_fillers.h"
#include "ui/menus/menu_tables.h"

namespace {

bool FillTextNothing(UIElement*) {
    return true;
}

// The position of an entry is the row number the UI data stores, so entries must keep their
// places; row 4, for example, is MENU_FillGear.
constexpr MenuListFiller kListFillers[kMenuListFillerCount] = {
    MENU_FillNothing,         MENU_FillUnlockables, MENU_FillNothing,      MENU_FillNothing,
    MENU_FillGear,            MENU_FillDialogueLog, MENU_FillNothing,      MENU_FillNothing,
    MENU_FillNothing,         MENU_FillSavesToWrite, MENU_FillSavesToLoad, MENU_FillProfiles,
    MENU_FillControlBindings, MENU_FillNothing,     MENU_FillNothing,
};

constexpr MenuTextFiller kTextFillers[kMenuTextFillerCount] = {FillTextNothing, MENU_FillDialogueLogText};

}  // namespace

bool MENU_FillNothing(UIDynamicList*, UIPage*) {
    return true;
}

MenuListFiller MENU_GetListFiller(int32_t n) {
    if (n < 0 || n >= kMenuListFillerCount) return MENU_FillNothing;
    return kListFillers[n];
}

MenuTextFiller MENU_GetTextFiller(int32_t n) {
    if (n < 0 || n >= kMenuTextFillerCount) return FillTextNothing;
    return kTextFillers[n];
}
