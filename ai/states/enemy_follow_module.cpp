/*
 * Queues the follow job on construction, then keeps a parent reference and an offset stored
 * exactly as it is given.
 */
#include "ai/states/enemy_follow_module.h"

#include "world/instance/instance_messages.h"

EnemyFollowModule::EnemyFollowModule(Instance* owner) : job(owner), flags(0x31), parent{}, offset{} {
    AI_PushPostPhysicsJob(owner, &job, 0);
}

void EnemyFollowModule::AttachTo(Instance* p, const Vector& o, const Vector&) {
    INSTANCE_RefSet(&parent, p);
    offset = o;
    flags |= kFollowsParent;
}
