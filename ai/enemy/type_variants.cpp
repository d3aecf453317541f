/*
 * Creates, hands out and frees the extra record an enemy carries for its type, and answers
 * questions about paired type-10 enemies. A variant holds an untyped pointer and a kind; the
 * creators set both, and the getters cast only when the kind matches. The partner helpers build on
 * this: they go from an instance to its enemy record, to its type-10 data and on to the partner,
 * and a null at any step gives false or null.
 */
#include "ai/enemy/type_variants.h"

#include <cstring>

#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "core/memory/allocator.h"
#include "world/instance/instance_messages.h"

EnemyType10Shared g_enemyType10Shared;
InstanceRef g_enemyPair[2];

namespace {

// Every record starts zeroed; its defaults come after.
template <class T>
T* Allocate(EnemyTypeVariant* variant, int32_t kind) {
    // An earlier record is not freed here, so the variant must be empty. The kind is set even when
    // the allocation fails; the getters then return null through the null record.
    T* data = static_cast<T*>(MEM_Alloc(sizeof(T)));
    if (data) memset(data, 0, sizeof(T));
    variant->kind = kind;
    variant->record = data;
    return data;
}

template <class T>
T* Get(EnemyTypeVariant* variant, int32_t kind) {
    return variant && variant->kind == kind ? static_cast<T*>(variant->record) : nullptr;
}

// Equal to the clocks' value at level start, so a timer set to this already counts as reached.
const AiClock kStart{0, kAiClockStart};

}  // namespace

void ENEMY_CreateType8Variant(EnemyTypeVariant* variant) {
    Allocate<EnemyType8Data>(variant, 0);
}

void ENEMY_CreateType9Variant(EnemyTypeVariant* variant) {
    if (EnemyType9Data* d = Allocate<EnemyType9Data>(variant, 1)) {
        d->cycleClock = kStart;
        d->cycleEnd = kStart;
        d->count = 3;
    }
}

// Writes only the non-zero defaults and relies on the caller for zeroed memory, as Allocate
// provides. It also resets the state shared with type-10 enemies that already exist.
void ENEMY_InitType10Record(EnemyType10Data* d) {
    d->partnerFlag = 1;
    d->throwClock = kStart;
    d->carryClock = kStart;
    d->playerTurnWord = 1;
    d->companionClock = kStart;
    g_enemyType10Shared = EnemyType10Shared{kStart, {}, 0, 0, 0};
}

void ENEMY_CreateType10Variant(EnemyTypeVariant* variant) {
    if (EnemyType10Data* d = Allocate<EnemyType10Data>(variant, 2)) ENEMY_InitType10Record(d);
}

void ENEMY_InitType11Record(EnemyType11Data* d) {
    memset(d, 0, sizeof *d);
}

void ENEMY_ResetType11Record(EnemyType11Data* d) {
    // The clocks start at the present time rather than at zero, so cooldowns are measured from the
    // reset.
    for (AiClock& c : d->clocks) c = AI_Clock;
}

void ENEMY_CreateType11Variant(EnemyTypeVariant* variant) {
    if (EnemyType11Data* d = Allocate<EnemyType11Data>(variant, 3)) {
        ENEMY_InitType11Record(d);
        // Must follow the init, which zeroes the whole record, clocks included.
        ENEMY_ResetType11Record(d);
    }
}

// Like the type-10 init, this expects the other fields to be zero already.
void ENEMY_InitType12Record(EnemyType12Data* d) {
    d->first = 10;
    d->two = 2;
    d->one = 1;
    d->two2 = 2;
}

void ENEMY_CreateType12Variant(EnemyTypeVariant* variant) {
    if (EnemyType12Data* d = Allocate<EnemyType12Data>(variant, 4)) ENEMY_InitType12Record(d);
}

void ENEMY_ReleaseTypeVariant(EnemyTypeVariant* variant) {
    // Kind -1 means there is nothing to free, so a second release does nothing.
    if (variant->kind >= 0 && variant->kind <= 4) MEM_Free(variant->record);
    variant->kind = -1;
    variant->record = nullptr;
}

EnemyType8Data* ENEMY_GetType8Data(EnemyTypeVariant* variant) {
    return Get<EnemyType8Data>(variant, 0);
}

EnemyType9Data* ENEMY_GetType9Data(EnemyTypeVariant* variant) {
    return Get<EnemyType9Data>(variant, 1);
}

EnemyType10Data* ENEMY_GetType10Data(EnemyTypeVariant* variant) {
    return Get<EnemyType10Data>(variant, 2);
}

EnemyType11Data* ENEMY_GetType11Data(EnemyTypeVariant* variant) {
    return Get<EnemyType11Data>(variant, 3);
}

EnemyType12Data* ENEMY_GetTypeVariant4(EnemyTypeVariant* variant) {
    return Get<EnemyType12Data>(variant, 4);
}

namespace {

EnemyType10Data* Type10(Instance* instance) {
    EnemyRecord* record = ENEMY_GetRecord(instance);
    return record ? ENEMY_GetType10Data(&record->variant) : nullptr;
}

// A partner whose health is 0 or less counts as absent. A null reference needs no test here, since
// ENEMY_GetRecord accepts null.
Instance* ActivePartner(Instance* instance) {
    EnemyType10Data* d = Type10(instance);
    if (!d) return nullptr;
    Instance* partner = INSTANCE_RefGet(&d->partner);
    EnemyRecord* record = ENEMY_GetRecord(partner);
    return record && record->health > 0.0f ? partner : nullptr;
}

const uint8_t* Tuning244(Instance* instance) {
    EnemyRecord* record = ENEMY_GetRecord(instance);
    return record && Type10(instance) ? ENEMY_FindTuning244(record->chain.current) : nullptr;
}

}  // namespace

bool ENEMY_IsPartnerActive(Instance* instance) {
    return ActivePartner(instance) != nullptr;
}

// True if either of the pair is flagged, but the partner's flag counts only while its health is
// above 0.
bool ENEMY_IsPartnerFlagged(Instance* instance) {
    EnemyType10Data* d = Type10(instance);
    if (!d) return false;
    if (d->partnerFlag) return true;
    EnemyType10Data* p = Type10(ActivePartner(instance));
    return p && p->partnerFlag;
}

// Looks at the partner's flag alone and ignores its health: a flagged partner at 0 health gives
// true here, but not in ENEMY_IsPartnerFlagged.
bool ENEMY_IsPartnerVariantFlagged(Instance* instance) {
    EnemyType10Data* d = Type10(instance);
    if (!d) return false;
    EnemyType10Data* p = Type10(INSTANCE_RefGet(&d->partner));
    return p && p->partnerFlag;
}

const uint8_t* ENEMY_GetType10Block(Instance* instance) {
    const uint8_t* t = Tuning244(instance);
    // The tuning holds two versions of the block, 60 bytes apart: the first for an enemy with an
    // active partner, the second for one without.
    return t ? t + (ENEMY_IsPartnerActive(instance) ? 0 : 60) : nullptr;
}

const uint8_t* ENEMY_GetCompanionAnchor(Instance* instance) {
    const uint8_t* t = Tuning244(instance);
    // Type10 cannot be null here, because Tuning244 gives a block only for type-10 enemies. Offset
    // 120 needs both an active partner and the enemy's own flag.
    return t ? t + (ENEMY_IsPartnerActive(instance) && Type10(instance)->partnerFlag ? 120 : 136) : nullptr;
}

const uint8_t* ENEMY_GetType10Extra(Instance* instance) {
    const uint8_t* t = Tuning244(instance);
    return t ? t + (ENEMY_IsPartnerActive(instance) ? 152 : 164) : nullptr;
}
