#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct PlayerData;
struct PlayerObject;

// The player's motion helpers as the shell calls them until her motion
// code exists: gravity and launches are stored with no motion request
// pending; the motion step after the states and the collision offset do
// nothing.

constexpr float kPlayerGravity = -5.72443f;

// -5.72443 normal, 0 off; clears the motion request.
void PLAYER_SetGravity(Instance* player, float gravity);
void PLAYER_SetGravityFromData(Instance* player, PlayerData* data);
// Gravity and start velocity of a jump or drop; she is in flight.
void PLAYER_LaunchWithVelocity(Instance* player, float gravity, float vx, float vy, float vz);
// The motion step run after the states, with her motion mode.
void PLAYER_ApplyMotion(PlayerData* data, PlayerObject* owner, int32_t unused, int32_t motionMode);
// Applies the instance's external push (the carrier push).
void PLAYER_ApplyCollisionOffset(PlayerData* data);
// A direction between the player instance's frame and the world (rotation
// only).
void PLAYER_LocalToWorld(Vector* out, const Vector& v);
void PLAYER_WorldToLocal(Vector* out, const Vector& v);
