/*
 * Runs AI work in 13 round-robin queues, run in three phases: queues 0 to 7, queue 8, and queues 9
 * to 12. A phase runs its queues in ascending order and gives each a budget that the jobs' costs
 * draw down. The queues share one storage array and do not own their jobs. A job's queue pointer
 * and index are its only way back to its slot, so pushing, removing and compacting must keep both
 * in step. The functions at the end take one enemy's jobs out of their queues in graded sets.
 */
#include "ai/jobs/ai_scheduler.h"

#include <cstdio>
#include <new>

#include "ai/enemy/enemy_record.h"
#include "core/memory/allocator.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"

AiJobScheduler* g_aiScheduler;

AiJob::~AiJob() {
    if (queue) queue->Remove(this);
}

void AiJobQueue::Init(AiJob** storage, int32_t slotCount, int32_t queueNumber, uint32_t queueFlags) {
    flags = queueFlags;
    cursor = 0;
    end = 0;
    capacity = slotCount;
    slots = storage;
    number = queueNumber;
    warned = false;
}

bool AiJobQueue::Push(AiJob* job) {
    // This test comes before the job leaves its old queue, so a refused job stays queued where it
    // was. The warning appears once per queue, as only Init clears the flag.
    if (end >= capacity) {
        if (!warned) {
            char text[96];
            snprintf(text, sizeof text, "WARNING: AI job queue %d is full (%d jobs)\n", int(number), int(capacity));
            HOST_DebugOutput(text);
            warned = true;
        }
        return false;
    }
    if (job->queue) job->queue->Remove(job);
    slots[end] = job;
    job->index = end;
    job->queue = this;
    ++end;
    return true;
}

AiJob* AiJobQueue::Remove(AiJob* job) {
    if (job->queue != this) return job;
    // Only the slot is emptied. The end and the other jobs' indices stay put, so a Run in progress
    // can keep walking, and the flag leaves the packing to the next Run.
    slots[job->index] = nullptr;
    job->queue = nullptr;
    flags |= kAiQueueDirty;
    return job;
}

void AiJobQueue::Run(float budget) {
    if (flags & kAiQueueDirty) {
        // The job the cursor points at, or the next one after it.
        AiJob* resume = nullptr;
        // With slots A, empty, C, D and the cursor at 1, resume is C. Packing gives A, C, D, and
        // the cursor follows C to its new index 1, so no job loses its turn.
        for (int32_t i = 0; i < end && !resume; ++i) resume = slots[(cursor + i) % end];
        int32_t kept = 0;
        for (int32_t i = 0; i < end; ++i) {
            if (!slots[i]) continue;
            slots[kept] = slots[i];
            slots[kept]->index = kept;
            ++kept;
        }
        end = kept;
        cursor = resume ? resume->index : 0;
        flags &= ~kAiQueueDirty;
    }
    // Only this loop moves the cursor, so it stays in a register across the
    // jobs' calls; the end is read again, as a job may push into the queue.
    const int32_t start = cursor;
    int32_t at = start;
    // The budget is tested after the job, so a job costing 3 still runs in full with 1 left. The
    // overshoot is not carried into the next run.
    do {
        if (at >= end) {
            // Wrapping takes a pass of its own and costs nothing. With a start of 0 it also
            // completes the round and ends the loop.
            at = 0;
        } else {
            AiJob* job = slots[at];
            bool move = true;
            if (job) {
                // The job must outlive its own Run, because its cost and advance are read
                // afterwards.
                job->Run();
                budget -= job->cost;
                if ((flags & kAiQueueKeepCursor) && !job->advance) move = false;
            }
            if (move) ++at;
        }
    } while (budget > 0.0f && at != start);
    cursor = at;
}

AiJobScheduler::AiJobScheduler() {
    constexpr float kBudgets[kAiQueueCount] = {kAiBudgetUnlimited, 1, 6, 6, 3, 1, kAiBudgetUnlimited, 1,
                                               kAiBudgetUnlimited, kAiBudgetUnlimited, 1, kAiBudgetUnlimited, 1};
    AiJob** next = storage;
    for (int32_t q = 0; q < kAiQueueCount; ++q) {
        // Each queue gets the next stretch of storage: queue 0 has slots 0 to 255, queue 1 starts
        // at 256 and queue 2 at 384. The slots need no clearing, since Run reads only below end,
        // where Push has written.
        queues[q].Init(next, kAiQueueCapacity[q], q, (q == 4 || q == 5) ? kAiQueueKeepCursor : 0);
        next += kAiQueueCapacity[q];
        budgets[q] = kBudgets[q];
    }
}

AiJobScheduler* AI_CreateScheduler() {
    void* block = MEM_Alloc(sizeof(AiJobScheduler));
    if (!block) PC_FatalError("Unable to allocate the AI job scheduler (%u bytes)\n", unsigned(sizeof(AiJobScheduler)));
    g_aiScheduler = new (block) AiJobScheduler();
    return g_aiScheduler;
}

void AI_DestroyScheduler() {
    if (!g_aiScheduler) return;
    g_aiScheduler->~AiJobScheduler();
    MEM_Free(g_aiScheduler);
    g_aiScheduler = nullptr;
}

namespace {

bool PushInto(int32_t queue, AiJob* job) {
    return g_aiScheduler && g_aiScheduler->queues[queue].Push(job);
}

void RunQueues(int32_t first, int32_t last) {
    if (!g_aiScheduler) return;
    for (int32_t q = first; q <= last; ++q) g_aiScheduler->queues[q].Run(g_aiScheduler->budgets[q]);
}

}  // namespace

bool AI_PushJob(Instance*, AiJob* job, int32_t n) {
    return PushInto(n, job);
}

bool AI_PushPostInstanceJob(Instance*, AiJob* job, int32_t n) {
    // Only n = 0 stays in this phase; 8 + 1 would be queue 9, which runs with the post-physics
    // queues.
    return PushInto(8 + n, job);
}

bool AI_PushPostPhysicsJob(Instance*, AiJob* job, int32_t n) {
    return PushInto(9 + n, job);
}

void AI_RemoveJob(AiJob* job) {
    if (job->queue) job->queue->Remove(job);
}

void AI_RunPreInstanceQueues() {
    RunQueues(0, 7);
}

void AI_RunPostInstanceQueueJobs() {
    RunQueues(8, 8);
}

void AI_RunPostPhysicsQueues() {
    RunQueues(9, 12);
}

// --- An enemy's jobs ------------------------------------------------------------------

namespace {

EnemyRecord* RecordOf(Instance* instance) {
    return ENEMY_GetRecord(instance);
}

void RemovePerception(EnemyRecord* r) {
    r->perception.ClearTargets();
    AI_RemoveJob(&r->perception.job);
    AI_RemoveJob(&r->memoryJob);
}

}  // namespace

void ENEMY_RemoveCoreJobs(Instance* instance) {
    EnemyRecord* r = RecordOf(instance);
    if (!r) return;
    AI_RemoveJob(&r->tree);
    AI_RemoveJob(&r->tuningRefresh);
    // This only stops the per-frame moves. The enemy keeps its places in the proximity registries
    // until Leave.
    AI_RemoveJob(&r->membership);
    AI_RemoveJob(&r->nav.job);
    AI_RemoveJob(&r->motionWatch);
}

void ENEMY_RemoveMovementJobs(Instance* instance) {
    EnemyRecord* r = RecordOf(instance);
    if (!r) return;
    ENEMY_RemoveCoreJobs(instance);
    AI_RemoveJob(&r->follow.job);
    AI_RemoveJob(&r->proxyPose);
}

void ENEMY_RemoveSensingJobs(Instance* instance) {
    EnemyRecord* r = RecordOf(instance);
    if (!r) return;
    ENEMY_RemoveMovementJobs(instance);
    RemovePerception(r);
}

void ENEMY_RemoveThinkingJobs(Instance* instance) {
    EnemyRecord* r = RecordOf(instance);
    if (!r) return;
    ENEMY_RemoveCoreJobs(instance);
    RemovePerception(r);
    r->flags |= kEnemyThinkingRemoved;
}

void ENEMY_RemoveAllJobs(Instance* instance) {
    EnemyRecord* r = RecordOf(instance);
    if (!r) return;
    ENEMY_RemoveThinkingJobs(instance);
    AI_RemoveJob(&r->follow.job);
}
