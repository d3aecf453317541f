/*
 * Finds points, directions and closest places on markup links, and looks ahead along a link for
 * its end, its corners and crossing edges. PLAYER_ScanPathAhead drives the look-ahead: it walks
 * segment by segment and hands the stretch walked on each to PLAYER_CollectPathCrossings, whose
 * ray cast calls back into PLAYER_OnPathCrossingCandidate. These steps share one PathQuery: the
 * scan empties its event list, the callback and the walk append to it, and the list is sorted
 * last. Distances carry the sign of the query's distance, so a walk against the point order counts
 * down from 0.
 */
#include "player/markup/path_geometry.h"

#include <cmath>

#include "core/math/angles.h"
#include "physics/sweep_and_prune.h"
#include "player/player_object.h"
#include "player/player_routines.h"
#include "world/markup/markup.h"

namespace {

constexpr float kFarAway = 9.9998e9f;
// Five points span parameters 0 to 4; the cap of 5 − 1.001 = 3.999 keeps a truncated parameter on
// the last segment, 3, instead of one past it.
constexpr float kLastParameterMargin = 1.001f;
constexpr float kQuarterTurn = 1.5707964f;
// Between horizontal unit directions the turn value is the sine of their angle, so 0.5 means 30
// degrees. A near reversal, beyond 150 degrees, falls under it too and counts as no turn.
constexpr float kTurnThreshold = 0.5f;
constexpr float kCrossingHeightSlack = 20.0f;
constexpr float kCrossingReach = 20.0f;
constexpr float kCrossingFarEnd = 96.0f;
constexpr float kShortestRay = 0.001f;
constexpr float kEventsTied = 3.0f;
constexpr uint32_t kNoEdge = 0xFFFF;

const MarkupPolyline* PointsOf(const MarkupLink* link) {
    return link && link->record ? link->record->polyline.Get() : nullptr;
}

Vector RawPoint(const MarkupPolyline* line, int32_t i) {
    return MARKUP_PolylinePoints(line)[i];
}

Vector Carried(const Matrix* m, const Vector& p) {
    if (!m) return p;
    Vector out;
    m->MulPoint(&out, p);
    return out;
}

Vector Turned(const Matrix* m, const Vector& d) {
    if (!m) return d;
    Vector out;
    m->MulDirection(&out, d);
    return out;
}

Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}

Vector Plus(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}

Vector Times(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s, v.w * s);
}

// Here rather than the maths library's: the closest-point loops call it for
// every segment, and a call across files costs more than the sum.
float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float SquaredDistance(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The horizontal unit direction of v.
Vector Flat(const Vector& v) {
    Vector out(v.x, v.y, 0.0f, 0.0f);
    out.Normalize2D();
    return out;
}

// The heading of a segment's direction turned back by a quarter turn, in
// [0, 2π).
float SegmentHeading(const MarkupPolyline* line, int32_t b, const Matrix* m) {
    // b numbers the segment's end point, so it must lie in 1 to count − 1, as the search's segment
    // numbers do.
    const Vector d = Turned(m, Minus(RawPoint(line, b), RawPoint(line, b - 1)));
    const float h = MATH_HeadingOfVector(d) - kQuarterTurn;
    // The floor also wraps negative headings: −0.5 / 2π floors to −1, and taking away −1 turn
    // gives about 5.78.
    return h - floorf(h * kMathInv2Pi) * kMath2Pi;
}

// Segments count from 1 here but from 0 in a parameter: segment 3 at fraction 0.25 gives 2.25.
float ParameterOf(int32_t segment, float fraction, int32_t count) {
    float p = float(segment - 1) + fraction;
    const float last = float(count) - kLastParameterMargin;
    if (p >= last) p = last;
    if (p < 0.0f) p = 0.0f;
    return p;
}

// q projected on the line p0–p1: the point and its fraction. Inline, as the
// closest-point search runs it for every segment of a path.
inline float Project(Vector* out, const Vector& p0, const Vector& p1, const Vector& q) {
    const Vector d = Minus(p1, p0);
    const float dd = Dot(d, d);
    // For p0 (0,0,0), p1 (10,0,0) and q (15,3,0) this is 150 / 100 = 1.5, a point beyond p1. A
    // line without length answers 0, and so p0, instead of dividing by zero.
    const float t = dd == 0.0f ? 0.0f : Dot(d, Minus(q, p0)) / dd;
    *out = Plus(p0, Times(d, t));
    return t;
}

// The closest point of segment prev–cur to q and its fraction.
float ClosestOnSegment(Vector* c, const Vector& prev, const Vector& cur, const Vector& q) {
    float t = Project(c, prev, cur, q);
    if (t < 0.0f) {
        *c = prev;
        t = 0.0f;
    } else if (t > 1.0f) {
        *c = cur;
        t = 1.0f;
    }
    return t;
}

bool AppendEvent(PathQuery* query, const PathEvent& event) {
    // A full query drops the event and answers false; the events already stored stay as they are.
    if (query->eventCount >= kPathQueryEvents) return false;
    query->events[query->eventCount++] = event;
    return true;
}

int32_t CrossingCallback(float*, void*, const Vector& origin, const Vector& delta, void* boxData, void* user) {
    // The box's data pointer is not an address: its value is the packed link and edge id.
    const uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(boxData));
    return PLAYER_OnPathCrossingCandidate(origin, delta, id, static_cast<PathQuery*>(user)) ? 1 : 0;
}

}  // namespace

bool PLAYER_GetPathPointAt(const MarkupLink* link, float s, Vector* out) {
    const MarkupPolyline* line = PointsOf(link);
    // s == s fails for NaN, which would otherwise slip past the range tests below and reach the
    // conversion to an integer.
    if (!line || !(s == s)) return false;
    const int32_t edges = link->edgeCount;
    if (s < 0.0f) s = 0.0f;
    if (s >= float(edges) + 1.0f) return false;
    const int32_t i = int32_t(s);
    const float f = s - float(i);
    Vector p;
    // The last point has no successor to interpolate with, so it is read alone. With four edges, s
    // = 4 answers point 4, while s = 4.5 is refused.
    if (i == edges && f == 0.0f) {
        if (i >= int32_t(line->count)) return false;
        p = RawPoint(line, i);
    } else if (i < edges) {
        if (i + 1 >= int32_t(line->count)) return false;
        const Vector a = RawPoint(line, i);
        p = Plus(a, Times(Minus(RawPoint(line, i + 1), a), f));
    } else {
        return false;
    }
    *out = Carried(MARKUP_GetLinkMatrix(link), p);
    return true;
}

Vector* PLAYER_GetPathSegmentDirection(Vector* out, const MarkupLink* link, int32_t segment, float angle) {
    *out = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const MarkupPolyline* line = PointsOf(link);
    if (!line) return out;
    int32_t i = segment;
    // The upper clamp comes first, so a link without edges goes to −1 and then to segment 0, where
    // the point count decides.
    if (i > link->edgeCount - 1) i = link->edgeCount - 1;
    if (i < 0) i = 0;
    if (i + 1 >= int32_t(line->count)) return out;
    Vector d = Turned(MARKUP_GetLinkMatrix(link), Minus(RawPoint(line, i + 1), RawPoint(line, i)));
    if (angle != 0.0f) {
        Vector turned;
        MATH_RotateXY(&turned, d, angle);
        d = turned;
    }
    d.Normalize();
    *out = d;
    return out;
}

void PLAYER_GetEdgeEndsInDirection(const MarkupLink* link, int32_t edge, float direction, Vector* outStart,
                                   Vector* outEnd) {
    Vector a, b;
    // On failure both ends are zero, which the callers see as a segment without length.
    if (!link || !MARKUP_GetEdgeEnds(link, edge, &a, &b)) {
        *outStart = *outEnd = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // The comparison is exact: −1 swaps the ends, and so would 0.5. The scan passes exactly 1 or
    // −1.
    const bool stored = direction == 1.0f;
    *outStart = stored ? a : b;
    *outEnd = stored ? b : a;
}

float PLAYER_ProjectPointOnLine(Vector* out, const Vector& p0, const Vector& p1, const Vector& q) {
    return Project(out, p0, p1, q);
}

Vector* PLAYER_FindClosestPathPoint(Vector* out, const MarkupPolyline* points, const Vector& q, float* outParam,
                                    float* outHeading, const Matrix* matrix) {
    return PLAYER_FindTwoClosestPathPoints(out, points, q, outParam, outHeading, nullptr, nullptr, nullptr, matrix);
}

Vector* PLAYER_FindTwoClosestPathPoints(Vector* out, const MarkupPolyline* points, const Vector& q, float* outParam,
                                        float* outHeading, float* outParam2, float* outHeading2, Vector* outPoint2,
                                        const Matrix* matrix) {
    const int32_t count = points ? int32_t(points->count) : 0;
    // Without an output for the runner-up, the loop skips its bookkeeping.
    const bool two = outParam2 || outHeading2 || outPoint2;
    // Without a segment there is nothing to choose: a lone point is its own
    // closest point, and no points leave the query where it is.
    if (count < 2) {
        *out = count == 1 ? Carried(matrix, RawPoint(points, 0)) : q;
        if (outParam) *outParam = 0.0f;
        if (outHeading) *outHeading = 0.0f;
        if (outParam2) *outParam2 = 0.0f;
        if (outHeading2) *outHeading2 = 0.0f;
        if (outPoint2) *outPoint2 = *out;
        return out;
    }
    float best = kFarAway, second = kFarAway;
    int32_t bestSegment = 1, secondSegment = 1;
    float bestFraction = 0.0f, secondFraction = 0.0f;
    Vector bestPoint = RawPoint(points, 0), secondPoint = bestPoint;
    Vector prev = Carried(matrix, RawPoint(points, 0));
    for (int32_t i = 1; i < count; ++i) {
        const Vector cur = Carried(matrix, RawPoint(points, i));
        Vector c;
        const float t = ClosestOnSegment(&c, prev, cur, q);
        const float d = SquaredDistance(c, q);
        // A new best hands its old place to the runner-up: squared distances 9, 4, 6 leave 4 as
        // best and first 9, then 6, as second. When the nearest place is a corner, its two
        // segments can tie, and both then give the same parameter: segment 2 at fraction 1 and
        // segment 3 at fraction 0 are both 2.
        if (d < best) {
            if (two) {
                second = best;
                secondSegment = bestSegment;
                secondFraction = bestFraction;
                secondPoint = bestPoint;
            }
            best = d;
            bestSegment = i;
            bestFraction = t;
            bestPoint = c;
        } else if (two && d < second) {
            second = d;
            secondSegment = i;
            secondFraction = t;
            secondPoint = c;
        }
        prev = cur;
    }
    *out = bestPoint;
    if (outParam) *outParam = ParameterOf(bestSegment, bestFraction, count);
    if (outHeading) *outHeading = SegmentHeading(points, bestSegment, matrix);
    if (outParam2) *outParam2 = ParameterOf(secondSegment, secondFraction, count);
    if (outHeading2) *outHeading2 = SegmentHeading(points, secondSegment, matrix);
    if (outPoint2) *outPoint2 = secondPoint;
    return out;
}

int32_t PLAYER_ClassifyTurn(const Vector& first, const Vector& second, const PathQuery* query) {
    // With the next direction as first and the present one as second, walking along +x and turning
    // to +y gives 1 · 1 − 0 · 0 = 1, a left turn.
    const float v = first.y * second.x - second.y * first.x;
    if (!(query->kindMask & kPathCrossingEdge) || fabsf(v) <= kTurnThreshold) return 0;
    return v > kTurnThreshold ? kPathEventTurnLeft : kPathEventTurnRight;
}

bool PLAYER_BuildEdgeCandidate(EdgeCandidate* candidate, uint32_t id, const ExclusionList* exclusions) {
    // Cleared before the tests, so an early return leaves the candidate marked unusable.
    candidate->valid = 0;
    MarkupLink* link = g_markupManager ? MARKUP_GetLink(g_markupManager, int32_t(id & 0xFFFF)) : nullptr;
    const int32_t edge = int32_t(id >> 16);
    if (!link || !link->record || !MARKUP_GetLinkFlags(link)) return false;
    for (int32_t i = 0; exclusions && i < exclusions->count; ++i) {
        const ExclusionList::Entry& e = exclusions->entries[i];
        if (e.link != link) continue;
        // An entry for edge 2 refuses edge 2 but lets edge 3 of the same link through. Edge −1 in
        // the entry, or an id without an edge, refuses the link as a whole.
        const bool otherEdge = link->edgeCount > 0 && uint32_t(edge) != kNoEdge && e.edge != -1 && e.edge != edge;
        if (!otherEdge) return false;
    }
    candidate->link = link;
    candidate->edge = edge;
    if (!MARKUP_GetEdgeEnds(link, edge, &candidate->endA, &candidate->endB)) return false;
    candidate->valid = 1;
    return true;
}

bool PLAYER_OnPathCrossingCandidate(const Vector& start, const Vector& ray, uint32_t id, PathQuery* query) {
    ExclusionList exclusions{};
    // The link she holds is excluded with all its edges, so her own path does not count as
    // crossing itself.
    if (gPlayer && gPlayer->markupTarget) {
        exclusions.entries[0] = {static_cast<MarkupLink*>(const_cast<void*>(gPlayer->markupTarget)), -1};
        exclusions.count = 1;
    }
    EdgeCandidate c;
    if (!PLAYER_BuildEdgeCandidate(&c, id, &exclusions) || !c.valid) return false;
    MarkupLink* link = c.link;
    if (!(link->flags & query->kindMask) || !MARKUP_IsOrientationValid(link, c.edge) ||
        !(link->flags & kPathCrossingEdge))
        return false;
    const float sign = query->distance >= 0.0f ? 1.0f : -1.0f;
    const Vector end = Plus(start, ray);
    const Vector edge = Minus(c.endB, c.endA);
    Vector u;
    edge.GetNormalized(&u);
    Vector normal;
    MATH_CrossProduct(&normal, u, Vector(0.0f, 0.0f, 1.0f, 0.0f));
    // The near end is the one a walk in the query's direction would meet first on the candidate:
    // its stored start going forward, its stored end going back.
    const Vector& nearEnd = sign > 0.0f ? c.endA : c.endB;
    const Vector& farEnd = sign > 0.0f ? c.endB : c.endA;
    // Either the near end lies within 20 units of the ray's height span, or the ray's end within
    // 20 of the edge's. A level ray at 100 accepts a near end at 115 but refuses an edge running
    // from 125 to 200.
    const bool nearWithinRay = nearEnd.z >= fminf(start.z, end.z) - kCrossingHeightSlack &&
                               nearEnd.z <= fmaxf(start.z, end.z) + kCrossingHeightSlack;
    const bool endWithinEdge = end.z >= fminf(nearEnd.z, farEnd.z) - kCrossingHeightSlack &&
                               end.z <= fmaxf(nearEnd.z, farEnd.z) + kCrossingHeightSlack;
    if (!nearWithinRay && !endWithinEdge) return false;
    // A ray or edge that is nearly vertical has no horizontal direction to normalize for the turn
    // test below.
    if (MATH_VectorLengthXY(ray) < kShortestRay || MATH_VectorLengthXY(edge) < kShortestRay) return false;
    const int32_t turn = PLAYER_ClassifyTurn(Flat(edge), Flat(ray), query);
    PathEvent event{};
    if (turn == 0) {
        if (!(MATH_Distance(end, nearEnd) < kCrossingReach)) return false;
        event.kind = kPathEventInLine;
        event.position = end;
        event.distance = ray.Length() * sign;
    } else {
        event.kind = turn == kPathEventTurnRight ? kPathEventCrossRight : kPathEventCrossLeft;
        Vector onRay;
        PLAYER_ProjectPointOnLine(&onRay, start, end, nearEnd);
        // First choice: she passes the near end itself. With a ray from 0 to 45 along x and the
        // near end at (30, 10), the foot is (30, 0), 10 units off, and the event lies 30 units
        // ahead.
        if (MATH_DotProduct(Minus(onRay, start), ray) > 0.0f && MATH_Distance(onRay, nearEnd) < kCrossingReach) {
            event.position = onRay;
            event.distance = MATH_Distance(onRay, start) * sign;
        } else {
            // Otherwise the ray may stop beside the edge's middle: its end must be within 20 units
            // of the edge's line, with at least 96 units left to the far end. The event then sits
            // at the ray's end.
            Vector onEdge;
            PLAYER_ProjectPointOnLine(&onEdge, nearEnd, farEnd, end);
            if (!(MATH_DotProduct(Minus(onEdge, start), ray) > 0.0f) || !(MATH_Distance(onEdge, end) < kCrossingReach) ||
                MATH_Distance(onEdge, farEnd) < kCrossingFarEnd)
                return false;
            event.position = end;
            event.distance = ray.Length() * sign;
        }
    }
    event.link = link;
    event.parameter = float(uint32_t(c.edge));
    event.direction = normal;
    event.kinds = link->flags;
    return AppendEvent(query, event);
}

MarkupLink* PLAYER_CastPathCrossingRay(const Vector& start, const Vector& end, SweepAndPrune* broadPhase,
                                       PathQuery* query) {
    if (!broadPhase) return nullptr;
    Vector ray = Minus(end, start);
    ray.w = 0.0f;
    const float limit = fabsf(query->distance);
    const float lengthSquared = MATH_VectorLengthSquared(ray);
    // The ray is no longer than the look-ahead: 250 units against a distance of 100 are scaled by
    // 0.4.
    if (lengthSquared > limit * limit) ray.Scale(limit / sqrtf(lengthSquared));
    float t = 1.0f;
    uint32_t unused = 0;
    void* hit = broadPhase->CastRay(&t, &unused, start, ray, 3, CrossingCallback, query);
    if (!hit || !g_markupManager) return nullptr;
    return MARKUP_GetLink(g_markupManager, int32_t(uint32_t(reinterpret_cast<uintptr_t>(hit)) & 0xFFFF));
}

void PLAYER_CollectPathCrossings(const Vector& end, PathQuery* query, float walked, const Vector& start) {
    if (!g_markupManager) return;
    // The callback measures from the start of its own ray. Only events added by this cast get the
    // distance walked so far; earlier ones already hold theirs.
    const uint16_t before = query->eventCount;
    PLAYER_CastPathCrossingRay(start, end, g_markupManager->broadPhase, query);
    for (uint16_t i = before; i < query->eventCount; ++i) query->events[i].distance += walked;
}

int32_t PLAYER_ScanPathAhead(PathQuery* query) {
    query->eventCount = 0;
    const PathCursor* cursor = query->cursor;
    if (!cursor || query->kindMask == 0 || query->distance == 0.0f || !std::isfinite(query->distance)) return 0;
    MarkupLink* link = cursor->link;
    if (!link || link->edgeCount <= 0) return 0;
    const float dir = query->distance > 0.0f ? 1.0f : -1.0f;
    const int32_t step = query->distance > 0.0f ? 1 : -1;
    // A parameter before the path's start counts as its start.
    const float parameter = cursor->parameter > 0.0f ? cursor->parameter : 0.0f;
    if (!(parameter < float(link->edgeCount))) return 0;
    int32_t seg = int32_t(parameter);
    Vector p0, p1;
    PLAYER_GetEdgeEndsInDirection(link, seg, dir, &p0, &p1);
    Vector s = Minus(p1, p0);
    float h = s.Length();
    Vector pos = cursor->position;
    float remaining = query->distance, walked = 0.0f;
    float f = parameter - float(seg);
    // A closed path of segments without length would never use up the
    // look-ahead.
    int32_t emptySegments = 0;
    for (;;) {
        // The share of the segment still ahead, signed by the walk: at fraction 0.25 of a 100-unit
        // segment, 75 units remain forward and −25 backward.
        const float rest = step > 0 ? 1.0f - f : -f;
        const float left = h * rest;
        // The look-ahead ends inside this segment. A segment without length fails this test, as
        // some distance still remains, so h is not 0 in the division.
        if (fabsf(remaining) <= fabsf(left)) {
            PLAYER_CollectPathCrossings(Plus(pos, Times(s, fabsf(remaining) / h)), query, walked, pos);
            break;
        }
        const int32_t next = MARKUP_NextEdge(link, seg, step);
        if (next < 0) {
            PLAYER_CollectPathCrossings(p1, query, walked, pos);
            PathEvent end{};
            end.link = link;
            end.parameter = float(seg);
            end.position = p1;
            end.kinds = link->flags;
            end.kind = kPathEventEnd;
            end.distance = walked + left;
            AppendEvent(query, end);
            break;
        }
        Vector q0, q1;
        PLAYER_GetEdgeEndsInDirection(link, next, dir, &q0, &q1);
        const Vector v = Minus(q1, q0);
        const Vector u = Flat(v);
        // Multiplying by dir reverses the next direction on a backward walk, which swaps the two
        // turn kinds there.
        const int32_t turn = PLAYER_ClassifyTurn(Times(u, dir), Flat(s), query);
        // The stretch up to the corner is searched before the corner can end the walk, so
        // crossings short of it are still found.
        PLAYER_CollectPathCrossings(p1, query, walked, pos);
        if (turn != 0) {
            PathEvent corner{};
            corner.link = link;
            corner.parameter = float(next);
            corner.position = p1;
            corner.direction = Vector(-u.y, u.x, 0.0f, 0.0f);
            corner.kinds = link->flags;
            corner.kind = turn;
            corner.distance = walked + left;
            AppendEvent(query, corner);
            break;
        }
        emptySegments = h > 0.0f ? 0 : emptySegments + 1;
        if (emptySegments > link->edgeCount) break;
        walked += left;
        remaining -= left;
        pos = q0;
        p0 = q0;
        p1 = q1;
        s = v;
        h = v.Length();
        seg = next;
        // Fractions count from the stored start, so a backward walk enters the next segment at its
        // end, 1.
        f = step > 0 ? 0.0f : 1.0f;
    }
    if (query->eventCount > 1) PLAYER_SortPathEvents(query->events, query->events + query->eventCount);
    return query->eventCount;
}

bool PLAYER_PathEventBefore(const PathEvent& a, const PathEvent& b) {
    const float d = fabsf(a.distance) - fabsf(b.distance);
    // Within 3 units the higher kind goes first: a crossing of kind 4 at 52 precedes the path's
    // end, kind 1, at 50.
    if (fabsf(d) < kEventsTied) return a.kind > b.kind;
    return d < 0.0f;
}

int32_t PLAYER_ComparePathEvents(const PathEvent& a, const PathEvent& b) {
    if (PLAYER_PathEventBefore(a, b)) return -1;
    if (PLAYER_PathEventBefore(b, a)) return 1;
    return 0;
}

// At most ten events, and the order is not a strict weak one (ties by kind
// within 3 units do not chain): an insertion sort stays inside the array
// whatever the comparisons answer.
void PLAYER_SortPathEvents(PathEvent* first, PathEvent* end) {
    for (PathEvent* i = first + 1; i < end; ++i) {
        const PathEvent moving = *i;
        PathEvent* j = i;
        // Equal events do not pass one another, so they keep the order in which they were found.
        while (j > first && PLAYER_ComparePathEvents(moving, *(j - 1)) < 0) {
            *j = *(j - 1);
            --j;
        }
        *j = moving;
    }
}

void PLAYER_ClearPreviousTarget() {
    if (!gPlayer) return;
    gPlayer->prevMarkupState = -1;
    gPlayer->prevMarkupLink = nullptr;
}
