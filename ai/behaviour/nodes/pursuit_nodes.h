/*
 * Declares the move leaves as BehaviourNode subclasses whose members carry a planned move from one
 * callback to the next. Start uses what CanStart stored, or GetStartScore in the marker leaf, so
 * the planning call has to come first. The clocks and delays outlast a single run and gate the
 * next start. GetDataBlock returns the address of each class's first data member, so a field
 * placed ahead of it would need that method changed too.
 */
#pragma once
#include <cstdint>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/jobs/ai_clock.h"
#include "core/math/vector.h"
#include "world/instance/instance.h"

// Move leaves that divert to a marker during the search, walk the enemy's
// assigned route, take a wedge point beside the target and back off from a
// close one. Each asks the
// move selector (row 28) for its move.

struct MoveStyleRecord;

// The default continue priority of a node type in the enemy's tables, -1
// past them.
int16_t ENEMY_GetContinueDefaultPriority(Instance* instance, int32_t type);

// Has no CanStart: GetStartScore chooses the marker and fills in the destination.
class BTNodeMarkerMove : public BehaviourNode {  // 43
public:
    void* GetDataBlock() override { return &nextCheck; }
    int16_t GetStartScore(Instance* instance) override;
    void Start(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool forced,
               BehaviourNode* newLeaf) override;

    // Earliest time for another marker choice, set from the tuning's recheckSeconds.
    AiClock nextCheck{};
    Vector to{};
    int32_t toArea = 0;
    // Meaningful only together with toArea, whose unit data is searched for this id.
    int16_t markerId = -1;
};

class BTNodeTacticalMove44 : public BehaviourNode {  // the assigned route
public:
    void* GetDataBlock() override { return &from; }
    void Init(Instance* instance) override;
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool forced,
               BehaviourNode* newLeaf) override;
    bool HandleMessage(Instance* instance, uint32_t id, const void* data) override;
    void Relocate(const Vector& offset) override;

    Vector from{};
    Vector to{};
    // Borrowed from the tuning, not owned. CanStart refuses when it is null.
    const MoveStyleRecord* moveStyle = nullptr;
    // Set on new entries only; flagged activity from this moment on can end a route with id 0.
    AiClock entered{};
    // Start of the wait that retryDelay measures.
    AiClock left{};
    int32_t retryDelay = 0;  // seconds
    int32_t fromArea = 0;
    int32_t toArea = 0;
    // Ignored for route ids from 2 up, where Start sends a fixed urgency.
    int32_t speed = -1;  // -1 none
};

class BTNodeTacticalMove45 : public BehaviourNode {  // a wedge point beside the target
public:
    void* GetDataBlock() override { return &from; }
    void Init(Instance* instance) override;
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool forced,
               BehaviourNode* newLeaf) override;
    void Relocate(const Vector& offset) override;

    Vector from{};
    Vector to{};
    const MoveStyleRecord* moveStyle = nullptr;
    int32_t fromArea = 0;
    int32_t toArea = 0;
    // With -1, a forced end neither holds the point as a goal nor lists it as recent.
    int32_t pointIndex = -1;
    // Events no later than this stamp count as answered and don't start the leaf again.
    AiClock entered{};
    // Redrawn 0 to 5 seconds ahead at each check, even when the check then refuses.
    AiClock nextCheck{};
};

class BTNodeTacticalMove46 : public BehaviourNode {  // closes in on the seen targets
public:
    void* GetDataBlock() override { return &from; }
    void Init(Instance* instance) override;
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool forced,
               BehaviourNode* newLeaf) override;
    bool HandleMessage(Instance* instance, uint32_t id, const void* data) override;
    void Relocate(const Vector& offset) override;

    Vector from{};
    Vector to{};
    // Set together with delay in Init; the leaf may start at base plus delay, or earlier during a
    // chase.
    AiClock base{};
    int32_t delay = 0;  // seconds
    const MoveStyleRecord* moveStyle = nullptr;
    int32_t fromArea = 0;
    int32_t toArea = 0;
};

class BTNodeTacticalMove57 : public BehaviourNode {  // type 10: a step off the turning player
public:
    void* GetDataBlock() override { return &player; }
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool forced,
               BehaviourNode* newLeaf) override;
    void Relocate(const Vector& offset) override;

    // Filled by CanStart together with the serial, then passed on as the request's handle3.
    InstanceRef player{nullptr, 0};
    Vector from{};
    Vector to{};
    AiClock started{};
    int32_t fromArea = 0;
    // The player's unit, since the destination is measured from the player.
    int32_t toArea = 0;
};

class BTNodeTacticalMove61 : public BehaviourNode {  // backs off from a close target
public:
    void* GetDataBlock() override { return &from; }
    void Init(Instance* instance) override;
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    void Relocate(const Vector& offset) override;

    Vector from{};
    Vector to{};
    // Moved only by Init, so a wait that has run out stays over until Init is called again.
    AiClock base{};
    // Whole seconds cut down from float bounds; 0 without a tactics tuning.
    int32_t delay = 0;  // seconds
    const MoveStyleRecord* moveStyle = nullptr;
    int32_t fromArea = 0;
    int32_t toArea = 0;
};
