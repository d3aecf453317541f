// The weapon selector: the page's items are the weapon groups 0 to 3, with
// 4 and 5 standing for the second weapons of groups 2 and 3 (chosen while
// game variables 44 and 45 are set).
#include "core/game_variables.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "platform/pc/mouse.h"
#include "player/player.h"
#include "player/equipment/equipment.h"
#include "player/weapon_state.h"
#include "ui/hud/fade_groups.h"
#include "ui/menus/page.h"
#include "ui/menus/page_handlers.h"

namespace {

constexpr int32_t kPreviousWeaponAction = 100;
constexpr int32_t kNextWeaponAction = 101;
constexpr int32_t kWeaponFadeGroup = 5;
constexpr int32_t kSecondOfGroup2 = 44;
constexpr int32_t kSecondOfGroup3 = 45;

// The wheel count the selector has followed so far: one notch a frame.
int32_t s_wheelSeen;

bool Pressed(const ActionMap* map, int32_t action) {
    return map && (map->GetAction(action).flags & ACTION_PRESSED);
}

bool SecondChosen(int32_t variable) {
    return GAMEVAR_Get(variable) != 0.0f;
}

// The focus shows the group the player holds; after a weapon change the
// marked group's item switches between its two weapons.
void FollowHeldGroup(UIPage* page) {
    const int32_t group = gPlayer ? gPlayer->hudSlot : -1;
    const int32_t focus = page->GetFocusIndex();
    const bool matches = focus == group || (focus == 4 && group == 2) || (focus == 5 && group == 3);
    if (!matches) {
        page->SetFocus(MENU_WeaponItemOfGroup(group), true);
        return;
    }
    if (!gPlayer || !gPlayer->weaponSwitchRequest) return;
    struct Pair {
        int32_t first, second, variable;
    };
    static constexpr Pair kPairs[] = {{2, 4, kSecondOfGroup2}, {3, 5, kSecondOfGroup3}};
    for (const Pair& pair : kPairs) {
        if (SecondChosen(pair.variable) && focus == pair.first)
            page->SetFocus(pair.second, true);
        else if (!SecondChosen(pair.variable) && focus == pair.second && group == pair.first)
            page->SetFocus(pair.first, true);
    }
    gPlayer->weaponSwitchRequest = 0;
}

}  // namespace

int32_t MENU_WeaponItemOfGroup(int32_t group) {
    if (group == 2 && SecondChosen(kSecondOfGroup2)) return 4;
    if (group == 3 && SecondChosen(kSecondOfGroup3)) return 5;
    return group;
}

int32_t MENU_WeaponSelectionInput(UIPage* page, int32_t) {
    if (!gPlayer || gPlayer->health <= 0.0f) return 0;
    const int32_t wheel = INPUT_GetMouseWheel();
    const ActionMap* map = PAD_GetActionMap(0);
    const bool previous = Pressed(map, kPreviousWeaponAction);
    const bool next = Pressed(map, kNextWeaponAction);
    if (!previous && !next && wheel == s_wheelSeen) {
        FollowHeldGroup(page);
        return 0;
    }
    if (wheel > s_wheelSeen || previous) page->FocusPrevious();
    if (wheel < s_wheelSeen || next) page->FocusNext();
    int32_t group = page->GetFocusIndex();
    if (group == 4) group = 2;
    if (group == 5) group = 3;
    gPlayer->hudSlot = int8_t(group);
    PLAYER_ShowSlotWeapons(group);
    HUD_TriggerFadeGroup(kWeaponFadeGroup);
    if (wheel != s_wheelSeen) s_wheelSeen += wheel > s_wheelSeen ? 1 : -1;
    return 0;
}
