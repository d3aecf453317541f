/*
 * Answers level code's polls of player 0's action flags and state word, and switches
 * g_playerInputEnabled. Each flag poll goes through HasFlag, which fetches the action map anew, so
 * a missing map reads as a flag that is not set.
 */
#include "world/eventcode/input_services.h"

#include "platform/pc/controllers.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "ui/debug/debug_menu_items.h"

namespace {

constexpr int32_t kPlayer = 0;
constexpr int32_t kInputSwitchAction = 189;

bool HasFlag(int32_t action, uint32_t flag) {
    const ActionMap* map = PAD_GetActionMap(kPlayer);
    return map && (map->GetAction(action).flags & flag) != 0;
}

void SetPlayerInput(uint8_t on) {
    // A true answer also proves that the action map exists, which is why the next line uses it
    // without a null test. The bindings are marked before the controllers are cleared.
    if (HasFlag(kInputSwitchAction, ACTION_HELD)) {
        PAD_GetActionMap(kPlayer)->MarkActionBindings(kInputSwitchAction);
        PAD_ClearAll();
    }
    g_playerInputEnabled = on;
}

}  // namespace

bool EVENT_IsActionDown(int32_t action) {
    return HasFlag(action, ACTION_HELD);
}

bool EVENT_IsActionPressed(int32_t action) {
    return HasFlag(action, ACTION_PRESSED);
}

bool EVENT_IsActionDownGated(int32_t action) {
    // With the switch off the answer is false without looking at the action map.
    return g_debugKeypadSwitch && HasFlag(action, ACTION_HELD);
}

bool EVENT_IsActionPressedGated(int32_t action) {
    return g_debugKeypadSwitch && HasFlag(action, ACTION_PRESSED);
}

uint8_t EVENT_GetActionTag(int32_t action) {
    const ActionMap* map = PAD_GetActionMap(kPlayer);
    return map ? map->GetActionTag(action) : 0;
}

int32_t EVENT_GetPlayerStateWord() {
    return g_playerStateMachine ? g_playerStateMachine->stateWord : 0;
}

void EVENT_EnablePlayerInput() {
    SetPlayerInput(1);
}

void EVENT_DisablePlayerInput() {
    SetPlayerInput(0);
}
