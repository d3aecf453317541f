#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "player/player_alignment.h"

struct HitPayload;
struct ReactionPayload;
struct Instance;

// The heroine's health: its maximum scaled by difficulty, healing, damage
// with its per-type priorities and hurt timer, the hit reactions, and the
// way to the death state. Nothing happens to health while the tracker's
// health flag is clear (-NOHEALTH).

// The tracker's game-flags bit that switches health on.
constexpr uint32_t kGameFlagHealthActive = 0x800;
// Damage types 0 to 14.
constexpr int32_t kDamageTypeCount = 15;
constexpr int32_t kDamageTypeAlways = 7;  // always applies
constexpr int32_t kDamageTypeFall = 10;   // raw: no difficulty factor
constexpr int32_t kDamageTypeGrab = 14;   // never changes health

// The priority of a damage type; 0 for a type outside 0 to 14.
int32_t PLAYER_DamagePriority(int32_t type);
// The current difficulty row's health and damage factors; 1.0 without
// difficulty rows in the general data (with one warning).
float PLAYER_DifficultyHealthFactor();
float PLAYER_DifficultyDamageFactor();

float PLAYER_GetMaxHealth();
void PLAYER_ResetHealth();
void PLAYER_AddHealth(float amount);
void PLAYER_Heal(float amount);
void PLAYER_SubtractHealth(float amount, bool raw);
void PLAYER_ApplyDamage(float amount, int32_t type, const HitPayload* record);
void PLAYER_Kill();
void PLAYER_DamageTick(Instance* player);
// A hit record (message 0x1000000) that reached the machine's own handler.
void PLAYER_ReceiveHit(const HitPayload* record);
// The instance a hit record is aimed at (its word at +72), or null when it
// names none or no live instance. Senders put themselves in the second
// instance slot, so that slot says nothing about whom the hit is for.
Instance* PLAYER_HitTarget(const HitPayload* record);


// The debug menu's "Hurt Caltho": a quarter of her tuning's maximum health,
// truncated, as damage of type 0, and her second hit reaction toward
// herself.
void PLAYER_DebugHurt();

// A knock-back record (message 0x200007) with the fixed limits of a hit:
// the pusher (or none), speed, heading, pitch (radians) and the marker (-2:
// not to be refused).
ReactionPayload* PLAYER_NewKnockBackRecord(const Instance* source, float speed, float heading, float pitch,
                                           int32_t marker);

// The reaction record her impacts hand what they strike (message
// 0x2000003): her tuning's impact speed and spin, her heading, the word the
// caller gives and the fixed limits of a hit.
ReactionPayload* PLAYER_NewImpactReaction(const Instance* player, int32_t word);
