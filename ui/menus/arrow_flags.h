#pragma once

// The three arrow flags a click in an arrow region sets; the navigation code
// reader takes them. Taking a flag answers it and clears it.
enum UIArrow { UIARROW_LEFT, UIARROW_RIGHT, UIARROW_MIDDLE, UIARROW_COUNT };

void UI_SetArrow(UIArrow arrow);
// The flag takes the state given (a click, or none).
void UI_PutArrow(UIArrow arrow, bool set);
bool UI_TakeLeftArrow();
bool UI_TakeRightArrow();
bool UI_TakeMiddleArrow();

// Arming: the next mouse handling copies the left button's click into the
// middle arrow flag, once. Taking the arming answers it and clears it.
void UI_ArmMiddleArrow();
bool UI_TakeMiddleArrowArming();
