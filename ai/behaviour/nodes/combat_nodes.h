#pragma once
#include <cstdint>

#include "ai/behaviour/behaviour_tree.h"
#include "core/math/vector.h"

class PerceptionTarget;
struct EnemyAttackRecord;

// The combat leaves: attack, ready, idle, aim, dodge and taunt. Each
// requests its state on channel 0.

// Type 2: the attack of the +124 tuning (kind 12).
class BTNodeCombatA : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
};

// Type 3: readies itself while record flag 0x20 stands.
class BTNodeCombatReady : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
    int16_t GetContinueScore(Instance* instance) override;
};

// Type 6.
class BTNodeIdle : public BehaviourNode {
public:
    void Start(Instance* instance) override;
};

// Type 7: the attack chooser (kinds 4 to 10 and 13 to 15).
class BTNodeCombatB : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;

    const EnemyAttackRecord* chosenRecord = nullptr;
    int32_t chosenKind = 0;
};

// Type 11: aims while it moves toward a point.
class BTNodeAim : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
    int16_t GetContinueScore(Instance* instance) override;
};

// Type 12: holds its aim with the +148 tuning.
class BTNodeAimHold : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
};

// Type 25: carries out a dodge order.
class BTNodeDodge : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
    int16_t GetContinueScore(Instance* instance) override;
};

// Type 26: taunts an attacker that struck from outside its counter arc.
class BTNodeTaunt : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
};

// Every attack request: the attack itself when the carrying byte matches
// the flag, else first the use of what it carries (row 49) with the
// attack's row as follow-up. The target is the slot, else the instance,
// else the point (zero when null). True when accepted.
bool ENEMY_RequestAttackOrUse(Instance* instance, PerceptionTarget* slot, Instance* target, const Vector* point,
                              const EnemyAttackRecord* attack, const void* secondary, int32_t row, bool carrying,
                              bool b, int32_t c);
// The first of the +088, +092 and +096 tunings that readies (+108), or null.
const EnemyAttackRecord* ENEMY_FindReadyTuning(Instance* instance);
