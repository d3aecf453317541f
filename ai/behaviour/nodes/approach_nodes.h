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
