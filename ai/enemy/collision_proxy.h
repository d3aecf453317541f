#pragma once

struct Instance;

// The enemy's character proxy, the capsule it collides with the world and
// the player through. The capsule built from tuning and its fit to the
// animated body come with the enemy's body code; until then an enemy is
// made without one and the pose job finds none.

// Record flags.
constexpr unsigned kEnemyProxyFitted = 0x2000000;  // the capsule is fitted to the pose

// Makes no capsule yet.
void ENEMY_CreateCollisionProxy(Instance* instance);
// Suspends the proxy, destroys its body and frees it; nothing when there is
// none.
void ENEMY_DestroyCollisionProxy(Instance* instance);
// The pose job's run: without a proxy it only forgets the fitted shape.
void ENEMY_RunProxyPoseJob(Instance* instance);
