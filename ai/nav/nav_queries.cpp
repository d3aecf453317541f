/*
 * Answers where a point lies on the mesh, how far it is from a wall and how far a line can go. A
 * mesh query tries pieces in order of distance, each piece searches its tree for the nearest data
 * polygon, and a carved one is then narrowed to a sub-polygon. The wall queries flood outwards
 * from a polygon over its edges' neighbours. They share a mark bit in the polygons themselves, so
 * they change the block while they run and must clear every mark before returning. Below the piece
 * level all points are local.
 */
#include "ai/nav/nav_queries.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

float Distance3(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float Distance2(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Any axis other than 0 or 1 reads z; NAV_CheckBlock admits only 0 to 2 in the tree.
float Axis(const Vector& v, int32_t k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

NavPolygon* PolygonAt(uint8_t* base, uint16_t index) {
    return reinterpret_cast<NavPolygon*>(base + uint32_t(index) * 4);
}

// Clears the flood marks of the visited polygons; two floods never overlap.
void ClearMarks(const std::vector<NavPolygon*>& visited) {
    // Removes only the mark and keeps the other bits of cost. A marked polygon left out of the
    // list would be skipped by the next flood.
    for (NavPolygon* p : visited) p->cost &= uint16_t(~kNavCostMark);
}

}  // namespace

// 0 for a point inside the box. Each minimum must not exceed its maximum, as std::clamp requires.
float NAV_BoxDistance(const Vector& point, const Vector& boxMin, const Vector& boxMax) {
    const Vector c(std::clamp(point.x, boxMin.x, boxMax.x), std::clamp(point.y, boxMin.y, boxMax.y),
                   std::clamp(point.z, boxMin.z, boxMax.z));
    return Distance3(point, c);
}

Vector NAV_ClosestPointOnSegment(const Vector& point, const Vector& a, const Vector& b) {
    const Vector d(b.x - a.x, b.y - a.y, b.z - a.z);
    const float length = d.Length();
    // Without this the division below would be by zero.
    if (length == 0.0f) return a;
    const Vector u(d.x / length, d.y / length, d.z / length);
    // t is the distance along the segment from a, not a fraction, hence the comparison with
    // length. From (0,0,0) to (100,0,0), the point (30,40,0) gives t = 30 and so (30,0,0).
    const float t = (point.x - a.x) * u.x + (point.y - a.y) * u.y + (point.z - a.z) * u.z;
    if (t <= 0.0f) return a;
    if (t >= length) return b;
    return Vector(a.x + t * u.x, a.y + t * u.y, a.z + t * u.z);
}

float NAV_SegmentDistance2D(const Vector& point, const Vector& a, const Vector& b) {
    // The closest point is found in 3D and only then measured flat. A polygon's edges are level,
    // so for them the point's height doesn't affect the result.
    return Distance2(point, NAV_ClosestPointOnSegment(point, a, b));
}

// Visits the nearer side of each split first, so that a close polygon is found early and whole
// branches can be dropped. Returns kNavNone when the tree is empty or no polygon passes the set.
uint16_t NAV_TreeFindNearest(const NavTreeNode* root, const Vector& point, const uint8_t* base,
                             const NavRegionSet* set, const NavMeshPiece* piece) {
    if (!root) return kNavNone;
    // bound is the least distance that a polygon under the node can have, as far as the splits
    // above it tell.
    struct Entry {
        const NavTreeNode* node;
        float bound;
    };
    // The tree was checked at load; its depth is the data's, so the stack
    // grows as it needs.
    std::vector<Entry> stack;
    stack.reserve(64);
    stack.push_back({root, 0.0f});
    float best = FLT_MAX;
    uint16_t found = kNavNone;
    while (!stack.empty()) {
        const Entry e = stack.back();
        stack.pop_back();
        // Tested again here because best may have shrunk since the entry was pushed.
        if (e.bound > best) continue;
        const NavTreeNode* n = e.node;
        if (n->right == 0) {
            const float d = NAV_PolygonDistance(n->value, point, base, set, piece);
            // The strict comparison keeps out polygons at FLT_MAX, and on a tie keeps the one
            // found first.
            if (d < best) {
                best = d;
                found = n->value;
                if (d == 0.0f) return found;
            }
            continue;
        }
        const float v = Axis(point, n->value);
        // How far the point lies beyond each side's edge on this axis, negative when it is within.
        // With leftMax 100, rightMin 120 and v = 1000, a is 200 and b is -40. The left is pushed
        // first and the right is searched first; if that finds something at 150, the left entry
        // with bound 200 is dropped.
        const float a = v - float(n->leftMax * 8);
        const float b = float(n->rightMin * 8) - v;
        const NavTreeNode* left = n + 1;
        const NavTreeNode* right = n + n->right;
        if (a > b) {
            // A parent's bound holds for its children too, so the larger of the two is kept.
            if (a < best) stack.push_back({left, std::max(e.bound, a)});
            if (b < best) stack.push_back({right, std::max(e.bound, b)});
        } else {
            if (b < best) stack.push_back({right, std::max(e.bound, b)});
            if (a < best) stack.push_back({left, std::max(e.bound, a)});
        }
    }
    return found;
}

void NAV_TreeQueryBox(const NavTreeNode* root, const Vector& boxMin, const Vector& boxMax,
                      std::vector<uint16_t>* out) {
    if (!root) return;
    std::vector<const NavTreeNode*> stack{root};
    while (!stack.empty()) {
        const NavTreeNode* n = stack.back();
        stack.pop_back();
        if (n->right == 0) {
            // Leaves are added without a test of their own, so the result is a list of candidates
            // that may include polygons outside the box. It is appended to what the caller already
            // has.
            out->push_back(n->value);
            continue;
        }
        // Equality counts, so a side that only touches the box is searched. The left child is
        // pushed last and so comes out first.
        if (float(n->rightMin * 8) <= Axis(boxMax, n->value)) stack.push_back(n + n->right);
        if (float(n->leftMax * 8) >= Axis(boxMin, n->value)) stack.push_back(n + 1);
    }
}

// Searches outwards for the nearest edge without a neighbour, measured flat. A point outside the
// polygon comes back unchanged, as does one whose connected polygons have no wall; DistanceToWall
// then gives 0.
Vector NAV_NearestWallPoint(const Vector& point, NavPolygon* polygon, uint8_t* base) {
    if (!NAV_PointInPolygon(polygon, point)) return point;
    float best = FLT_MAX;
    Vector result = point;
    std::vector<NavPolygon*> queue{polygon};
    polygon->cost |= kNavCostMark;
    // Goes by position because the queue grows during the loop. It also serves as the list of
    // marked polygons for ClearMarks.
    for (size_t at = 0; at < queue.size(); ++at) {
        NavPolygon* p = queue[at];
        const int32_t n = p->EdgeCount();
        for (int32_t i = 0; i < n; ++i) {
            if (p->Edges()[i].neighbour != kNavNone) continue;
            const Vector c =
                NAV_ClosestPointOnSegment(point, NAV_PolygonVertex(p, i), NAV_PolygonVertex(p, (i + 1) % n));
            const float d = Distance2(point, c);
            if (d < best) {
                best = d;
                result = c;
            }
        }
        // Runs after the polygon's own walls have been measured, so best is as small as it can be
        // before deciding where to go on.
        for (int32_t i = 0; i < n; ++i) {
            const uint16_t nb = p->Edges()[i].neighbour;
            if (nb == kNavNone) continue;
            NavPolygon* q = PolygonAt(base, nb);
            if (q->cost & kNavCostMark) continue;
            // Whatever lies beyond an edge is reached through it, so an edge no nearer than the
            // best wall need not be crossed. The neighbour stays unmarked and may still be entered
            // by a nearer edge.
            if (NAV_SegmentDistance2D(point, NAV_PolygonVertex(p, i), NAV_PolygonVertex(p, (i + 1) % n)) < best) {
                q->cost |= kNavCostMark;
                queue.push_back(q);
            }
        }
    }
    ClearMarks(queue);
    return result;
}

// Fills walls with pairs of end points, appended to what is there, while visited is emptied first
// and starts with the given polygon. PushAwayFromWalls relies on both the pairs and the visited
// list.
void NAV_CollectWallEdges(const Vector& point, NavPolygon* polygon, float radius, uint8_t* base,
                          std::vector<NavPolygon*>* visited, std::vector<Vector>* walls) {
    visited->clear();
    visited->push_back(polygon);
    polygon->cost |= kNavCostMark;
    for (size_t at = 0; at < visited->size(); ++at) {
        NavPolygon* p = (*visited)[at];
        const int32_t n = p->EdgeCount();
        for (int32_t i = 0; i < n; ++i) {
            const Vector a = NAV_PolygonVertex(p, i), b = NAV_PolygonVertex(p, (i + 1) % n);
            // Cuts off walls and neighbours alike, so the flood spreads only through edges nearer
            // than the radius.
            if (NAV_SegmentDistance2D(point, a, b) >= radius) continue;
            const uint16_t nb = p->Edges()[i].neighbour;
            if (nb == kNavNone) {
                walls->push_back(a);
                walls->push_back(b);
                continue;
            }
            NavPolygon* q = PolygonAt(base, nb);
            if (q->cost & kNavCostMark) continue;
            q->cost |= kNavCostMark;
            visited->push_back(q);
        }
    }
    ClearMarks(*visited);
}

// Walks from polygon to polygon along the line and returns the target, or the crossing where a
// wall or flagged edge stops it. A start outside the given polygon goes nowhere.
Vector NAV_TraceLine(const NavMeshPiece* piece, const NavPolygon* polygon, const Vector& from, const Vector& to) {
    if (!NAV_PointInPolygon(polygon, from)) return from;
    if (NAV_PointInPolygon(polygon, to)) return to;
    // The normal points to the left of the direction of travel. Every point on the line has the
    // same product with it, c0, so comparing with c0 tells on which side a vertex lies.
    float nx = -(to.y - from.y), ny = to.x - from.x;
    const float nl = std::sqrt(nx * nx + ny * ny);
    if (nl > 0.0f) {
        nx /= nl;
        ny /= nl;
    }
    const float c0 = from.x * nx + from.y * ny;
    const float length = Distance3(from, to);
    const NavPolygon* previous = nullptr;
    const NavPolygon* p = polygon;
    Vector last = to;
    // A line through a vertex can turn round its fan; after as many steps as
    // the piece has polygons the walk stops at its last crossing.
    for (int32_t step = 0; step <= piece->polygonCount + piece->subPolygonCount; ++step) {
        const int32_t n = p->EdgeCount();
        int32_t edge = -1;
        float da = 0.0f, db = 0.0f;
        Vector a, b;
        for (int32_t i = 0; i < n; ++i) {
            const uint16_t nb = p->Edges()[i].neighbour;
            // Keeps the walk from turning back through the polygon it has just left.
            if (previous && nb != kNavNone && piece->Polygon(nb) == previous) continue;
            a = NAV_PolygonVertex(p, i);
            b = NAV_PolygonVertex(p, (i + 1) % n);
            da = a.x * nx + a.y * ny;
            db = b.x * nx + b.y * ny;
            // In a counter-clockwise polygon, the edge by which the line leaves runs from its
            // right to its left. A vertex exactly on the line counts for the edge that ends there,
            // not for the one that starts there.
            if (da < c0 && c0 <= db) {
                edge = i;
                break;
            }
        }
        if (edge < 0) return to;
        // da < c0 <= db, so the divisor is above zero. Going along +x from (0,0), the edge from
        // (64,-64) to (64,64) has da = -64 and db = 64, so t is 0.5 and the crossing is (64,0).
        const float t = (c0 - da) / (db - da);
        const Vector g(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
        // The target comes before the crossing, so nothing stops the line.
        if (Distance3(g, from) >= length) return to;
        last = g;
        const NavEdge& e = p->Edges()[edge];
        if (e.neighbour == kNavNone || (e.y & kNavEdgeFlags)) return g;
        previous = p;
        p = piece->Polygon(e.neighbour);
    }
    return last;
}

// ---------------------------------------------------------------------------
// Piece level.

float NavMeshPiece::BoundDistance(const Vector& point) const { return NAV_BoxDistance(ToLocal(point), boundMin, boundMax); }

// Returns the data polygon even when it is carved. Callers who need the sub-polygon use
// FindNearestPolygon.
NavPolygon* NavMeshPiece::FindPolygon(const Vector& point) const {
    const uint16_t i = NAV_TreeFindNearest(tree, ToLocal(point), polygonBase, nullptr, this);
    return i == kNavNone ? nullptr : Polygon(i);
}

NavPolygon* NavMeshPiece::FindNearestPolygon(const Vector& point) const {
    const uint16_t i = NAV_TreeFindNearest(tree, ToLocal(point), polygonBase, nullptr, this);
    if (i == kNavNone) return nullptr;
    // The carving has at least one piece here, because NAV_PolygonDistance puts closed polygons at
    // FLT_MAX and the tree search never returns them.
    if (const NavCarvedPolygon* carving = Carved(i)) return NearestCarvedPolygon(ToLocal(point), *carving, nullptr);
    return Polygon(i);
}

NavPolygon* NavMeshPiece::FindPolygonInRegions(const Vector& point, const NavRegionSet& set) const {
    const uint16_t i = NAV_TreeFindNearest(tree, ToLocal(point), polygonBase, &set, this);
    if (i == kNavNone) return nullptr;
    // The set is passed again because the tree accepts a carved polygon when any one piece
    // matches; this picks among those that do.
    if (const NavCarvedPolygon* carving = Carved(i)) return NearestCarvedPolygon(ToLocal(point), *carving, &set);
    return Polygon(i);
}

NavPolygon* NavMeshPiece::NearestCarvedPolygon(const Vector& local, const NavCarvedPolygon& carving,
                                               const NavRegionSet* set) const {
    NavPolygon* best = nullptr;
    float bestDistance = FLT_MAX;
    for (uint16_t i : carving.pieces) {
        NavPolygon* p = Polygon(i);
        if (set && !NAV_RegionInSet(set, p->Region())) continue;
        const float d = Distance3(local, NAV_ClosestPointOnPolygon(p, local));
        // The first piece that qualifies is taken whatever its distance; after that only a nearer
        // one replaces it.
        if (!best || d < bestDistance) {
            best = p;
            bestDistance = d;
        }
    }
    return best;
}

Vector NavMeshPiece::ClosestPointOnPolygon(const Vector& point, const NavPolygon* polygon) const {
    return ToWorld(NAV_ClosestPointOnPolygon(polygon, ToLocal(point)));
}

float NavMeshPiece::DistanceToWall(const Vector& point, NavPolygon* polygon) const {
    const Vector local = ToLocal(point);
    // Both points are local, and the shift by the origin doesn't change a distance.
    return Distance2(local, NAV_NearestWallPoint(local, polygon, polygonBase));
}

// Moves the point until it stands radius away from nearby walls, then puts it back onto a polygon
// the flood reached, and returns that polygon. Walls are handled one after another, so each works
// on the point as the earlier ones left it.
NavPolygon* NavMeshPiece::PushAwayFromWalls(Vector* out, const Vector& point, NavPolygon* polygon, float radius) const {
    Vector r = NAV_ClosestPointOnPolygon(polygon, ToLocal(point));
    std::vector<NavPolygon*> visited;
    std::vector<Vector> walls;
    NAV_CollectWallEdges(r, polygon, radius, polygonBase, &visited, &walls);
    for (size_t i = 0; i + 1 < walls.size(); i += 2) {
        const Vector& a = walls[i];
        const Vector& b = walls[i + 1];
        // Edges run counter-clockwise, so this normal points into the polygon.
        Vector n(-(b.y - a.y), b.x - a.x, 0.0f);
        n.Normalize();
        const float v = (r.x - a.x) * n.x + (r.y - a.y) * n.y + (r.z - a.z) * n.z;
        if (v > 0.001f) {
            const Vector c = NAV_ClosestPointOnSegment(r, a, b);
            const Vector d(r.x - c.x, r.y - c.y, 0.0f);
            const float f = d.Length();
            if (f > 0.0f && f < radius) {
                // Scales the flat offset from the wall so that its length becomes radius. At 8
                // from the wall with radius 32, the point moves 8 * 24 / 8 = 24 further.
                r.x += d.x * (radius - f) / f;
                r.y += d.y * (radius - f) / f;
            }
        } else if (v > -0.001f) {
            // On the wall itself the offset is too short to give a direction, so the normal is
            // used. A point further behind the wall than 0.001 is left where it is.
            r.x += n.x * (radius - v);
            r.y += n.y * (radius - v);
        }
    }
    NavPolygon* best = polygon;
    Vector bestPoint = r;
    float bestDistance = FLT_MAX;
    // The push may have carried the point into a neighbour or off the mesh, so the nearest visited
    // polygon is chosen and the point is clamped to it. A gap below 0.001 ends the search.
    for (NavPolygon* p : visited) {
        const Vector c = NAV_ClosestPointOnPolygon(p, r);
        const float d = Distance3(c, r);
        if (d < bestDistance) {
            bestDistance = d;
            best = p;
            bestPoint = c;
            if (d < 0.001f) break;
        }
    }
    *out = ToWorld(bestPoint);
    return best;
}

// ---------------------------------------------------------------------------
// Manager level.

namespace {

// Returns an empty location when no piece has a polygon to offer. With a start, its own piece is
// limited to regions in the start's set, while other pieces are searched without limit. The filter
// is read only when there is a start, and must then be given.
NavLocation FindNearest(const NavMesh& mesh, const Vector& point, const NavLocation* start,
                        const NavPathFilter* filter) {
    struct Candidate {
        NavMeshPiece* piece;
        float bound;
    };
    std::vector<Candidate> order;
    order.reserve(mesh.pieces.size());
    for (NavMeshPiece* p : mesh.pieces) order.push_back({p, p->BoundDistance(point)});
    // The stable sort keeps pieces at equal distance, such as several that contain the point, in
    // the mesh's order.
    std::stable_sort(order.begin(), order.end(), [](const Candidate& a, const Candidate& b) { return a.bound < b.bound; });
    NavLocation best;
    float bestDistance = FLT_MAX;
    for (const Candidate& c : order) {
        // Pieces are sorted by bound, so all the remaining ones are at least as far away.
        if (c.bound > bestDistance) break;
        NavPolygon* polygon;
        if (start && c.piece == start->piece) {
            const uint8_t region = start->polygon->Region();
            // With the filter off, only the start's own region qualifies.
            NavRegionSet set{region, filter->enabled ? c.piece->GetRegionSet(region).extra : nullptr};
            polygon = c.piece->FindPolygonInRegions(point, set);
        } else {
            polygon = c.piece->FindNearestPolygon(point);
        }
        if (!polygon) continue;
        // Measured again on the polygon actually returned: a sub-polygon can be further away than
        // the uncut outline the tree search compared.
        const float d = Distance3(point, c.piece->ClosestPointOnPolygon(point, polygon));
        if (d < bestDistance) {
            bestDistance = d;
            best = NavLocation{polygon, c.piece};
        }
    }
    return best;
}

}  // namespace

NavLocation NavMesh::FindNearestPolygon(const Vector& point) const { return FindNearest(*this, point, nullptr, nullptr); }

NavLocation NavMesh::FindNearestPolygonForGoal(const Vector& goal, const NavLocation& start,
                                               const NavPathFilter& filter) const {
    // An empty start becomes null, which lifts the region limit.
    return FindNearest(*this, goal, start ? &start : nullptr, &filter);
}

NavLocation NAV_FindNearestPolygon(const Vector& point) {
    NavMesh* mesh = NAV_GetMesh();
    // Without a mesh the answer is an empty location, the same as when nothing is found.
    return mesh ? mesh->FindNearestPolygon(point) : NavLocation{};
}

Vector NavMesh::ClosestPointOnPolygon(const Vector& point, const NavLocation& location) const {
    // An empty location gives the point back unchanged.
    return location ? location.piece->ClosestPointOnPolygon(point, location.polygon) : point;
}

float NavMesh::DistanceToWall(const Vector& point, const NavLocation& location) const {
    // 0 may mean an empty location as well as a point on a wall.
    if (!location) return 0.0f;
    return location.piece->DistanceToWall(point, location.polygon);
}

Vector NavMesh::TraceLine(const NavLocation& location, const Vector& from, const Vector& to) const {
    if (!location) return from;
    const NavMeshPiece* piece = location.piece;
    // Neighbour indices count from the piece's own base, so the line is followed within this one
    // piece and doesn't go on into the next.
    return piece->ToWorld(NAV_TraceLine(piece, location.polygon, piece->ToLocal(from), piece->ToLocal(to)));
}
