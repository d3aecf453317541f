#pragma once
#include "ai/behaviour/behaviour_tree.h"

// Composites that work through their leaves in order while the best target
// is out of sight (type 34) or lost or out of reach (type 38): they remember
// which leaf ran last and list only the children from there; an
// interruption moves them one leaf on instead of back to the first.

class BTNodeTargetGuard : public BehaviourNode {  // 34
public:
    void* GetDataBlock() override { return &resume; }
    void Init(Instance*) override { resume = 0; }
    int16_t GetStartScore(Instance* instance) override;
    int16_t GetContinueScore(Instance* instance) override { return GetStartScore(instance); }
    bool CanStart(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
    int32_t ListChildren(Instance* instance, BehaviourNode** out) override;

    int32_t resume = 0;
};

class BTNodeTimedSequence : public BehaviourNode {  // 38
public:
    // Its search leaves read and move the pattern through their parent.
    void* GetDataBlock() override { return &anchor; }
    void Init(Instance*) override { resume = 0; }
    int16_t GetStartScore(Instance* instance) override;
    int16_t GetContinueScore(Instance* instance) override { return GetStartScore(instance); }
    bool CanStart(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Start(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
    int32_t ListChildren(Instance* instance, BehaviourNode** out) override;
    bool HandleMessage(Instance* instance, uint32_t id, const void* data) override;
    void Relocate(const Vector& offset) override { anchor.Add(offset); }

    Vector anchor{};
    Vector direction{};  // x, y a unit vector
    float radius = 0.0f;
    uint8_t side = 0;  // 1 turns the search clockwise
    int32_t resume = 0;
};

// Type 47: the reaction after an exchange of blows, by tuned chances once
// the combat states armed it and its cooldown passed.
class BTNodeReaction : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
};
