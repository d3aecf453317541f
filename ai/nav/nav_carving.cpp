/*
 * Cuts the footprints of obstacles out of the convex polygons of a nav piece and joins what
 * remains back into the mesh. Adding an obstacle collects the polygons in reach and hands them to
 * Carve, which rebuilds each from its data outline and the full list of obstacles on it; removing
 * one takes the same path with one id less. The geometry works on integer corners snapped to 8
 * units, so that two pieces can find a shared edge by comparing its ends. After the cutting, Carve
 * joins edges, then links, then settles regions, because the regions spread over the joined edges.
 */
#include "ai/nav/nav_carving.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "ai/nav/nav_mesh.h"
#include "ai/nav/nav_queries.h"
#include "core/math/matrix.h"
#include "platform/host/host.h"

namespace {

// Cut corners lie on multiples of 8, the step in which a record stores its corners relative to its
// origin.
constexpr int32_t kGrid = 8;
// The edge count shares a record's header with flag bits, so larger outlines are not written.
constexpr int32_t kMaxEdges = 63;
// Edge ends closer than this pair up again after a cut.
constexpr float kPairDistance = 24.0f;

// Nearest multiple of 8, halves going up: 11 gives 8, 12 gives 16 and -12 gives -8.
int32_t Snap(double v) { return int32_t(std::floor(v / kGrid + 0.5)) * kGrid; }

int64_t Cross(const NavCutVertex& a, const NavCutVertex& b, const NavCutVertex& c) {
    // Twice the signed area of the triangle a, b, c: positive when c lies left of a-b. The
    // products are taken in 64 bits, as coordinates near a million would overflow 32.
    return int64_t(b.x - a.x) * (c.y - a.y) - int64_t(b.y - a.y) * (c.x - a.x);
}

// Twice the signed area.
int64_t Area2(const NavCutOutline& o) {
    int64_t a = 0;
    for (size_t i = 0; i < o.size(); ++i) {
        const NavCutVertex& p = o[i];
        const NavCutVertex& q = o[(i + 1) % o.size()];
        // Positive for a counter-clockwise outline: the square (0,0) (8,0) (8,8) (0,8) sums to
        // 128.
        a += int64_t(p.x) * q.y - int64_t(q.x) * p.y;
    }
    return a;
}

// Repeated corners and corners that turn back (left by snapping) go, until
// the outline is convex again; a sliver without area goes wholly.
bool Tidy(NavCutOutline* o) {
    bool changed = true;
    while (changed && o->size() >= 3) {
        changed = false;
        for (size_t i = 0; i < o->size() && o->size() >= 3; ++i) {
            const size_t n = o->size();
            const NavCutVertex& a = (*o)[(i + n - 1) % n];
            const NavCutVertex& b = (*o)[i];
            const NavCutVertex& c = (*o)[(i + 1) % n];
            const int64_t cr = Cross(a, b, c);
            const int64_t dot = int64_t(b.x - a.x) * (c.x - b.x) + int64_t(b.y - a.y) * (c.y - b.y);
            // Drops a corner that repeats the one before, turns right, or runs straight back. A
            // straight corner that goes on forward stays, since a neighbouring piece may end
            // there.
            if (b == a || cr < 0 || (cr == 0 && dot <= 0)) {
                o->erase(o->begin() + long(i));
                changed = true;
                // The turns at both neighbours changed with the erase, so the scan starts over.
                // Each round takes a corner away, so it ends.
                break;
            }
        }
    }
    // Callers drop the outline on false; a clockwise one fails too, because its area is negative.
    return o->size() >= 3 && Area2(*o) > 0;
}

// Which side of the directed line a-b a point lies: > 0 left.
int64_t Side(const NavCutVertex& a, const NavCutVertex& b, const NavCutVertex& p) { return Cross(a, b, p); }

// Splits a convex outline along the line a-b into its right part (outside a
// counter-clockwise footprint) and its left part.
void Split(const NavCutOutline& q, const NavCutVertex& a, const NavCutVertex& b, NavCutOutline* right,
           NavCutOutline* left) {
    right->clear();
    left->clear();
    const size_t n = q.size();
    for (size_t i = 0; i < n; ++i) {
        const NavCutVertex& p = q[i];
        const NavCutVertex& r = q[(i + 1) % n];
        const int64_t sp = Side(a, b, p), sr = Side(a, b, r);
        // A corner exactly on the line goes to both parts, so each of them is closed along the
        // cut.
        if (sp <= 0) right->push_back(p);
        if (sp >= 0) left->push_back(p);
        if ((sp < 0 && sr > 0) || (sp > 0 && sr < 0)) {
            // Side values grow linearly along the edge, so their ratio gives the crossing: sp =
            // -30 and sr = 90 put it at -30 / -120 = 0.25 of the way from p to r.
            const double t = double(sp) / double(sp - sr);
            NavCutVertex x;
            x.x = Snap(p.x + (r.x - p.x) * t);
            x.y = Snap(p.y + (r.y - p.y) * t);
            // Both parts take the same snapped corner, so the edge between them has equal ends on
            // either side. Its flags are written later, by AssignFlags.
            right->push_back(x);
            left->push_back(x);
        }
    }
}

// Whether the interiors of two convex outlines meet.
bool Overlap(const NavCutOutline& a, const NavCutOutline& b) {
    // Convex outlines are apart when some edge of one has the whole other outline on its right or
    // on its line. Outlines that only touch therefore count as apart and are not cut. The edges of
    // both have to be tried, and both must run counter-clockwise.
    auto separated = [](const NavCutOutline& edges, const NavCutOutline& points) {
        for (size_t i = 0; i < edges.size(); ++i) {
            const NavCutVertex& p = edges[i];
            const NavCutVertex& q = edges[(i + 1) % edges.size()];
            bool allOut = true;
            for (const NavCutVertex& v : points)
                if (Side(p, q, v) > 0) {
                    allOut = false;
                    break;
                }
            if (allOut) return true;
        }
        return false;
    };
    return !separated(a, b) && !separated(b, a);
}

// A vertex of another piece lying on an edge (within the snap) goes into
// that edge, so every shared edge has
// the same two ends on both sides.
void InsertJunctions(std::vector<NavCutOutline>* pieces) {
    // A copy of the corners, so the pointer to the best one stays valid while the outlines grow.
    // Inserting adds no new positions, so the copy stays complete.
    std::vector<NavCutVertex> all;
    for (const NavCutOutline& o : *pieces) all.insert(all.end(), o.begin(), o.end());
    for (NavCutOutline& o : *pieces) {
        // Stops at 63 corners, the most a record may have. The size is read anew each round, so
        // the rest of a split edge is looked at next.
        for (size_t i = 0; i < o.size() && o.size() < size_t(kMaxEdges); ++i) {
            const NavCutVertex a = o[i];
            const NavCutVertex b = o[(i + 1) % o.size()];
            const NavCutVertex* best = nullptr;
            int64_t bestT = 0;
            const int64_t len2 = int64_t(b.x - a.x) * (b.x - a.x) + int64_t(b.y - a.y) * (b.y - a.y);
            const double len = std::sqrt(double(len2));
            for (const NavCutVertex& v : all) {
                // Snapping leaves such a vertex a few units off the line, on
                // either side; the corner it makes is far inside the 2
                // degrees a merged corner may bend.
                if (std::fabs(double(Cross(a, b, v))) / len > kGrid / 2) continue;
                // The place along the edge, scaled by its length; only values strictly between 0
                // and len2 lie inside. The smallest wins, so corners go in one after another from
                // a. On an edge from 0 to 80 with corners at 24 and 48, 24 goes in first and 48
                // then splits the edge from 24 to 80.
                const int64_t t = int64_t(v.x - a.x) * (b.x - a.x) + int64_t(v.y - a.y) * (b.y - a.y);
                if (t <= 0 || t >= len2 || v == a || v == b) continue;
                if (!best || t < bestT) {
                    best = &v;
                    bestT = t;
                }
            }
            if (best) o.insert(o.begin() + long(i) + 1, *best);
        }
    }
}

// Within the snap of the line through p and q, between its ends.
bool OnLine(const NavCutVertex& p, const NavCutVertex& q, const NavCutVertex& v) {
    const double ex = q.x - p.x, ey = q.y - p.y;
    const double len = std::sqrt(ex * ex + ey * ey);
    if (len == 0.0) return false;
    const double t = ((v.x - p.x) * ex + (v.y - p.y) * ey) / len;
    // Cross divided by the length is the distance from the line, allowed up to 6 units; along the
    // line a corner may overshoot either end by 8.
    return std::fabs(double(Cross(p, q, v))) / len <= kGrid * 0.75 && t >= -kGrid && t <= len + kGrid;
}

// A corner counts as convex unless it bends the wrong way by more than about
// 2 degrees, or turns straight back.
bool ConvexCorner(const NavCutVertex& a, const NavCutVertex& b, const NavCutVertex& c) {
    const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    const double lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
    // An edge without length has no direction, so the corner is refused and with it the merge.
    if (lu == 0.0 || lv == 0.0) return false;
    // Dividing by both lengths makes this the sine of the turn, so the limit is the same angle for
    // short and long edges.
    const double sine = (ux * vy - uy * vx) / (lu * lv);
    const double dot = ux * vx + uy * vy;
    // The constant is the sine of 2 degrees. A corner that does not turn left must also lead
    // forward, or an edge folding back on itself would pass with a sine near 0.
    return sine >= 0.034906585 * -1.0 && (sine > 0.0 || dot > 0.0);
}

bool UsedElsewhere(const std::vector<NavCutOutline>& pieces, size_t self, const NavCutVertex& v) {
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (k == self) continue;
        for (const NavCutVertex& w : pieces[k])
            if (w == v) return true;
    }
    return false;
}

// Neighbouring pieces become one while the result stays convex; straight
// corners nobody else uses go.
void MergePieces(std::vector<NavCutOutline>* pieces, const NavCutOutline& outline) {
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < pieces->size() && !merged; ++i) {
            for (size_t j = i + 1; j < pieces->size() && !merged; ++j) {
                const NavCutOutline& a = (*pieces)[i];
                const NavCutOutline& b = (*pieces)[j];
                // The shared edge runs u to v in a and v to u in b, since both outlines run
                // counter-clockwise.
                for (size_t ea = 0; ea < a.size() && !merged; ++ea) {
                    const NavCutVertex& u = a[ea];
                    const NavCutVertex& v = a[(ea + 1) % a.size()];
                    size_t eb = b.size();
                    for (size_t k = 0; k < b.size(); ++k)
                        if (b[k] == v && b[(k + 1) % b.size()] == u) eb = k;
                    if (eb == b.size()) continue;
                    // a from v round to u, then b from after u round to
                    // before v.
                    NavCutOutline m;
                    for (size_t k = 0; k < a.size(); ++k) m.push_back(a[(ea + 1 + k) % a.size()]);
                    // b[eb] is v and b[eb + 1] is u, both already taken from a, so the copy starts
                    // at 2. Two squares give 4 + 2 = 6 corners.
                    for (size_t k = 2; k < b.size(); ++k) m.push_back(b[(eb + k) % b.size()]);
                    if (int32_t(m.size()) > kMaxEdges) continue;
                    bool convex = true;
                    for (size_t k = 0; k < m.size() && convex; ++k)
                        convex = ConvexCorner(m[(k + m.size() - 1) % m.size()], m[k], m[(k + 1) % m.size()]);
                    if (!convex) continue;
                    (*pieces)[i] = m;
                    // i is below j, so the merged piece keeps its index. Setting merged ends the
                    // loops, and the search starts over on the shorter list.
                    pieces->erase(pieces->begin() + long(j));
                    merged = true;
                }
            }
        }
        if (!merged) break;
        // Straight corners between equal flags that only this piece uses and
        // that are not corners of the data outline.
        for (size_t i = 0; i < pieces->size(); ++i) {
            NavCutOutline& o = (*pieces)[i];
            for (size_t k = 0; k < o.size() && o.size() > 3;) {
                const size_t n = o.size();
                const NavCutVertex& p = o[(k + n - 1) % n];
                const NavCutVertex& c = o[(k + 1) % n];
                // Exact zero here, unlike the tolerance of ConvexCorner: dropping a corner that
                // bends slightly would shift the edge. Different flags before and after need the
                // corner between them.
                const bool straight = Cross(p, o[k], c) == 0 && p.flags == o[k].flags;
                // Corners of the data outline stay even when straight, because the polygon across
                // that edge ends there as well.
                const bool dataCorner = std::find(outline.begin(), outline.end(), o[k]) != outline.end();
                if (straight && !dataCorner && !UsedElsewhere(*pieces, i, o[k]))
                    o.erase(o.begin() + long(k));
                else
                    ++k;
            }
        }
    }
}

// Flags of each piece edge: along the data outline its edge's flags, shared
// with another piece none, anything else faces an obstacle.
void AssignFlags(std::vector<NavCutOutline>* pieces, const NavCutOutline& outline) {
    // Flags go into a copy, so the lookups read the pieces unchanged whatever order they are
    // visited in.
    std::vector<NavCutOutline> flagged = *pieces;
    for (size_t m = 0; m < pieces->size(); ++m) {
        const NavCutOutline& o = (*pieces)[m];
        for (size_t i = 0; i < o.size(); ++i) {
            const NavCutVertex& a = o[i];
            const NavCutVertex& b = o[(i + 1) % o.size()];
            uint16_t flags = kNavEdgeObstacleFlag;
            bool found = false;
            for (size_t k = 0; k < outline.size() && !found; ++k) {
                const NavCutVertex& p = outline[k];
                const NavCutVertex& q = outline[(k + 1) % outline.size()];
                // Both ends must lie on the outline edge and run the same way; without the
                // direction test an edge running back along it would take its flags.
                if (OnLine(p, q, a) && OnLine(p, q, b) &&
                    int64_t(b.x - a.x) * (q.x - p.x) + int64_t(b.y - a.y) * (q.y - p.y) > 0) {
                    found = true;
                    flags = p.flags;
                }
            }
            for (size_t k = 0; k < pieces->size() && !found; ++k) {
                if (k == m) continue;
                const NavCutOutline& other = (*pieces)[k];
                for (size_t j = 0; j < other.size() && !found; ++j)
                    if (other[j] == b && other[(j + 1) % other.size()] == a) {
                        found = true;
                        flags = 0;
                    }
            }
            flagged[m][i].flags = flags;
        }
    }
    *pieces = std::move(flagged);
}

}  // namespace

// The result is in the piece's own space, as position was made local when the obstacle was added.
// It is empty for a box out of range or one too thin to keep an area after snapping, and
// NAV_SubtractContours skips such a footprint.
NavCutOutline NAV_ObstacleFootprint(const NavObstacle& obstacle) {
    Matrix m;
    m.FromEulerXYZ(obstacle.orientation);
    std::vector<std::pair<double, double>> corners;
    for (int32_t k = 0; k < 8; ++k) {
        // The three bits of k pick the corner: k = 5 takes the upper x, the lower y and the upper
        // z.
        const Vector c((k & 1) ? obstacle.boxMax.x : obstacle.boxMin.x, (k & 2) ? obstacle.boxMax.y : obstacle.boxMin.y,
                       (k & 4) ? obstacle.boxMax.z : obstacle.boxMin.z);
        Vector w;
        MATH_TransformDirection(&w, m, c);
        const double x = double(w.x + obstacle.position.x), y = double(w.y + obstacle.position.y);
        // A box that is not where numbers reach cuts nothing.
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1.0e6 || std::fabs(y) > 1.0e6) return {};
        corners.push_back({x, y});
    }
    // The x-y convex hull (monotone chain), counter-clockwise.
    std::sort(corners.begin(), corners.end());
    // Top and bottom corners of an unrotated box fall on the same x-y, so its eight become four.
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    std::vector<std::pair<double, double>> hull(2 * corners.size() + 1);
    size_t k = 0;
    auto turn = [](const std::pair<double, double>& o, const std::pair<double, double>& a,
                   const std::pair<double, double>& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    // First pass, left to right, builds the lower chain: a corner that does not turn left is taken
    // off before the next goes on.
    for (size_t i = 0; i < corners.size(); ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], corners[i]) <= 0) --k;
        hull[k++] = corners[i];
    }
    // Back from right to left for the upper chain; t keeps this pass from taking corners off the
    // lower one.
    for (size_t i = corners.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && turn(hull[k - 2], hull[k - 1], corners[i]) <= 0) --k;
        hull[k++] = corners[i];
    }
    // The second pass ends on the corner the first began with, so the last entry is dropped.
    hull.resize(k > 0 ? k - 1 : 0);
    NavCutOutline out;
    for (const auto& h : hull) {
        NavCutVertex v;
        v.x = Snap(h.first);
        v.y = Snap(h.second);
        v.flags = kNavEdgeObstacleFlag;
        out.push_back(v);
    }
    // Rounding can make corners coincide or bend inwards, so the hull has to be tidied before it
    // is used as a convex cutter.
    if (!Tidy(&out)) out.clear();
    return out;
}

// Each footprint is cut from the pieces the ones before it left. False leaves *pieces as it was;
// true with no pieces means that the footprints cover the whole polygon.
bool NAV_SubtractContours(const NavCutOutline& polygon, const std::vector<NavCutOutline>& footprints,
                          std::vector<NavCutOutline>* pieces) {
    std::vector<NavCutOutline> current{polygon};
    bool touched = false;
    NavCutOutline right, left;
    for (const NavCutOutline& f : footprints) {
        if (f.size() < 3) continue;
        std::vector<NavCutOutline> next;
        for (NavCutOutline& q : current) {
            if (!Overlap(q, f)) {
                next.push_back(std::move(q));
                continue;
            }
            touched = true;
            NavCutOutline rest = std::move(q);
            // What lies right of a footprint edge is outside and finished; the left part goes on
            // to the next edge. What is left after the last edge lies inside the footprint and is
            // dropped. A square in the middle of a larger one leaves four pieces this way.
            for (size_t i = 0; i < f.size(); ++i) {
                Split(rest, f[i], f[(i + 1) % f.size()], &right, &left);
                if (Tidy(&right)) next.push_back(right);
                rest = left;
                // Nothing with an area remains, so the further edges have nothing to cut.
                if (!Tidy(&rest)) break;
            }
        }
        current = std::move(next);
    }
    if (touched) *pieces = std::move(current);
    return touched;
}

void NAV_ConvexPartition(std::vector<NavCutOutline>* pieces, const NavCutOutline& outline) {
    // Junctions come first, because AssignFlags recognises a shared edge only by equal ends on
    // both sides. MergePieces comes last, as it compares flags before it drops a straight corner.
    InsertJunctions(pieces);
    AssignFlags(pieces, outline);
    MergePieces(pieces, outline);
}

// False with no pieces means untouched, true with no pieces means wholly covered; RecarvePolygon
// tells the two cases apart by the return value.
bool NAV_CutPolygon(const NavCutOutline& polygon, const std::vector<NavCutOutline>& footprints,
                    std::vector<NavCutOutline>* pieces) {
    pieces->clear();
    if (polygon.size() < 3) return false;
    if (!NAV_SubtractContours(polygon, footprints, pieces)) return false;
    NAV_ConvexPartition(pieces, polygon);
    return true;
}

Vector NAV_PolygonCentroid(const NavCutOutline& outline) {
    if (outline.empty()) return Vector(0.0f, 0.0f, 0.0f);
    // Sums the triangles of a fan from the first corner, each centre weighted by its signed area.
    double a = 0.0, cx = 0.0, cy = 0.0;
    const NavCutVertex& o = outline[0];
    for (size_t i = 1; i + 1 < outline.size(); ++i) {
        const NavCutVertex& p = outline[i];
        const NavCutVertex& q = outline[i + 1];
        const double t = 0.5 * (double(p.x - o.x) * (q.y - o.y) - double(p.y - o.y) * (q.x - o.x));
        a += t;
        cx += t * (o.x + p.x + q.x) / 3.0;
        cy += t * (o.y + p.y + q.y) / 3.0;
    }
    // Without area the division below has no meaning, so the first corner stands in.
    if (a == 0.0) return Vector(float(o.x), float(o.y), 0.0f);
    return Vector(float(cx / a), float(cy / a), 0.0f);
}

// ---------------------------------------------------------------------------
// The piece's side.

namespace {

// One open edge waiting for its partner. The ends are unpacked once, when it is listed, so the
// pairing only compares positions.
struct EdgeEntry {
    NavPolygon* polygon;
    int32_t edge;
    Vector a, b;
};

bool Near(const Vector& p, const Vector& q) {
    // Tested per axis, so a corner 24 off in both x and y still counts. Height is not compared.
    return std::fabs(p.x - q.x) <= kPairDistance && std::fabs(p.y - q.y) <= kPairDistance;
}

// The polygons standing for a data polygon: its sub-polygons when carved,
// else itself.
void LivePolygons(const NavMeshPiece& piece, uint16_t index, std::vector<uint16_t>* out) {
    // A closed polygon has an entry without pieces, so it adds nothing here.
    if (const NavCarvedPolygon* c = piece.Carved(index))
        out->insert(out->end(), c->pieces.begin(), c->pieces.end());
    else
        out->push_back(index);
}

void Warn(const NavMeshPiece* piece, uint16_t polygon, const char* why) {
    char text[160];
    // The precision stops the name at 24 characters, so it needs no terminator within them.
    std::snprintf(text, sizeof text, "Warning: nav piece %.24s closes polygon %u (%s)\n", piece->data->name,
                  unsigned(polygon), why);
    HOST_DebugOutput(text);
}

}  // namespace

void NavMeshPiece::CollectPolygonsNear(const Vector& local, float radius, std::vector<uint16_t>* out) const {
    std::vector<uint16_t> candidates;
    // The tree only narrows the search by boxes; the distance to each polygon is measured below.
    NAV_TreeQueryBox(tree, Vector(local.x - radius, local.y - radius, local.z - radius),
                     Vector(local.x + radius, local.y + radius, local.z + radius), &candidates);
    for (uint16_t i : candidates) {
        const NavPolygon* p = Polygon(i);
        Vector c = NAV_ClosestPointOnPolygon2D(p, local);
        // Height counts only beyond 576 above or 288 below.
        c.z = std::clamp(local.z, c.z - 288.0f, c.z + kNavPolygonHeight);
        // A place 300 below the polygon is clamped to 288 below, so only the remaining 12 count as
        // height.
        const float dx = local.x - c.x, dy = local.y - c.y, dz = local.z - c.z;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) <= radius &&
            std::find(out->begin(), out->end(), i) == out->end())
            out->push_back(i);
    }
}

NavObstacle* NavMeshPiece::AddObstacle(const Vector& position, const Vector& orientation, const Vector& boxMin,
                                       const Vector& boxMax) {
    const Vector local = ToLocal(position);
    const float dx = boxMax.x - boxMin.x, dy = boxMax.y - boxMin.y, dz = boxMax.z - boxMin.z;
    const float r = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
    std::vector<uint16_t> polygons;
    CollectPolygonsNear(local, r, &polygons);
    // No polygon in reach: nothing has been allocated or registered yet, so null is the whole
    // result.
    if (polygons.empty()) return nullptr;
    NavObstacle* o = new NavObstacle;
    o->position = local;
    o->orientation = orientation;
    o->boxMin = boxMin;
    o->boxMax = boxMax;
    o->footprintRadius = std::max(std::hypot(boxMin.x, boxMin.y), std::hypot(boxMax.x, boxMax.y)) + 16.0f;
    o->piece = this;
    // The id is the index into obstacleTable and is stored in the carvings, so entries never
    // shift; a freed one is used again.
    auto freeId = std::find(obstacleTable.begin(), obstacleTable.end(), nullptr);
    if (freeId == obstacleTable.end()) {
        o->id = uint32_t(obstacleTable.size());
        obstacleTable.push_back(o);
    } else {
        o->id = uint32_t(freeId - obstacleTable.begin());
        *freeId = o;
    }
    obstacles.push_back(o);
    // The table entry must exist before this call, because RecarvePolygon looks the footprint up
    // by id.
    Carve(o, polygons, true);
    // Carve has added the data neighbours it drew in, so the list is kept only now; removal needs
    // all of them.
    o->cutPolygons = std::move(polygons);
    return o;
}

void NavMeshPiece::RemoveObstacle(NavObstacle* obstacle) {
    if (!obstacle) return;
    // Only compares pointers, so an obstacle not in this piece is ignored without being read.
    auto it = std::find(obstacles.begin(), obstacles.end(), obstacle);
    if (it == obstacles.end()) return;
    obstacles.erase(it);
    // Carve still reads the id and the polygon list of the obstacle, so the table entry and the
    // object go afterwards.
    Carve(obstacle, obstacle->cutPolygons, false);
    obstacleTable[obstacle->id] = nullptr;
    delete obstacle;
}

std::vector<std::vector<NavLink>> NAV_DistributeLinks(const NavPolygon* p, const std::vector<NavCutOutline>& pieces) {
    // Each link goes to the piece nearest to its point.
    const int32_t linkCount = NAV_CountLinks(p);
    // One list for each piece, in the same order. There must be at least one piece, or the last
    // step would index an empty vector; RecarvePolygon closes the polygon before it gets that far.
    std::vector<std::vector<NavLink>> links(pieces.size());
    for (int32_t l = 0; l < linkCount; ++l) {
        const Vector lp = NAV_UnpackLinkPoint(p->Links()[l]);
        size_t best = 0;
        float bestDistance = FLT_MAX;
        for (size_t k = 0; k < pieces.size(); ++k) {
            float d = 0.0f;
            // A point left of or on all edges is inside, at distance 0. Only for points outside
            // are the edges measured.
            bool inside = true;
            for (size_t i = 0; i < pieces[k].size(); ++i) {
                const NavCutVertex& a = pieces[k][i];
                const NavCutVertex& b = pieces[k][(i + 1) % pieces[k].size()];
                if ((b.x - a.x) * (lp.y - a.y) - (b.y - a.y) * (lp.x - a.x) < 0.0f) inside = false;
            }
            if (!inside) {
                d = FLT_MAX;
                for (size_t i = 0; i < pieces[k].size(); ++i) {
                    const NavCutVertex& a = pieces[k][i];
                    const NavCutVertex& b = pieces[k][(i + 1) % pieces[k].size()];
                    d = std::min(d, NAV_SegmentDistance2D(lp, Vector(float(a.x), float(a.y), lp.z),
                                                          Vector(float(b.x), float(b.y), lp.z)));
                }
            }
            // Strictly less, so a point on an edge shared by two pieces goes to the first, and
            // each link is handed out once.
            if (d < bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        links[best].push_back(p->Links()[l]);
    }
    return links;
}

void NAV_WriteCarvedPolygons(NavMeshPiece* owner, const NavPolygon* p, const std::vector<NavCutOutline>& pieces,
                             const std::vector<std::vector<NavLink>>& links, uint8_t* block,
                             const std::vector<uint32_t>& offsets, std::vector<uint16_t>* indices) {
    const Vector origin = NAV_UnpackVertex(p->origin);
    // Polygon indices count steps of 4 bytes from polygonBase: a record at byte 400 has index 100.
    const uint32_t first = uint32_t(block - owner->polygonBase);
    for (size_t k = 0; k < pieces.size(); ++k) {
        const NavCutOutline& piece = pieces[k];
        NavPolygon* q = reinterpret_cast<NavPolygon*>(block + offsets[k]);
        const Vector c = NAV_PolygonCentroid(piece);
        // The origin is rounded to 128, a multiple of the grid, so corner offsets stay whole
        // steps. A centre at x = 200 gives 256; a corner at 160 is then -96 / 8 = -12, kept in 13
        // bits as 0x1ff4.
        const int32_t ox = int32_t(std::floor(c.x / 128.0f + 0.5f)) * 128;
        const int32_t oy = int32_t(std::floor(c.y / 128.0f + 0.5f)) * 128;
        q->origin = NAV_PackVertex(Vector(float(ox), float(oy), origin.z));
        q->carved = 0;
        q->header = uint16_t(piece.size() | (links[k].empty() ? 0 : kNavHasLinks));
        q->SetRegion(p->Region());
        q->cost = kNavCostUnreached;
        for (size_t i = 0; i < piece.size(); ++i) {
            NavEdge& e = q->Edges()[i];
            e.x = uint16_t(((piece[i].x - ox) / kGrid) & 0x1fff);
            // The low 13 bits hold the corner and the flags are joined on above them.
            e.y = uint16_t((((piece[i].y - oy) / kGrid) & 0x1fff) | piece[i].flags);
            e.neighbour = kNavNone;
            // The other piece of this cut with the same edge reversed.
            const NavCutVertex& a = piece[i];
            const NavCutVertex& b = piece[(i + 1) % piece.size()];
            for (size_t m = 0; m < pieces.size() && e.neighbour == kNavNone; ++m) {
                if (m == k) continue;
                for (size_t j = 0; j < pieces[m].size(); ++j)
                    if (pieces[m][j] == b && pieces[m][(j + 1) % pieces[m].size()] == a)
                        e.neighbour = uint16_t((first + offsets[m]) / 4);
            }
        }
        for (size_t l = 0; l < links[k].size(); ++l) {
            NavLink link = links[k][l];
            // The links come from one list split over several pieces, so the end mark is cleared
            // everywhere and set again on the last link of each piece.
            link.x = uint16_t((link.x & ~kNavLinkLast) | (l + 1 == links[k].size() ? kNavLinkLast : 0));
            link.target = kNavNone;
            // Keeps the low 9 bits, the connection id, by which NAV_RestitchLinks finds the two
            // ends again.
            link.partner &= 0x1ff;
            q->Links()[l] = link;
        }
        indices->push_back(uint16_t((first + offsets[k]) / 4));
    }
}

// Rebuilds one polygon from its data record, never from earlier pieces, so the result depends on
// the obstacles and on how the neighbours are split now. Indices of the old pieces are stale
// afterwards; Carve has to restitch edges and links.
void NavMeshPiece::RecarvePolygon(uint16_t index, const std::vector<uint32_t>& obstacleIds) {
    if (auto it = carved.find(index); it != carved.end()) {
        if (it->second.block) CarveFree(it->second.block);
        subPolygonCount -= int32_t(it->second.pieces.size());
        carved.erase(it);
    }
    // With no obstacle left the polygon stands whole again, and dropping the old carving was all
    // there was to do.
    if (obstacleIds.empty()) return;
    NavPolygon* p = Polygon(index);
    const int32_t n = p->EdgeCount();
    if (n == 0) return;
    NavCutOutline outline;
    for (int32_t i = 0; i < n; ++i) {
        const Vector v = NAV_PolygonVertex(p, i);
        outline.push_back(NavCutVertex{int32_t(v.x), int32_t(v.y), uint16_t(p->Edges()[i].y & kNavEdgeFlags)});
    }
    // Where a neighbour's pieces split an edge, the point goes into the
    // outline, so both sides of the edge have the same ends.
    bool joined = false;
    {
        NavCutOutline withJunctions;
        for (int32_t i = 0; i < n; ++i) {
            const NavCutVertex a = outline[size_t(i)], b = outline[size_t((i + 1) % n)];
            withJunctions.push_back(a);
            // The slots follow the record layout in steps of 4 bytes: 12 bytes of head make 3,
            // each edge of 8 bytes makes 2. Edge 2 of polygon 100 is at 107.
            const uint16_t nb = dataNeighbours[size_t(index) + 3 + 2 * size_t(i)];
            const NavCarvedPolygon* c = nb == kNavNone ? nullptr : Carved(nb);
            if (!c) continue;
            const int64_t len2 = int64_t(b.x - a.x) * (b.x - a.x) + int64_t(b.y - a.y) * (b.y - a.y);
            std::vector<std::pair<int64_t, NavCutVertex>> points;
            for (uint16_t s : c->pieces) {
                const NavPolygon* q = Polygon(s);
                for (int32_t k = 0; k < q->EdgeCount(); ++k) {
                    const Vector w = NAV_PolygonVertex(q, k);
                    // The new corner takes the flags of the edge it splits, so both halves keep
                    // them.
                    NavCutVertex v{int32_t(w.x), int32_t(w.y), a.flags};
                    const int64_t t = int64_t(v.x - a.x) * (b.x - a.x) + int64_t(v.y - a.y) * (b.y - a.y);
                    // Keeps only corners strictly between the ends; the next line drops those more
                    // than 4 units off the edge.
                    if (t <= 0 || t >= len2 || v == a || v == b) continue;
                    if (std::fabs(double(Cross(a, b, v))) / std::sqrt(double(len2)) > kGrid / 2) continue;
                    // Two pieces of the neighbour that meet on the edge both bring the corner, but
                    // it may go in only once.
                    if (std::find_if(points.begin(), points.end(), [&](const auto& e) { return e.second == v; }) ==
                        points.end())
                        points.push_back({t, v});
                }
            }
            // Corners were found in piece order; the outline needs them in order from a to b.
            std::sort(points.begin(), points.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
            for (const auto& e : points) withJunctions.push_back(e.second);
            joined = joined || !points.empty();
        }
        outline = std::move(withJunctions);
    }
    if (int32_t(outline.size()) > kMaxEdges) outline.resize(0);
    std::vector<NavCutOutline> footprints;
    for (uint32_t id : obstacleIds) footprints.push_back(NAV_ObstacleFootprint(*obstacleTable[id]));
    std::vector<NavCutOutline> pieces;
    if (!NAV_CutPolygon(outline, footprints, &pieces)) {
        if (!joined || outline.empty()) return;
        // Untouched, but its edge meets split pieces: it stands as one piece
        // of its own outline while they do.
        pieces = {outline};
    }

    NavCarvedPolygon carving;
    carving.obstacles = obstacleIds;
    // Leaves an entry without pieces, so the polygon drops out of the live mesh while its obstacle
    // ids stay on record. It moves carving away, so the caller has to return at once.
    auto close = [&](const char* why) {
        Warn(this, index, why);
        carving.pieces.clear();
        carving.block = nullptr;
        carved[index] = std::move(carving);
    };
    if (pieces.empty()) return close("covered by obstacles");
    for (const NavCutOutline& piece : pieces)
        if (int32_t(piece.size()) > kMaxEdges) return close("too many edges");

    const std::vector<std::vector<NavLink>> links = NAV_DistributeLinks(p, pieces);

    // The block: the records, then the obstacle ids.
    std::vector<uint32_t> offsets;
    uint32_t size = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        offsets.push_back(size);
        // 12 bytes of head, 8 per edge and 12 per link: a piece with 4 edges and 1 link takes 12 +
        // 32 + 12 = 56.
        size += 12 + 8 * uint32_t(pieces[k].size()) + 12 * uint32_t(links[k].size());
    }
    const uint32_t recordBytes = (size + 3) & ~3u;
    // Room for a count and one 4-byte id per obstacle behind the records.
    size = recordBytes + 4 + 4 * uint32_t(obstacleIds.size());
    uint8_t* block = CarveAllocate(size);
    if (!block) return close("carving region full");
    const uint32_t first = uint32_t(block - polygonBase);
    // An index has 16 bits and kNavNone is reserved, so the last record must start on a multiple
    // of 4 at or below that limit. The block is given back before the polygon is closed.
    if (first % 4 || first + uint64_t(offsets.back()) > uint64_t(kNavNone - 1) * 4) {
        CarveFree(block);
        return close("beyond the polygon indices");
    }
    // Clears the block first, because the writer only sets the fields it knows.
    std::memset(block, 0, size);
    NAV_WriteCarvedPolygons(this, p, pieces, links, block, offsets, &carving.pieces);
    uint32_t* ids = reinterpret_cast<uint32_t*>(block + recordBytes);
    ids[0] = uint32_t(obstacleIds.size());
    for (size_t i = 0; i < obstacleIds.size(); ++i) ids[i + 1] = obstacleIds[i];
    carving.block = block;
    // Counterpart of the subtraction at the top, which takes the same number off when the carving
    // is replaced.
    subPolygonCount += int32_t(carving.pieces.size());
    carved[index] = std::move(carving);
}

void NAV_RestitchEdges(NavMeshPiece* piece, const std::vector<uint16_t>& polygons, const std::set<uint16_t>& inCut,
                       const std::set<uint16_t>& before) {
    // The outside: the live polygons standing on the data neighbours of the
    // cut polygons. Their edges, the open edges of the new pieces and the
    // edges of the polygons left whole pair up by their ends.
    std::vector<uint16_t> outside;
    for (uint16_t i : polygons) {
        const NavPolygon* p = piece->Polygon(i);
        for (int32_t e = 0; e < p->EdgeCount(); ++e) {
            const uint16_t nb = piece->dataNeighbours[size_t(i) + 3 + 2 * size_t(e)];
            // Neighbours inside the cut are listed from polygons further down, so only those
            // beyond it belong outside.
            if (nb == kNavNone || inCut.count(nb)) continue;
            std::vector<uint16_t> v;
            LivePolygons(*piece, nb, &v);
            for (uint16_t o : v)
                if (std::find(outside.begin(), outside.end(), o) == outside.end()) outside.push_back(o);
        }
    }

    std::vector<EdgeEntry> entries;
    auto add_entry = [&](uint16_t index, int32_t e) {
        NavPolygon* p = piece->Polygon(index);
        const int32_t n = p->EdgeCount();
        entries.push_back({p, e, NAV_PolygonVertex(p, e), NAV_PolygonVertex(p, (e + 1) % n)});
    };
    for (uint16_t o : outside) {
        NavPolygon* p = piece->Polygon(o);
        for (int32_t e = 0; e < p->EdgeCount(); ++e) {
            const NavEdge& edge = p->Edges()[e];
            if (edge.y & kNavEdgeFlags) continue;
            // Edges of outside polygons are reopened only where they led into the cut: to nothing,
            // to a piece that no longer exists, or to a polygon now carved. Their other joins
            // stay.
            if (edge.neighbour == kNavNone || before.count(edge.neighbour) || inCut.count(edge.neighbour))
                add_entry(o, e);
        }
    }
    for (uint16_t i : polygons) {
        const NavCarvedPolygon* c = piece->Carved(i);
        if (!c) {
            // Left whole, its edges may still name pieces that are gone, so each edge without
            // flags is paired anew.
            NavPolygon* p = piece->Polygon(i);
            for (int32_t e = 0; e < p->EdgeCount(); ++e)
                if (!(p->Edges()[e].y & kNavEdgeFlags)) add_entry(i, e);
            continue;
        }
        for (uint16_t s : c->pieces) {
            NavPolygon* p = piece->Polygon(s);
            // Edges between pieces of the same cut were joined when the records were written; only
            // the open ones are listed.
            for (int32_t e = 0; e < p->EdgeCount(); ++e)
                if (!(p->Edges()[e].y & kNavEdgeFlags) && p->Edges()[e].neighbour == kNavNone) add_entry(s, e);
        }
    }
    while (!entries.empty()) {
        EdgeEntry x = entries.back();
        entries.pop_back();
        NavEdge& ex = x.polygon->Edges()[x.edge];
        // Cleared first, so an edge that finds no partner ends up closed instead of keeping a
        // stale index.
        ex.neighbour = kNavNone;
        for (size_t k = entries.size(); k-- > 0;) {
            const EdgeEntry& y = entries[k];
            if (y.polygon == x.polygon) continue;
            // Ends may match in either direction. Neighbours normally run opposite ways, and the
            // 24 units of play absorb what snapping moved.
            if ((Near(x.a, y.a) && Near(x.b, y.b)) || (Near(x.a, y.b) && Near(x.b, y.a))) {
                ex.neighbour = piece->IndexOf(y.polygon);
                y.polygon->Edges()[y.edge].neighbour = piece->IndexOf(x.polygon);
                // y refers into this vector, so both neighbours are written before the erase. With
                // the partner gone from the list, an edge is joined once.
                entries.erase(entries.begin() + long(k));
                break;
            }
        }
    }
}

void NAV_RestitchLinks(NavMeshPiece* piece, const std::set<uint16_t>& connections) {
    // The two live ends of every connection through the cut find each other
    // again; an end whose partner is closed has no target.
    if (connections.empty()) return;
    struct End {
        NavPolygon* polygon;
        int32_t link;
    };
    // One list for each value of the 9-bit connection id.
    std::vector<std::vector<End>> ends(512);
    auto collect = [&](uint16_t index, NavPolygon* p) {
        for (int32_t l = 0; l < NAV_CountLinks(p); ++l) {
            const uint16_t id = p->Links()[l].partner & 0x1ff;
            if (connections.count(id)) ends[id].push_back({piece->Polygon(index), l});
        }
    };
    // The other end may lie in a polygon far from the cut, so the whole piece is searched. Closed
    // polygons have no pieces and add no end.
    piece->ForEachPolygon([&](uint16_t index, NavPolygon* p) {
        if (const NavCarvedPolygon* c = piece->Carved(index)) {
            for (uint16_t s : c->pieces) collect(s, piece->Polygon(s));
        } else {
            collect(index, p);
        }
    });
    for (uint16_t id : connections) {
        std::vector<End>& e = ends[id];
        for (End& end : e) {
            NavLink& l = end.polygon->Links()[end.link];
            l.target = kNavNone;
            l.partner = uint16_t(l.partner & 0x1ff);
        }
        // Ends pair in order; a lone end (its partner closed) keeps none.
        for (size_t k = 0; k + 1 < e.size(); k += 2) {
            NavLink& a = e[k].polygon->Links()[e[k].link];
            NavLink& b = e[k + 1].polygon->Links()[e[k + 1].link];
            a.target = piece->IndexOf(e[k + 1].polygon);
            // The partner's link number goes above the 9 bits of the id: link 3 on connection 20
            // gives 3 * 512 + 20 = 1556.
            a.partner = uint16_t((e[k + 1].link << 9) | id);
            b.target = piece->IndexOf(e[k].polygon);
            b.partner = uint16_t((e[k].link << 9) | id);
        }
    }
}

void NAV_FloodAssignRegion(NavMeshPiece* piece, NavPolygon* start, uint8_t region) {
    // Ids merged into one (a part once cut off and joined again) flood as
    // one.
    auto sameRegion = [piece](uint8_t a, uint8_t b) {
        // "No region" matches only itself, and it must not be used as an index into regionRemap.
        if (a == kNavNoRegion || b == kNavNoRegion) return a == b;
        return piece->regionRemap[a] == piece->regionRemap[b];
    };
    // Read before the flood overwrites it, since the neighbours are compared with the old id.
    const uint8_t old = start->Region();
    std::vector<NavPolygon*> stack{start};
    start->header &= uint16_t(~kNavHeaderMark);
    while (!stack.empty()) {
        NavPolygon* p = stack.back();
        stack.pop_back();
        p->SetRegion(region);
        for (int32_t e = 0; e < p->EdgeCount(); ++e) {
            const NavEdge& edge = p->Edges()[e];
            if ((edge.y & kNavEdgeFlags) || edge.neighbour == kNavNone) continue;
            NavPolygon* q = piece->Polygon(edge.neighbour);
            // Only marked polygons are entered, so the flood stays inside the cut and reaches the
            // rest of the region only by keeping its id.
            if (!(q->header & kNavHeaderMark) || !sameRegion(q->Region(), old)) continue;
            // The mark goes when a polygon is pushed, not when it is popped, so none enters the
            // stack twice.
            q->header &= uint16_t(~kNavHeaderMark);
            stack.push_back(q);
        }
    }
}

void NAV_AssignCarvedRegions(NavMeshPiece* piece, const std::vector<uint16_t>& current) {
    // Each connected part of the cut keeps the region its polygons had; a
    // second part of one region, cut off from the first, takes a new id
    // merged with the old one. Parts that still touch the rest of their
    // region come first, so they keep the id.
    std::vector<NavPolygon*> marked;
    for (uint16_t i : current) {
        NavPolygon* p = piece->Polygon(i);
        // The mark means "in the cut and without a settled region"; each flood clears it, and the
        // second pass below leaves none set.
        p->header |= kNavHeaderMark;
        marked.push_back(p);
    }
    bool used[256] = {};
    // Notes the ids of all live polygons, so that a new id cannot collide with one in use
    // elsewhere in the piece.
    piece->ForEachPolygon([&](uint16_t index, NavPolygon* p) {
        if (const NavCarvedPolygon* c = piece->Carved(index)) {
            for (uint16_t s : c->pieces) used[piece->Polygon(s)->Region()] = true;
        } else {
            used[p->Region()] = true;
        }
    });
    auto freshId = [&]() -> uint8_t {
        for (int32_t r = 0; r < 255; ++r)
            if (!used[r]) return uint8_t(r);
        return kNavNoRegion;
    };
    // True when an open edge leads to an unmarked polygon with the same id, that is, to the part
    // of the region the cut did not touch.
    auto attached = [&](const NavPolygon* p) {
        for (int32_t e = 0; e < p->EdgeCount(); ++e) {
            const NavEdge& edge = p->Edges()[e];
            if ((edge.y & kNavEdgeFlags) || edge.neighbour == kNavNone) continue;
            const NavPolygon* q = piece->Polygon(edge.neighbour);
            if (!(q->header & kNavHeaderMark) && q->Region() == p->Region()) return true;
        }
        return false;
    };
    std::vector<NavPolygon*> flooded;
    std::set<uint8_t> assigned;
    // The first pass takes only attached parts, the second whatever is still marked.
    for (int32_t pass = 0; pass < 2; ++pass)
        for (NavPolygon* p : marked) {
            if (!(p->header & kNavHeaderMark) || (pass == 0 && !attached(p))) continue;
            uint8_t region = p->Region();
            if (region == kNavNoRegion) {
                NAV_FloodAssignRegion(piece, p, region);
                continue;
            }
            // If region 4 falls into two parts, the first flooded keeps 4 and the second gets an
            // unused id, say 7, which is merged with 4 before its polygons are written.
            if (assigned.count(region)) {
                const uint8_t fresh = freshId();
                piece->MergeRegion(fresh, region);
                region = fresh;
            }
            NAV_FloodAssignRegion(piece, p, region);
            used[region] = true;
            assigned.insert(region);
            flooded.push_back(p);
        }
    // Runs after all floods, so the links are updated from final ids; one call for each flooded
    // part.
    for (NavPolygon* p : flooded) piece->UpdateRegionLinks(p);
}

void NavMeshPiece::Carve(NavObstacle* obstacle, std::vector<uint16_t>& polygons, bool add) {
    std::set<uint16_t> inCut(polygons.begin(), polygons.end());
    // The live indices before any cutting. They have to be gathered now, because recarving frees
    // the old pieces, and NAV_RestitchEdges needs them to recognise stale neighbours.
    std::set<uint16_t> before;
    for (uint16_t i : polygons) {
        std::vector<uint16_t> v;
        LivePolygons(*this, i, &v);
        before.insert(v.begin(), v.end());
    }
    // The connections that end in the cut, to pair again afterwards.
    std::set<uint16_t> connections;
    for (uint16_t i : polygons) {
        const NavPolygon* p = Polygon(i);
        for (int32_t l = 0; l < NAV_CountLinks(p); ++l) connections.insert(p->Links()[l].partner & 0x1ff);
    }

    // Runs parallel to polygons, so that the last cutting pass can use the same ids for each
    // polygon.
    std::vector<std::vector<uint32_t>> lists;
    for (uint16_t i : polygons) {
        std::vector<uint32_t> ids;
        if (const NavCarvedPolygon* c = Carved(i)) ids = c->obstacles;
        if (add)
            ids.push_back(obstacle->id);
        else
            ids.erase(std::remove(ids.begin(), ids.end(), obstacle->id), ids.end());
        lists.push_back(ids);
        RecarvePolygon(i, ids);
    }
    // The data neighbours join the cut: one whose edge the new pieces split
    // stands as one piece of its own outline with the split points in it, so
    // the halves of the edge pair up; one already carved is cut again against
    // the new pieces. Adding, each takes the obstacle into its list, so its
    // removal restores them.
    const size_t count = polygons.size();
    // count was taken before the list grows, so only direct neighbours of the given polygons join
    // and the cut does not spread further.
    for (size_t k = 0; k < count; ++k) {
        const uint16_t i = polygons[k];
        const NavPolygon* p = Polygon(i);
        for (int32_t e = 0; e < p->EdgeCount(); ++e) {
            const uint16_t nb = dataNeighbours[size_t(i) + 3 + 2 * size_t(e)];
            if (nb == kNavNone || inCut.count(nb)) continue;
            std::vector<uint32_t> ids;
            if (const NavCarvedPolygon* c = Carved(nb)) ids = c->obstacles;
            if (add) ids.push_back(obstacle->id);
            // Without an obstacle the neighbour has no carving to renew, so it stays out of the
            // cut.
            if (ids.empty()) continue;
            std::vector<uint16_t> old;
            LivePolygons(*this, nb, &old);
            before.insert(old.begin(), old.end());
            RecarvePolygon(nb, ids);
            polygons.push_back(nb);
            lists.push_back(ids);
            inCut.insert(nb);
        }
    }
    // Once more, now that every neighbour has its final pieces.
    for (size_t k = 0; k < polygons.size(); ++k) RecarvePolygon(polygons[k], lists[k]);

    std::vector<uint16_t> current;
    for (uint16_t i : polygons) LivePolygons(*this, i, &current);
    // Edges come before regions, because the flood follows neighbour indices; links come before
    // them too, since UpdateRegionLinks runs at the end of the region step.
    NAV_RestitchEdges(this, polygons, inCut, before);
    NAV_RestitchLinks(this, connections);
    NAV_AssignCarvedRegions(this, current);
}

// ---------------------------------------------------------------------------
// Manager level.

NavObstacle* NavMesh::AddObstacle(const Vector& position, const Vector& orientation, const Vector& boxMin,
                                  const Vector& boxMax) {
    // The nearest polygon decides which piece gets the obstacle, and only that piece is cut. Null
    // when no polygon is found or the piece has none in reach of the box.
    const NavLocation at = FindNearestPolygon(position);
    if (!at) return nullptr;
    return at.piece->AddObstacle(position, orientation, boxMin, boxMax);
}

void NavMesh::RemoveObstacle(NavObstacle* obstacle) {
    // The obstacle remembers its piece, so no search is needed; it is deleted there, and the
    // pointer must not be used afterwards.
    if (obstacle && obstacle->piece) obstacle->piece->RemoveObstacle(obstacle);
}
