/*
 * Keeps click flags between the code that sets them and the code that takes them; each take reads
 * and clears in one step, so two clicks before a take count as one.
 */
#include "ui/menus/arrow_flags.h"

namespace {
bool s_arrows[UIARROW_COUNT];

bool Take(UIArrow arrow) {
    const bool set = s_arrows[arrow];
    s_arrows[arrow] = false;
    return set;
}
}  // namespace

void UI_SetArrow(UIArrow arrow) {
    s_arrows[arrow] = true;
}

void UI_PutArrow(UIArrow arrow, bool set) {
    s_arrows[arrow] = set;
}

bool UI_TakeLeftArrow() {
    return Take(UIARROW_LEFT);
}

bool UI_TakeRightArrow() {
    return Take(UIARROW_RIGHT);
}

bool UI_TakeMiddleArrow() {
    return Take(UIARROW_MIDDLE);
}

namespace {
bool s_middleArmed;
}  // namespace

void UI_ArmMiddleArrow() {
    s_middleArmed = true;
}

bool UI_TakeMiddleArrowArming() {
    const bool armed = s_middleArmed;
    s_middleArmed = false;
    return armed;
}
