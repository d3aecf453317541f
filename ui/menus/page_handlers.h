#pragma once
#include <cstdint>

// The page input handlers of the handler table (MENU_GetPageHandler): each
// takes the page and the navigation code and answers the code it consumed
// (the focused item then sees nothing) or 0.
struct UIPage;

// Up and down (left and right) move the focus on a page of more than one
// item with a focus; a single item keeps its codes for its own elements.
int32_t MENU_VerticalListInput(UIPage* page, int32_t code);
int32_t MENU_HorizontalListInput(UIPage* page, int32_t code);

// The mouse wheel and the weapon buttons step through the weapon groups;
// otherwise the focus follows the group the player holds. Consumes nothing.
int32_t MENU_WeaponSelectionInput(UIPage* page, int32_t code);
// The weapon selector's item of a weapon group: 4 and 5 for groups 2 and 3
// while their second weapons are chosen (game variables 44 and 45).
int32_t MENU_WeaponItemOfGroup(int32_t group);
// Left and right choose the display mode's size, height or refresh rate in
// game variables 28 to 30, by the focused item (0, 1, 2).
int32_t MENU_DisplayModeInput(UIPage* page, int32_t code);
// Keeps the new display mode's countdown in game variable 501 and goes back
// to the previous options when it runs out.
int32_t MENU_ModeCountdownInput(UIPage* page, int32_t code);
// Applies the graphics options and closes the screen, every call.
int32_t MENU_ApplyGraphicsInput(UIPage* page, int32_t code);
// Binds the keys pressed in this frame to the control being edited.
int32_t MENU_KeyCaptureInput(UIPage* page, int32_t code);
// Down (up) confirms the item that switches to the screen below (above).
int32_t MENU_LowerScreenInput(UIPage* page, int32_t code);
int32_t MENU_UpperScreenInput(UIPage* page, int32_t code);
// Types into the text entry (ui/menus/text_entry_page.h).
int32_t MENU_TextEntryInput(UIPage* page, int32_t code);
// Arms the next mouse handling to take a left click as the middle arrow.
int32_t MENU_MouseArmingInput(UIPage* page, int32_t code);
