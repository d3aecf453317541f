/*
 * Moves a searching enemy to the best target's stored point (type 36), to the target itself (type
 * 40), or through a sweep of candidate points (type 42). The sweep's side, anchor, radius and
 * direction live in the type 38 parent, so successive type 42 moves build on one another. CanStart
 * plans from that state and stages the next one in the node, Enter writes it to the parent, and
 * Leave then alters radius and direction for the following move. AI_FindSearchPoint supplies the
 * points.
 */
#include "ai/behaviour/nodes/search_nodes.h"

#include <cmath>

#include "ai/behaviour/nodes/guard_nodes.h"
#include "ai/behaviour/nodes/move_request.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/enemy/tuning_chain.h"
#include "core/math/angles.h"
#include "core/util/random.h"

namespace {

// Larger than any distance in play, so the first candidate of each group is taken.
constexpr float kNoDistance = 1e30f;
// One degree: each finished search move turns the sweep this far on.
constexpr float kFlatDirection = 0.0001f;

// Null stands for no record, no target or a reference that no longer resolves, so one test in the
// caller covers all three.
Instance* BestTargetInstance(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PerceptionTarget* best = r ? r->perception.GetBestTarget(0x7fffffff, true) : nullptr;
    return best ? INSTANCE_RefGet(&best->target) : nullptr;
}

template <class T>
const T* Sub(Instance* instance, const uint8_t* (*find)(const TuningRecord*)) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return r && r->chain.current ? reinterpret_cast<const T*>(find(r->chain.current)) : nullptr;
}

// The type is tested before the static_cast because the cast itself verifies nothing.
BTNodeTimedSequence* SearchParent(BehaviourNode* node) {
    return node->parent && node->parent->type == 38 ? static_cast<BTNodeTimedSequence*>(node->parent) : nullptr;
}

// From the enemy's own place, with the flags the search moves share.
bool RequestSearchMove(Instance* instance, const Vector& to, int32_t toArea, const void* style, uint8_t firstFlag,
                       uint8_t secondFlag, float urgency) {
    BTMoveArgs m;
    m.from = instance->position;
    m.to = to;
    m.fromArea = instance->unitId;
    m.toArea = toArea;
    m.style = style;
    m.flags[0] = firstFlag;
    m.flags[1] = secondFlag;
    m.urgency = urgency;
    return BT_RequestMove(instance, m);
}

}  // namespace

// Sorts the allowed candidates into those ahead of the anchor on the wanted side and the rest, and
// keeps from each group the one whose flat distance from the enemy is closest to q.preferred. With
// 500 preferred, 450 beats 600; on a tie the earlier one stays. Area 0 means nothing was found, so
// a caller must check the area before it uses the point.
bool AI_FindSearchPoint(const SearchPointQuery& q, Instance* enemy, SearchPointResult* out) {
    out->firstArea = out->secondArea = 0;
    EnemyRecord* r = ENEMY_GetRecord(enemy);
    if (!r) return false;
    ProximityMembership& m = r->membership;
    m.BeginCandidates();
    float best1 = kNoDistance, best2 = kNoDistance;
    CandidatePoint c;
    while (m.NextCandidate(&c, nullptr, 0, 0.0f)) {
        if (!ENEMY_IsPointAllowedForTarget(enemy, c.position)) continue;
        const float t = std::hypot(c.position.x - enemy->position.x, c.position.y - enemy->position.y);
        const float mx = c.position.x - q.anchor.x, my = c.position.y - q.anchor.y;
        const float u = std::hypot(mx, my);
        const float along = mx * q.direction.x + my * q.direction.y;
        // With direction (0, 1), a candidate at offset (200, 100) from the anchor has along 100
        // and cross 200, so it is preferred when side is set. A cross of 0 fits both sides.
        const float cross = q.direction.y * mx - my * q.direction.x;
        // The very point the sweep already stands on.
        if (std::fabs(t - float(q.excluded)) + std::fabs(u - q.radius) == 0.0f) continue;
        const float w = std::fabs(t - float(q.preferred));
        const bool preferred = along >= 0.0f && ((cross >= 0.0f && q.side) || (cross <= 0.0f && !q.side));
        if (preferred) {
            if (w < best1) {
                best1 = w;
                out->first = c.position;
                out->firstArea = c.area;
            }
        } else if (w < best2) {
            best2 = w;
            out->second = c.position;
            out->secondArea = c.area;
        }
    }
    return out->firstArea != 0 || out->secondArea != 0;
}

// --- Type 36 ---------------------------------------------------------------------------------

bool BTNodeTacticalMove36::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PerceptionTarget* best = r ? r->perception.GetBestTarget(0x7fffffff, true) : nullptr;
    Instance* target = best ? INSTANCE_RefGet(&best->target) : nullptr;
    const auto* g = Sub<TuningGuardAnims>(instance, ENEMY_FindTuning064);
    if (!target || !g || !g->moveStyle) return false;
    // Goes to the point stored in the slot, while type 40 goes to the target's present position.
    to = best->point;
    toArea = target->unitId;
    style = g->moveStyle.Get();
    return true;
}

void BTNodeTacticalMove36::Start(Instance* instance) {
    RequestSearchMove(instance, to, toArea, style, 0, 1, -1.0f);
}

void BTNodeTacticalMove36::Enter(Instance* instance, BehaviourNode*, bool newly) {
    const auto* g = Sub<TuningGuardAnims>(instance, ENEMY_FindTuning064);
    if (newly && g && g->waitA) ENEMY_PlayVocalA(instance);
}

// --- Type 40 ---------------------------------------------------------------------------------

bool BTNodeTacticalMove40::CanStart(Instance* instance) {
    Instance* target = BestTargetInstance(instance);
    const auto* s = Sub<TuningSearch>(instance, ENEMY_FindTuning152);
    if (!target || !s) return false;
    // Refuses when the enemy is already near enough that the walk would gain nothing under the
    // tuning's minDistance.
    if (AI_IsWithinDistance2D(instance->position, target->position, float(s->minDistance))) return false;
    if (!ENEMY_IsPointAllowedForTarget(instance, target->position)) return false;
    to = target->position;
    toArea = target->unitId;
    style = s->moveStyle.Get();
    return true;
}

void BTNodeTacticalMove40::Start(Instance* instance) {
    // Flags 1 and 0 with urgency -2 set this request apart from types 36 and 42, which send 0 and
    // 1 with -1.
    RequestSearchMove(instance, to, toArea, style, 1, 0, -2.0f);
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->membership.ClaimPoint(to);
}

void BTNodeTacticalMove40::Enter(Instance* instance, BehaviourNode*, bool newly) {
    const auto* s = Sub<TuningSearch>(instance, ENEMY_FindTuning152);
    if (newly && s && s->waitAnimation == 0) ENEMY_PlayVocalB(instance);
}

// --- Type 42 ---------------------------------------------------------------------------------

bool BTNodeTacticalMove42::CanStart(Instance* instance) {
    // The target only has to exist. Its position isn't used, since the points come from the
    // candidates.
    if (!BestTargetInstance(instance)) return false;
    BTNodeTimedSequence* search = SearchParent(this);
    const auto* s = Sub<TuningSearch>(instance, ENEMY_FindTuning152);
    if (!search || !s) return false;
    const SearchPointQuery query{search->anchor,      search->direction,        search->radius,
                                 s->minDistance,      s->preferredDistance,     search->side};
    SearchPointResult found;
    if (!AI_FindSearchPoint(query, instance, &found)) return false;
    if (found.firstArea != 0) {
        to = found.first;
        toArea = found.firstArea;
        // Staged in the node rather than written to the parent, so a plan that is never entered
        // leaves the sweep as it was.
        savedSide = search->side;
        savedAnchor = search->anchor;
        savedRadius = search->radius;
    } else {
        // Nothing ahead on its side: the sweep turns round and starts again
        // from here.
        to = found.second;
        toArea = found.secondArea;
        savedSide = search->side ? 0 : 1;
        savedAnchor = instance->position;
        savedRadius = 0.0f;
    }
    style = s->moveStyle.Get();
    return true;
}

void BTNodeTacticalMove42::Start(Instance* instance) {
    RequestSearchMove(instance, to, toArea, style, 0, 1, -1.0f);
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->membership.ClaimPoint(to);
}

void BTNodeTacticalMove42::Enter(Instance* instance, BehaviourNode*, bool newly) {
    if (!newly) return;
    const auto* s = Sub<TuningSearch>(instance, ENEMY_FindTuning152);
    // Stays silent only when wander is set and wanderCount is at least 1.
    if (!s || s->wander == 0 || s->wanderCount < 1) ENEMY_PlayVocalB(instance);
    if (BTNodeTimedSequence* search = SearchParent(this)) {
        search->side = savedSide;
        search->anchor = savedAnchor;
        search->radius = savedRadius;
    }
}

bool BTNodeTacticalMove42::Leave(Instance*, BehaviourNode*, bool interrupted, bool, BehaviourNode*) {
    BTNodeTimedSequence* search = SearchParent(this);
    if (!interrupted || !search) return true;
    Vector d = to;
    d.Sub(search->anchor);
    // Without a flat distance from the anchor there is no direction to take, and the division
    // below would be by nearly zero; the sweep keeps its old radius and direction.
    if (std::fabs(d.x) < kFlatDirection && std::fabs(d.y) < kFlatDirection) return true;
    // Changes the radius by -1000 to 1999. A radius of 400 with a change of -1000 would fall below
    // zero and is held at 0.
    search->radius += float(RAND_Next() % 3000 - 1000);
    if (search->radius < 0.0f) search->radius = 0.0f;
    const float flat = std::hypot(d.x, d.y);
    // Dividing by the flat length makes x and y a unit vector: an offset of (300, 400) has length
    // 500 and gives (0.6, 0.8).
    const Vector unit(d.x / flat, d.y / flat, d.z / flat, d.w / flat);
    // The sign follows the side, so the two sides turn in opposite senses.
    MATH_RotateXY(&search->direction, unit, search->side ? -kMathRadiansPerDegree : kMathRadiansPerDegree);
    return true;
}
