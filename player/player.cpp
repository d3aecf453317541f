#include "player/player.h"

#include "core/trace/call_record.h"
#include "player/equipment_slots.h"
#include "player/player_input.h"
#include "player/targets/hud_markers.h"
#include "player/targets/target_lists.h"
#include "player/weapon_state.h"
#include "world/game_tracker.h"

// The player's update before the instances run: the mask bit her level
// code can switch.
void PLAYER_PreUpdate() {
    TRACE_NoteCall("PLAYER_PreUpdate");
    PLAYER_UpdateMaskBit27();
}

// A resume after a menu changed her weapon puts it away; one that changed
// her equipment runs the equipment update once.
void PLAYER_RefreshWeaponMode() {
    TRACE_NoteCall("PLAYER_RefreshWeaponMode");
    PLAYER_SetWeaponState(WEAPON_PUT_AWAY);
}

void PLAYER_RefreshEquipment() {
    TRACE_NoteCall("PLAYER_RefreshEquipment");
    PLAYER_UpdateEquipment(g_gameTracker.playerInstance.Get());
}

// The weapons' overlay: the target markers, then the markers queued this
// frame.
void PLAYER_DrawHud() {
    TRACE_NoteCall("PLAYER_DrawHud");
    PLAYER_DrawAimOverlay();
}
