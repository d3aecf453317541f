#pragma once
#include <cstdint>

// The display-mode pages: the picker (game variables 28 to 30), the
// keep-or-revert countdown after a new mode is applied (variable 501, the
// seconds left), and the page that applies the graphics options.

// The new mode was just applied: the countdown starts from now, with 15
// seconds shown. It runs until the countdown page gives the mode up.
void MENU_StartModeCountdown();
