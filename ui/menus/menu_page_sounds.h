#pragma once

struct UIPage;

// The common first steps of the menu actions; each does nothing without a
// page (game code calling the action by number).
// The page's confirm sound and the press effect on its focused item.
void MENU_LeaveWithConfirm(UIPage* page);
// The page's leave sound and the press effect on its focused item.
void MENU_LeaveWithLeaveSound(UIPage* page);
// The page's confirm sound alone, and its leave sound alone.
void MENU_PageConfirmSound(UIPage* page);
void MENU_PageLeaveSound(UIPage* page);
