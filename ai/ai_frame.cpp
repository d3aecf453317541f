/*
 * Starts the enemy AI systems and drives their passes in a frame. AI_BeginFrame updates paths,
 * voices and the proximity set before it runs the pre-instance queues. AI_RunPostInstanceQueue
 * runs one queue of its own, and AI_EndFrame runs the post-physics queues and then the enemy
 * stats.
 */
#include "ai/ai_frame.h"

#include "ai/enemy/carried_objects.h"
#include "ai/enemy/enemy_class.h"
#include "ai/enemy/enemy_groups.h"
#include "ai/enemy/enemy_registries.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/jobs/ai_scheduler.h"
#include "ai/jobs/proximity_set.h"
#include "ai/jobs/unit_volumes.h"
#include "ai/states/paths/path_request.h"
#include "ai/states/services/voice_death.h"
#include "core/trace/call_record.h"
#include "world/game_tracker.h"

// The path planner starts afresh; the proximity registries, the scheduler,
// the groups, the dropped objects and the kind registry are made here once.
void AI_Init() {
    TRACE_NoteCall("AI_Init");
    PathPlanner::Init();
    // The null tests make a second call keep the objects that already exist.
    if (!g_proximitySet) AI_CreateProximitySet();
    if (!g_unitVolumes) AI_CreateUnitVolumes();
    if (!g_aiScheduler) AI_CreateScheduler();
    if (!g_enemyGroups) AI_CreateEnemyGroups();
    if (!g_droppedObjects) AI_CreateDroppedObjectTable();
    if (!g_enemyKindRegistry) AI_CreateEnemyKindRegistry();
    if (!g_vocalVariantUsage) AI_CreateVocalVariantUsage();
}

void AI_BeginFrame() {
    TRACE_NoteCall("AI_BeginFrame");
    PATH_BeginFrame();
    ENEMY_UpdateVoice();
    AI_CompactProximitySet();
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
    // The clocks move after the queues and the stats update, so neither sees the advanced time in
    // this frame.
    AI_AdvanceClocks(g_gameTracker.timeMult);
}
