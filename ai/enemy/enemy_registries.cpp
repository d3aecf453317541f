/*
 * Keeps small combat records for enemies: live counts and activity counters per object id, a ring
 * of four attacker references, and impulse and hit lists belonging to one clock value. The kind
 * table sits behind a global pointer, so AI_CreateEnemyKindRegistry must run before a kind can be
 * counted; while the pointer is null the kind functions change nothing or return false.
 * Registering opens or shares a kind's entry, the begin and end calls update it, and the last
 * unregister frees it.
 */
#include "ai/enemy/enemy_registries.h"

#include <new>

#include "ai/enemy/enemy_record.h"
#include "core/memory/allocator.h"
#include "platform/pc/fatal_error.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"

EnemyKindRegistry* g_enemyKindRegistry;

void AI_CreateEnemyKindRegistry() {
    void* block = MEM_Alloc(sizeof(EnemyKindRegistry));
    if (!block) PC_FatalError("Unable to allocate the enemy kind registry\n");
    // Value-initialising sets each objectId to 0, which marks the slots as free.
    g_enemyKindRegistry = new (block) EnemyKindRegistry{};
}

void AI_DestroyEnemyKindRegistry() {
    MEM_Free(g_enemyKindRegistry);
    g_enemyKindRegistry = nullptr;
}

namespace {

int32_t KindOf(const Instance* instance) {
    return instance && instance->object ? instance->object->objectId : 0;
}

EnemyKindEntry* Find(const Instance* instance) {
    const int32_t kind = KindOf(instance);
    // 0 is both KindOf's answer for a missing object and the mark of a free slot, so without this
    // test it would match the first free entry.
    if (!g_enemyKindRegistry || kind == 0) return nullptr;
    for (EnemyKindEntry& e : g_enemyKindRegistry->entries)
        if (e.objectId == kind) return &e;
    return nullptr;
}

void Begin(Instance* instance, int16_t EnemyKindEntry::*counter, AiClock EnemyKindEntry::*stamp) {
    if (EnemyKindEntry* e = Find(instance)) {
        ++(e->*counter);
        e->*stamp = AI_Clock;
    }
}

void End(Instance* instance, int16_t EnemyKindEntry::*counter) {
    // The counter stops at 0, so an end without a matching begin cannot make it negative.
    if (EnemyKindEntry* e = Find(instance))
        if (e->*counter > 0) --(e->*counter);
}

bool Get(int32_t* count, AiClock* last, Instance* instance, int16_t EnemyKindEntry::*counter,
         AiClock EnemyKindEntry::*stamp) {
    const EnemyKindEntry* e = Find(instance);
    if (!e) return false;
    *count = e->*counter;
    *last = e->*stamp;
    return true;
}

}  // namespace

void ENEMY_RegisterKind(Instance* instance) {
    if (EnemyKindEntry* e = Find(instance)) {
        ++e->live;
        return;
    }
    const int32_t kind = KindOf(instance);
    if (!g_enemyKindRegistry || kind == 0) return;
    // A kind without an entry takes the first free slot with a live count of 1; when no slot is
    // free, nothing is stored.
    for (EnemyKindEntry& e : g_enemyKindRegistry->entries)
        if (e.objectId == 0) {
            e = EnemyKindEntry{kind, 1, {}, {}, 0, 0};
            return;
        }
}

void ENEMY_UnregisterKind(Instance* instance) {
    // With three enemies registered, two unregisters leave live at 1; the third clears the entry,
    // counters and stamps included.
    if (EnemyKindEntry* e = Find(instance))
        if (--e->live <= 0) *e = EnemyKindEntry{};
}

void ENEMY_BeginKindActivityA(Instance* instance) {
    Begin(instance, &EnemyKindEntry::counterA, &EnemyKindEntry::lastStartA);
}

void ENEMY_EndKindActivityA(Instance* instance) {
    End(instance, &EnemyKindEntry::counterA);
}

bool ENEMY_GetKindActivityA(int32_t* count, AiClock* lastStart, Instance* instance) {
    return Get(count, lastStart, instance, &EnemyKindEntry::counterA, &EnemyKindEntry::lastStartA);
}

void ENEMY_BeginKindActivityB(Instance* instance) {
    Begin(instance, &EnemyKindEntry::counterB, &EnemyKindEntry::lastStartB);
}

void ENEMY_EndKindActivityB(Instance* instance) {
    End(instance, &EnemyKindEntry::counterB);
}

bool ENEMY_GetKindActivityB(int32_t* count, AiClock* lastStart, Instance* instance) {
    return Get(count, lastStart, instance, &EnemyKindEntry::counterB, &EnemyKindEntry::lastStartB);
}

void ENEMY_ClearAttackerRing(AttackerRing* ring) {
    *ring = AttackerRing{};
}

void ENEMY_RememberAttacker(AttackerRing* ring, Instance* instance) {
    if (!instance) return;
    INSTANCE_RefSet(&ring->attackers[ring->next], instance);
    // next runs 0, 1, 2, 3 and back to 0, so a fifth call overwrites the oldest. Repeats are not
    // filtered: one attacker can fill several slots.
    ring->next = (ring->next + 1) % 4;
}

bool ENEMY_IsRecentAttacker(const AttackerRing* ring, Instance* instance) {
    if (!instance) return false;
    for (const InstanceRef& ref : ring->attackers)
        if (INSTANCE_RefGet(&ref) == instance) return true;
    return false;
}

namespace {

// Both lists share one stamp: the first add at a new clock value empties both, and later adds at
// that value append until a list is full.
void StartFrame(RagdollImpulseModule* m) {
    if (m->frame == AI_Clock) return;
    m->frame = AI_Clock;
    m->impulseCount = 0;
    m->hitCount = 0;
}

}  // namespace

void RagdollImpulseModule::AddImpulse(const Vector& start, const Vector& end) {
    RagdollImpulseModule* m = this;
    StartFrame(m);
    if (m->impulseCount >= kRagdollRecords) return;
    m->impulseStarts[m->impulseCount] = start;
    m->impulseEnds[m->impulseCount] = end;
    ++m->impulseCount;
}

void RagdollImpulseModule::AddHitPoint(const Vector& point, float first, float second) {
    RagdollImpulseModule* m = this;
    StartFrame(m);
    if (m->hitCount >= kRagdollRecords) return;
    m->hitPoints[m->hitCount] = point;
    m->firstValues[m->hitCount] = first;
    m->secondValues[m->hitCount] = second;
    ++m->hitCount;
}

float AI_ClockProgress(const AiClock& t, const AiClock& start, const AiClock& end) {
    // Equal ends would make the division below 0 by 0. Otherwise, a quarter of the way from start
    // to end gives 0.25.
    if (start == end) return t.IsBefore(start) ? 0.0f : 1.0f;
    const float p = t.Elapsed(start, 1.0f) / end.Elapsed(start, 1.0f);
    return p < 0.0f ? 0.0f : p > 1.0f ? 1.0f : p;
}
