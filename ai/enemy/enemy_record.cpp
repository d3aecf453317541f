#include "ai/enemy/enemy_record.h"

#include <cfloat>
#include <cstring>

#include "ai/enemy/collision_proxy.h"
#include "ai/enemy/tuning_chain.h"
#include "core/math/matrix.h"

void TuningRefreshJob::Run() {
    ENEMY_RunTuningRefresh(owner);
}

ProxyPoseJob::ProxyPoseJob(Instance* owner) : AiJob(owner, 0.0f) {
    AI_PushPostInstanceJob(owner, this, 0);
}

void ProxyPoseJob::Run() {
    ENEMY_RunProxyPoseJob(owner);
}

EnemyRecord::EnemyRecord(Instance* owner)
    : carry{CarryJob(owner), CarryJob(owner)},
      item(owner),
      tuningRefresh(owner),
      perception(owner),
      memoryJob(owner),
      anim(owner),
      follow(owner),
      tree(owner),
      stateMachine(this, owner),
      nav(owner),
      pathRequest(owner),
      requester(&pathRequest),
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
