/*
 * Turns a page's handler number into the function that gets first look at a navigation code, and
 * implements the simple ones. Each function either acts on the page or screen stack and returns
 * the code, or returns 0 to leave it for the focused item. No state is kept here; the lookup table
 * is constant.
 */
#include "ui/menus/page_handlers.h"

#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/message_records.h"

int32_t MENU_VerticalListInput(UIPage* page, int32_t code) {
    // With no focus (index below 0) there is no position to step from, so the code passes on
    // unconsumed.
    if (page->itemCount <= 1 || page->GetFocusIndex() < 0) return 0;
    if (code == NAV_UP) {
        page->FocusPrevious();
        // Consumed whether or not the focus actually moved.
        return NAV_UP;
    }
    if (code == NAV_DOWN) {
        page->FocusNext();
        return NAV_DOWN;
    }
    return 0;
}

int32_t MENU_HorizontalListInput(UIPage* page, int32_t code) {
    if (page->itemCount <= 1 || page->GetFocusIndex() < 0) return 0;
    if (code == NAV_LEFT) {
        page->FocusPrevious();
        return NAV_LEFT;
    }
    if (code == NAV_RIGHT) {
        page->FocusNext();
        return NAV_RIGHT;
    }
    return 0;
}

namespace {

int32_t NoHandling(UIPage*, int32_t) {
    return 0;
}

int32_t BackCloses(UIPage* page, int32_t code) {
    if (code == NAV_BACK) {
        UI_CloseTopScreen();
        return NAV_BACK;
    }
    // Other codes still move the focus, so up returns NAV_UP on a page of several items.
    return MENU_VerticalListInput(page, code);
}

int32_t ConfirmCloses(UIPage*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    UI_CloseTopScreen();
    return NAV_ACCEPT;
}

// Accept answers the message's first button, back its second.
int32_t MessageButtons(UIPage* page, int32_t code) {
    if (code == NAV_ACCEPT) {
        page->PlayConfirmSound();
        UI_MessageFirstButton();
        return NAV_ACCEPT;
    }
    if (code == NAV_BACK) {
        page->PlayBackSound();
        UI_MessageSecondButton();
        return NAV_BACK;
    }
    return 0;
}

// Position is the handler number in the UI data, so reordering rebinds existing pages;
// kPageHandlerWeapons must stay at index 2.
constexpr UIPageHandler kHandlers[kPageHandlerCount] = {
    MENU_VerticalListInput,  // 0
    MENU_HorizontalListInput,
    MENU_WeaponSelectionInput,
    NoHandling,
    BackCloses,
    ConfirmCloses,  // 5
    MessageButtons,
    NoHandling,
    NoHandling,
    MENU_VerticalListInput,
    MENU_VerticalListInput,  // 10
    MENU_DisplayModeInput,
    MENU_ModeCountdownInput,
    MENU_KeyCaptureInput,
    MENU_VerticalListInput,
    MENU_VerticalListInput,  // 15
    MENU_ApplyGraphicsInput,
    MENU_LowerScreenInput,
    MENU_UpperScreenInput,
    MENU_TextEntryInput,
    MENU_MouseArmingInput,  // 20
};

}  // namespace

UIPageHandler MENU_GetPageHandler(int32_t n) {
    // 20 yields the last entry, while 21 or -1 gives null, which callers must check before
    // calling.
    if (n < 0 || n >= kPageHandlerCount) return nullptr;
    return kHandlers[n];
}
