#pragma once

struct Instance;

// The HUD's boss meter reads the enemy of BossReference through one of
// these, chosen by its object type: without a live enemy value and maximum
// are 1.0 and nothing else is written; with one, its health against its
// type's maximum and, when its tuning keeps a tactical meter, that meter
// and its limit.
void ENEMY_BossMeterDefault(float* value, float* maximum, float* meter, float* meterLimit);
void ENEMY_BossMeterType9(float* value, float* maximum, float* meter, float* meterLimit);

using EnemyBossMeter = void (*)(float* value, float* maximum, float* meter, float* meterLimit);
// The meter the enemy's object type shows.
EnemyBossMeter ENEMY_BossMeterFor(Instance* instance);
