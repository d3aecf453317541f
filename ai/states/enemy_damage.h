#pragma once
#include <cstdint>

struct HitPayload;
struct Instance;

// The enemy's damage: a hit-immune enemy takes none; otherwise health
// falls by the amount (to 0 at once while the one-hit-kill switch is on),
// the damage total grows by it, and at 0 or below the enemy dies. Hit
// kinds 8, 10 and 11 die their special death.
void ENEMY_ApplyDamage(Instance* instance, const HitPayload* hit, float amount, int32_t hitKind);
// The same with the enemy's whole current health.
void ENEMY_ApplyLethalDamage(Instance* instance, const HitPayload* hit, int32_t hitKind);
// Asks for the enemy's death: it dies whatever it was doing, and then
// stays dying.
void ENEMY_RequestDeath(Instance* instance, const HitPayload* hit, bool special);

// The one-hit-kill switch of the debug menu.
void ENEMY_SetOneHitKill(bool on);
bool ENEMY_OneHitKill();
