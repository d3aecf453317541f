#pragma once
#include <cstdint>

using MenuCondition = bool (*)();

// Entry n of the numbered menu condition table. Condition 20 answers whether
// the main state is the front end, 21 whether the player is in the hub area
// (the current unit's name is "ma" followed by a digit), 42 whether the
// player's restart point is to be left as the saved header has it. The rest
// of the table comes with the menus and answers false until then.
MenuCondition MENU_GetConditionCallback(int32_t n);
// Tests: entry n answers with the given condition instead; null gives the
// table's own back.
void MENU_OverrideCondition(int32_t n, MenuCondition condition);
