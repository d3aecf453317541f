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
    uint8_t spare12[8];
    int16_t chances[3];                 // 20: of the three vocal players, out of 10000
    uint8_t spare26[6];
    int16_t hitChances[3];              // 32: of the hit voices
    uint8_t spare38[6];
    Ptr32<uint8_t> defaultEntry;        // 44
};
static_assert(offsetof(VocalVariantData, chances) == 20);
static_assert(offsetof(VocalVariantData, defaultEntry) == 44);
static_assert(offsetof(VocalVariantData, hitChances) == 32);
static_assert(sizeof(VocalVariantData) == 48);

// A variant entry holds the sound pairs the players choose from, at these
// byte offsets of the three sound pairs of an entry.
constexpr uint32_t kVocalPairOffsets[3] = {80, 100, 120};
// The hit voices' pairs lie further on (their chances are the data's
// hitChances).
constexpr uint32_t kVocalHitPairOffsets[3] = {200, 220, 240};
constexpr uint32_t kVocalEntrySize = 248;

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
// Plays nothing yet: the enemy's voice comes with its states.
void ENEMY_PlayVoiceChance(Instance* instance, int32_t chance, const int32_t pair[2]);
// Keeps one enemy sound playing game-wide (force stops the one playing
// first); silent until the enemy's voice comes with its states.
void ENEMY_PlayExclusiveSound(Instance* instance, int32_t sound, bool force);
