#pragma once

struct EnemyGroupJob;

// Groups of enemies come with the enemies' intro set-up; until then no enemy
// joins one, and leaving only forgets the index.
void ENEMY_LeaveGroup(EnemyGroupJob* job);
