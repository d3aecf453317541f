#include "ai/enemy/carried_objects.h"

#include <cstdlib>

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/tuning_chain.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/util/random.h"
#include "objects/physical_objects.h"
#include "physics/instance_physics.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"

namespace {

constexpr uint32_t kMessageAttach = 0x800002;
constexpr uint32_t kMessageKill = 0x40017;
constexpr int32_t kCarryQueue = 7;
constexpr int32_t kFamilyItemPickup = 35;

// Births the pending type and tells it who holds it; null (and the job
// stays queued to try again) when the birth fails.
Instance* Spawn(CarryJob* job) {
    return ENEMY_SpawnObject(job->owner, job->objectType, job->segment, 0, false);
}

void PostAttach(Instance* child, CarryJob* job) {
    INSTANCE_Post(child, kMessageAttach, MSG_Word(MSG_PushInstancePair(nullptr, 0, 0, job->owner, std::abs(job->segment))));
}

}  // namespace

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

void ENEMY_InitItemJob(ItemJob* job, bool forced) {
    const EnemyRecord* r = ENEMY_GetRecord(job->owner);
    const auto* item = r ? reinterpret_cast<const TuningItem*>(ENEMY_FindTuning(r->chain.current, 28)) : nullptr;
    if (!item || job->objectType != -1 || item->objectType == 0) return;
    if (!forced) {
        const GeneralDifficultyRow* row = GENERAL_GetDifficultyRow(GAMEVAR_GetDifficultyIndex());
        // The row's +16 is the item factor; without rows the chance stands.
        const float factor = row ? row->values16[0] : 1.0f;
        const int32_t draw = RAND_Next() % 100;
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
    AI_RemoveJob(job);
}

void ENEMY_RunItemJob(ItemJob* job) {
    Instance* child = Spawn(job);
    if (!child) return;
    if (PHYSOB_IsFamily(child, kFamilyItemPickup))
        PostAttach(child, job);
    else if (job->segment < 0)
        INSTANCE_AttachAtPoint(child, job->owner, -job->segment);
    PHYS_FreeInstancePhysics(child);
    INSTANCE_RefSet(&job->child, child);
    child->flags |= INSTANCE_FLAG_HIDDEN;
    AI_RemoveJob(job);
}

void ENEMY_ReleaseCarriedObject(CarryJob* job, bool forced) {
    if (Instance* child = INSTANCE_RefGet(&job->child)) {
        const EnemyRecord* r = ENEMY_GetRecord(job->owner);
        const bool drops = r && (r->flags & kEnemyDropsCarried);
        if (forced || !drops || !AI_AddToObjectTable(child)) INSTANCE_Post(child, kMessageKill, 0);
    }
    job->child = InstanceRef{};
    job->objectType = -1;
    AI_RemoveJob(job);
}

void ENEMY_ReleaseItem(ItemJob* job, bool forced) {
    if (Instance* child = INSTANCE_RefGet(&job->child)) {
        child->flags &= ~INSTANCE_FLAG_HIDDEN;
        const bool kept = AI_AddToObjectTable(child);
        if (!kept || forced) {
            if (PHYSOB_IsFamily(child, kFamilyItemPickup)) {
                INSTANCE_Post(child, kMessageKill, 0);
            } else {
                INSTANCE_Detach(child);
                child->flags |= INSTANCE_FLAG_DEAD;
            }
        }
    }
    job->child = InstanceRef{};
    AI_RemoveJob(job);
}

bool AI_AddToObjectTable(Instance*) {
    return false;
}

// Nothing is ever in the table yet.
void AI_RemoveFromObjectTable(Instance*) {}
