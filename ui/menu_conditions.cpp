/*
 * Looks up numbered yes/no conditions, trying an override first, then the built-in answers;
 * numbers outside the override table can still be asked for and answer false.
 */
#include "ui/menu_conditions.h"

#include <cctype>

#include "core/loop/main_loop.h"
#include "world/game_tracker.h"

namespace {

constexpr int32_t kConditionCount = 128;

MenuCondition s_overrides[kConditionCount];

bool IsInFrontEnd() {
    return g_mainLoop.state == MAINSTATE_FRONT_END;
}

bool IsInHubArea() {
    const char* name = g_gameTracker.unitName;
    // Testing left to right stops at a short name's terminator; "ma1" passes, "main" does not.
    return name[0] == 'm' && name[1] == 'a' && isdigit(static_cast<unsigned char>(name[2]));
}

bool AnswerFalse() {
    return false;
}

}  // namespace

MenuCondition MENU_GetConditionCallback(int32_t n) {
    if (n >= 0 && n < kConditionCount && s_overrides[n]) return s_overrides[n];
    if (n == 20) return IsInFrontEnd;
    if (n == 21) return IsInHubArea;
    return AnswerFalse;
}

void MENU_OverrideCondition(int32_t n, MenuCondition condition) {
    if (n >= 0 && n < kConditionCount) s_overrides[n] = condition;
}
