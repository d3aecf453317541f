#pragma once
#include <cstdint>

#include "ai/behaviour/attack_geometry.h"
#include "ai/behaviour/behaviour_tree.h"
#include "ai/behaviour/nodes/move_nodes.h"
#include "ai/jobs/ai_clock.h"
#include "core/math/vector.h"

struct Instance;

// The approach (type 15) and flank (type 19) moves, and the point searches
// they and other nodes use.

// Type 15: toward the best target (a type-10 enemy toward the anchor nearest
// it), circling in the approach band. Its orbit (whose circling byte is the
// node's committed flag) is what the approach point search reads.
class BTNodeTacticalMove15 : public BTNodeTacticalMove {
public:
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

    ApproachOrbit orbit;
    int32_t words[2] = {0, 0};
};

// Type 19: to a point beside the target, with a look point beyond it. The
// runner never picks it (its start score is -1); other nodes run its
// can-start and start on a record of their own.
class BTNodeTacticalMove19 : public BTNodeTacticalMove {
public:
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

    Vector look{};
    AiClock arrivalDeadline{};
    int16_t side = 0;  // the flank's side code, 0 straight
    FlankChoice flank;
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
