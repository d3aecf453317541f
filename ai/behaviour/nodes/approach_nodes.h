#pragma once
#include <cstdint>

#include "ai/behaviour/attack_geometry.h"
#include "ai/behaviour/behaviour_tree.h"
#include "ai/jobs/ai_clock.h"
#include "core/math/vector.h"

struct Instance;

// The approach (type 15) and flank (type 19) moves, and the point searches
// they and other nodes use.

// The type-15 node's data: its move and the orbit the approach point
// follows (the orbit's circling byte is the node's committed flag).
struct TacticalMove15Data {
    Vector from{};
    Vector to{};
    AiClock cooldownClock{};
    int32_t cooldown = 0;
    const uint8_t* moveStyle = nullptr;
    int32_t fromArea = 0;
    int32_t toArea = 0;
    ApproachOrbit orbit;
    int32_t words[2] = {0, 0};
};

// Type 15: toward the best target (a type-10 enemy toward the anchor nearest
// it), circling in the approach band.
class BTNodeTacticalMove15 : public BehaviourNode {
public:
    void* GetDataBlock() override { return &data; }
    void Init(Instance* instance) override;
    int16_t GetStartScore(Instance* instance) override;
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    int16_t GetContinueScore(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
    bool HandleMessage(Instance* instance, uint32_t id, const void* data) override;
    void Relocate(const Vector& offset) override;

    TacticalMove15Data data;
};

// The type-19 node's data.
struct TacticalMove19Data {
    Vector from{};
    Vector to{};
    Vector look{};
    AiClock cooldownClock{};
    AiClock arrivalDeadline{};
    int32_t cooldown = 0;
    const uint8_t* moveStyle = nullptr;
    int16_t fromArea = 0;
    int16_t toArea = 0;
    int16_t side = 0;  // the flank's side code, 0 straight
    FlankChoice flank;
};

// Type 19: to a point beside the target, with a look point beyond it. The
// runner never picks it (its start score is -1); other nodes run its
// can-start and start on a record of their own.
class BTNodeTacticalMove19 : public BehaviourNode {
public:
    void* GetDataBlock() override { return &data; }
    void Init(Instance* instance) override { InitBase(instance); }
    // The cooldown draw, for a node built outside a tree as well.
    void InitBase(Instance* instance);
    int16_t GetStartScore(Instance*) override { return -1; }
    bool CanStart(Instance* instance) override;
    void Start(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Enter(Instance* instance, BehaviourNode* leaf, bool newly) override;
    bool Leave(Instance* instance, BehaviourNode* oldLeaf, bool interrupted, bool flag,
               BehaviourNode* newLeaf) override;
    bool HandleMessage(Instance* instance, uint32_t id, const void* data) override;
    void Relocate(const Vector& offset) override;

    TacticalMove19Data data;
};

// The best target's position as the point to advance to; a type-10 enemy
// with anchors takes the anchor intro nearest the target instead, with its
// radius and its word. Outputs stay without a target or an anchor.
void ENEMY_GetAdvanceTarget(Instance* instance, Vector* outPoint, float* outInner, int32_t* outOuter);
// No wall between b and a at two heights and ground under a; with a
// direction also 1000 units either way along it, and with widening also
// 200 units on beyond a.
bool AI_IsSpotClear(const Vector& a, const Vector& b, const Vector* direction, bool widen);
// Walks the nav mesh from start toward target: succeeds with the point
// reached when it lies farther than `minimum` horizontally from start (from
// `reference` in the measured form).
bool AI_TraceFromPoint(Vector* out, const Vector& start, const Vector& target, float minimum);
bool AI_TraceFromPointMeasured(Vector* out, const Vector& start, const Vector& target, float minimum,
                               const Vector& reference);
// A look point beyond p, away from the enemy, within the tuned range.
bool AI_FindPointBeyond(Vector* out, const Vector& p, Instance* instance);
// A point away from the threat, within the tuned range of it.
bool AI_FindPointAway(Vector* out, const Vector& threat, Instance* instance);
