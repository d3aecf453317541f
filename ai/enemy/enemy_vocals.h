#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

struct Instance;
struct VocalBinding;
class SectionBounds;
struct ObjectData;

// A vocal object's data block: variants of sound ids that enemies of a kind
// share out, so that a crowd of them does not sound alike.
constexpr uint32_t kVocalDataTag = 0xBAF00002;
constexpr int32_t kVocalMaxVariants = 16;
constexpr int32_t kVocalUsageRows = 4;

struct VocalVariantData {
    uint32_t tag;                       // 0
    int32_t variantCount;               // 4
    Ptr32<Ptr32<uint8_t>> variants;     // 8
    // The enemy voice's chances, out of 10000, of each event.
    int16_t moveTowardChance;           // 12
    int16_t moveAwayChance;             // 14
    int16_t deathChance;                // 16
    int16_t alertChance;                // 18
    int16_t chances[3];                 // 20: of the three vocal players, out of 10000
    int16_t moveNearChance;             // 26
    int16_t attackChance;               // 28
    int16_t meleeChance;                // 30
    int16_t hitChances[3];              // 32: of the hit voices
    int16_t getUpChance;                // 38
    uint8_t spare40[4];
    Ptr32<uint8_t> defaultEntry;        // 44
};
static_assert(offsetof(VocalVariantData, moveTowardChance) == 12);
static_assert(offsetof(VocalVariantData, deathChance) == 16);
static_assert(offsetof(VocalVariantData, chances) == 20);
static_assert(offsetof(VocalVariantData, moveNearChance) == 26);
static_assert(offsetof(VocalVariantData, getUpChance) == 38);
static_assert(offsetof(VocalVariantData, defaultEntry) == 44);
static_assert(offsetof(VocalVariantData, hitChances) == 32);
static_assert(sizeof(VocalVariantData) == 48);

// A variant entry holds the sound pairs the players choose from, at these
// byte offsets of the three sound pairs of an entry.
constexpr uint32_t kVocalPairOffsets[3] = {80, 100, 120};
// The hit voices' pairs lie further on (their chances are the data's
// hitChances).
constexpr uint32_t kVocalHitPairOffsets[3] = {200, 220, 240};
// The enemy voice's pairs, one per event; the entry's word at 8 names the
// sound that voice never says.
constexpr uint32_t kVoicePairMoveToward = 0;
constexpr uint32_t kVoicePairMoveAway = 20;
constexpr uint32_t kVoicePairMoveNear = 140;
constexpr uint32_t kVoicePairAttack = 160;
constexpr uint32_t kVoicePairMelee = 180;
constexpr uint32_t kVoicePairGetUp = 260;
constexpr uint32_t kVoicePairDeath = 40;
constexpr uint32_t kVoiceExcludedSound = 8;
constexpr uint32_t kVocalEntrySize = 268;
int32_t TUNING_ExcludedVoice(const uint8_t* entry);

// How many live enemies use each variant of up to four vocal objects.
struct VocalVariantUsage {
    int32_t objectIds[kVocalUsageRows];
    int32_t counts[kVocalUsageRows];
    int32_t uses[kVocalUsageRows][kVocalMaxVariants];

    // The least used variant, -1 when none can be had.
    int32_t Acquire(int32_t objectId, int32_t n);
    void Release(int32_t objectId, int32_t index);
};
extern VocalVariantUsage* g_vocalVariantUsage;
void AI_CreateVocalVariantUsage();
void AI_DestroyVocalVariantUsage();

// Binds the enemy to a variant of the object; the default entry, the
// object's plain data, or null (pending while the object is not loaded).
const void* AI_LookupObjectData(VocalBinding* binding, Instance* instance, int32_t objectId);
void AI_ReleaseObjectData(VocalBinding* binding);

// The object loader's check of a vocal data block.
void ENEMY_CheckVocalData(const SectionBounds& bounds, ObjectData* object);

// Turns the enemy's heading toward a heading (radians) or a point by at most
// rate degrees per tick of the machine's last step, the shorter way.
void ENEMY_TurnTowardHeading(Instance* instance, float heading, float rate);
struct Vector;
void ENEMY_TurnTowardPoint(Instance* instance, const Vector& point, float rate);

// Chance-driven vocals the behaviour nodes play when newly entered.
void ENEMY_PlayVocalA(Instance* instance);
void ENEMY_PlayVocalB(Instance* instance);
void ENEMY_PlayVocalC(Instance* instance);
