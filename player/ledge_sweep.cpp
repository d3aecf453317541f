/*
 * Finds the markup a jump can catch in flight, and tests whether world geometry blocks a flight.
 * PLAYER_LedgeSweep builds the flight, gathers links with a broad phase ray and solves each for
 * closest approach in the link's own moving frame. PointCandidate and SegmentCandidate shift those
 * solutions back into the world, run the acceptance tests and append the survivors to one hit
 * list, from which the lowest score wins. Player state enters through GrabSearching, which loosens
 * several tests, and through the reach records. Without a markup manager and its broad phase the
 * sweep finds nothing.
 */
#include "player/ledge_sweep.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/math/angles.h"
#include "core/math/cubic.h"
#include "core/math/geometry.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "physics/line_probes.h"
#include "physics/pair_tests.h"
#include "physics/sweep_and_prune.h"
#include "player/markup_hang_geometry.h"
#include "player/markup_reach.h"
#include "player/markup_slots.h"
#include "player/player_object.h"
#include "world/markup/markup.h"

namespace {

// Kind bits the sweep branches on.
constexpr uint32_t kKindLedge = 0x40000000;
constexpr uint32_t kKindStraightUp = 0x40000;  // grabbable from inside its box by a jump straight up
constexpr uint32_t kKindBox = 0x100000;
constexpr uint32_t kKindPoint = 0x20040000;  // grabbed at a point, not along a segment
constexpr uint32_t kKindCentredBox = 0x20042000;
constexpr uint32_t kKindNoCone = 0x60C0000;
// Holds the bits LEDGE_ApproachSideOk has cases for. The two must change together: a bit added
// only here sends its links to the default case, which refuses them, and a case added only there
// is never matched.
constexpr uint32_t kKindApproachBits = 0x6F4C0000;
constexpr uint32_t kTrajectoryFilter = 0x83411E7;
// A straight chord over T frames strays from the parabola by at most |g|·T²/8: with gravity -2 and
// 3 frames that is 2.25 units. Longer chords cost fewer line queries but cut the arc more
// coarsely.
constexpr float kChordFrames = 3.0f;
constexpr float kBlockedFinalReach = 10.0f;
constexpr float kEdgeFractionTop = 0.995f;
// Flights steeper than this against an edge use the height at contact.
constexpr float kSteepApproach = 1.3089969f;
constexpr int32_t kWholeLink = -1;
constexpr int32_t kWholeRecordEdge = 0xFFFF;

Vector Add(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z);
}
Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}
Vector Scaled(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}
float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Dot2D(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y;
}
float Distance2D(const Vector& a, const Vector& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}
// The axis must have unit length, otherwise the part taken away is scaled wrongly.
Vector Perpendicular(const Vector& v, const Vector& axis) {
    return Sub(v, Scaled(axis, Dot(v, axis)));
}

// The fields of her reach record the jump reads, by their place in the record.
float ReachFloat(const PlayerMarkupReach* reach, size_t offset) {
    float value;
    memcpy(&value, reinterpret_cast<const uint8_t*>(reach) + offset, sizeof value);
    return value;
}
int16_t ReachShort(const PlayerMarkupReach* reach, size_t offset) {
    int16_t value;
    memcpy(&value, reinterpret_cast<const uint8_t*>(reach) + offset, sizeof value);
    return value;
}
constexpr size_t kReachSmallestTolerance = 40;
constexpr size_t kReachReferenceLength = 44;
constexpr size_t kReachApexMargin = 48;
constexpr size_t kReachFlags = 53;
constexpr uint8_t kReachToleranceFixed = 0x80;
constexpr size_t kReachEdgeHeightLow = 56;
constexpr size_t kReachEdgeHeightHigh = 62;

// While this holds, exclusions, the minimum contact time and the minimum distance are all ignored.
bool GrabSearching() {
    return gPlayer && gPlayer->grabSearch;
}

// The link's box: its record's position plus the 16-bit corner offsets.
void RecordBox(const MarkupRecord* record, Vector* low, Vector* high) {
    const float* p = record->position;
    const int16_t* o = record->boxOffsets;
    *low = Vector(p[0] + o[0], p[1] + o[1], p[2] + o[2]);
    *high = Vector(p[0] + o[3], p[1] + o[4], p[2] + o[5]);
}

bool LEDGE_WithinReach(const Vector& grab, const Vector& flightAt, const MarkupLink* link, const Vector& carried) {
    const PlayerMarkupReach* reach = PLAYER_GetReachRecord(link);
    if (!reach) return false;
    const float level = MARKUP_GetLevelParams(link->flags)[2];
    const float miss = Distance2D(grab, flightAt);
    // With this flag the level's tolerance applies as it is, and the reference length is never
    // read, so it may be 0.
    if (reinterpret_cast<const uint8_t*>(reach)[kReachFlags] & kReachToleranceFixed) return miss < level;
    const float smallest = ReachFloat(reach, kReachSmallestTolerance);
    const float reference = ReachFloat(reach, kReachReferenceLength);
    // Both divide: a record or level without them reaches nothing.
    if (reference == 0.0f || level == 0.0f) return false;
    const float length = Distance2D(grab, carried);
    // The tolerance grows with the distance jumped, up to the level's value at the reference
    // length, and never drops below the smallest. With level 40, reference 200 and smallest 10, a
    // grab 100 away allows a miss of 20, one 20 away allows 10 instead of 4, and one 500 away
    // allows 40.
    const float tolerance = level * std::fmax(std::fmin(length, reference), smallest / level * reference) / reference;
    return tolerance > miss;
}

bool LEDGE_InHeightBand(const Vector& high, const Vector& low, float height, const MarkupLink* link) {
    const float* params = MARKUP_GetLevelParams(link->flags);
    const float lo = std::fmin(low.z, high.z);
    // The band is measured from the lower end of the bounds, whichever argument holds it:
    // params[0] reaches below that end and params[1] above it.
    return lo - params[0] <= height && height <= lo + params[1];
}

bool LEDGE_ApexReaches(const JumpTrajectory& flight, const Vector& grab, const MarkupLink* link) {
    const PlayerMarkupReach* reach = PLAYER_GetReachRecord(link);
    const float margin = reach ? ReachFloat(reach, kReachApexMargin) : 0.0f;
    // Vertical speed reaches zero at -v.z / g. A flight that already falls gives a negative time
    // and is held at 0, so its start counts as its highest point; zero gravity is treated the same
    // way.
    float apex = flight.gravity != 0.0f ? -flight.velocity.z / flight.gravity : 0.0f;
    if (apex < 0.0f) apex = 0.0f;
    Vector top;
    flight.PositionAt(&top, apex);
    return top.z + margin >= grab.z;
}

bool LEDGE_InHeadingCone(const LedgeSweepQuery& query, const Vector& approach, const MarkupLink* link) {
    if (link->flags & kKindNoCone) return true;
    Vector facing;
    // Heading 0 faces along -y. The height part of the approach is dropped below, so only the
    // horizontal angle counts against the cone.
    MATH_RotateXY(&facing, Vector(0.0f, -1.0f, 0.0f), query.launchHeading);
    return MATH_AngleBetweenVectors(facing, Vector(approach.x, approach.y, 0.0f)) <= query.coneAngle;
}

bool LEDGE_ApproachSideOk(const Vector& approach, const Vector& high, const Vector& low, const MarkupLink* link) {
    const Vector edge = Sub(high, low);
    // The cases match single bits. A link carrying two of the masked bits equals no case and is
    // refused, as is one carrying none of them.
    switch (link->flags & kKindApproachBits) {
    case 0x40000:
    case 0x80000:
    case 0x2000000:
    case 0x4000000:
    case 0x20000000:
        return true;
    case 0x400000:
    case 0x8000000: {
        Vector normal;
        MARKUP_GetLinkNormal(link, &normal);
        return Dot2D(normal, approach) < 0.0f;
    }
    case 0x1000000: {
        Vector flat(approach.x, approach.y, 0.0f);
        flat.Normalize2D();
        return Dot(flat, edge) > 0.0f;
    }
    // For an edge running from low to high along +x the compared vector points along +y: an
    // approach with positive y passes, and one with negative y or exactly along the edge is
    // refused.
    case kKindLedge:
        // The ledge's outside lies to the left of its direction.
        return Dot2D(approach, Vector(-edge.y, edge.x, 0.0f)) > 0.0f;
    default:
        return false;
    }
}

float LEDGE_HeightOverEdge(const JumpTrajectory& flight, float t, const Vector& grab, const Vector& high,
                           const Vector& low, const MarkupLink* link) {
    if (!(link->flags & kKindLedge)) return 0.0f;
    Vector horizontal(flight.velocity.x, flight.velocity.y, 0.0f);
    // Below 10 units per frame of horizontal speed the height is reported as 0.
    // LEDGE_HeightOverEdgeOk still tests that 0 against the record's limits, so it is not a free
    // pass.
    if (horizontal.IsNearZero() || horizontal.Length() < 10.0f) return 0.0f;
    Vector edge = Sub(high, low);
    edge.Normalize();
    Vector normal(edge.y, -edge.x, 0.0f);
    normal.Normalize();
    horizontal.Normalize();
    Vector at;
    // The limit is 75 degrees from the edge's normal, a cosine of about 0.26. A flight nearly
    // parallel to the edge would cross its plane far from the grab or not at all, so the height at
    // the contact time is used instead of the height at the crossing.
    if (std::fabs(Dot(normal, horizontal)) < std::cos(kSteepApproach)) {
        flight.PositionAt(&at, t);
    } else if (!flight.CrossPlane(&at, normal, grab)) {
        return 0.0f;
    }
    return at.z - grab.z;
}

bool LEDGE_HeightOverEdgeOk(float height, const MarkupLink* link) {
    const PlayerMarkupReach* reach = PLAYER_GetReachRecord(link);
    if (!reach) return false;
    // The low limit is included and the high one is not.
    return ReachShort(reach, kReachEdgeHeightLow) <= height && height < ReachShort(reach, kReachEdgeHeightHigh);
}

bool LEDGE_FarEnough(const LedgeSweepQuery& query, const Vector& grab) {
    // Jump kinds 2 and 10 may grab right where they start; for other kinds the horizontal distance
    // must be strictly greater than the minimum.
    if (GrabSearching() || query.jumpKind == 2 || query.jumpKind == 10) return true;
    return Distance2D(query.start, grab) > query.minimumDistance;
}

bool LEDGE_DescentOk(const LedgeSweepQuery& query, const JumpTrajectory& flight, float t) {
    if (query.jumpKind != 10) return true;
    Vector velocity;
    flight.VelocityAt(&velocity, t);
    // Kind 10 grabs only around the top of its flight or on the way down; the small margin lets a
    // contact just before the apex through.
    return velocity.z < 0.05f;
}

// The approach: from where the carried start is at t to the grab point,
// along the launch heading when they coincide.
Vector Approach(const LedgeSweepQuery& query, const Vector& grab, const Vector& carried, bool horizontalOnly) {
    Vector d = Sub(grab, carried);
    // A near-zero vector has no usable heading, and both the cone test and the stored grab heading
    // are taken from this result.
    if (horizontalOnly ? d.IsNearZero2D() : d.IsNearZero()) MATH_DirectionFromHeading(&d, query.launchHeading);
    return d;
}

void PointCandidate(const LedgeSweepQuery& query, const JumpTrajectory& flight, const JumpTrajectory& relative,
                    MarkupLink* link, int32_t edge, const Vector& low, const Vector& high, const Vector& grabStart,
                    LedgeSweepHitList* hits) {
    // A start already inside the link's box would count as an instant grab. It is let through only
    // for a link with the straight-up bit and a launch with no sideways or forward part. Point
    // grabs skip the reach, side, minimum time and minimum distance tests that SegmentCandidate
    // runs.
    if (LEDGE_StartsInsideLinkBox(link, query.start)) {
        const Vector& v = query.launchVelocity;
        const bool straightUp = v.x == 0.0f && v.y == 0.0f && v.z > 0.001f;
        if (!(link->flags & kKindStraightUp) || !straightUp) return;
    }
    LedgeSolution solutions[2];
    const int32_t count = LEDGE_SolvePoint(relative, grabStart, solutions);
    if (count == 0) return;
    // Takes the earlier of two closest approaches; on a tie the first stays.
    const LedgeSolution& s = count == 2 && solutions[1].time < solutions[0].time ? solutions[1] : solutions[0];
    const float t = s.time;
    // The solver worked in the link's frame, where the link stands still. Adding the link's travel
    // over t frames gives the world position at contact, and the bounds must move by the same
    // amount before they are compared with the flight.
    const Vector moved = Scaled(link->velocity, t);
    const Vector grab = Add(s.point, moved);
    const Vector e = Add(low, moved), f = Add(high, moved);
    Vector at;
    flight.PositionAt(&at, t);
    if (!LEDGE_InHeightBand(f, e, at.z, link) || !LEDGE_ApexReaches(flight, grab, link)) return;
    const Vector carried = Add(query.start, Scaled(query.extraVelocity, t));
    const Vector approach = Approach(query, grab, carried, false);
    if (!LEDGE_InHeadingCone(query, approach, link)) return;
    Vector velocity;
    flight.VelocityAt(&velocity, t);
    LedgeSweepHit hit{link,  edge, t, grab, link->velocity, flight, 0.0f, MATH_HeadingOfVector(Vector(approach.x, approach.y, 0.0f)),
                      0.0f, uint8_t(velocity.z > 0.0f)};
    hits->Append(hit);
}

void SegmentCandidate(const LedgeSweepQuery& query, const JumpTrajectory& flight, const JumpTrajectory& relative,
                      MarkupLink* link, int32_t edge, const Vector& low, const Vector& high, const Vector& grabStart,
                      const Vector& grabEnd, LedgeSweepHitList* hits) {
    LedgeSolution solutions[4];
    const int32_t count = LEDGE_SolveSegment(relative, grabStart, grabEnd, solutions);
    for (int32_t i = 0; i < count; ++i) {
        const float t = solutions[i].time;
        // Taken before anything is shifted by the link's travel: the solved point and the bounds
        // are both still in the link's frame here, so they can be compared directly.
        const float position = float(edge) + LEDGE_EdgeFraction(solutions[i].point, low, high);
        // The solver clamps late approaches to the time limit, so a time equal to kJumpSweepFrames
        // may mean the true approach comes later. Such solutions are dropped.
        if (!(t < kJumpSweepFrames)) continue;
        const Vector moved = Scaled(link->velocity, t);
        const Vector grab = Add(solutions[i].point, moved);
        const Vector e = Add(low, moved), f = Add(high, moved);
        const Vector carried = Add(query.start, Scaled(query.extraVelocity, t));
        Vector at;
        flight.PositionAt(&at, t);
        if (!LEDGE_WithinReach(grab, at, link, carried)) continue;
        if (!LEDGE_InHeightBand(f, e, at.z, link) || !LEDGE_ApexReaches(flight, grab, link)) continue;
        const Vector approach = Approach(query, grab, carried, true);
        if (!LEDGE_InHeadingCone(query, approach, link) || !LEDGE_ApproachSideOk(approach, f, e, link)) continue;
        // Kind 10 takes a height of 0 without computing it, but on a ledge that 0 must still lie
        // within the record's limits.
        const float height = query.jumpKind == 10 ? 0.0f : LEDGE_HeightOverEdge(flight, t, grab, f, e, link);
        if ((link->flags & kKindLedge) && !LEDGE_HeightOverEdgeOk(height, link)) continue;
        // Written as a negated comparison so that a time that is not a number is refused too.
        if (!GrabSearching() && !(t >= query.minimumTime)) continue;
        if (!LEDGE_FarEnough(query, grab) || !LEDGE_DescentOk(query, flight, t)) continue;
        Vector velocity;
        flight.VelocityAt(&velocity, t);
        LedgeSweepHit hit{link,
                          edge,
                          t,
                          grab,
                          link->velocity,
                          flight,
                          height,
                          MATH_HeadingOfVector(Vector(approach.x, approach.y, 0.0f)),
                          position,
                          uint8_t(velocity.z > 0.0f)};
        hits->Append(hit);
    }
}

float Score(const LedgeSweepHit& hit, int16_t kind) {
    Vector at;
    hit.flight.PositionAt(&at, hit.contactTime);
    const float miss = Distance2D(at, hit.grabPoint);
    // A standing jump prefers the highest grab it nearly meets; the rest
    // the earliest.
    if (kind == 2 || kind == 10) return miss - hit.grabPoint.z;
    // One frame weighs as much as 100 units of miss: contact at frame 5 with a miss of 30 scores
    // 530 and beats frame 6 with no miss at 600.
    return 100.0f * hit.contactTime + miss;
}

}  // namespace

void JumpTrajectory::PositionAt(Vector* out, float t) const {
    *out = Vector(start.x + velocity.x * t, start.y + velocity.y * t,
                  start.z + velocity.z * t + gravity * t * t * 0.5f);
}

void JumpTrajectory::VelocityAt(Vector* out, float t) const {
    *out = Vector(velocity.x, velocity.y, velocity.z + gravity * t);
}

bool JumpTrajectory::CrossPlane(Vector* out, const Vector& normal, const Vector& point) const {
    // The planes asked about stand upright (normal.z = 0): gravity does not
    // move the flight across them, so the crossing is linear in t.
    const float along = Dot(normal, velocity);
    if (std::fabs(along) < FLT_EPSILON) return false;
    // The time is not limited to the flight: a plane behind the start gives a negative time and a
    // point on the parabola extended backwards. With the plane 100 ahead and a speed of 20 towards
    // it, the crossing is at frame 5.
    PositionAt(out, -Dot(normal, Sub(start, point)) / along);
    return true;
}

void LedgeSweepHitList::Append(const LedgeSweepHit& hit) {
    // Doubling a capacity of 0 would leave it at 0, so the first growth goes to 1.
    if (m_count == m_capacity) Reserve(m_capacity ? m_capacity * 2 : 1);
    LedgeSweepHit::Copy(Data() + m_count, hit);
    ++m_count;
}

int32_t LEDGE_SolvePoint(const JumpTrajectory& flight, const Vector& point, LedgeSolution* out) {
    const float g = flight.gravity;
    const Vector& v = flight.velocity;
    const Vector r = Sub(flight.start, point);
    const float vv = Dot(v, v);
    float roots[3];
    // Distance to the point is stationary where offset and velocity are perpendicular, which is
    // this cubic in t. With v.z = 4, g = -1 and the point 6 above the start, the roots are 2, 4
    // and 6: passing it going up, the apex, and passing it coming down.
    const int32_t count = MATH_SolveCubic(roots, g * g * 0.5f, 1.5f * g * v.z, g * r.z + vv, Dot(r, v));
    int32_t found = 0;
    for (int32_t i = 0; i < count && found < 2; ++i) {
        const float t = roots[i];
        if (!(t >= 0.0f)) continue;
        // The cubic's derivative is positive only at a minimum. In the example above it is 4 at
        // frames 2 and 6 and -2 at the apex, so the apex is left out. A cubic has at most two such
        // roots, which is why callers provide room for two solutions.
        if (!(1.5f * g * g * t * t + 3.0f * g * v.z * t + g * r.z + vv > 0.0f)) continue;
        out[found++] = {std::fmin(t, flight.timeLimit), point};
    }
    return found;
}

int32_t LEDGE_SolveSegment(const JumpTrajectory& flight, const Vector& a, const Vector& b, LedgeSolution* out) {
    const Vector span = Sub(b, a);
    if (span.IsNearZero()) return LEDGE_SolvePoint(flight, a, out);
    Vector e = span;
    e.Normalize();
    e.w = 0.0f;
    const Vector& v = flight.velocity;
    const float g = flight.gravity;
    const Vector G(0.0f, 0.0f, g);
    const Vector r = Sub(flight.start, a);
    const Vector rPerp = Perpendicular(r, e), vPerp = Perpendicular(v, e), gPerp = Perpendicular(G, e);
    if (std::fabs(e.x) + std::fabs(e.y) >= 0.001f) {
        float roots[3];
        // The same condition as in LEDGE_SolvePoint, with the components along the segment
        // removed, so it measures the distance to the endless line through a and b. The segment's
        // ends are dealt with afterwards.
        const int32_t count = MATH_SolveCubic(roots, Dot(G, gPerp) * 0.5f, 1.5f * Dot(gPerp, v),
                                         Dot(gPerp, rPerp) + Dot(v, vPerp), Dot(v, rPerp));
        int32_t found = 0, accepted = 0;
        for (int32_t i = 0; i < count && accepted < 2; ++i) {
            float t = roots[i];
            if (!(t >= 0.0f)) continue;
            Vector p, w;
            flight.PositionAt(&p, t);
            flight.VelocityAt(&w, t);
            const Vector fromA = Sub(p, a);
            const float sigma = Dot(fromA, e);
            const float curvature = Dot(w, w) + Dot(Sub(fromA, Scaled(e, sigma)), G);
            const float along = Dot(w, e);
            // Keeps only minima: this is the second derivative of half the squared distance to the
            // line, evaluated at t.
            if (!(curvature > 0.0f) || !(curvature - along * along > 0.0f)) continue;
            ++accepted;
            t = std::fmin(t, flight.timeLimit);
            flight.PositionAt(&p, t);
            Vector closest;
            const float parameter = MATH_ClosestPointOnSegment(&closest, a, b, p);
            // The line's closest point lies beyond an end, so the approach to that end is solved
            // afresh. Each of the two accepted roots can add up to two solutions this way, hence
            // the four slots callers provide. The same solution may appear twice, which the strict
            // score comparison in PLAYER_LedgeSweep tolerates.
            if (parameter <= 0.0f) {
                found += LEDGE_SolvePoint(flight, a, out + found);
            } else if (parameter >= 1.0f) {
                found += LEDGE_SolvePoint(flight, b, out + found);
            } else {
                closest.w = 0.0f;
                out[found++] = {t, closest};
            }
        }
        return found;
    }
    // For a vertical segment gravity has next to no part across it, so the cubic shrinks to a
    // linear equation with a single root.
    const float denominator = Dot(vPerp, vPerp) + Dot(G, rPerp);
    if (std::fabs(v.x) + std::fabs(v.y) >= 0.001f * (std::fabs(v.z) + 1.0f) && denominator != 0.0f) {
        float t = -Dot(v, rPerp) / denominator;
        if (t < 0.0f) return 0;
        t = std::fmin(t, flight.timeLimit);
        Vector p, closest;
        flight.PositionAt(&p, t);
        MATH_ClosestPointOnSegment(&closest, a, b, p);
        closest.w = 0.0f;
        out[0] = {t, closest};
        return 1;
    }
    // Straight up or down beside a vertical segment: met at the height the
    // flight shares with it.
    const float zlo = std::fmin(a.z, b.z), zhi = std::fmax(a.z, b.z);
    const float sz = flight.start.z;
    float t, z;
    if (v.z <= 0.0f) {
        if (sz < zlo) return 0;
        if (sz > zhi) {
            // Falling from above is met at the segment's top. With gravity -2, no vertical speed
            // and a drop of 9, the root is -6 and the time 3. The division relies on gravity being
            // negative.
            t = std::fmin((-v.z - std::sqrt(v.z * v.z - 2.0f * (sz - zhi) * g)) / g, flight.timeLimit);
            z = zhi;
        } else {
            t = 0.0f;
            z = sz;
        }
    } else {
        const float apex = std::fmin(-v.z / g, flight.timeLimit);
        const float top = sz + (apex * g * 0.5f + v.z) * apex;
        if (zhi < sz) return 0;
        if (zhi < top) {
            // The smaller root is the one on the way up: with speed 4, gravity -1 and a top 6
            // above the start it gives frame 2, not 6. No clamp is needed, since the top is
            // reached before the apex time, which is already limited.
            t = (std::sqrt(v.z * v.z - 2.0f * (sz - zhi) * g) - v.z) / g;
            z = zhi;
        } else {
            t = apex;
            // The flight peaks below the segment's top. If it does not even reach the bottom, the
            // bottom is reported, and the caller's height and apex tests decide.
            z = std::fmax(zlo, top);
        }
    }
    out[0] = {t, Vector(a.x, a.y, z)};
    return 1;
}

const PlayerMarkupReach* LEDGE_GetKindReachRecord(const MarkupLink* link) {
    if (!link) return nullptr;
    const uint32_t address = uint32_t(MARKUP_GetPlayerReach(PLAYER_GetMarkupKind(link)));
    return reinterpret_cast<const PlayerMarkupReach*>(uintptr_t(address));
}

bool LEDGE_GetCandidateGeometry(Vector* low, Vector* high, Vector* grabStart, Vector* grabEnd, const MarkupLink* link,
                                int32_t edge) {
    // Edge ends take precedence; the record's box is used only for a link that yields none. The
    // bounds keep the full edge, while the grab segment is a copy narrowed to where the hands fit.
    if (MARKUP_GetEdgeEnds(link, edge, low, high)) {
        low->w = high->w = 0.0f;
        *grabStart = *low;
        *grabEnd = *high;
        PLAYER_ClampHandsToLink(link, edge, grabStart, grabEnd, LEDGE_GetKindReachRecord(link));
        return true;
    }
    const MarkupRecord* record = link->record;
    if (!record) return false;
    Vector boxLow, boxHigh;
    RecordBox(record, &boxLow, &boxHigh);
    // The grab segment is the diagonal of the box's bottom face. The link's matrix is not applied
    // for this kind.
    if (link->flags & kKindBox) {
        *low = boxLow;
        *high = boxHigh;
        *grabStart = boxLow;
        *grabEnd = Vector(boxHigh.x, boxHigh.y, boxLow.z);
        return true;
    }
    if (!(link->flags & kKindCentredBox)) return false;
    const float cx = (boxLow.x + boxHigh.x) * 0.5f, cy = (boxLow.y + boxHigh.y) * 0.5f;
    const Vector bottom(cx, cy, boxLow.z), top(cx, cy, boxHigh.z);
    const Matrix* m = MARKUP_GetLinkMatrix(link);
    if (!m) {
        *low = boxLow;
        *high = boxHigh;
        *grabStart = bottom;
        *grabEnd = top;
        return true;
    }
    // The bits of i pick a corner: 5 means high x, low y, high z. A turned box no longer lines up
    // with the axes, so the bounds are rebuilt around its eight transformed corners.
    for (int32_t i = 0; i < 8; ++i) {
        const Vector corner(i & 1 ? boxHigh.x : boxLow.x, i & 2 ? boxHigh.y : boxLow.y, i & 4 ? boxHigh.z : boxLow.z);
        Vector world;
        MATH_TransformPoint(&world, *m, corner);
        if (i == 0) *low = *high = world;
        *low = Vector(std::fmin(low->x, world.x), std::fmin(low->y, world.y), std::fmin(low->z, world.z));
        *high = Vector(std::fmax(high->x, world.x), std::fmax(high->y, world.y), std::fmax(high->z, world.z));
    }
    Vector worldBottom, worldTop;
    MATH_TransformPoint(&worldBottom, *m, bottom);
    MATH_TransformPoint(&worldTop, *m, top);
    // The matrix may turn the box over, so the ends are ordered again below to keep the start at
    // the lower one.
    worldBottom.w = worldTop.w = 0.0f;
    *grabStart = worldBottom.z <= worldTop.z ? worldBottom : worldTop;
    *grabEnd = worldBottom.z <= worldTop.z ? worldTop : worldBottom;
    return true;
}

float LEDGE_EdgeFraction(const Vector& point, const Vector& low, const Vector& high) {
    const Vector span = Sub(high, low);
    const float lengthSquared = Dot(span, span);
    if (!(lengthSquared > 0.0f)) return 0.0f;
    // A point 50 along a 200 long edge gives 0.25, so on edge 3 the stored position is 3.25; at
    // the far end it is 3.995 rather than 4, which would name the next edge.
    const float fraction = Dot(Sub(point, low), span) / lengthSquared;
    if (!(fraction >= 0.0f)) return 0.0f;
    return fraction >= kEdgeFractionTop ? kEdgeFractionTop : fraction;
}

bool LEDGE_IsExcluded(const LedgeSweepQuery& query, const MarkupLink* link, int32_t edge) {
    if (GrabSearching()) return false;
    for (const SweepExclusion& pair : query.exclusions) {
        if (pair.link != link) continue;
        // An excluded link without edges, or a candidate standing for the whole record, matches
        // whatever edge the exclusion names; otherwise the exclusion must cover the whole link or
        // name this edge.
        if (link->edgeCount == 0 || edge == kWholeRecordEdge || pair.edge == kWholeLink || pair.edge == edge) return true;
    }
    return false;
}

bool LEDGE_StartsInsideLinkBox(const MarkupLink* link, const Vector& start) {
    Vector low, high;
    // The record is read without a check; PLAYER_LedgeSweep skips links without one before getting
    // here.
    RecordBox(link->record, &low, &high);
    Vector centre((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f);
    // Half extents stay in the link's own frame. Only the centre and the orientation take the
    // matrix, so a scale in it would not change the box's size.
    const Vector half((high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, (high.z - low.z) * 0.5f);
    Quaternion orientation(0.0f, 0.0f, 0.0f, 1.0f);
    if (const Matrix* m = MARKUP_GetLinkMatrix(link)) {
        Vector world;
        MATH_TransformPoint(&world, *m, centre);
        centre = world;
        MATH_MatrixToQuaternion(&orientation, *m);
    }
    return PHYS_PointInOrientedBox(start, centre, orientation, half);
}

int32_t LEDGE_CollectCandidate(float*, void*, const Vector&, const Vector&, void* boxData, void* user) {
    auto* list = static_cast<GrowableArray<CandidatePair>*>(user);
    // The box data is a packed number, not a pointer: the link index in the low 16 bits and the
    // edge in the high 16. 0x00030012 means link 18, edge 3, and an edge of 0xFFFF stands for the
    // whole record.
    const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(boxData));
    MarkupLink* link = g_markupManager ? MARKUP_GetLink(g_markupManager, int32_t(word & 0xFFFF)) : nullptr;
    const uint32_t count = list->Count();
    if (count == list->Capacity()) list->Reserve(count ? count * 2 : 1);
    list->Data()[count].link = link;
    list->Data()[count].edge = int32_t(word >> 16);
    list->SetCount(count + 1);
    return 0;
}

bool PLAYER_LedgeSweep(const LedgeSweepQuery& query, LedgeSweepHit* out) {
    if (!g_markupManager || !g_markupManager->broadPhase) return false;
    Vector launch;
    MATH_RotateXY(&launch, query.launchVelocity, query.launchHeading);
    // Only the launch is turned by the heading; the extra velocity is already in world axes and
    // must be added after the turn.
    const Vector velocity = Add(launch, query.extraVelocity);
    const JumpTrajectory flight{query.start, velocity, query.gravity, kJumpSweepFrames};

    Array8<CandidatePair> candidates;
    // The ray runs straight from the start to where the flight is after 30 frames, so gravity adds
    // 450 times its value to z.
    const Vector delta = Add(Scaled(velocity, kJumpSweepFrames),
                             Vector(0.0f, 0.0f, 0.5f * kJumpSweepFrames * kJumpSweepFrames * query.gravity));
    float reach = 1.0f;
    uint32_t unused = 0;
    g_markupManager->broadPhase->CastRay(&reach, &unused, query.start, delta, 3, LEDGE_CollectCandidate, &candidates);

    LedgeSweepHitList hits;
    for (const CandidatePair& candidate : candidates) {
        MarkupLink* link = candidate.link.Get();
        // The callback stores whatever the lookup returned, null included, so links are checked
        // here before anything reads them.
        if (!link || !link->record || !MARKUP_GetLinkFlags(link)) continue;
        if (LEDGE_IsExcluded(query, link, candidate.edge)) continue;
        Vector low, high, grabStart, grabEnd;
        if (!LEDGE_GetCandidateGeometry(&low, &high, &grabStart, &grabEnd, link, candidate.edge)) continue;
        // Subtracting the link's velocity lets the solvers treat the link as standing still. Both
        // frames agree at time 0, so the start is unchanged.
        const JumpTrajectory relative{query.start, Sub(velocity, link->velocity), query.gravity, kJumpSweepFrames};
        if (link->flags & kKindPoint) {
            PointCandidate(query, flight, relative, link, candidate.edge, low, high, grabStart, &hits);
        } else {
            SegmentCandidate(query, flight, relative, link, candidate.edge, low, high, grabStart, grabEnd, &hits);
        }
    }

    const LedgeSweepHit* best = nullptr;
    float bestScore = FLT_MAX;
    for (const LedgeSweepHit& hit : hits) {
        const float score = Score(hit, query.jumpKind);
        // The strict comparison keeps the first of equal scores, and a score that is not a number
        // never wins.
        if (score < bestScore) {
            bestScore = score;
            best = &hit;
        }
    }
    // The winner points into the local hit list, so it is copied out before the list goes away.
    // Without a winner the caller's hit is left untouched.
    if (best) LedgeSweepHit::Copy(out, *best);
    return best != nullptr;
}

bool PLAYER_TrajectoryBlocked(const JumpTrajectory& trajectory) {
    if (!(trajectory.timeLimit > 0.0f)) return false;
    Vector from, end;
    trajectory.PositionAt(&from, 0.0f);
    trajectory.PositionAt(&end, trajectory.timeLimit);
    // Chords counted, not times summed: a long flight's times stop growing
    // by 3 once they are large enough.
    for (int64_t chord = 1;; ++chord) {
        // The last chord is cut at the time limit: a limit of 10 gives chords ending at frames 3,
        // 6, 9 and 10.
        const float next = std::fmin(float(chord) * kChordFrames, trajectory.timeLimit);
        Vector to;
        trajectory.PositionAt(&to, next);
        LineHit hit{};
        if (PHYS_LineQuery(kTrajectoryFilter, from, to, &hit, nullptr)) {
            // A hit on an earlier chord blocks outright. On the last one, geometry within 10 units
            // of the flight's end is accepted, so the surface she is heading for does not block
            // her own flight.
            if (next < trajectory.timeLimit) return true;
            return MATH_Distance(hit.point, end) > kBlockedFinalReach;
        }
        if (!(next < trajectory.timeLimit)) return false;
        from = to;
    }
}
