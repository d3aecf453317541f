#pragma once
#include <cstdint>

#include "ai/states/state_params.h"
#include "world/instance/instance.h"

struct EnemyRecord;
struct HitPayload;

// The enemy voice: one enemy speaks at a time in the whole game. The sound
// that plays, and who says it (a reference, so a speaker that is gone is
// noticed).
struct EnemyVoice {
    int32_t handle;  // -1 none
    InstanceRef speaker;
};
extern EnemyVoice g_enemyVoice;

// The game-state flag that mutes every enemy voice.
constexpr uint32_t kGameFlagEnemyVoiceMute = 0x400000;

// Chance out of 10000 (0 or less: always); the pair's first sound is said
// when the enemy sees an engaged friend, the second otherwise. Nothing
// while another enemy voice plays.
void ENEMY_PlayVoiceChance(Instance* instance, int32_t chance, const int32_t pair[2]);
// Without cut, nothing while a voice plays; with cut, that voice stops.
void ENEMY_PlayVoice(Instance* instance, int32_t sound, bool cut);
void ENEMY_StopVoice();
// Once a frame: the voice follows its speaker, and ends with it.
void ENEMY_UpdateVoice();
void ENEMY_PlayAttackVoice(Instance* instance);
void ENEMY_PlayMeleeVoice(Instance* instance);
void ENEMY_PlayGetUpVoice(Instance* instance);
// The cry of an enemy that begins to die.
void ENEMY_PlayDeathVoice(Instance* instance);
// Move types 1 and 3 toward a goal: near the target, toward it or away.
void ENEMY_PlayMoveVoice(Instance* instance, const Vector* goal, int32_t moveType);

// The debug menu's "1-Shot-Kill" switch: any damage takes all health.
void ENEMY_SetOneHitKill(bool on);
bool ENEMY_OneHitKill();

// Health falls by the amount, the damage total grows by it; at 0 or below
// the death is requested (without the ragdoll delay for hit kinds 8, 10,
// 11). A hit-immune record (flag 0x800) takes none.
void ENEMY_ApplyDamage(Instance* instance, const HitPayload* hit, float amount, int32_t hitKind);
// The same with the whole current health.
void ENEMY_Kill(Instance* instance, const HitPayload* hit, int32_t hitKind);
// The bookkeeping alone, on the record's health and damage total.
void ENEMY_SubtractHealth(float* health, float* damageTotal, float amount);
// Health 0 and the directional death along the hit's direction (a null hit:
// no direction); a refusal is retried once with the force flag. Returns
// whether the last request was taken.
bool ENEMY_RequestDeath(Instance* instance, const HitPayload* hit, bool noDelay);
// What every dying state does on entry.
void ENEMY_BeginDeath(Instance* instance);

// Channel 0's family.
bool ENEMY_IsInMovementState(Instance* instance);
bool ENEMY_IsInAttackAim(Instance* instance);
bool ENEMY_IsMovingOnPath(Instance* instance);

// The per-frame hit lists the directional death reads.
float ENEMY_SumVectorLengths(const EnemyRecord* record);
float ENEMY_SumValues(const EnemyRecord* record);
bool ENEMY_AnyCountPositive(const EnemyRecord* record);

// The enemy's object name for its notes ("?" without one).
const char* ENEMY_InstanceName(const Instance* instance);

// Kill-count notes: "Enemy NAME dies, kills K".
extern bool g_enemyDeathNotes;

// A record's normal entry (its second word), or its in-water entry (third
// word) when it has one and the enemy is in water.
int32_t ENEMY_PickWaterVariant(Instance* instance, const int32_t* record);

// A window from the clock's time to n whole ticks after it.
struct AiClock;
void AI_InitTimeWindow(AiClock window[2], const AiClock& clock, int32_t n);
// The same for the second of two windows side by side (16 bytes in).
void AI_InitTimeWindowAt16(AiClock windows[4], const AiClock& clock, int32_t n);

// Fills the charge's block (kind 27) from its request: the target, the
// origin's position as both the start and the charge-start point, the
// options word as the target mode, and the marks and clocks cleared.
// Without a request the block stays as it was.
namespace stateblock {
struct Type9Action;
}
struct Type9ActionRequest;
void ENEMY_InitType9Block(stateblock::Type9Action* block, const Type9ActionRequest* request);

// An approach record: where, whom and which perceived target, all empty,
// then three words and a value.
struct ApproachRecord {
    Vector point;
    InstanceRef instance;
    TargetRef target;
    int32_t a, b, c;
    int32_t value;
};
void ENEMY_InitApproachRecord(ApproachRecord* record, int32_t a, int32_t b, int32_t c, int32_t value);

// A physical object's event record, packed: a value, four words that name
// nothing yet (-1), a word and eleven bytes.
#pragma pack(push, 1)
struct PhysObEventRecord {
    int16_t value;
    int32_t words[4];
    int16_t word;
    uint8_t bytes[11];
};
#pragma pack(pop)
static_assert(sizeof(PhysObEventRecord) == 31);
void PHYSOB_InitEventRecord(PhysObEventRecord* record, int16_t value, int16_t word, const uint8_t bytes[11]);
