#pragma once
#include "ai/behaviour/behaviour_tree.h"
#include "ai/jobs/ai_clock.h"

// Leaves written for single enemy object types. Each reads its type's
// variant record and tuning; on any other enemy the getters yield null and
// the node never runs.

struct EnemyAttackRecord;
class PerceptionTarget;

// Type 48: the type-9 special action, with its cooldowns; a tuned number
// of actions ends the stance.
class BTNodeType9Action : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
};

// Type 49: the partner-coordinated close attack, with the events that tell
// the player which of the pair she aims at.
class BTNodeType10Action : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    void Continue(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
};

// Type 50: the type-10 main attack; a forced attack outranks everything.
class BTNodeType10Attack : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
};

// Type 51: join the partner, wait, turn, attack, and the carry, grab and
// throw exchange its messages drive.
class BTNodeType10Control : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
    void Continue(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
    bool HandleMessage(Instance* instance, uint32_t id, const void* data) override;

    int32_t phase = 0;
    AiClock clockA{0, 0};
    AiClock clockB{0, 0};
    AiClock clockC{0, 0};
};

// The best target's flags hold every one of the marks.
bool AI_HasAllTargetMarks(const PerceptionTarget* target, uint32_t marks);

// Type 52: chooses a type-11 attack by weight and cooldown and requests it,
// or enters the type-11 combat state in the stance.
class BTNodeType11Combat : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
};

// Type 53: while the special mode lasts, marks the enemy busy and starts
// the type-11 special state from idle or a combat pause.
class BTNodeType11Idle : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Start(Instance* instance) override;
};

// Type 54: holds its branch while the guard mode is on.
class BTNodeType11Guard : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Continue(Instance* instance) override;
};

// Type 55: holds its branch while neither mode is on.
class BTNodeType11Guard55 : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Start(Instance* instance) override;
    void Continue(Instance* instance) override;
};

// A weighted draw among the records whose clocks lie before now. Every
// record that takes part waits 1 s; the winner then waits its own cooldown.
// Null when no weight is left.
const EnemyAttackRecord* AI_PickWeightedAttack(const EnemyAttackRecord* const* records, int32_t count, AiClock* clocks);

// Type 58: requests the type-12 action state when its record asks.
class BTNodeType12Action : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
};

// Type 59: the type-12 enemy's normal routine, stepped at every start and
// continue; it runs other nodes' attacks and moves on scratch nodes.
class BTNodeType12Combat : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    int16_t GetContinueScore(Instance* instance) override { return GetStartScore(instance); }
    void Start(Instance* instance) override;
    void Continue(Instance* instance) override { Start(instance); }
};

// Type 60: the special routine.
class BTNodeType12Combat60 : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
    void Continue(Instance* instance) override { Start(instance); }
};

// Chooses the goal of the type-12 action state and requests it: rule 0 the
// corner marker farthest from the player, 1 a free quarter point around
// her, 2 the point beyond the farthest edge midpoint but the last one.
void ENEMY_Type12PickMovePoint(Instance* instance, int32_t rule);
// The can-start test of the stance-matched attack, for this enemy.
bool ENEMY_CanStartAttackA(Instance* instance);
