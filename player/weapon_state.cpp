#include "player/weapon_state.h"

#include "core/trace/call_record.h"

namespace {
constexpr int32_t kWeaponStateForHud = 3;
}  // namespace

int32_t g_playerWeaponState;

int32_t PLAYER_GetWeaponHudFlag() {
    return g_playerWeaponState == kWeaponStateForHud ? 0 : -1;
}

void PLAYER_ReleaseWeaponTarget() {
    TRACE_NoteCall("PLAYER_ReleaseWeaponTarget");
}
