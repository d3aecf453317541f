#include "player/player.h"

#include "core/trace/call_record.h"
#include "player/player_input.h"
#include "player/targets/hud_markers.h"
#include "player/targets/target_lists.h"

// The player's update before the instances run: the mask bit her level
// code can switch.
void PLAYER_PreUpdate() {
    TRACE_NoteCall("PLAYER_PreUpdate");
    PLAYER_UpdateMaskBit27();
}

// The weapon mode and the equipment come with her equipment; until then a
// resume only notes that they ran.
void PLAYER_RefreshWeaponMode() {
    TRACE_NoteCall("PLAYER_RefreshWeaponMode");
}

void PLAYER_RefreshEquipment() {
    TRACE_NoteCall("PLAYER_RefreshEquipment");
}

// Until the weapons draw their own overlay, the aim marker on category 0's
// best target, then the markers queued this frame.
void PLAYER_DrawHud() {
    TRACE_NoteCall("PLAYER_DrawHud");
    if (!gPlayer) return;
    if (const TargetCandidate* best = PLAYER_GetCategoryBestTarget(0)) PLAYER_DrawAimMarker(1, best);
    PLAYER_DrawQueuedHudIcons();
}

// The doppelganger copies the heroine; until its class exists it
// initialises as a player object of its own, which the live player's
// machine does not serve.
void PLAYER_DoppelgangerInit(Instance* instance, GameTracker* tracker) {
    PLAYER_InitDeinit(instance, tracker);
}

void PLAYER_DoppelgangerProcess(Instance*, GameTracker*) {
    TRACE_NoteCall("PLAYER_DoppelgangerProcess");
}

uint64_t PLAYER_DoppelgangerQuery(Instance*, uint32_t) {
    return 0;
}

uint64_t PLAYER_DoppelgangerMessage(Instance*, uint32_t, uint32_t) {
    TRACE_NoteCall("PLAYER_DoppelgangerMessage");
    return 0;
}
