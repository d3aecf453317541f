#include "player/states/jump_takeoff.h"

#include "core/math/angles.h"
#include "player/blend/interpo_blend.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "world/game_tracker.h"

float PLAYER_GetJumpHeading() {
    const Instance* player = g_gameTracker.playerInstance.Get();
    const float heading = player ? player->rotation.z : 0.0f;
    const PlayerData* d = gPlayer;
    if (!d) return MATH_WrapAngle2Pi(heading);
    const PlayerStick* stick = g_playerStateMachine ? &g_playerStateMachine->stick : nullptr;
    const bool deflected = stick && stick->deflection > 0.0f;
    float h;
    switch (d->jumpKind) {
    case 4:
    case 9:
    case 12:
        h = heading + kMathPi;
        break;
    case 7:
    case 14:
        h = heading + kMathHalfPi;
        break;
    case 8:
    case 15:
        h = heading - kMathHalfPi;
        break;
    case 16:
        h = deflected ? stick->heading : heading + kMathPi;
        break;
    case 21:
    case 22:
        h = d->jumpOffHeading;
        break;
    case 24:
        h = deflected ? stick->heading : heading;
        break;
    default:
        // While the blend controller turns her, the jump leaves the way she is turning to.
        h = d->blend && d->blend->active ? d->blend->targetHeading : heading;
        break;
    }
    return MATH_WrapAngle2Pi(h);
}
