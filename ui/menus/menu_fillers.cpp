#include "ui/menus/menu_tables.h"

namespace {

bool FillTextNothing(UIElement*) {
    return true;
}

// The dynamic lists and the scrolling text bring their fillers later; until
// then every row fills nothing.
constexpr MenuTextFiller kTextFillers[kMenuTextFillerCount] = {FillTextNothing, FillTextNothing};

}  // namespace

bool MENU_FillNothing(UIDynamicList*, UIPage*) {
    return true;
}

MenuListFiller MENU_GetListFiller(int32_t n) {
    (void)n;
    return MENU_FillNothing;
}

MenuTextFiller MENU_GetTextFiller(int32_t n) {
    if (n < 0 || n >= kMenuTextFillerCount) return FillTextNothing;
    return kTextFillers[n];
}
