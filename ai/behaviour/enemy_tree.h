#pragma once
#include <cstdint>

struct Instance;

// Builds the enemy's behaviour tree from its data (the intro's root wins
// when set) once its tables are chosen; an enemy whose root id is 0 has no
// tree and its runner is never queued.
void ENEMY_BuildBehaviourTree(Instance* instance);
// The tree's root record id for the enemy, 0 for none.
int32_t ENEMY_TreeRootId(const Instance* instance);
