/*
 * Queues the perception job on construction and answers lookups by scanning a fixed slot array
 * through its instance references.
 */
#include "ai/states/enemy_perception.h"

#include "world/instance/instance_messages.h"

EnemyPerception::EnemyPerception(Instance* owner) : job(owner), slots{} {
    AI_PushJob(owner, &job, 1);
}

PerceptionSlot* EnemyPerception::FindSlot(Instance* instance) {
    if (!instance) return nullptr;
    for (PerceptionSlot& slot : slots)
        if (INSTANCE_RefGet(&slot.instance) == instance) return &slot;
    return nullptr;
}

void EnemyPerception::ClearTargets() {
    for (PerceptionSlot& slot : slots) slot = PerceptionSlot{};
}

// Slots are taken in index order and the first match wins, so an earlier slot beats a later one.
PerceptionSlot* EnemyPerception::GetBestTarget(int32_t, bool includeUnseen) {
    for (PerceptionSlot& slot : slots)
        if (INSTANCE_RefGet(&slot.instance) && (includeUnseen || (slot.flags & 0x1))) return &slot;
    return nullptr;
}
