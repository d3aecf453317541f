#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct TuningRoute;

// Goals among the candidate points the enemy's proximity membership offers:
// one search loop, three ways of scoring a candidate. A is the reference
// point (the target), B the enemy.

struct WedgeQuery {
    Vector a, b;
    Vector d1, d2;             // the wedge: a point must lie ahead of one of them
    float minDistanceSquared;  // from A, in the plane
    float notCoverPenalty;
    int32_t excludedIndex;     // -1 none
    int32_t excludedArea;      // -1 none
};

struct CoverQuery {
    Vector a, b;
    const TuningRoute* params;
    int32_t excludedIndex;
    int32_t excludedArea;
    float extraCost;
};

struct NearestQuery {
    Vector a, b;
};

// What the search knows of a candidate besides its place.
struct PointScoreInput {
    Vector position;
    bool cover;      // the point covers it from A
    int32_t recent;  // steps back in the visited ring, -1 never visited
};

struct PointSearchResult {
    Vector point;
    int32_t index;
    int32_t cleared;
    int32_t area;
};

float AI_ScoreWedgePoint(const WedgeQuery& query, const PointScoreInput& c);
float AI_ScoreCoverPoint(const CoverQuery& query, const PointScoreInput& c);
float AI_ScoreNearestPoint(const NearestQuery& query, const PointScoreInput& c);

// The candidate scoring strictly below `initialBest` and below every other;
// false when none does. The output is written only when found.
template <class Query>
bool AI_SearchPoints(const Query& query, Instance* enemy, float (*rule)(const Query&, const PointScoreInput&),
                     float initialBest, PointSearchResult* out);

bool AI_FindWedgePoint(Instance* enemy, int32_t excludedIndex, int32_t excludedArea, PointSearchResult* out);
bool AI_FindCoverPoint(Instance* enemy, PointSearchResult* out);
bool AI_FindNearestPoint(Instance* enemy, PointSearchResult* out);

// Steps the tactical route on and holds the nearest point as its goal.
void ENEMY_AdvanceRoutePoint(Instance* enemy);
