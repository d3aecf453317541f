/*
 * Chooses a goal point for an enemy from the candidates its proximity membership offers. Each
 * AI_Find function builds a query from the best target, the enemy's position and, for wedge and
 * cover, the tuning, then hands it with a scoring rule to AI_SearchPoints. That loop drops points
 * that are crowded, out of reach, switched off or otherwise barred, and keeps the lowest score
 * among the rest. ENEMY_AdvanceRoutePoint requests the nearest result as the next move goal.
 */
#include "ai/behaviour/point_searches.h"

#include <cmath>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/jobs/proximity_membership.h"
#include "ai/nav/nav_clients.h"
#include "core/math/angles.h"
#include "world/markers/marker_format.h"
#include "world/markers/unit_markers.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

// A candidate with another proximity object this near is taken.
constexpr float kCrowdDistance = 320.0f;
constexpr int32_t kCrowdCapacity = 10;
// Visited positions within this on each axis count as the same place.
constexpr float kRecentTolerance = 640.0f;
// Serves both as the score of a rejected point and as a starting best, so the strict comparison in
// the search does not accept a rejected one.
constexpr float kNoScore = 1e30f;
// The enemy keeps to regions it can walk from, unless it may not cross.
constexpr uint32_t kEnemyStaysInRegion = 0x1000;

bool UNIT_PointCoversDirection(const Vector& direction, const VirtualMarker* point) {
    return MARKER_HeadingInSectors(direction, point->coverMasks);
}

template <class Query>
bool IsExcluded(const Query& query, const CandidatePoint& c) {
    // A query type without exclusion fields, such as NearestQuery, compiles to no exclusion at
    // all.
    if constexpr (requires { query.excludedIndex; })
        return c.pointIndex == query.excludedIndex && c.area == query.excludedArea;
    else
        return false;
}

float PlanarLength(const Vector& v) {
    return sqrtf(v.x * v.x + v.y * v.y);
}

// The best target's position, unseen targets left out.
const Vector* BestTargetPosition(EnemyRecord* r) {
    PerceptionTarget* best = r->perception.GetBestTarget(0x7FFFFFFF, false);
    return best ? &best->position : nullptr;
}

const TuningRecord* Tuning(Instance* enemy) {
    const EnemyRecord* r = ENEMY_GetRecord(enemy);
    return r ? r->chain.current : nullptr;
}

}  // namespace

float AI_ScoreNearestPoint(const NearestQuery& query, const PointScoreInput& c) {
    return MATH_DistanceXY(c.position, query.b);
}

float AI_ScoreCoverPoint(const CoverQuery& query, const PointScoreInput& c) {
    const TuningRoute& p = *query.params;
    // Each distance costs its weight times how far it is off the preferred one, too near and too
    // far alike: with weight 2 and 500 preferred, 400 and 600 both add 200.
    float s = p.enemyWeight * fabsf(MATH_DistanceXY(c.position, query.b) - float(p.preferredFromEnemy)) +
              p.targetWeight * fabsf(MATH_DistanceXY(c.position, query.a) - float(p.preferredFromTarget));
    if (!c.cover) s += p.notCoverPenalty;
    // Only the newest visited place is spared: the enemy may stay where it
    // just arrived, but not go back to where it was before.
    if (c.recent != 0) s += query.extraCost;
    return s;
}

float AI_ScoreWedgePoint(const WedgeQuery& query, const PointScoreInput& c) {
    const float ax = c.position.x - query.a.x, ay = c.position.y - query.a.y;
    if (ax * ax + ay * ay < query.minDistanceSquared) return kNoScore;
    const Vector d(c.position.x - query.b.x, c.position.y - query.b.y, 0.0f, 0.0f);
    // A point at right angles to both directions gives dots of 0 and is dropped too, as is the
    // enemy's own position.
    if (MATH_DotXY(d, query.d1) <= 0.0f && MATH_DotXY(d, query.d2) <= 0.0f) return kNoScore;
    // With a penalty of 200, an open point 300 away scores 500 and loses to a covered one 450
    // away.
    return PlanarLength(d) + (c.cover ? 0.0f : query.notCoverPenalty);
}

template <class Query>
bool AI_SearchPoints(const Query& query, Instance* enemy, float (*rule)(const Query&, const PointScoreInput&),
                     float initialBest, PointSearchResult* out) {
    EnemyRecord* r = ENEMY_GetRecord(enemy);
    if (!r) return false;
    // The agent keeps no position of its own until enemies walk the mesh;
    // the region it stands in is the one it would hold (-1 off the mesh).
    int32_t unitU = 0;
    // When this gives -1 the region test in the loop is skipped, so no candidate is barred by its
    // region.
    const int32_t regionR = NAV_LocatePoint(&unitU, nullptr, enemy->position);

    float best = initialBest;
    int32_t bestIndex = -1;
    PointSearchResult found{};
    int32_t lastArea = 0;
    bool haveArea = false;
    StreamUnitData* unit = nullptr;
    int32_t lastRegion = 0, lastNavArea = 0;
    bool haveNav = false, navPasses = false;

    r->membership.BeginCandidates();
    CandidatePoint c;
    Instance* crowd[kCrowdCapacity];
    while (r->membership.NextCandidate(&c, crowd, kCrowdCapacity, kCrowdDistance)) {
        // The unit is looked up again only when the area changes, and the region result below is
        // reused the same way, which saves repeated calls for neighbouring candidates.
        if (!haveArea || c.area != lastArea) {
            unit = STREAM_GetUnitData(c.area);
            lastArea = c.area;
            haveArea = true;
        }
        if (!unit) continue;
        bool navOk = true;
        if (regionR != -1) {
            if (!haveNav || c.navRegion != lastRegion || c.area != lastNavArea) {
                // The enemy's own region passes even when the flag forbids crossing. A candidate
                // off the mesh fails, and any other region needs the flag clear and a connection.
                if (c.navRegion == regionR && c.area == unitU)
                    navPasses = true;
                else if (c.navRegion == -1)
                    navPasses = false;
                else
                    navPasses = !(r->flags & kEnemyStaysInRegion) &&
                                NAV_RegionsConnected(regionR, unitU, c.navRegion, c.area);
                lastRegion = c.navRegion;
                lastNavArea = c.area;
                haveNav = true;
            }
            navOk = navPasses;
        }
        // Only the count matters here, not the crowd list: a single neighbour already bars the
        // point.
        if (c.crowdCount >= 1 || !navOk || !unit->virtualMarkers.Get() || !c.pointRecord) continue;
        const auto* point = static_cast<const VirtualMarker*>(c.pointRecord);
        if (IsExcluded(query, c) || (point->pointFlags & kVirtualMarkerPointOff) ||
            !VMARKER_IsEnabledAt(unit, c.pointIndex))
            continue;
        // Index -1 is refused here, which lets bestIndex use -1 for nothing found.
        if (c.pointIndex == -1 || r->tactical.HasPairP(c.pointIndex, c.area) ||
            !ENEMY_IsPointAllowed(enemy, c.position, query.a))
            continue;
        // Cover is judged along the direction from the point toward A, so the same point can count
        // as cover for one target position and not for another.
        Vector toA = query.a;
        toA.Sub(c.position);
        const PointScoreInput input{c.position, UNIT_PointCoversDirection(toA, point),
                                    r->tactical.FindRecentGoal(c.position, kRecentTolerance)};
        const float s = rule(query, input);
        // On equal scores the earlier candidate stays.
        if (s < best) {
            best = s;
            bestIndex = c.pointIndex;
            found.point = c.position;
            found.index = c.pointIndex;
            found.area = c.area;
        }
    }
    if (bestIndex == -1) return false;
    found.cleared = 0;
    *out = found;
    return true;
}

// The template's body is only in this file, so a query type used elsewhere needs an instantiation
// here or linking fails.
template bool AI_SearchPoints<WedgeQuery>(const WedgeQuery&, Instance*,
                                          float (*)(const WedgeQuery&, const PointScoreInput&), float,
                                          PointSearchResult*);
template bool AI_SearchPoints<CoverQuery>(const CoverQuery&, Instance*,
                                          float (*)(const CoverQuery&, const PointScoreInput&), float,
                                          PointSearchResult*);
template bool AI_SearchPoints<NearestQuery>(const NearestQuery&, Instance*,
                                            float (*)(const NearestQuery&, const PointScoreInput&), float,
                                            PointSearchResult*);

bool AI_FindWedgePoint(Instance* enemy, int32_t excludedIndex, int32_t excludedArea, PointSearchResult* out) {
    EnemyRecord* r = ENEMY_GetRecord(enemy);
    const TuningRecord* t = Tuning(enemy);
    const auto* flank = t ? reinterpret_cast<const TuningFlank*>(ENEMY_FindTuning212(t)) : nullptr;
    const Vector* target = r ? BestTargetPosition(r) : nullptr;
    if (!flank || !target) return false;

    WedgeQuery q;
    q.a = *target;
    q.b = enemy->position;
    Vector d(q.a.x - q.b.x, q.a.y - q.b.y, 0.0f, 0.0f);
    float dist = PlanarLength(d);
    // Dividing by a length near zero would give no usable direction, so an enemy standing on its
    // target takes its own heading instead. The dist of 0 then leads to the half-plane branch
    // below for a radius of 0 or more.
    if (fabsf(d.x) < kMathNearZero && fabsf(d.y) < kMathNearZero) {
        MATH_RotateXY(&d, Vector(0.0f, -1.0f, 0.0f, 0.0f), enemy->rotation.z);
        dist = 0.0f;
    } else {
        d.x /= dist;
        d.y /= dist;
    }
    q.minDistanceSquared = float(flank->minDistance) * float(flank->minDistance);
    q.notCoverPenalty = flank->notCoverPenalty;
    q.excludedIndex = excludedIndex;
    q.excludedArea = excludedArea;
    const float f = float(flank->circleRadius);
    if (flank->minDistance == 0 || !(dist > f)) {
        // Both directions point away from the target, which leaves only the half plane on the
        // enemy's far side: with the enemy at the origin and the target along +x, a point at x
        // -100 passes and one at x 100 fails.
        q.d1 = Vector(-d.x, -d.y, 0.0f, 0.0f);
        q.d2 = q.d1;
    } else {
        // The tangents from the enemy to the circle about the target, turned
        // to point past it on either side.
        const Vector perp(d.y, -d.x, 0.0f, 0.0f);
        // A radius of 500 at distance 1000 gives 60 degrees plus 90, so 150. Turning perp by plus
        // and minus that angle and negating the second result makes d2 the mirror image of d1
        // about the line to the target.
        const float a = MATH_SafeAcos(f / dist) + 1.5707964f;
        MATH_RotateXY(&q.d1, perp, a);
        Vector turned;
        MATH_RotateXY(&turned, perp, -a);
        q.d2 = Vector(-turned.x, -turned.y, -turned.z, 0.0f);
    }
    return AI_SearchPoints(q, enemy, &AI_ScoreWedgePoint, kNoScore, out);
}

bool AI_FindCoverPoint(Instance* enemy, PointSearchResult* out) {
    EnemyRecord* r = ENEMY_GetRecord(enemy);
    const TuningRecord* t = Tuning(enemy);
    const auto* route = t ? reinterpret_cast<const TuningRoute*>(ENEMY_FindTuning164(t)) : nullptr;
    const Vector* target = r ? BestTargetPosition(r) : nullptr;
    if (!route || !target) return false;
    // The two -1 exclusions bar nothing, since the search refuses index -1 anyway. With maxScore
    // as the starting best, the search fails when every point costs that much or more.
    const CoverQuery q{*target, enemy->position, route, -1, -1, route->coverExtraCost};
    return AI_SearchPoints(q, enemy, &AI_ScoreCoverPoint, route->maxScore, out);
}

bool AI_FindNearestPoint(Instance* enemy, PointSearchResult* out) {
    EnemyRecord* r = ENEMY_GetRecord(enemy);
    if (!r) return false;
    const Vector* target = BestTargetPosition(r);
    const NearestQuery q{target ? *target : MATH_VectorZero, enemy->position};
    return AI_SearchPoints(q, enemy, &AI_ScoreNearestPoint, kNoScore, out);
}

void ENEMY_AdvanceRoutePoint(Instance* enemy) {
    EnemyRecord* r = ENEMY_GetRecord(enemy);
    if (!r) return;
    TacticalModule& m = r->tactical;
    // Stepped before the search, so the index moves on even when no point is found.
    m.routeIndex += 1;
    PointSearchResult p;
    if (AI_FindNearestPoint(enemy, &p)) {
        ENEMY_RequestMoveGoal(enemy, p.point, p.area, p.index, nullptr, 0, 5);
    } else {
        m.goalRequestWord = 0;
        m.goalRequestStamp = AI_Clock;
    }
}
