/*
 * Turns a corridor of polygons into the straight pieces of a path. NAV_BuildPathSegments runs the
 * stages in order: portals from the corridor, extra portals at sharp corners, the string pulled
 * through them, then neighbouring points paired into segments. The string is pulled by repeated
 * funnel steps, each starting from the point where the last one ended. Every point carries its
 * portal's index and kind: the index says where the next step begins, the kind later tells a link
 * from a walk. The funnel works on angles in the xy plane; heights are merely carried along.
 */
#include "ai/nav/nav_smoothing.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kHalfPi = 1.5707964f;

// Brings an angle into (-pi, pi] by whole turns. A difference of two atan2 results needs one turn
// at most.
float Wrap(float a) {
    while (a > kPi) a -= kTwoPi;
    while (a <= -kPi) a += kTwoPi;
    return a;
}

float Angle(const Vector& apex, const Vector& p) { return std::atan2(p.y - apex.y, p.x - apex.x); }

float Distance2(const Vector& a, const Vector& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Moves t by whole turns to within half a turn of low before comparing, because high may lie
// beyond pi. With low 3.0 and high 3.5, t = -3.0 becomes about 3.28 and is inside. The bounds
// themselves are outside.
bool StrictlyInside(float t, float low, float high) {
    const float u = (t - low) / kTwoPi;
    float m = (u - std::floor(u)) * kTwoPi;
    if (m > kPi) m -= kTwoPi;
    const float t2 = low + m;
    return low < t2 && t2 < high;
}

// All four corners are the same point, so both sides of the funnel see one angle and the string
// must pass through it.
NavPortal PointPortal(const Vector& p, int32_t kind, int32_t linkKind) { return NavPortal{p, p, p, p, kind, linkKind}; }

Vector Direction2D(const Vector& from, const Vector& to) {
    Vector d(to.x - from.x, to.y - from.y, 0.0f);
    d.Normalize2D();
    return d;
}

Vector Rotate(const Vector& v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return Vector(v.x * c - v.y * s, v.x * s + v.y * c, 0.0f);
}

float SegmentDistance2D(const Vector& p, const Vector& a, const Vector& b) {
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float len2 = ex * ex + ey * ey;
    // A segment of no length gives t = 0, so the distance is the one to a and nothing is divided
    // by zero.
    float t = len2 > 0.0f ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2 : 0.0f;
    t = std::fmin(std::fmax(t, 0.0f), 1.0f);
    return std::hypot(p.x - (a.x + ex * t), p.y - (a.y + ey * t));
}

// Appends the corner portal of edge portal e against its neighbour o, when a
// corner of e is sharp and at least the radius away from o.
void NAV_AddCornerPortal(std::vector<NavPortal>* out, const NavPortal& e, const NavPortal& o, float sign, float radius) {
    const Vector d = Direction2D(e.adjustedFirst, e.adjustedSecond);
    const Vector a = Direction2D(o.adjustedFirst, e.adjustedFirst);
    const Vector b = Direction2D(o.adjustedSecond, e.adjustedSecond);
    // 0.7 is about the cosine of 45 degrees: the corner is sharp when the way from the neighbour's
    // end runs nearly along the edge itself. The second end looks along d from the other side,
    // hence the negative limit.
    bool first = d.x * a.x + d.y * a.y > 0.7f;
    bool second = d.x * b.x + d.y * b.y < -0.7f;
    // A corner this close to the neighbouring portal leaves no room for a further portal between
    // them.
    if (first && SegmentDistance2D(e.adjustedFirst, o.adjustedFirst, o.adjustedSecond) < radius) first = false;
    if (second && SegmentDistance2D(e.adjustedSecond, o.adjustedFirst, o.adjustedSecond) < radius) second = false;
    if (!first && !second) return;
    // An end that is not sharp keeps the adjusted point of e.
    NavPortal corner{e.first, e.second, e.adjustedFirst, e.adjustedSecond, kPortalEdge, 0};
    if (first) {
        // The new point lies one radius from the raw corner, square to the way there and towards
        // the inside. From an earlier neighbour with the way (1, 0), sign 1 turns the first side
        // to (0, 1), which is left; from a later neighbour the way points back, so the sign flips.
        const Vector r = Rotate(a, sign * kHalfPi);
        corner.adjustedFirst = Vector(e.first.x + radius * r.x, e.first.y + radius * r.y, e.first.z);
    }
    if (second) {
        const Vector r = Rotate(b, -sign * kHalfPi);
        corner.adjustedSecond = Vector(e.second.x + radius * r.x, e.second.y + radius * r.y, e.second.z);
    }
    out->push_back(corner);
}

// State 0 is not open yet, 1 open, 2 closed. The opening runs counter-clockwise from low to high,
// and high is not wrapped, so low < high holds while it is open.
struct Funnel {
    Vector apex;
    int32_t state = 0;
    float low = 0.0f, high = 0.0f;
};

// aa and ab: the angles of a and b seen from the apex.
void NAV_FunnelNarrow(Funnel* f, const Vector& a, const Vector& b, float aa, float ab) {
    if (f->state == 0) {
        // An end within 2 units of the apex gives no dependable angle, so the funnel stays
        // unopened and the next portal may open it.
        if (!(Distance2(f->apex, a) > 2.0f && Distance2(f->apex, b) > 2.0f)) return;
        const float w = Wrap(ab - aa);
        float width = w;
        // Seen from almost on the portal's own line, the width is near half a turn and its sign
        // could fall either way. It is taken as just under half a turn.
        if (std::fabs(Wrap(w - kPi)) < 0.03f) {
            width = 3.1115928f;
        } else if (width <= 0.0f) {
            // The ends coincide or are swapped as seen from here. A point portal comes this way,
            // since both its angles are equal.
            f->state = 2;
            return;
        }
        f->low = aa;
        f->high = aa + width;
        f->state = 1;
        return;
    }
    if (f->state != 1) return;
    // The first side may only move counter-clockwise, so a wider portal changes nothing. With low
    // 0.2 and high 0.5, an angle of 0.3 raises low to 0.3, while 0.6 closes the funnel.
    const float h = Wrap(aa - f->low);
    if (h > 0.0f) {
        if (f->low + h >= f->high) {
            f->state = 2;
            return;
        }
        f->low += h;
    }
    // The second side in mirror image: it moves only clockwise and closes on reaching low.
    const float l = Wrap(ab - f->high);
    if (l < 0.0f) {
        if (f->high + l <= f->low) {
            f->state = 2;
            return;
        }
        f->high += l;
    }
}

// True when the ends have changed sides as seen from the apex. An end on the apex has no angle,
// and near half a turn the sign means nothing, so both count as not reversed.
bool NAV_PortalReversed(const Vector& apex, const Vector& a, const Vector& b, float aa, float ab) {
    if ((a.x == apex.x && a.y == apex.y) || (b.x == apex.x && b.y == apex.y)) return false;
    const float g = Wrap(ab - aa);
    if (std::fabs(Wrap(g - kPi)) < 0.03f) return false;
    return g < 0.0f;
}

Vector NAV_NearerPoint2D(const Vector& apex, const Vector& a, const Vector& b) {
    return Distance2(apex, b) < Distance2(apex, a) ? b : a;
}

NavPathPoint Point(const std::vector<NavPortal>& portals, const Vector& p, int32_t k) {
    return NavPathPoint{p, k, portals[size_t(k)].kind, uint16_t(portals[size_t(k)].linkKind)};
}

// Finds the next point of the string after the apex. At least one portal must follow apexIndex.
NavPathPoint NAV_FunnelStep(const std::vector<NavPortal>& portals, int32_t apexIndex, const Vector& apex) {
    Funnel f;
    f.apex = apex;
    int32_t lastFirst = apexIndex + 1, lastSecond = apexIndex + 1;
    const int32_t count = int32_t(portals.size());
    for (int32_t k = apexIndex + 1; k < count; ++k) {
        const NavPortal& portal = portals[size_t(k)];
        const Vector& a = portal.adjustedFirst;
        const Vector& b = portal.adjustedSecond;
        // Each portal's two angles once: the tests below all read them.
        const float aa = Angle(apex, a), ab = Angle(apex, b);
        // Remembers which portal last tightened each side, for that corner is where the string
        // bends. This must come before the narrowing below, which moves the bounds being tested.
        // Until the funnel opens, both sides follow the current portal.
        if (f.state == 1) {
            if (StrictlyInside(aa, f.low, f.high)) lastFirst = k;
            if (StrictlyInside(ab, f.low, f.high)) lastSecond = k;
        } else if (f.state == 0) {
            lastFirst = lastSecond = k;
        }
        if (lastFirst == k && lastSecond == k && NAV_PortalReversed(apex, a, b, aa, ab))
            return Point(portals, NAV_NearerPoint2D(apex, a, b), k);
        NAV_FunnelNarrow(&f, a, b, aa, ab);
        if (f.state == 2) {
            // Tells which side was crossed. With the first corner at 0.2 and this portal at 0.1,
            // the way passes it clockwise and bends there; with the portal at 0.7 it bends at the
            // second corner.
            const float w = Wrap(Angle(apex, portals[size_t(lastFirst)].adjustedFirst) - ab);
            if (w > 0.0f) return Point(portals, portals[size_t(lastFirst)].adjustedFirst, lastFirst);
            return Point(portals, portals[size_t(lastSecond)].adjustedSecond, lastSecond);
        }
        // Link ends and the goal must be visited even if the funnel is still open, so no step runs
        // past them.
        if (portal.kind != kPortalEdge) return Point(portals, a, k);
    }
    // Reached when no point portal follows the apex; a list from NAV_BuildPortals ends in the goal
    // and returns earlier.
    return Point(portals, portals[size_t(lastFirst)].adjustedFirst, lastFirst);
}

}  // namespace

std::vector<NavPortal> NAV_BuildPortals(const Vector& start, const Vector& goal,
                                        const std::vector<NavCorridorEntry>& corridor, float radius,
                                        const uint8_t* base) {
    std::vector<NavPortal> portals;
    portals.reserve(corridor.size() + 1);
    portals.push_back(PointPortal(start, kPortalStart, 0));
    // Goal first: walk from the entry before the start polygon to the goal.
    for (size_t j = corridor.size(); j-- > 0;) {
        const NavCorridorEntry& c = corridor[j];
        const uint32_t how = c.code & 0xf;
        const int32_t i = int32_t((c.code >> 4) & 0xff);
        if (how == kNavStepStart) continue;
        const NavPolygon* p = c.polygon;
        if (how == kNavStepEdge) {
            NavPortal portal;
            // The edge belongs to the polygon being entered, so its vertices are taken in reverse
            // to be seen from the start side. The remainder closes the ring: edge 3 of 4 ends at
            // vertex 0.
            portal.first = NAV_PolygonVertex(p, (i + 1) % p->EdgeCount());
            portal.second = NAV_PolygonVertex(p, i);
            portal.kind = kPortalEdge;
            portal.linkKind = 0;
            const Vector d(portal.second.x - portal.first.x, portal.second.y - portal.first.y,
                           portal.second.z - portal.first.z);
            const float length = d.Length();
            // Each end moves in by the radius if something is left between them: length 400 and
            // radius 160 leave an opening of 80.
            if (2.0f * radius < length) {
                const float s = radius / length;
                portal.adjustedFirst = Vector(portal.first.x + d.x * s, portal.first.y + d.y * s, portal.first.z + d.z * s);
                portal.adjustedSecond =
                    Vector(portal.second.x - d.x * s, portal.second.y - d.y * s, portal.second.z - d.z * s);
            } else {
                // Too narrow for the radius: the opening becomes 16 units about the middle,
                // whatever the length, so a corridor through it still gives a path. An edge of no
                // length gives the middle twice.
                const Vector m((portal.first.x + portal.second.x) * 0.5f, (portal.first.y + portal.second.y) * 0.5f,
                               (portal.first.z + portal.second.z) * 0.5f);
                const Vector u = length > 0.0f ? Vector(-d.x / length, -d.y / length, -d.z / length) : Vector(0, 0, 0);
                portal.adjustedFirst = Vector(m.x + 8.0f * u.x, m.y + 8.0f * u.y, m.z + 8.0f * u.z);
                portal.adjustedSecond = Vector(m.x - 8.0f * u.x, m.y - 8.0f * u.y, m.z - 8.0f * u.z);
            }
            portals.push_back(portal);
        } else {
            const NavLink& link = p->Links()[i];
            // The link is stored with the polygon being entered, so its partner's point is where
            // the way departs and its own point is where it arrives.
            portals.push_back(PointPortal(NAV_GetLinkPartnerPoint(p, i, base), kPortalDeparture, link.kind));
            portals.push_back(PointPortal(NAV_UnpackLinkPoint(link), kPortalArrival, link.kind));
        }
    }
    portals.push_back(PointPortal(goal, kPortalGoal, 0));
    return portals;
}

void NAV_AddCornerPortals(std::vector<NavPortal>* portals, float radius) {
    std::vector<NavPortal> out;
    out.reserve(portals->size() * 2);
    for (size_t k = 0; k < portals->size(); ++k) {
        out.push_back((*portals)[k]);
        if (k + 1 == portals->size()) break;
        // These refer to the old list, which stays unchanged while out grows and is replaced after
        // the loop.
        const NavPortal& p = (*portals)[k];
        const NavPortal& q = (*portals)[k + 1];
        // Corners of both portals go between the two, those of p first, so the list keeps the
        // order of the path.
        if (p.kind == kPortalEdge) NAV_AddCornerPortal(&out, p, q, -1.0f, radius);
        if (q.kind == kPortalEdge) NAV_AddCornerPortal(&out, q, p, 1.0f, radius);
    }
    *portals = std::move(out);
}

std::vector<NavPathPoint> NAV_PullString(const std::vector<NavPortal>& portals) {
    std::vector<NavPathPoint> points;
    if (portals.empty()) return points;
    points.push_back(NavPathPoint{portals[0].adjustedFirst, 0, kPortalStart, 0});
    const int32_t last = int32_t(portals.size()) - 1;
    if (last == 0) return points;
    if (portals.size() == 2) {
        points.push_back(NavPathPoint{portals[1].adjustedFirst, 1, kPortalGoal, 0});
        return points;
    }
    Vector apex = portals[0].adjustedFirst;
    int32_t apexIndex = 0;
    while (apexIndex != last) {
        // The loop condition guarantees a portal after the apex, as the step requires.
        NavPathPoint p = NAV_FunnelStep(portals, apexIndex, apex);
        // A step always moves forward; a portal behind the apex would loop.
        if (p.portal <= apexIndex) p = Point(portals, portals[size_t(apexIndex + 1)].adjustedFirst, apexIndex + 1);
        points.push_back(p);
        apex = p.point;
        apexIndex = p.portal;
    }
    return points;
}

std::vector<NavPathSegment> NAV_BuildPathSegments(const Vector& start, const Vector& goal,
                                                  const std::vector<NavCorridorEntry>& corridor, float radius,
                                                  const uint8_t* base) {
    std::vector<NavPortal> portals = NAV_BuildPortals(start, goal, corridor, radius, base);
    NAV_AddCornerPortals(&portals, radius);
    const std::vector<NavPathPoint> points = NAV_PullString(portals);
    std::vector<NavPathSegment> segments;
    // Written as j + 1 so that an empty list does not wrap around. No point is lost: n points give
    // n - 1 segments.
    for (size_t j = 0; j + 1 < points.size(); ++j) {
        // The point after a departure is its arrival, because each step stops at the next point
        // portal. Start, departure, arrival and goal thus give a walk, a link and a walk.
        const bool link = points[j].kind == kPortalDeparture;
        segments.push_back(NavPathSegment{points[j].point, points[j + 1].point, link ? 1 : 0,
                                          uint16_t(link ? points[j].linkKind : 0)});
    }
    return segments;
}
