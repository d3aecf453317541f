#include "world/instance/instance.h"

#include "core/trace/call_record.h"
#include "fx/world_effects.h"
#include "world/game_tracker.h"

Instance* g_instanceActiveList;

void INSTANCE_AddActive(Instance* instance) {
    instance->prev = nullptr;
    instance->next = g_instanceActiveList;
    if (g_instanceActiveList) g_instanceActiveList->prev = instance;
    g_instanceActiveList = instance;
}

void INSTANCE_Remove(Instance* instance) {
    if (instance->prev)
        instance->prev->next = instance->next;
    else if (g_instanceActiveList == instance)
        g_instanceActiveList = instance->next;
    if (instance->next) instance->next->prev = instance->prev;
    instance->next = instance->prev = nullptr;
}

void INSTANCE_RemoveDead(uint32_t) {
    TRACE_NoteCall("INSTANCE_RemoveDead");
    bool anyDead = false;
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        if (instance->flags & INSTANCE_FLAG_PERSISTENT)
            instance->flags &= ~INSTANCE_FLAG_DEAD;
        else if (instance->flags & INSTANCE_FLAG_DEAD)
            anyDead = true;
    }
    if (anyDead) INSTANCE_RemoveMarkedDead();
}

void INSTANCE_RemoveMarkedDead() {
    FX_ReleaseDeadInstanceRecords();
    FX_EndDeadInstanceEffects();
    for (Instance* instance = g_instanceActiveList; instance;) {
        Instance* next = instance->next;
        if (instance->flags & INSTANCE_FLAG_DEAD) INSTANCE_Remove(instance);
        instance = next;
    }
}

void INSTANCE_RemoveChildren(Instance* instance) {
    for (Instance* child = instance->firstChild; child;) {
        Instance* next = child->nextSibling;
        INSTANCE_RemoveChildren(child);
        INSTANCE_Remove(child);
        child = next;
    }
    instance->firstChild = nullptr;
}

void INSTANCE_SetUnit(Instance* instance, int32_t unitId) {
    instance->unitId = int16_t(unitId);
    for (Instance* child = instance->firstChild; child; child = child->nextSibling) INSTANCE_SetUnit(child, unitId);
}

// Messages have no handlers until the object classes exist.
void INSTANCE_Post(Instance*, uint32_t, uintptr_t) {
    TRACE_NoteCall("INSTANCE_Post");
}

void INSTANCE_SetPosition(Instance* instance, const Vector& position) {
    instance->position = position;
}

void INSTANCE_SetRotation(Instance* instance, const Vector& rotation) {
    instance->rotation = rotation;
}

void INSTANCE_ClearSurfaceLinks(Instance* instance) {
    instance->surfaceLinks[0] = instance->surfaceLinks[1] = nullptr;
}

bool INSTANCE_IsAttachedToPlayer(const Instance* instance) {
    const Instance* player = g_gameTracker.playerInstance;
    for (const Instance* p = instance->parent; p; p = p->parent)
        if (p == player) return true;
    return false;
}
