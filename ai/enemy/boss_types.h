#pragma once
#include <cstdint>

#include "core/math/vector.h"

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

struct EnemyRecord;

// Type 9 keeps its boss meter from level code's 0x2000025 and is never a
// weak point of query 355; all else is the defaults'.
uint64_t ENEMY_Type9Message(Instance* instance, const void* message);
uint64_t ENEMY_Type9Query(Instance* instance, uint32_t code);
// Type 10: hits of the attackers its tuning names are not felt; 0x1000072
// starts its timed hold; 0x2000025 always shows its meter; 0x201000E holds
// it. Its queries answer its weak point, the lead aim of a shot at her and
// its record's bytes.
uint64_t ENEMY_Type10Message(Instance* instance, const void* message);
uint64_t ENEMY_Type10Query(Instance* instance, uint32_t code);

struct WeaponData;
// The hand-held weapon behind a shot: the instance itself when it is a
// weapon, else the launcher of the projectile it is; null otherwise.
const WeaponData* ENEMY_ShotWeapon(Instance* shot);
// Her velocity over the last frame, per second; zero for a frame of no time.
Vector ENEMY_PlayerVelocity();

// Creation's callback pair for the object type.
void ENEMY_InstallTypeCallbacks(EnemyRecord* record, int32_t objectType);

// The times t at which a shot from shooter at speed meets a target at
// target moving with velocity: 0, 1 or 2 of them, the later first. Only
// times still to come count, and a shot exactly as fast as a target coming
// straight at it meets it once.
int32_t AI_SolveIntercept(const Vector& shooter, float speed, const Vector& target, const Vector& velocity,
                          float times[2]);
