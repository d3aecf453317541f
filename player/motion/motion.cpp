#include "player/motion/motion.h"

#include "core/math/matrix.h"
#include "player/player_object.h"
#include "world/game_tracker.h"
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

namespace {

// Her rotation as a matrix: rows are her axes in the world.
Matrix PlayerRotation() {
    Matrix m = MATH_IdentityMatrix;
    if (const Instance* player = g_gameTracker.playerInstance.Get()) m.FromEulerZYX(player->rotation);
    return m;
}

}  // namespace

void PLAYER_LocalToWorld(Vector* out, const Vector& v) {
    PlayerRotation().MulDirection(out, v);
    out->w = 0.0f;
}

void PLAYER_WorldToLocal(Vector* out, const Vector& v) {
    const Matrix m = PlayerRotation();
    *out = Vector(v.x * m.m[0][0] + v.y * m.m[0][1] + v.z * m.m[0][2],
                  v.x * m.m[1][0] + v.y * m.m[1][1] + v.z * m.m[1][2],
                  v.x * m.m[2][0] + v.y * m.m[2][1] + v.z * m.m[2][2], 0.0f);
}
