#include "player/motion/control_modes.h"

#include "platform/pc/controllers.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "world/instance/instance.h"

namespace {
constexpr uint32_t kStickMessage = 0x10000000;
constexpr float kMagnitudeScale = 4096.0f;
}  // namespace

uint32_t PLAYER_ProcessStickByMode(Instance* player) {
    PlayerStateMachine* machine = g_playerStateMachine;
    if (!machine || !player) return 0;
    float x = 0.0f, y = 0.0f;
    if (g_playerInputEnabled) {
        if (const ControllerState* pad = PAD_GetController(0)) {
            x = pad->GetAxis(0);
            y = pad->GetAxis(1);
        }
    }
    PlayerStick* stick = &machine->stick;
    PLAYER_SetStickSlotHeading(stick, player->rotation.z, false);
    PLAYER_FeedStick(stick, x, y);
    const uint32_t result = stick->deflection != 0.0f ? kStickMessage : 0;
    if (gPlayer) {
        gPlayer->stickMagnitude = stick->deflection * kMagnitudeScale;
        gPlayer->stickRelAngle = stick->headingOffset;
        gPlayer->stickHeading = stick->heading;
        gPlayer->stickScreenAngle = stick->angle;
    }
    return result;
}

void PLAYER_SetControlMode(int32_t mode) {
    if (gPlayer) gPlayer->controlMode = mode;
}

float g_playerTurnEndLimit = 0.0f;

void PLAYER_SetTurnEndLimit(float value) {
    g_playerTurnEndLimit = value;
}
