#include "ai/enemy/enemy_groups.h"

#include "ai/enemy/enemy_record.h"

void ENEMY_LeaveGroup(EnemyGroupJob* job) {
    job->group = -1;
}
