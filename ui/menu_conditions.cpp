#include "ui/menu_conditions.h"

#include <cctype>

#include "world/game_tracker.h"

namespace {

bool IsInHubArea() {
    const char* name = g_gameTracker.unitName;
    return name[0] == 'm' && name[1] == 'a' && isdigit(static_cast<unsigned char>(name[2]));
}

bool AnswerFalse() {
    return false;
}

}  // namespace

// The rest of the table comes with the menus; its entries answer false until
// then.
MenuCondition MENU_GetConditionCallback(int32_t n) {
    return n == 21 ? IsInHubArea : AnswerFalse;
}
