#pragma once
#include "ai/behaviour/behaviour_tree.h"

// Type 1: a plain group of children.
class BTNodeGroup : public BehaviourNode {
public:
    // Newly entered: the next engagement plays the alert vocal again.
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
};
