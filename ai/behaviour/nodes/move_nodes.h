#pragma once
#include <cstdint>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/behaviour/nodes/move_request.h"
#include "ai/jobs/ai_clock.h"

// Tactical move leaves: each decides whether a move is due, works out where
// to go and asks the move selector (row 28) to walk there.

// What the cooldown moves keep: where the move was planned from and goes
// to, its style, and the cooldown drawn when it last ended.
class BTNodeTacticalMove : public BehaviourNode {
public:
    void* GetDataBlock() override { return &from; }
    void Relocate(const Vector& offset) override {
        from.Add(offset);
        to.Add(offset);
    }

    Vector from{};
    Vector to{};
    int32_t fromArea = 0;
    int32_t toArea = 0;
    const void* style = nullptr;
    AiClock cooldownClock{};
    int32_t cooldown = 0;  // whole seconds

protected:
    bool CooldownOver() const;
    // cooldown = lower + random mod (upper - lower), or lower when not
    // smaller, from tuned {upper, lower} seconds (null: 0); stamped now.
    void DrawCooldown(const int16_t* upperLower);
    // The move as planned, for the selector.
    BTMoveArgs PlannedMove() const;
    // Notes where the move went, for the record.
    void NoteLastMove(Instance* instance, int32_t moveCode) const;
    void PlanFrom(Instance* instance);
};

// Type 4: move to a point beside a second target, keeping the tuned offset
// from it as seen along the line from the best target (attack kind 11).
class BTNodeTacticalMove04 : public BTNodeTacticalMove {
public:
    void Init(Instance* instance) override { Redraw(instance); }
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    void Continue(Instance* instance) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
    bool HandleMessage(Instance* instance, uint32_t id, const void* data) override;

    InstanceRef targetHandle{nullptr, 0};
    AiClock startClock{};

private:
    void Redraw(Instance* instance);
};

// Type 13: close in on the best target.
class BTNodeTacticalMove13 : public BTNodeTacticalMove {
public:
    void Init(Instance* instance) override { Redraw(instance); }
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
    bool HandleMessage(Instance* instance, uint32_t id, const void* data) override;

private:
    void Redraw(Instance* instance);
};

// Type 14: walk to an ordered intro.
class BTNodeTacticalMove14 : public BTNodeTacticalMove {
public:
    void Init(Instance*) override;
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Continue(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;

private:
    void ArriveOrRequest(Instance* instance);
};

// Type 16: move to a point picked near the target.
class BTNodeTacticalMove16 : public BTNodeTacticalMove {
public:
    void Init(Instance* instance) override { Redraw(instance); }
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;

private:
    void Redraw(Instance* instance);
};

// Type 20: carry out the tactical module's move order.
class BTNodeTacticalMove20 : public BehaviourNode {
public:
    void* GetDataBlock() override { return &timeout; }
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;

    AiClock timeout{};
};

// Type 24: walk the record's stored move again.
class BTNodeTacticalMove24 : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
};

// Type 27: follow the spline of the instance's intro.
class BTNodeTacticalMove27 : public BehaviourNode {
public:
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
    void Continue(Instance* instance) override;
};

// Type 30: walk to the current station.
class BTNodeTacticalMove30 : public BehaviourNode {
public:
    void* GetDataBlock() override { return &to; }
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    void Relocate(const Vector& offset) override { to.Add(offset); }

    Vector to{};
};
