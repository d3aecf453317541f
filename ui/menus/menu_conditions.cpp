#include <cctype>

#include "core/loop/main_loop.h"
#include "ui/menus/control_bindings.h"
#include "ui/menus/menu_tables.h"
#include "world/game_tracker.h"

namespace {

uint32_t IsInFrontEnd(int32_t) {
    return g_mainLoop.state == MAINSTATE_FRONT_END;
}

// The hub areas are the units named "ma" and a digit.
uint32_t IsInHubArea(int32_t) {
    const char* name = g_gameTracker.unitName;
    return name[0] == 'm' && name[1] == 'a' && isdigit(static_cast<unsigned char>(name[2]));
}

// The conditions the menus bring later answer false until then.
uint32_t AlwaysFalse(int32_t) {
    return 0;
}

constexpr MenuCondition F = AlwaysFalse;

constexpr MenuCondition kConditions[kMenuConditionCount] = {
    nullptr, F, F, F, F, F, F, F, F, F,                 // 0-9
    F, F, F, F, F, F, F, F, F, F,                       // 10-19
    IsInFrontEnd, IsInHubArea, F, F, F, F, F, F, F, F,  // 20-29
    F, F, F, F, F, F, F, F, F, F,                       // 30-39
    F, F, F, F, F, F, F, F, F, F,                       // 40-49
    F, F, F, F, F, F, F, F, F, F,                       // 50-59
    F, F, F, F, F, F, F, F, F, F,                       // 60-69
    F, F, F, F, F, F, F, F, F, F,                       // 70-79
    F, F, F, F, F, F, F, F, F, F,                       // 80-89
    F, F, F, F, F, MENU_ConditionStickPresets, F, F, F, F,  // 90-99
    F, F, F, F, F, F, F, F, F, F,                       // 100-109
    F, F, F, F, F, F, F, F, F,                          // 110-118
};

MenuCondition s_overrides[kMenuConditionCount];

}  // namespace

MenuCondition MENU_GetConditionCallback(int32_t n) {
    if (n < 0 || n >= kMenuConditionCount) return nullptr;
    return s_overrides[n] ? s_overrides[n] : kConditions[n];
}

void MENU_OverrideCondition(int32_t n, MenuCondition condition) {
    if (n >= 0 && n < kMenuConditionCount) s_overrides[n] = condition;
}

int32_t MENU_ConditionArgument(int32_t condition, const MenuConditionArgs& args) {
    switch (condition) {
        case 37:
        case 38:
        case 39:
        case 109:
        case 110:
        case 111:
        case 112:
        case 113:
        case 114:
            return args.first;
        case 50:
            return args.second;
        case 51:
            return args.third;
        default:
            return args.value;
    }
}

bool MENU_TestCondition(int32_t condition, const MenuConditionArgs& args, bool invert) {
    const MenuCondition test = MENU_GetConditionCallback(condition);
    if (!test) return false;
    const bool answer = (test(MENU_ConditionArgument(condition, args)) & 0xFF) != 0;
    return answer != invert;
}
