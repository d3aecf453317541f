#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "core/util/growable_array.h"

struct MarkupLink;
struct PlayerMarkupReach;

// The sweep of a jump's flight for markup she can catch on the way: ledges
// and edges, poles, bars and boxes. The flight is a parabola in frames; the
// sweep finds for each candidate link the moments of closest approach
// between the flight and the link's grab point or segment, runs its
// acceptance tests on each, and answers the best.

// Frames a flight is followed for.
constexpr float kJumpSweepFrames = 30.0f;

struct JumpTrajectory {
    Vector start;
    Vector velocity;  // per frame
    float gravity;    // per frame squared, along z
    float timeLimit;  // frames

    void PositionAt(Vector* out, float t) const;
    void VelocityAt(Vector* out, float t) const;
    // Where the flight crosses the upright plane through point with the
    // (horizontal) normal; false when the flight runs along the plane.
    bool CrossPlane(Vector* out, const Vector& normal, const Vector& point) const;
};

// {link, edge index}; -1 for the whole link.
struct SweepExclusion {
    MarkupLink* link;
    int32_t edge;
};

struct LedgeSweepQuery {
    Vector start;
    Vector launchVelocity;  // heading frame, y as stored (forward negated)
    Vector extraVelocity;   // world, added to the turned launch
    float gravity;
    float playerHeading;  // the caller's; the sweep does not read it
    float launchHeading;
    float minimumTime;      // earliest contact accepted for a segment
    float minimumDistance;  // horizontal distance a segment grab must exceed
    float coneAngle;        // radians
    int16_t jumpKind;
    GrowableArray<SweepExclusion> exclusions;
};

struct LedgeSweepHit {
    MarkupLink* link;
    int32_t edge;
    float contactTime;
    Vector grabPoint;     // where the link is at the contact time
    Vector linkVelocity;  // per frame
    JumpTrajectory flight;
    float heightOverEdge;  // 0 when not computed
    float grabHeading;
    float edgePosition;  // edge + fraction (0 .. 0.995) along it
    uint8_t rising;      // the flight still rises at the contact

    static void Copy(LedgeSweepHit* out, const LedgeSweepHit& from) { *out = from; }
};

// The hits of one sweep; capacity doubles from 1.
class LedgeSweepHitList : public GrowableArray<LedgeSweepHit> {
public:
    void Append(const LedgeSweepHit& hit);
    static LedgeSweepHit* CopyRange(LedgeSweepHit* destination, const LedgeSweepHit* first,
                                    const LedgeSweepHit* last) {
        return CopyConstruct(destination, first, last);
    }
};

// One moment of closest approach: its time and the point of the link met.
struct LedgeSolution {
    float time;
    Vector point;
};

// The moments the flight passes nearest the point: 0 to 2, in time order,
// each clamped to the flight's time limit.
int32_t LEDGE_SolvePoint(const JumpTrajectory& flight, const Vector& point, LedgeSolution* out);
// The moments the flight passes nearest the segment a-b: 0 to 4.
int32_t LEDGE_SolveSegment(const JumpTrajectory& flight, const Vector& a, const Vector& b, LedgeSolution* out);

// The link's bounds (low, high) and its grab segment (start, end). False
// when the link has neither edge ends nor a box to grab.
// Her reach record for the link's one kind bit (a link may carry several
// kind bits; the record goes by the one the link counts as). Null without one.
const PlayerMarkupReach* LEDGE_GetKindReachRecord(const MarkupLink* link);

bool LEDGE_GetCandidateGeometry(Vector* low, Vector* high, Vector* grabStart, Vector* grabEnd, const MarkupLink* link,
                                int32_t edge);
// (P − E)·(F − E) ÷ |F − E|², kept within [0, 0.995] so the integer part of
// an edge position stays the edge index.
float LEDGE_EdgeFraction(const Vector& point, const Vector& low, const Vector& high);
bool LEDGE_IsExcluded(const LedgeSweepQuery& query, const MarkupLink* link, int32_t edge);
bool LEDGE_StartsInsideLinkBox(const MarkupLink* link, const Vector& start);

// The broad phase's finds: {link, edge}, 8 bytes as the pair list holds them.
struct CandidatePair {
    Ptr32<MarkupLink> link;
    int32_t edge;
};

// The markup broad phase's walk callback: collects {link, edge} pairs into
// the Array8 given as user data.
int32_t LEDGE_CollectCandidate(float* t, void* result, const Vector& origin, const Vector& delta, void* boxData,
                               void* user);

// True with the best hit when something along the flight qualifies.
bool PLAYER_LedgeSweep(const LedgeSweepQuery& query, LedgeSweepHit* hit);
// Whether world geometry stands in the flight before its time limit.
bool PLAYER_TrajectoryBlocked(const JumpTrajectory& trajectory);
