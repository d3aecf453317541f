#include "ai/enemy/enemy_anim_controller.h"

bool ENEMY_InstallAnimControllers(Instance*) {
    return true;
}

void ENEMY_ReleaseAnimSections(Instance*) {}

void ENEMY_CancelAnimBlends(Instance*) {}

void ENEMY_Deactivate(EnemyAnimController*, Instance*, bool) {}
