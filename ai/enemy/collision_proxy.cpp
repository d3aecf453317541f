#include "ai/enemy/collision_proxy.h"

#include "ai/enemy/enemy_record.h"
#include "core/memory/allocator.h"
#include "physics/character_proxy.h"

void ENEMY_CreateCollisionProxy(Instance*) {}

void ENEMY_DestroyCollisionProxy(Instance* instance) {
    CharacterProxy* proxy = instance->characterProxy;
    if (!proxy) return;
    PHYS_SuspendCharacterProxy(proxy);
    PHYS_DestroyCharacterProxyBody(proxy);
    MEM_Free(proxy);
    instance->characterProxy = nullptr;
}

void ENEMY_RunProxyPoseJob(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    if (!instance->characterProxy) r->flags &= ~kEnemyProxyFitted;
}
