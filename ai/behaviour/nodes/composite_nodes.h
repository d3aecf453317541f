#pragma once
#include "ai/behaviour/behaviour_tree.h"
#include "ai/jobs/ai_clock.h"

struct EnemyRecord;
// The enemy is on a step of its route: a kind, an index, and the index
// inside its own route or, without one, inside its wave's members.
bool BT_RouteStepRunning(Instance* instance, const EnemyRecord* r);
// The gate the timed branches and the tactical moves share before their own
// tests: closed with the +208 tuning, with record flag 0x80, without the
// tactical tuning, while carrying, when the block bit is set in the
// tuning's blocked kinds (0 tests none) and while a route step runs. The
// approach leaves out the +208 test.
bool BT_TacticsGateClosed(Instance* instance, const EnemyRecord* r, uint32_t blockBit, bool with208 = true);

// Type 1: a plain group of children.
class BTNodeGroup : public BehaviourNode {
public:
    // Newly entered: the next engagement plays the alert vocal again.
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
};

// Type 28: the station routine. It lists its children after skipping as
// many as the leaf last entered says are done.
class BTNodeSequence : public BehaviourNode {
public:
    void* GetDataBlock() override { return &skipCount; }
    void Init(Instance*) override { skipCount = 0; }
    int16_t GetStartScore(Instance* instance) override;
    int16_t GetContinueScore(Instance* instance) override { return GetStartScore(instance); }
    int32_t ListChildren(Instance* instance, BehaviourNode** out) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
    bool HandleMessage(Instance* instance, uint32_t id, const void* data) override;

    int32_t skipCount = 0;
};

// Type 29: moves on to the next station.
class BTNodeNextStation : public BehaviourNode {
public:
    void Start(Instance* instance) override;
};

// Type 0: the engaged branch, open while a seen target exists and the
// enemy's spawned children are out.
class BTNodeSpawnObjects : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    int16_t GetContinueScore(Instance* instance) override;
    // Newly entered: the alert vocal, once until a group is entered again.
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    // Type 10 replaces its companion once; type 9 knocks down what its
    // charge runs into.
    void Continue(Instance* instance) override;
};

// Type 8: open while a forced-attack order is pending and unexpired.
class BTNodeCooldownGate : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
};

// Type 17: the branch that answers the player's aim at this enemy, with a
// cooldown after it ran.
class BTNodeTimer17 : public BehaviourNode {
public:
    void Init(Instance*) override { cooldown = 0; }
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;

    AiClock leftAt{};
    int32_t cooldown = 0;  // whole seconds
};

// Type 18: once hurt, stands in for one of two other branches (the
// engaged branch's types 9 and 17), drawn by tuned chances and weights.
class BTNodeHurtRedirect : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
    void Relocate(const Vector& offset) override;

    AiClock leftAt{};
    int32_t cooldown = 0;  // whole seconds
    BehaviourNode* chosen = nullptr;
};
