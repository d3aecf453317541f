#include "ui/menu.h"

// The menu logic comes with the user interface; until then no controller is
// chosen, so there is nothing to re-select.
void MENU_OnPadsChanged() {}
