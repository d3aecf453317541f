/*
 * Merges controller 0's actions, the right mouse button and the arrow clicks into one navigation
 * code per call. The mouse sources are taken first, whatever wins, so that a losing click does not
 * linger into a later frame; then actions are tried in table order, and clicks only when no action
 * was pressed.
 */
#include "ui/menus/nav_code.h"

#include "core/loop/main_loop.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "platform/pc/mouse.h"
#include "ui/menus/arrow_flags.h"

namespace {

// A missing action map counts as nothing pressed.
bool Pressed(const ActionMap* map, int32_t action) {
    return map && (map->GetAction(action).flags & ACTION_PRESSED);
}

}  // namespace

int32_t MENU_GetNavCode() {
    // Every source is read (and so taken) each frame, whichever wins.
    const bool click = INPUT_ReadMouseButton(1) & INPUT_MOUSE_PRESSED;  // the right button
    const bool middle = UI_TakeMiddleArrow();
    const bool left = UI_TakeLeftArrow();
    const bool right = UI_TakeRightArrow();
    const bool frontEnd = g_mainLoop.state == MAINSTATE_FRONT_END;
    const ActionMap* map = PAD_GetActionMap(0);

    struct Row {
        int32_t action;
        int32_t code;
    };
    // Table order is priority: with up and accept pressed in the same frame, up wins.
    static constexpr Row kRows[] = {
        {NAVACTION_UP, NAV_UP},           {NAVACTION_DOWN, NAV_DOWN},   {NAVACTION_LEFT, NAV_LEFT},
        {NAVACTION_RIGHT, NAV_RIGHT},     {NAVACTION_ALTERNATE, NAV_ALTERNATE}, {NAVACTION_ACCEPT, NAV_ACCEPT},
        {NAVACTION_START, NAV_ACCEPT},    {NAVACTION_BACK, NAV_BACK},   {NAVACTION_DELETE, NAV_DELETE},
        {NAVACTION_EXTRA, NAV_EXTRA},
    };
    int32_t code = NAV_NONE;
    bool fromPad = false;
    for (const Row& row : kRows) {
        // In the front end start has its own code and the lowest priority, so it must not become
        // accept here.
        if (row.action == NAVACTION_START && frontEnd) continue;
        if (Pressed(map, row.action)) {
            code = row.code;
            fromPad = true;
            break;
        }
    }
    if (code == NAV_NONE) {
        if (click)
            code = NAV_BACK;
        else if (left)
            code = NAV_LEFT;
        else if (right)
            code = NAV_RIGHT;
        else if (middle)
            code = NAV_ACCEPT;
        else if (frontEnd && Pressed(map, NAVACTION_START)) {
            code = NAV_START;
            fromPad = true;
        }
    }
    // A middle-arrow click means the mouse is in use, so the cursor stays even when an action
    // supplied the code.
    if (fromPad && !middle) INPUT_HideCursor();
    return code;
}
