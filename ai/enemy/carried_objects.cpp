/*
 * Gives an enemy its carried objects and its hidden item, and lets go of them again. An init call
 * stores type, segment and throw speed in a job and queues it; the queued run spawns the object,
 * attaches it to the owner, keeps a reference in the job and takes the job off the queue. A
 * release then kills the object or drops it with a push, depending on the caller and on whether
 * the global dropped-object table takes it. The job's owner must be set before init, since both
 * the push and the spawn use it.
 */
#include "ai/enemy/carried_objects.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/services/voice_death.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "core/util/random.h"
#include "objects/physical_objects.h"
#include "physics/instance_physics.h"
#include "physics/rigid_body.h"
#include "platform/host/host.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"

namespace {
constexpr int32_t kCarryQueue = 7;
constexpr int32_t kFamilyItemPickup = 35;

// Births the pending type and tells it who holds it; null (and the job
// stays queued to try again) when the birth fails.
Instance* Spawn(CarryJob* job) {
    return ENEMY_SpawnObject(job->owner, job->objectType, job->segment, 0, false);
}

// The payload takes the segment without its sign, so -3 and 3 both attach at 3.
void PostAttach(Instance* child, CarryJob* job) {
    MSG_Post<kMsgAttach>(child, MSG_PushInstancePair(nullptr, 0, 0, job->owner, std::abs(job->segment)));
}

// Away from the owner on the level, at the throw speed, with the owner's
// own velocity added when its two last matrices and the frame time give it.
void Throw(Instance* child, const Instance* owner, float speed) {
    if (!child->physicsBody) return;
    Vector impulse(child->position.x - owner->position.x, child->position.y - owner->position.y, 0.0f, 0.0f);
    // An object straight above or below its owner has no direction on the level; skipping the
    // division avoids dividing by a length near zero and leaves little but the owner's velocity.
    if (!impulse.IsNearZero()) {
        const float length = std::sqrt(impulse.x * impulse.x + impulse.y * impulse.y);
        impulse.x /= length;
        impulse.y /= length;
    }
    // An offset of (30, 40) has length 50, becomes (0.6, 0.8), and at speed 200 gives (120, 160).
    impulse.x *= speed;
    impulse.y *= speed;
    // A timeMult of 1 is a thirtieth of a second, so an owner that moved 5 units in that frame
    // adds 150. A frame of no time would divide by zero, so it adds nothing.
    const float seconds = g_gameTracker.timeMult / 30.0f;
    if (owner->matrices && owner->previousMatrices && seconds > 0.0f) {
        const Matrix& now = owner->matrices[0];
        const Matrix& before = owner->previousMatrices[0];
        impulse.x += (now.m[3][0] - before.m[3][0]) / seconds;
        impulse.y += (now.m[3][1] - before.m[3][1]) / seconds;
        impulse.z += (now.m[3][2] - before.m[3][2]) / seconds;
    }
    PHYS_ApplyBodyImpulse(child->physicsBody, impulse);
}

// "Enemy NAME: carries OBJECT at segment S" once it holds it.
void TellCarried(const CarryJob* job, const Instance* child) {
    char text[160];
    snprintf(text, sizeof text, "Enemy %s: carries %s at segment %d\n", ENEMY_InstanceName(job->owner),
             ENEMY_InstanceName(child), int(job->segment));
    HOST_DebugOutput(text);
}

}  // namespace

DroppedObjectTable* g_droppedObjects = nullptr;

DroppedObjectTable* DroppedObjectTable::Create() {
    void* memory = MEM_Alloc(sizeof(DroppedObjectTable));
    if (!memory) return nullptr;
    // No constructor runs on this memory; the zeroes are what makes the slots read as empty.
    memset(memory, 0, sizeof(DroppedObjectTable));
    return static_cast<DroppedObjectTable*>(memory);
}

// The stamps of emptied slots can stay as they are, because Add compares stamps only when no slot
// is empty.
void DroppedObjectTable::Purge() {
    for (InstanceRef& slot : slots)
        if (slot.instance && slot.instance->serial != slot.serial) slot = InstanceRef{nullptr, 0};
}

// Answers whether the table now holds the instance. One already listed keeps its slot and its
// first stamp, so adding it again does not make it younger.
bool DroppedObjectTable::Add(Instance* instance) {
    // Purging first keeps a new object at a dead one's address from passing as already listed.
    Purge();
    for (const InstanceRef& slot : slots)
        if (slot.instance == instance) return true;
    int32_t chosen = -1;
    for (int32_t i = 0; i < kDroppedObjects && chosen < 0; ++i)
        if (!slots[i].instance) chosen = i;
    // Full: the oldest goes (the first of equals), but never one dropped at
    // the current clock.
    if (chosen < 0)
        for (int32_t i = 0; i < kDroppedObjects; ++i)
            if (stamps[i].IsBefore(AI_Clock) && (chosen < 0 || stamps[i].IsBefore(stamps[chosen]))) chosen = i;
    // No stamp lies before the clock, so nothing may be evicted and the caller must deal with the
    // object itself.
    if (chosen < 0) return false;
    // Null when the slot was empty. An evicted object loses its slot at once, without waiting for
    // its serial to change.
    if (Instance* old = slots[chosen].instance) MSG_Post<kMsgKill>(old, 0);
    slots[chosen] = InstanceRef{instance, instance->serial};
    stamps[chosen] = AI_Clock;
    return true;
}

// One match is enough, because Add does not list an instance twice.
void DroppedObjectTable::Remove(Instance* instance) {
    Purge();
    for (InstanceRef& slot : slots)
        if (slot.instance == instance) {
            slot = InstanceRef{nullptr, 0};
            return;
        }
}

// An existing table is kept with its contents. If the allocation fails the pointer stays null and
// AI_AddToObjectTable answers false.
void AI_CreateDroppedObjectTable() {
    if (!g_droppedObjects) g_droppedObjects = DroppedObjectTable::Create();
}

// The listed objects themselves are left alone; with the pointer cleared, later adds answer false
// and removals do nothing.
void AI_DestroyDroppedObjectTable() {
    if (g_droppedObjects) MEM_Free(g_droppedObjects);
    g_droppedObjects = nullptr;
}

bool AI_AddToObjectTable(Instance* instance) {
    return g_droppedObjects && instance && g_droppedObjects->Add(instance);
}

void AI_RemoveFromObjectTable(Instance* instance) {
    if (g_droppedObjects) g_droppedObjects->Remove(instance);
}

// The job's flag counts even before the object exists: ENEMY_RunCarryJob reads it at birth, so an
// object hidden early is born hidden.
bool ENEMY_HideCarriedObject(CarryJob* job) {
    const bool was = job->hidden != 0;
    if (!was) {
        job->hidden = 1;
        if (Instance* child = INSTANCE_RefGet(&job->child)) child->flags |= INSTANCE_FLAG_HIDDEN;
    }
    return was;
}

bool ENEMY_ShowCarriedObject(CarryJob* job) {
    const bool was = job->hidden != 0;
    if (was) {
        job->hidden = 0;
        if (Instance* child = INSTANCE_RefGet(&job->child)) child->flags &= ~INSTANCE_FLAG_HIDDEN;
    }
    return was;
}

void CarryJob::Run() {
    ENEMY_RunCarryJob(this);
}

void ItemJob::Run() {
    ENEMY_RunItemJob(this);
}

void ENEMY_InitCarryJob(CarryJob* job, int32_t objectType, int32_t segment, float throwSpeed) {
    job->objectType = objectType;
    job->segment = segment;
    job->throwSpeed = throwSpeed;
    AI_PushJob(job->owner, job, kCarryQueue);
}

// A job type of -1 marks an unarmed job, and a tuned type of 0 means no item. A lost draw leaves
// the -1 in place, so a later call draws again.
void ENEMY_InitItemJob(ItemJob* job, bool forced) {
    const EnemyRecord* r = ENEMY_GetRecord(job->owner);
    const auto* item = r ? reinterpret_cast<const TuningItem*>(ENEMY_FindTuning(r->chain.current, 28)) : nullptr;
    if (!item || job->objectType != -1 || item->objectType == 0) return;
    if (!forced) {
        const GeneralDifficultyRow* row = GENERAL_GetDifficultyRow(GAMEVAR_GetDifficultyIndex());
        // The row's +16 is the item factor; without rows the chance stands.
        const float factor = row ? row->values16[0] : 1.0f;
        const int32_t draw = RAND_Next() % 100;
        // A chance of 40 with a factor of 0.5 gives 20, so draws below 20 win and 20 itself loses.
        if (!(float(draw) < float(item->chance) * factor)) return;
    }
    ENEMY_InitCarryJob(job, item->objectType, item->segment, item->throwSpeed);
}

void ENEMY_RunCarryJob(CarryJob* job) {
    Instance* child = Spawn(job);
    if (!child) return;
    PostAttach(child, job);
    PHYS_FreeInstancePhysics(child);
    INSTANCE_RefSet(&job->child, child);
    if ((job->owner->flags & INSTANCE_FLAG_HIDDEN) || job->hidden) child->flags |= INSTANCE_FLAG_HIDDEN;
    // Left in the queue, the job would spawn a second object on its next run.
    AI_RemoveJob(job);
    TellCarried(job, child);
}

void ENEMY_RunItemJob(ItemJob* job) {
    Instance* child = Spawn(job);
    if (!child) return;
    // Anything but a pickup is attached directly, and only for a negative segment: -3 means attach
    // point 3.
    if (PHYSOB_IsFamily(child, kFamilyItemPickup))
        PostAttach(child, job);
    else if (job->segment < 0)
        INSTANCE_AttachAtPoint(child, job->owner, -job->segment);
    PHYS_FreeInstancePhysics(child);
    INSTANCE_RefSet(&job->child, child);
    // Hidden whatever the owner's state, until ENEMY_ReleaseItem clears the flag.
    child->flags |= INSTANCE_FLAG_HIDDEN;
    AI_RemoveJob(job);
}

void ENEMY_ReleaseCarriedObject(CarryJob* job, bool forced) {
    if (Instance* child = INSTANCE_RefGet(&job->child)) {
        const EnemyRecord* r = ENEMY_GetRecord(job->owner);
        const bool drops = r && (r->flags & kEnemyDropsCarried);
        // The table is asked last, so an object about to be killed neither takes a slot nor evicts
        // another.
        if (forced || !drops || !AI_AddToObjectTable(child)) {
            MSG_Post<kMsgKill>(child, 0);
        } else {
            ENEMY_ShowCarriedObject(job);
            MSG_Post<kMsgDrop>(child, nullptr);
            Throw(child, job->owner, job->throwSpeed);
        }
    }
    // Done even when nothing was born yet: leaving the queue cancels the pending birth, and -1
    // marks the job as unarmed.
    job->child = InstanceRef{};
    job->objectType = -1;
    AI_RemoveJob(job);
}

void ENEMY_ReleaseItem(ItemJob* job, bool forced) {
    if (Instance* child = INSTANCE_RefGet(&job->child)) {
        child->flags &= ~INSTANCE_FLAG_HIDDEN;
        // Asked before forced is looked at, so even a forced release can evict the table's oldest
        // object.
        const bool kept = AI_AddToObjectTable(child);
        if (!kept || forced) {
            if (PHYSOB_IsFamily(child, kFamilyItemPickup)) {
                MSG_Post<kMsgKill>(child, 0);
            } else {
                INSTANCE_Detach(child);
                child->flags |= INSTANCE_FLAG_DEAD;
            }
        } else {
            if (PHYSOB_IsFamily(child, kFamilyItemPickup))
                MSG_Post<kMsgDrop>(child, nullptr);
            else
                INSTANCE_Detach(child);
            Throw(child, job->owner, job->throwSpeed);
        }
    }
    job->child = InstanceRef{};
    AI_RemoveJob(job);
}

