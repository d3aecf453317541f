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
// Type 11: what its armour's damage meter leaves of six meter steps.
void ENEMY_BossMeterType11(float* value, float* maximum, float* meter, float* meterLimit);
// Type 12: the finisher's health and its two armour parts' together.
void ENEMY_BossMeterType12(float* value, float* maximum, float* meter, float* meterLimit);

using BossMeterProvider = void (*)(float* value, float* maximum, float* meter, float* meterLimit);
// The meter the enemy's object type shows.
BossMeterProvider ENEMY_BossMeterFor(Instance* instance);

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

// Type 11: hits of its tuned weapon fill its armour's damage meter, which
// steps it into its damage state at one and two meter steps; its combat
// order starts its combat state. Query 193 opens its weak points by the
// meter's phase.
uint64_t ENEMY_Type11Message(Instance* instance, const void* message);
uint64_t ENEMY_Type11Query(Instance* instance, uint32_t code);
// Type 12: hits on its two armour parts (by the weak point she aims at)
// take their health; once both fell, hits on its third weak point fill its
// meter by her distance, and during its finisher they take the finisher's
// health. Its combat order starts the finisher while she stands in its aim
// cone. Query 213 answers a lead aim that sways through three steps.
uint64_t ENEMY_Type12Message(Instance* instance, const void* message);
uint64_t ENEMY_Type12Query(Instance* instance, uint32_t code);
// Whether she stands within the tuned cone around its aim segment's second
// axis.
bool ENEMY_IsPlayerInAimCone(Instance* instance);
// Query 355: whether the weak point she aims at may be aimed at now.
bool ENEMY_Type12IsTargetable(Instance* instance);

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
