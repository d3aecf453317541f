#include "player/weapon_state.h"

#include "core/trace/call_record.h"

namespace {
constexpr int32_t kWeaponStateForHud = 3;
}  // namespace

int32_t g_playerWeaponState;
int8_t g_playerWeaponGroup = -1;
int8_t g_playerEquipmentBytes[2];
uint8_t g_playerWeaponChangeMark;

int32_t PLAYER_GetWeaponHudFlag() {
    return g_playerWeaponState == kWeaponStateForHud ? 0 : -1;
}

void PLAYER_ReleaseWeaponTarget() {
    TRACE_NoteCall("PLAYER_ReleaseWeaponTarget");
}

void PLAYER_ShowWeaponGroup(int32_t group) {
    TRACE_NoteCallf("PLAYER_ShowWeaponGroup %d", group);
}
