#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/instance_physics.h"

struct Instance;
struct PlayerData;

// The player's motion by integration (jumps, falls, swimming, launches):
// four acceleration sources, the per-frame step that sums them and moves
// her instance by her motion mode, the push velocity that tops up a frame's
// displacement, the collision offset correction, two speed limits, and the
// turns between her local frame (+x side, +y forward, +z up) and the world.
// Velocities are units per frame, accelerations units per frame squared.

// Her gravity is the world's.
constexpr float kPlayerGravity = kPhysGravity;

// Kinds of a motion request.
constexpr int32_t kMotionRequestOff = 0;
constexpr int32_t kMotionRequestLocal = 1;
constexpr int32_t kMotionRequestWorld = 2;
constexpr int32_t kMotionRequestCounted = 3;  // local, for strength frames

// One acceleration source. Strength: kinds 1 and 2 its per-frame decay
// (at most 1 a factor, 1 to 4096 the factor 1 − n/4096, above 4096 none);
// kind 3 the frames it still acts.
struct MotionRequest {
    Vector vector;
    int32_t kind;
    float strength;
};

constexpr int32_t kMotionRequestCount = 4;
// Request 0 is gravity; the others are the states' own pushes.
extern MotionRequest g_playerMotionRequests[kMotionRequestCount];
// Used by motion modes 8 and 12 only.
extern float g_playerMaxRunSpeed;
extern float g_playerMaxFallSpeed;

void PLAYER_SetMotionRequest(MotionRequest* request, float x, float y, float z, int16_t kind, float strength);
// All four: zero vectors of kind 1 and strength 0.
void PLAYER_ResetMotionRequests();
// Requests count − 1 down to 1 cleared; request 0 is left.
void PLAYER_ClearMotionRequests(MotionRequest* requests, int32_t count);
// Resets the requests, request 0 = (0, 0, g) constant; her velocity stops
// and her acceleration becomes (0, 0, g).
void PLAYER_SetGravity(Instance* player, float g);
// Request 0 = (0, 0, g) constant and her local velocity = (vx, vy, vz); the
// other requests and her acceleration stay.
void PLAYER_LaunchWithVelocity(Instance* player, float g, float vx, float vy, float vz);
// Request 0 = (0, tuning +620, tuning +616) constant; velocity untouched.
void PLAYER_SetGravityFromData();
void PLAYER_SetFallSpeedLimit(Instance* player, float limit);
void PLAYER_SetRunSpeedLimit(Instance* player, float limit);

// The per-frame step after the machine's step, by her motion mode.
void PLAYER_ApplyMotion(PlayerData* data, Instance* player, int32_t motionMode);
// The requests summed into *out (her local acceleration), decayed in place.
void PLAYER_SumMotionRequests(int32_t count, MotionRequest* requests, Vector* out, PlayerData* data,
                              Instance* player);
// Tops up the frame's displacement so that along each axis she moves at
// least as far as the push asks, never back against it.
void PLAYER_ApplyPushVelocity(Instance* player, const Vector* pushVelocity, float frameTime);
// The instance's collision offset applied without its part along her
// contact normal (unless she is in water).
void PLAYER_ApplyCollisionOffset(Instance* player, PlayerData* data);

// Directions between her local frame and the world (her Euler angles, order
// z, y, x); no translation.
void PLAYER_WorldToLocal(Vector* out, const Vector* v);
void PLAYER_LocalToWorld(Vector* out, const Vector* v);
// Her velocity in the world plus what she stands on or hangs from.
void PLAYER_GetTotalVelocity(Vector* out);
