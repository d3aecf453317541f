#include "ai/ai_frame.h"

#include "ai/enemy/enemy_class.h"
#include "ai/enemy/enemy_registries.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/jobs/ai_scheduler.h"
#include "core/trace/call_record.h"
#include "world/game_tracker.h"

// The path planner, the proximity set, the groups and the dropped objects
// come with their own work; the scheduler and the kind
// registry are made here once.
void AI_Init() {
    TRACE_NoteCall("AI_Init");
    if (!g_aiScheduler) AI_CreateScheduler();
    if (!g_enemyKindRegistry) AI_CreateEnemyKindRegistry();
    if (!g_vocalVariantUsage) AI_CreateVocalVariantUsage();
}

void AI_BeginFrame() {
    TRACE_NoteCall("AI_BeginFrame");
    AI_RunPreInstanceQueues();
}

void AI_RunPostInstanceQueue() {
    TRACE_NoteCall("AI_RunPostInstanceQueue");
    AI_RunPostInstanceQueueJobs();
}

void AI_EndFrame() {
    TRACE_NoteCall("AI_EndFrame");
    AI_RunPostPhysicsQueues();
    AI_UpdateEnemyStats();
    AI_AdvanceClocks(g_gameTracker.timeMult);
}
