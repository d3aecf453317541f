/*
 * Shares the variants of a vocal object out among the enemies bound to it and plays chance-driven
 * sounds from the variant an enemy got. AI_LookupObjectData binds by taking a use from the global
 * usage table and AI_ReleaseObjectData gives it back, so the two must be paired. An object that is
 * not loaded yet is kept in pendingId, and PlayVocal tries it again at the next vocal.
 * ENEMY_CheckVocalData covers the ranges that are later read by plain offset. The turn helpers
 * stand apart and change only an instance's heading.
 */
#include "ai/enemy/enemy_vocals.h"

#include <cstring>

#include "ai/enemy/enemy_record.h"
#include "core/math/angles.h"
#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "ai/states/services/voice_death.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"

VocalVariantUsage* g_vocalVariantUsage = nullptr;

void AI_CreateVocalVariantUsage() {
    // A table that already exists is kept, but its counts are wiped below; zeroed ids are what
    // mark its rows as free.
    if (!g_vocalVariantUsage) g_vocalVariantUsage = static_cast<VocalVariantUsage*>(MEM_Alloc(sizeof(VocalVariantUsage)));
    if (g_vocalVariantUsage) memset(g_vocalVariantUsage, 0, sizeof(VocalVariantUsage));
}

void AI_DestroyVocalVariantUsage() {
    MEM_Free(g_vocalVariantUsage);
    g_vocalVariantUsage = nullptr;
}

int32_t VocalVariantUsage::Acquire(int32_t objectId, int32_t n) {
    // Id 0 marks a free row, so it cannot also stand for an object.
    if (objectId <= 0 || n <= 0) return -1;
    if (n > kVocalMaxVariants) n = kVocalMaxVariants;
    for (int32_t r = 0; r < kVocalUsageRows; ++r) {
        if (objectIds[r] != objectId) continue;
        int32_t best = 0;
        // The strict comparison lets the lowest index win a tie: uses of {2, 1, 1} give variant 1
        // and become {2, 2, 1}.
        for (int32_t i = 1; i < counts[r]; ++i)
            if (uses[r][i] < uses[r][best]) best = i;
        ++uses[r][best];
        return best;
    }
    // A new row is opened only after the whole table was searched, so an object does not get a
    // second one. With the four rows held by other objects the result is -1.
    for (int32_t r = 0; r < kVocalUsageRows; ++r) {
        if (objectIds[r] != 0) continue;
        objectIds[r] = objectId;
        counts[r] = n;
        uses[r][0] = 1;
        return 0;
    }
    return -1;
}

void VocalVariantUsage::Release(int32_t objectId, int32_t index) {
    if (objectId <= 0 || index < 0 || index >= kVocalMaxVariants) return;
    for (int32_t r = 0; r < kVocalUsageRows; ++r) {
        if (objectIds[r] != objectId) continue;
        if (uses[r][index] > 0) --uses[r][index];
        bool any = false;
        for (int32_t i = 0; i < counts[r]; ++i) any |= uses[r][i] != 0;
        // The last use gone, the row is freed for another object; its uses must be zero before it
        // is handed out again.
        if (!any) {
            objectIds[r] = 0;
            counts[r] = 0;
            memset(uses[r], 0, sizeof uses[r]);
        }
        return;
    }
}

const void* AI_LookupObjectData(VocalBinding* b, Instance*, int32_t objectId) {
    if (objectId <= 0) return nullptr;
    ObjectData* object = OBJECT_GetLoadedData(objectId);
    if (!object) {
        b->pendingId = objectId;
        return nullptr;
    }
    auto* data = reinterpret_cast<const VocalVariantData*>(object->dataBlock.Get());
    // A block without the vocal tag goes back to the caller as it is, with no variant bound.
    if (!data || data->tag != kVocalDataTag) return data;
    if (data->variantCount > 0 && g_vocalVariantUsage) {
        const int32_t index = g_vocalVariantUsage->Acquire(objectId, data->variantCount);
        if (index >= 0) {
            b->data = const_cast<VocalVariantData*>(data);
            b->entry = data->variants.Get()[index].Get();
            b->objectId = objectId;
            b->variant = index;
        }
    }
    // The caller gets the default entry even when a variant was bound; the variant itself is
    // reached through b->entry.
    b->defaultEntry = data->defaultEntry.Get();
    b->pendingId = 0;
    return b->defaultEntry;
}

void AI_ReleaseObjectData(VocalBinding* b) {
    // The fields reset below make a second release skip this block, so one use is not given back
    // twice.
    if (b->objectId > 0 && b->variant >= 0) {
        if (g_vocalVariantUsage) g_vocalVariantUsage->Release(b->objectId, b->variant);
        b->data = nullptr;
        b->entry = nullptr;
        b->objectId = 0;
        b->variant = -1;
    }
    b->pendingId = 0;
}

void ENEMY_CheckVocalData(const SectionBounds& fileBounds, ObjectData* object) {
    uint8_t* block = object->dataBlock.Get();
    if (!block) return;
    const SectionBounds b = fileBounds.Unrecorded();
    // The tag is checked alone first, since a block of another kind may be shorter than
    // VocalVariantData.
    b.Bytes(block, 4, 1, "object data");
    uint32_t tag;
    memcpy(&tag, block, 4);
    if (tag != kVocalDataTag) return;
    b.Bytes(block, sizeof(VocalVariantData), 4, "vocal data");
    const auto* data = reinterpret_cast<const VocalVariantData*>(block);
    if (data->variantCount > kVocalMaxVariants) b.Fail("vocal data", "has more than 16 variants");
    const Ptr32<uint8_t>* entries = b.Array(data->variants.Get(), data->variantCount, "vocal variants");
    for (int32_t i = 0; i < data->variantCount; ++i) b.Bytes(entries[i].Get(), kVocalEntrySize, 4, "vocal variant");
    if (data->defaultEntry) b.Bytes(data->defaultEntry.Get(), kVocalEntrySize, 4, "vocal default entry");
}

void ENEMY_TurnTowardHeading(Instance* instance, float heading, float rate) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    const float ticks = r->stateMachine.GetDeltaTime();
    // The limit is in radians: a rate of 3 over 2 ticks allows 6 degrees, about 0.105.
    MATH_TurnAngleToward(&instance->rotation.z, heading, rate * ticks * kMathRadiansPerDegree);
}

void ENEMY_TurnTowardPoint(Instance* instance, const Vector& point, float rate) {
    ENEMY_TurnTowardHeading(instance, MATH_HeadingBetweenPoints(instance->position, point), rate);
}

namespace {

void PlayVocal(Instance* instance, int32_t which) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    VocalBinding& b = r->vocal;
    if (b.pendingId) AI_LookupObjectData(&b, instance, b.pendingId);
    const auto* data = static_cast<const VocalVariantData*>(b.data);
    const auto* entry = static_cast<const uint8_t*>(b.entry);
    if (!data || !entry) return;
    int32_t pair[2];
    // For which = 1 this copies bytes 100 to 107 of the entry, and the chance used is chances[1].
    memcpy(pair, entry + kVocalPairOffsets[which], sizeof pair);
    ENEMY_PlayVoiceChance(instance, data->chances[which], pair);
}

}  // namespace

void ENEMY_PlayVocalA(Instance* instance) {
    PlayVocal(instance, 0);
}

void ENEMY_PlayVocalB(Instance* instance) {
    PlayVocal(instance, 1);
}

void ENEMY_PlayVocalC(Instance* instance) {
    PlayVocal(instance, 2);
}

int32_t TUNING_ExcludedVoice(const uint8_t* entry) {
    int32_t sound;
    memcpy(&sound, entry + kVoiceExcludedSound, sizeof sound);
    return sound;
}
