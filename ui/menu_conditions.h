#pragma once
#include <cstdint>

using MenuCondition = bool (*)();

// Entry n of the numbered menu condition table. Condition 21 answers whether
// the player is in the hub area: the current unit's name is "ma" followed by
// a digit.
MenuCondition MENU_GetConditionCallback(int32_t n);
