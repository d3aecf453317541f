#pragma once
#include <cstdint>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/jobs/ai_clock.h"
#include "core/math/vector.h"

// Leaves that answer stimuli, send the enemy along markers and intros,
// carry out scripted go-to-marker orders, and let it wait or appear at a
// marker it claimed. A marker's enemy flags say whether an enemy holds it
// (0x10) or appeared at it (0x8); only these nodes set and clear them.

struct MoveStyleRecord;

// The record's first stimulus bit, in the order they are answered, picks
// its response kind from the +180 tuning; 0 when none is set or no tuning.
int32_t ENEMY_PickStimulusResponse(Instance* instance);
// Frees the marker the enemy holds (its enemy flag 0x10).
void ENEMY_ReleaseMarker(Instance* instance);

class BTNodeInvestigate : public BehaviourNode {  // 5
public:
    void* GetDataBlock() override { return &kind; }
    void Init(Instance* instance) override;
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    void Relocate(const Vector& offset) override;

    int32_t kind = 0;
    Vector point{};
    int32_t toArea = 0;
    const MoveStyleRecord* moveStyle = nullptr;

private:
    bool FindJumpAway(Instance* instance);
};

class BTNodeMarkerRoute : public BehaviourNode {  // 9
public:
    // Where the route leads.
    enum Destination : int32_t { kNone = -1, kPickedPoint = 0, kGroupLeader = 1, kClaimedMarker = 2, kIntro = 3 };

    void* GetDataBlock() override { return &from; }
    void Init(Instance* instance) override;
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
    void Relocate(const Vector& offset) override;

    Vector from{};
    Vector to{};
    const MoveStyleRecord* moveStyle = nullptr;
    int32_t fromArea = 0;
    int32_t toArea = 0;
    AiClock routeClock{};
    int32_t tries = 0;
    int32_t destination = kNone;
    int16_t markerId = -1;

private:
    bool PickDestination(Instance* instance);
};

class BTNodeGoToMarker : public BehaviourNode {  // 10
public:
    void* GetDataBlock() override { return &to; }
    void Init(Instance* instance) override;
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    int16_t GetContinueScore(Instance* instance) override { return GetStartScore(instance); }
    bool CanContinue(Instance* instance) override { return CanStart(instance); }
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
    bool HandleMessage(Instance* instance, uint32_t id, const void* data) override;
    void Relocate(const Vector& offset) override;

    Vector to{};
    int32_t toArea = 0;
    int32_t markerId = 0;
    const MoveStyleRecord* moveStyle = nullptr;
    int32_t ordered = 0;
    int32_t orderPriority = -2;
};

class BTNodeMarkerIdle : public BehaviourNode {  // 21
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
};

class BTNodeMarkerWait : public BehaviourNode {  // 22
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
    bool HandleMessage(Instance* instance, uint32_t id, const void* data) override;
};

class BTNodeMarkerPose : public BehaviourNode {  // 23
public:
    void* GetDataBlock() override { return &position; }
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;

    Vector position{};
    Vector rotation{};
    int32_t unitId = 0;
    int16_t markerId = -1;
};
