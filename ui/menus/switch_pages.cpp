// The pages that hand over to the screen above or below them, and the page
// that arms the mouse.
#include "ui/menus/arrow_flags.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/menus/page_handlers.h"
#include "ui/screens/screen_stack.h"

namespace {

constexpr int32_t kLowerPartnerScreen = 45;
constexpr int32_t kUpperPartnerScreen = 6;

// Confirms item n as accept; the data may hold fewer items.
void ConfirmAt(UIPage* page, int32_t n) {
    if (n < page->itemCount) page->ConfirmItem(page->Item(n), NAV_ACCEPT);
}

// Every item hides: the page gives way to the screen its item opens.
void HideItems(UIPage* page) {
    for (int32_t i = 0; i < page->itemCount; ++i) page->Item(i)->flags |= kItemHidden;
}

}  // namespace

// With the partner screen open its item 2 switches over; otherwise item 1
// opens it while this page hides and plays its covered event.
int32_t MENU_LowerScreenInput(UIPage* page, int32_t code) {
    if (code != NAV_DOWN || !page->focusRecord) return MENU_HorizontalListInput(page, code);
    if (UI_IsScreenOnStack(kLowerPartnerScreen)) {
        ConfirmAt(page, 2);
        return 0;
    }
    HideItems(page);
    ConfirmAt(page, 1);
    page->PlayEvent(UIEVENT_COVERED, true);
    return 0;
}

int32_t MENU_UpperScreenInput(UIPage* page, int32_t code) {
    if (code != NAV_UP || !page->focusRecord) return MENU_HorizontalListInput(page, code);
    if (UI_IsScreenOnStack(kUpperPartnerScreen)) {
        ConfirmAt(page, 1);
        return 0;
    }
    HideItems(page);
    ConfirmAt(page, 0);
    return 0;
}

int32_t MENU_MouseArmingInput(UIPage* page, int32_t code) {
    UI_ArmMiddleArrow();
    return MENU_VerticalListInput(page, code);
}
