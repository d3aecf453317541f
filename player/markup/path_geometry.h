#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

struct Instance;
struct MarkupLink;
struct MarkupPolyline;
struct SweepAndPrune;

// The player's geometry over markup links: where a point at a path
// parameter lies, which way a segment runs, the point of a path closest to
// her, and what lies ahead along the path she is on (its end, its corners,
// markup edges crossing her way). A path parameter s names segment
// trunc(s) and the fraction between its two points; s equal to the edge
// count names the last point.

// Kind bits of a link these routines read.
constexpr uint32_t kPathClosed = 0x4;
constexpr uint32_t kPathCrossingEdge = 0x40000000;  // in a query's mask: also report turns
constexpr uint32_t kPathNeverSearched = 0x80000000;

// Event kinds of a look-ahead.
enum PathEventKind : int32_t {
    kPathEventEnd = 1,         // end of an open path
    kPathEventTurnRight = 2,   // corner, turn value below −0.5
    kPathEventTurnLeft = 3,    // corner, turn value above +0.5
    kPathEventCrossRight = 4,  // crossing edge turning from the walk below −0.5
    kPathEventCrossLeft = 5,   // above +0.5
    kPathEventInLine = 6,      // crossing edge in line, starting near the look-ahead's end
};

// Where she is on her current path.
struct PathCursor {
    MarkupLink* link;
    float parameter;
    Vector position;
    Vector direction;
    uint32_t kinds;
};

struct PathEvent {
    MarkupLink* link;
    float parameter;  // segment (end), next segment (turn) or crossing edge
    Vector position;
    Vector direction;  // turn: next segment's walk turned +90°; crossing: its normal
    uint32_t kinds;
    int32_t kind;
    float distance;  // signed like the query's
};

constexpr int32_t kPathQueryEvents = 10;

// A look-ahead: distance signed by the walk direction along the point
// order; the kind mask says which links count as crossing edges.
struct PathQuery {
    PathCursor* cursor;
    float distance;
    uint32_t kindMask;
    uint16_t eventCount;
    PathEvent events[kPathQueryEvents];
};

// A markup edge met by a crossing ray: its ends in stored order.
struct EdgeCandidate {
    Vector endA, endB;
    MarkupLink* link;
    int32_t edge;
    int32_t valid;
};

// Up to three (link, edge) pairs; edge −1 stands for every edge of the link.
struct ExclusionList {
    struct Entry {
        MarkupLink* link;
        int32_t edge;
    };
    Entry entries[3];
    int32_t count;
};

// The world point at path parameter s; false (out untouched) beyond the
// last point. A negative parameter counts as 0.
bool PLAYER_GetPathPointAt(const MarkupLink* link, float s, Vector* out);
// The unit direction of a segment (clamped to the path's segments), turned
// about z by angle unless it is 0.
Vector* PLAYER_GetPathSegmentDirection(Vector* out, const MarkupLink* link, int32_t segment, float angle);
// An edge's ends for a walk: stored order when direction is exactly 1.0,
// swapped otherwise.
void PLAYER_GetEdgeEndsInDirection(const MarkupLink* link, int32_t edge, float direction, Vector* outStart,
                                   Vector* outEnd);
// The projection of q on the line p0–p1, its parameter unclamped (0 for a
// line of no length).
float PLAYER_ProjectPointOnLine(Vector* out, const Vector& p0, const Vector& p1, const Vector& q);
// The point of a points block closest to q (the matrix, when given, carries
// the points), its parameter in [0, count − 1.001] and the heading of its
// segment turned back by a quarter turn. The first of equal segments wins.
Vector* PLAYER_FindClosestPathPoint(Vector* out, const MarkupPolyline* points, const Vector& q, float* outParam,
                                    float* outHeading, const Matrix* matrix);
// The same, also the runner-up segment's point, parameter and heading.
Vector* PLAYER_FindTwoClosestPathPoints(Vector* out, const MarkupPolyline* points, const Vector& q, float* outParam,
                                        float* outHeading, float* outParam2, float* outHeading2, Vector* outPoint2,
                                        const Matrix* matrix);

// Fills the query's events, sorted, and answers their count.
int32_t PLAYER_ScanPathAhead(PathQuery* query);
// One crossing ray from start to end; walked is added to each event's
// distance.
void PLAYER_CollectPathCrossings(const Vector& end, PathQuery* query, float walked, const Vector& start);
MarkupLink* PLAYER_CastPathCrossingRay(const Vector& start, const Vector& end, SweepAndPrune* broadPhase,
                                       PathQuery* query);
// The cast's callback for one box (id: link index low, edge high, 0xffff
// none); true when it recorded an event.
bool PLAYER_OnPathCrossingCandidate(const Vector& start, const Vector& ray, uint32_t id, PathQuery* query);
bool PLAYER_BuildEdgeCandidate(EdgeCandidate* candidate, uint32_t id, const ExclusionList* exclusions);
void PLAYER_SortPathEvents(PathEvent* first, PathEvent* end);
int32_t PLAYER_ComparePathEvents(const PathEvent& a, const PathEvent& b);
bool PLAYER_PathEventBefore(const PathEvent& a, const PathEvent& b);
// 0, or 2 / 3 for a turn value below −0.5 / above +0.5 when the query asks
// for turns.
int32_t PLAYER_ClassifyTurn(const Vector& first, const Vector& second, const PathQuery* query);

// Forgets the markup target she last let go of.
void PLAYER_ClearPreviousTarget();
