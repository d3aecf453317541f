/*
 * Declares the leaves the behaviour tree uses for an enemy that stands at a station, waits,
 * wanders or holds. GetStartScore and CanStart judge whether a leaf fits, Start sends its state
 * request, and Enter adds a vocal when the leaf is newly entered. BTNodePlayAnim alone holds data
 * between calls, filled by CanStart and used by Start; the other leaves read the enemy's record
 * and tuning at each call.
 */
#pragma once
#include "ai/behaviour/behaviour_tree.h"

// Leaves that stand at a station, turn toward it, play its animation, wait,
// wander or hold.

class BTNodeStandTurnA : public BehaviourNode {  // 31: toward the second point
public:
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
};

class BTNodeStandTurnB : public BehaviourNode {  // 32: toward the first point
public:
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
};

class BTNodePlayAnim : public BehaviourNode {  // 33
public:
    // The block is known only by the address of its first field, so reordering the fields or
    // putting one in front changes its layout.
    void* GetDataBlock() override { return &defaultAnimation; }
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;

    int32_t defaultAnimation = 0;
    // -1 means the station names none; 0 is a valid animation here, unlike in defaultAnimation.
    int32_t animation = -1;
    int32_t animationMode = 0;
    int32_t duration = 0;  // seconds
};

class BTNodeWait35 : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
};

class BTNodeWait37 : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
};

class BTNodeWait39 : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
};

class BTNodeWander : public BehaviourNode {  // 41
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
};

class BTNodeTimedHold : public BehaviourNode {  // 56
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
};

// Request durations are whole ticks; -1 stays -1.
int32_t BT_SecondsToTicks(int32_t seconds);
