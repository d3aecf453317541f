#include "ai/behaviour/nodes/composite_nodes.h"

#include "ai/enemy/enemy_record.h"

void BTNodeGroup::Enter(Instance* instance, BehaviourNode*, bool newly) {
    if (!newly) return;
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->flags &= ~kEnemyAlertVocalDone;
}
