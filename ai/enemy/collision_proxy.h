#pragma once
#include <cstdint>

struct Instance;

// The enemy's character proxy: the capsule it collides with the world and
// the player through. It is built from the +196 shape tuning, and every
// frame after the instances moved it either keeps that shape or is fitted
// to the animated skeleton, so a crouching or lying enemy collides as it
// looks.

// Record flags.
constexpr uint32_t kEnemyProxyPassive = 0x2000;
constexpr uint32_t kEnemyGeometryOff = 0x100000;    // its model geometries are out of collision
constexpr uint32_t kEnemyFitProxy = 0x800000;       // fit the capsule along the tuned axis
constexpr uint32_t kEnemyFitProxyBody = 0x1000000;  // fit it along the body's own axis
constexpr uint32_t kEnemyProxyFitted = 0x2000000;   // the capsule is fitted to the pose
constexpr uint32_t kEnemyProxyShrinkEnds = 0x4000000;

// The tuned shape, with the defaults of an enemy without +196 tuning.
struct EnemyProxyShape {
    float radius = 100.0f;
    float height = 448.0f;
    float vertical = 64.0f;
    float forward = 0.0f;
    float tilt = 0.0f;  // radians
    float weight = 55.0f;
};
EnemyProxyShape ENEMY_GetProxyShape(Instance* instance);

// Nothing when the record's no-proxy flag is set.
void ENEMY_CreateCollisionProxy(Instance* instance);
// Suspends the proxy, destroys its body and frees it; nothing when there is
// none.
void ENEMY_DestroyCollisionProxy(Instance* instance);
// Destroys it for good: creation makes none afterwards.
void ENEMY_DisableCollisionProxy(Instance* instance);
void ENEMY_SetCollisionProxyPassive(Instance* instance);
void ENEMY_ResumeCollisionProxy(Instance* instance);
// Switches the enemy's model geometries out of collision and back; a
// geometry that was off before stays off.
void ENEMY_DisableGeometryCollision(Instance* instance);
void ENEMY_RestoreGeometryCollision(Instance* instance);
// The tuned shape again, in place of a fitted one.
void ENEMY_ResetCollisionProxyShape(Instance* instance);
// The pose job's run (queue 8, after the instances moved).
void ENEMY_RunProxyPoseJob(Instance* instance);

// Bit n of an array of 32-bit words.
bool AI_TestBit(const uint32_t* words, int32_t bit);
