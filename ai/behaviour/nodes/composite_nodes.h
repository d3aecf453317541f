#pragma once
#include "ai/behaviour/behaviour_tree.h"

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

constexpr uint32_t kMessageReleaseLeafA = 0x2000014;
constexpr uint32_t kMessageReleaseLeafB = 0x2000016;
