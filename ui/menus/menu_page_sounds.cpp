/*
 * Plays a page's confirm or leave sound, in two of the functions followed by the press effect on
 * its focused item, and ignores a null page.
 */
#include "ui/menus/menu_page_sounds.h"

#include "ui/menus/page.h"

void MENU_LeaveWithConfirm(UIPage* page) {
    if (!page) return;
    page->PlayConfirmSound();
    page->PressFocused();
}

void MENU_LeaveWithLeaveSound(UIPage* page) {
    if (!page) return;
    page->PlayLeaveSound();
    page->PressFocused();
}

void MENU_PageConfirmSound(UIPage* page) {
    if (page) page->PlayConfirmSound();
}

void MENU_PageLeaveSound(UIPage* page) {
    if (page) page->PlayLeaveSound();
}
