#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/message_records.h"

namespace {

// Up and down move the focus on a page of more than one item; a single item
// keeps its codes for its own elements.
int32_t VerticalList(UIPage* page, int32_t code) {
    if (page->itemCount <= 1 || page->GetFocusIndex() < 0) return 0;
    if (code == NAV_UP) {
        page->FocusPrevious();
        return NAV_UP;
    }
    if (code == NAV_DOWN) {
        page->FocusNext();
        return NAV_DOWN;
    }
    return 0;
}

int32_t HorizontalList(UIPage* page, int32_t code) {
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

int32_t NoHandling(UIPage*, int32_t) {
    return 0;
}

int32_t BackCloses(UIPage* page, int32_t code) {
    if (code == NAV_BACK) {
        UI_CloseTopScreen();
        return NAV_BACK;
    }
    return VerticalList(page, code);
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

// The weapon selector, the display-mode pages, the key
// capture, the screen switches, the text entry and the mouse arming come
// with their screens; until then those pages move as a vertical list.
constexpr UIPageHandler kHandlers[kPageHandlerCount] = {
    VerticalList,  // 0
    HorizontalList,
    VerticalList,  // 2 weapon selection
    NoHandling,
    BackCloses,
    ConfirmCloses,  // 5
    MessageButtons,
    NoHandling,
    NoHandling,
    VerticalList,
    VerticalList,  // 10
    VerticalList,  // 11 display-mode picker
    VerticalList,  // 12 countdown
    VerticalList,  // 13 key capture
    VerticalList,
    VerticalList,  // 15
    VerticalList,  // 16 apply and close
    HorizontalList,  // 17 lower-screen switch
    HorizontalList,  // 18 upper-screen switch
    VerticalList,    // 19 text entry
    VerticalList,    // 20 mouse arming
};

}  // namespace

UIPageHandler MENU_GetPageHandler(int32_t n) {
    if (n < 0 || n >= kPageHandlerCount) return nullptr;
    return kHandlers[n];
}
