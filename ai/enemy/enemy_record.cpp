#include "ai/enemy/enemy_record.h"

#include <cfloat>
#include <cstring>

#include "ai/enemy/collision_proxy.h"
#include "ai/enemy/tuning_chain.h"
#include "core/math/matrix.h"

AiClock AI_GlobalHoldUntil;
AiClock AI_GlobalCategoryClocks[16];

void TuningRefreshJob::Run() {
    ENEMY_RunTuningRefresh(owner);
}

ProxyPoseJob::ProxyPoseJob(Instance* owner) : AiJob(owner, 0.0f) {
    AI_PushPostInstanceJob(owner, this, 0);
}

void ProxyPoseJob::Run() {
    ENEMY_RunProxyPoseJob(owner);
}

ProximityMembershipJob::ProximityMembershipJob(Instance* owner) : AiJob(owner, 1.0f) {
    AI_PushPostPhysicsJob(owner, this, 2);
}

TargetMotionWatchJob::TargetMotionWatchJob(Instance* owner) : AiJob(owner, 1.0f) {
    AI_PushJob(owner, this, 3);
}

void AI_InitTargetQuery(TargetQuery* query) {
    query->point = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    query->instance = nullptr;
    query->ids[0] = query->ids[1] = -1;
    query->second = nullptr;
    query->angle = 6.2831855f;
}

NavAgent::NavAgent(Instance* owner)
    : job(owner), points{}, bestDistances{FLT_MAX, FLT_MAX}, counters{}, region(-1), facing{}, facingIndex(0) {
    AI_PushPostPhysicsJob(owner, &job, 1);
    // The path state starts empty; the facing history holds the instance's
    // forward direction, (0, -1, 0) turned by its rotation.
    Vector forward(0.0f, -1.0f, 0.0f, 0.0f);
    if (owner) {
        Matrix m;
        m.FromEulerXYZ(owner->rotation);
        MATH_TransformDirection(&forward, m, Vector(0.0f, -1.0f, 0.0f, 0.0f));
    }
    for (Vector& f : facing) f = forward;
}

TacticalModule::TacticalModule(Instance* o) {
    // Plain data: zero it all, then the stamps and defaults.
    memset(static_cast<void*>(this), 0, sizeof *this);
    owner = o;
    goalRequestStamp = AI_Clock;
    markerChoiceClock = AI_Clock;
    meterStamp = AI_Clock;
    markerTimer = AI_Clock;
    StampEventClocks();
    pairPStamp = AI_Clock;
    lastActivity = lastFlaggedActivity = AI_Clock;
    for (AiClock& c : activitySteps) c = AI_Clock;
    AI_GlobalHoldUntil = AI_Clock;
    for (AiClock& c : AI_GlobalCategoryClocks) c = AI_Clock;
    ResetBestScores();
    for (Vector& g : recentGoals) g = Vector(1e30f, 1e30f, 1e30f, 1e30f);
    heldMarkerId = -1;
    goalIndices[0] = goalIndices[1] = -1;
    currentGoal.indexA = currentGoal.indexB = -1;
    newGoal.indexA = newGoal.indexB = -1;
    countField = 16;
    rolledCount = 1.0f;
    meterLimit = 1.0f;
    byteFlags[0] = byteFlags[1] = 1;
    AI_InitTargetQuery(&targetQuery);
}

void TacticalModule::ResetBestScores() {
    bestChoice = BestChoice{Vector(1e30f, 1e30f, 1e30f, 0.0f), {0, 0}, -1, 0};
}

void TacticalModule::StampEventClocks() {
    for (auto& row : eventClocks)
        for (AiClock& c : row) c = AI_Clock;
}

EnemyRecord::EnemyRecord(Instance* owner)
    : carry{CarryJob(owner), CarryJob(owner)},
      item(owner),
      tuningRefresh(owner),
      perception(owner),
      memoryJob(owner),
      follow(owner),
      tree(owner),
      stateMachine(this, owner),
      nav(owner),
      tactical(owner),
      stations(owner),
      orientation{{}, Vector(0.0f, 0.0f, 0.0f, 1.0f), 0, {}},
      proxyPose(owner),
      membership(owner),
      group(owner),
      motionWatch(owner) {
    // Pushed as each job is built: the refresh into queue 0 first, then
    // perception's job (queue 1, its constructor), the memory job (queue 0),
    // the follow job (queue 9), the nav agent (queue 10).
    AI_PushJob(owner, &tuningRefresh, 0);
    AI_PushJob(owner, &memoryJob, 0);
}

// The members' destructors take their jobs out of the queues in reverse
// field order.
EnemyRecord::~EnemyRecord() {
    ENEMY_ReleaseTypeVariant(&variant);
}
