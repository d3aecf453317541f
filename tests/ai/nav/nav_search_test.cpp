/*
 * Tests whole path searches, from the request to the finished list of segments. Each test builds a
 * mesh, asks for a path between two points and checks where it ends, that its segments join up,
 * and where it matters its length, the links it takes or its distance from walls. The meshes run
 * from a single square to link gaps, seams between pieces, a very long way, random corridors and a
 * field with holes. A returned path belongs to the caller, so the tests delete it.
 */
#include <gtest/gtest.h>

#include "ai/nav/nav_search.h"
#include "tests/ai/nav/nav_fixture.h"

namespace {

// The filter hands its data back as an untyped pointer, so it has to point to a vector of int16_t
// and nothing else.
bool KindIs(int16_t kind, const void* data) {
    const std::vector<int16_t>* kinds = static_cast<const std::vector<int16_t>*>(data);
    return std::find(kinds->begin(), kinds->end(), kind) != kinds->end();
}

struct Request {
    std::vector<int16_t> kinds;
    NavPathFilter Filter() const {
        if (kinds.empty()) return NavPathFilter{};
        // The filter points at this request's own list, so the request must outlive each search
        // that uses the filter. An empty list gives the default filter, which holds no such
        // pointer.
        return NavPathFilter{1, &kinds, KindIs};
    }
};

// Height is left out, and a leap counts with its straight length like any walked segment.
float Length2D(const NavPath& path) {
    float l = 0;
    for (const NavPathSegment& s : path.segments) l += std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
    return l;
}

// The start is compared with a tolerance, but neighbouring segments must share exactly the same
// point. An empty path ends only this helper, not the test that called it.
void ExpectJoined(const NavPath& path, const Vector& start) {
    ASSERT_FALSE(path.segments.empty());
    EXPECT_NEAR(path.segments.front().from.x, start.x, 1e-3f);
    EXPECT_NEAR(path.segments.front().from.y, start.y, 1e-3f);
    for (size_t i = 1; i < path.segments.size(); ++i) {
        EXPECT_EQ(path.segments[i - 1].to.x, path.segments[i].from.x);
        EXPECT_EQ(path.segments[i - 1].to.y, path.segments[i].from.y);
    }
}

TEST(NavSearch, OnePolygonGivesOneSegment) {
    NavWorld world;
    NavKitMesh kit;
    kit.name = "one";
    kit.polygons.push_back(NAVKIT_Rectangle(0, 0, 4096, 4096));
    ASSERT_NE(world.Add(kit), nullptr);
    // The goal is 1096 from the nearest side, well beyond the 160 kept from walls, so the path
    // must end on it unmoved.
    const Vector start(500, 600, 0), goal(3000, 2500, 0);
    NavPath* path = world.mesh.FindPath(start, goal, NavPathFilter{});
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->segments.size(), 1u);
    EXPECT_NEAR(path->segments[0].to.x, 3000, 1e-3f);
    EXPECT_NEAR(path->segments[0].to.y, 2500, 1e-3f);
    EXPECT_EQ(path->segments[0].linkFlag, 0);
    delete path;
}

// Two sides of a 200-unit gap, one region each, joined by a leap of kind 2
// usable both ways.
NavKitMesh Yard() {
    NavKitMesh m;
    m.name = "yard";
    m.polygons.push_back(NAVKIT_Rectangle(0, 0, 1024, 1024, 0, 0));
    m.polygons.push_back(NAVKIT_Rectangle(0, 1024, 1024, 2048, 0, 0));
    m.polygons.push_back(NAVKIT_Rectangle(1224, 0, 2248, 1024, 0, 1));
    m.polygons.push_back(NAVKIT_Rectangle(1224, 1024, 2248, 2048, 0, 1));
    // The leap joins the two upper squares, while the test below starts and ends in the lower ones
    // at y = 300. The path therefore has to climb to y = 1536, leap 280 units in x and come down
    // again.
    m.connections.push_back({1, 3, 984, 1536, 0, 1264, 1536, 0, 2, true, true});
    return m;
}

TEST(NavSearch, LinksOnlyOfTheRequestedKinds) {
    NavWorld world;
    ASSERT_NE(world.Add(Yard()), nullptr);
    const Vector start(300, 300, 0), goal(2000, 300, 0);
    {
        // No kinds: the goal is looked for in the start's region, and the
        // path stays on the near side.
        NavPath* path = world.mesh.FindPath(start, goal, Request{}.Filter());
        ASSERT_NE(path, nullptr);
        for (const NavPathSegment& s : path->segments) {
            EXPECT_EQ(s.linkFlag, 0);
            EXPECT_LE(s.to.x, 1024 - 160 + 0.01f);
        }
        delete path;
    }
    {
        Request r{{3}};  // another kind: the far side is listed but not reachable
        NavPath* path = world.mesh.FindPath(start, goal, r.Filter());
        // Both no path and a path that stays on the near side are accepted here. Deleting a null
        // path afterwards does nothing.
        if (path) {
            for (const NavPathSegment& s : path->segments) EXPECT_EQ(s.linkFlag, 0);
            EXPECT_LT(path->segments.back().to.x, 1024.0f);
        }
        delete path;
    }
    {
        // One match in the list is enough: kind 7 occurs nowhere in the mesh and must not stand in
        // the way of kind 2.
        Request r{{7, 2}};
        NavPath* path = world.mesh.FindPath(start, goal, r.Filter());
        ASSERT_NE(path, nullptr);
        ExpectJoined(*path, start);
        int leaps = 0;
        for (const NavPathSegment& s : path->segments) {
            if (!s.linkFlag) continue;
            ++leaps;
            EXPECT_EQ(s.linkKind, 2);
            EXPECT_EQ(s.from.x, 984.0f);
            EXPECT_EQ(s.to.x, 1264.0f);
            EXPECT_EQ(s.from.y, 1536.0f);
        }
        // The far side can be reached by this leap alone, so going there once and staying takes
        // exactly one.
        EXPECT_EQ(leaps, 1);
        EXPECT_NEAR(path->segments.back().to.x, 2000, 1e-3f);
        EXPECT_NEAR(path->segments.back().to.y, 300, 1e-3f);
        delete path;
    }
}

NavKitMesh Room(const char* name, const char* neighbour, const char* partner, int32_t x0) {
    NavKitMesh m = NavGrid(name, 2, 2, 1024);
    // The vertices themselves are moved, not the piece's origin, so the node's x below has to
    // include x0 as well.
    for (NavKitPolygon& p : m.polygons)
        for (NavKitPoint& v : p.vertices) v.x += x0;
    NavKitNode n;
    n.name = "door";
    n.piece = neighbour;
    n.partner = partner;
    // Each door stands 8 units inside its own room, at 2040 for the room that starts at 0 and at
    // 2056 for the one that starts at 2048.
    n.x = x0 == 0 ? 2040 : x0 + 8;
    n.y = 1024;
    // Cells are numbered row by row, so in the upper row 3 is the right one and 2 the left one.
    // Each room's door thus belongs to the cell that touches the seam.
    n.polygon = x0 == 0 ? 3 : 2;
    m.nodes.push_back(n);
    return m;
}

TEST(NavSearch, AcrossASeamOrBackToTheStartPiece) {
    struct Case {
        const char* partner;  // what each side calls the other's node
        bool crosses;
    };
    // Both rooms have a node called door. Naming it as the partner joins the pieces, while a name
    // that neither room has leaves the seam closed even though the floors touch.
    const Case cases[] = {{"door", true}, {"nobody", false}};
    for (const Case& c : cases) {
        NavWorld world;
        world.Add(Room("A", "B", c.partner, 0));
        world.Add(Room("B", "A", c.partner, 2048));
        const Vector start(300, 300, 0), goal(3800, 300, 0);
        NavPath* path = world.mesh.FindPath(start, goal, NavPathFilter{});
        ASSERT_NE(path, nullptr) << c.partner;
        ExpectJoined(*path, start);
        const Vector end = path->segments.back().to;
        if (c.crosses) {
            // The goal is 296 from the right side of the second room and 300 from its lower side,
            // so the 160 kept from walls does not move it.
            EXPECT_NEAR(end.x, 3800, 1e-3f);
            EXPECT_NEAR(end.y, 300, 1e-3f);
        } else {
            // The reachable point of A nearest the goal, kept off its walls.
            EXPECT_NEAR(end.x, 2048 - 160, 0.05f);
            EXPECT_NEAR(end.y, 300, 0.05f);
        }
        delete path;
    }
}

TEST(NavSearch, ALongSerpentineFindsItsWay) {
    // Six lanes of 61440 joined at alternate ends: the way is more than
    // 0x7fff units of 8 long.
    NavKitMesh kit;
    kit.name = "serpent";
    const int32_t x0 = -30720, x1 = 30720, cell = 4096, lanes = 6;
    for (int32_t k = 0; k < lanes; ++k)
        for (int32_t x = x0; x < x1; x += cell) kit.polygons.push_back(NAVKIT_Rectangle(x, k * 1024, x + cell, k * 1024 + 512));
    // Each turn is three cells stacked beside the lanes: one next to lane k, one across the gap
    // and one next to lane k + 1. Even turns are on the right and odd ones on the left, so the
    // lanes cannot be entered from both ends.
    for (int32_t k = 0; k + 1 < lanes; ++k) {
        const bool right = k % 2 == 0;
        const int32_t a = right ? x1 : x0 - 512, b = a + 512;
        kit.polygons.push_back(NAVKIT_Rectangle(a, k * 1024, b, k * 1024 + 512));
        kit.polygons.push_back(NAVKIT_Rectangle(a, k * 1024 + 512, b, (k + 1) * 1024));
        kit.polygons.push_back(NAVKIT_Rectangle(a, (k + 1) * 1024, b, (k + 1) * 1024 + 512));
    }
    NavWorld world;
    ASSERT_NE(world.Add(kit), nullptr);
    const Vector start(x0 + 256, 256, 0), goal(x0 + 256, (lanes - 1) * 1024 + 256, 0);
    NavPath* path = world.mesh.FindPath(start, goal, NavPathFilter{});
    ASSERT_NE(path, nullptr);
    ExpectJoined(*path, start);
    EXPECT_NEAR(path->segments.back().to.x, goal.x, 1e-2f);
    EXPECT_NEAR(path->segments.back().to.y, goal.y, 1e-2f);
    // Each lane is walked end to end, less the radius kept at each turn.
    const float lane = float(x1 - x0) + 256.0f;
    // A lane counts as 61440 + 256 = 61696, and six of them make 370176. The accepted length thus
    // lies between about 359071 and 388685, which leaves room for corners cut or rounded at the
    // turns.
    EXPECT_GT(Length2D(*path), float(lanes) * lane * 0.97f);
    EXPECT_LT(Length2D(*path), float(lanes) * lane * 1.05f);
    EXPECT_GT(Length2D(*path), 0x7fff * 8.0f);
    delete path;
}

struct Lcg {
    uint32_t s;
    int32_t Next(int32_t lo, int32_t hi) {
        s = s * 1664525u + 1013904223u;
        // Both ends are included, so Next(-8, 8) picks from 17 values. The caller must keep hi at
        // or above lo, as hi = lo - 1 would make the divisor zero.
        return lo + int32_t((s >> 8) % uint32_t(hi - lo + 1));
    }
};

TEST(NavSearch, CorridorPathsStayInsideAndOffTheWalls) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Lcg rng{seed};
        // Cross-sections every 512 along x; each quad between two is convex.
        const int32_t sections = 12;
        std::vector<int32_t> lo, hi;
        int32_t centre = 0;
        // Twelve quads need thirteen cross-sections, since each quad uses its own and the next
        // one.
        for (int32_t i = 0; i <= sections; ++i) {
            centre += 8 * rng.Next(-8, 8);
            // The half width is 240 to 480, so even the narrowest section is 480 wide and leaves
            // 160 free after 160 is kept on either side. The centre shifts by at most 64 from one
            // section to the next.
            const int32_t half = 8 * rng.Next(30, 60);
            lo.push_back(centre - half);
            hi.push_back(centre + half);
        }
        NavKitMesh kit;
        kit.name = "corridor";
        for (int32_t i = 0; i < sections; ++i) {
            NavKitPolygon q;
            q.vertices = {{i * 512, lo[size_t(i)]}, {(i + 1) * 512, lo[size_t(i + 1)]}, {(i + 1) * 512, hi[size_t(i + 1)]},
                          {i * 512, hi[size_t(i)]}};
            kit.polygons.push_back(q);
        }
        NavWorld world;
        ASSERT_NE(world.Add(kit), nullptr);
        // The mean of the quad's four corner heights is the middle of the corridor at x = 256,
        // halfway between its two sections.
        const Vector start(256, float(lo[0] + hi[0] + lo[1] + hi[1]) / 4, 0);
        const Vector goal(sections * 512 - 256,
                          float(lo[size_t(sections - 1)] + hi[size_t(sections - 1)] + lo[size_t(sections)] + hi[size_t(sections)]) / 4, 0);
        NavPath* path = world.mesh.FindPath(start, goal, NavPathFilter{});
        ASSERT_NE(path, nullptr) << seed;
        ExpectJoined(*path, start);
        for (const NavPathSegment& s : path->segments) {
            for (int t = 0; t <= 16; ++t) {
                const float x = s.from.x + (s.to.x - s.from.x) * float(t) / 16;
                const float y = s.from.y + (s.to.y - s.from.y) * float(t) / 16;
                // A point on the far end, x = 6144, would give section 12, which has no quad, so
                // it is clamped to 11.
                const int32_t i = std::clamp(int32_t(x / 512), 0, sections - 1);
                const float f = (x - float(i) * 512) / 512;
                // The wall is a straight line between two sections, so its y at x follows from the
                // fraction f of the way across.
                const float bottom = float(lo[size_t(i)]) + f * float(lo[size_t(i + 1)] - lo[size_t(i)]);
                const float top = float(hi[size_t(i)]) + f * float(hi[size_t(i + 1)] - hi[size_t(i)]);
                EXPECT_TRUE(x >= 0 && x <= sections * 512 && y >= bottom && y <= top) << seed << " " << x << "," << y;
            }
            // Away from the start and goal (which may stand nearer), every
            // wall is kept at the radius, give or take the slant of a wall
            // between two sections.
            for (int32_t i = 0; i < sections; ++i)
                for (const auto& [a, b] : {std::pair{lo[size_t(i)], lo[size_t(i + 1)]}, std::pair{hi[size_t(i)], hi[size_t(i + 1)]}}) {
                    // If every sample of a segment falls near the start or goal, this value stays
                    // in place and the check below passes.
                    float nearest = FLT_MAX;
                    for (int t = 0; t <= 64; ++t) {
                        const float x = s.from.x + (s.to.x - s.from.x) * float(t) / 64;
                        const float y = s.from.y + (s.to.y - s.from.y) * float(t) / 64;
                        if (NavDistance(Vector(x, y, 0), start) < 300 || NavDistance(Vector(x, y, 0), goal) < 300) continue;
                        nearest = std::fmin(nearest, NavSegmentDistance(x, y, float(i * 512), float(a), float((i + 1) * 512), float(b)));
                    }
                    // The limit is 150 and not 160 to allow for slanting walls.
                    EXPECT_GT(nearest, 150.0f) << seed << " section " << i;
                }
        }
        delete path;
    }
}

}  // namespace

namespace {

// A field of 512 cells, each split along a diagonal into two triangles whose
// corners start at the same grid point, so both halves of a cell lie 0 apart
// for the search; a few cells are left out as holes. The field stays in one
// piece, so every pair of points on it has a way between them.
TEST(NavSearch, SplitCellsNeverLoseTheWayBack) {
    NavKitMesh kit;
    kit.name = "split";
    const int32_t n = 12, cell = 512;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) {
            // This leaves out cells 3, 10, 17 and so on up to 143, which is 21 of the 144 cells.
            // The remaining 123 give 246 triangles.
            if ((j * n + i) % 7 == 3) continue;
            const int32_t x0 = i * cell, y0 = j * cell, x1 = x0 + cell, y1 = y0 + cell;
            NavKitPolygon a, b;
            // The diagonal changes direction from cell to cell like a chessboard. Both ways of
            // splitting list the corners counter-clockwise, the order the block check asks for.
            if ((i + j) % 2) {
                a.vertices = {{x0, y0}, {x1, y0}, {x1, y1}};
                b.vertices = {{x0, y0}, {x1, y1}, {x0, y1}};
            } else {
                a.vertices = {{x0, y0}, {x1, y0}, {x0, y1}};
                b.vertices = {{x1, y0}, {x1, y1}, {x0, y1}};
            }
            kit.polygons.push_back(a);
            kit.polygons.push_back(b);
        }
    NavWorld world;
    ASSERT_NE(world.Add(kit), nullptr);
    Lcg rng{3};
    auto centre = [&](const NavKitPolygon& p) {
        float x = 0, y = 0;
        for (const NavKitPoint& v : p.vertices) x += float(v.x), y += float(v.y);
        // The mean of the three corners is always inside the triangle, so start and goal stand on
        // the floor. For the first cell's lower triangle it is about (170.7, 170.7).
        return Vector(x / 3.0f, y / 3.0f, 0);
    };
    for (int32_t q = 0; q < 150; ++q) {
        const Vector start = centre(kit.polygons[size_t(rng.Next(0, int32_t(kit.polygons.size()) - 1))]);
        const Vector goal = centre(kit.polygons[size_t(rng.Next(0, int32_t(kit.polygons.size()) - 1))]);
        const float straight = std::hypot(goal.x - start.x, goal.y - start.y);
        // The same triangle can be drawn twice, which gives distance 0 and nothing to search for.
        if (straight < 1.0f) continue;
        NavPath* path = world.mesh.FindPath(start, goal, NavPathFilter{});
        ASSERT_NE(path, nullptr) << "from (" << start.x << ", " << start.y << ") to (" << goal.x << ", " << goal.y << ")";
        ExpectJoined(*path, start);
        // The goal may be pushed off a hole's wall, never past the length of
        // a detour round every hole on the way.
        EXPECT_GT(Length2D(*path), straight - 2.0f * kNavPathRadius);
        // The fixed allowance of two radii matters for close pairs, where a push off a wall is
        // large beside the straight distance. For far pairs the factor 1.5 gives most of the room
        // for detours.
        EXPECT_LT(Length2D(*path), straight * 1.5f + 2.0f * kNavPathRadius);
        delete path;
    }
}

}  // namespace
