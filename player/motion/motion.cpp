#include "player/motion/motion.h"

#include "player/player_object.h"
#include "world/instance/instance.h"

void PLAYER_SetGravity(Instance*, float gravity) {
    if (!gPlayer) return;
    gPlayer->gravity = gravity;
    gPlayer->motionRequest = 0;
}

void PLAYER_SetGravityFromData(Instance* player, PlayerData*) {
    PLAYER_SetGravity(player, kPlayerGravity);
}

void PLAYER_LaunchWithVelocity(Instance* player, float gravity, float vx, float vy, float vz) {
    PLAYER_SetGravity(player, gravity);
    if (player) player->velocity = Vector(vx, vy, vz, 0.0f);
    if (gPlayer) gPlayer->inFlight = 1;
}

void PLAYER_ApplyMotion(PlayerData*, PlayerObject*, int32_t, int32_t) {}

void PLAYER_ApplyCollisionOffset(PlayerData*) {}
