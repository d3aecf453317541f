/*
 * Tests the spatial queries of a nav mesh against answers that can be worked out separately.
 * Nearest polygon is compared with a scan over all polygons, distance to a wall with the distance
 * to the sides of a plain rectangle, and the box query with cells counted by hand. Pushing goals
 * off walls and tracing lines use small tables of expected points. The random samples come from
 * fixed seeds.
 */
#include <gtest/gtest.h>

#include "ai/nav/nav_queries.h"
#include "tests/ai/nav/nav_fixture.h"

namespace {

// A small deterministic generator for sample points.
struct Lcg {
    uint32_t s;
    float Next(float lo, float hi) {
        // Unsigned arithmetic wraps at 32 bits, which the sequence relies on; a signed type would
        // overflow.
        s = s * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly, so the fraction runs
        // from 0 to just below 1.
        return lo + (hi - lo) * float(s >> 8) / float(1 << 24);
    }
};

TEST(NavQueries, NearestPolygonOverTwoOverlappingPiecesMatchesBruteForce) {
    NavWorld world;
    NavKitMesh a = NavGrid("low", 4, 4, 512);
    NavKitMesh b = NavGrid("high", 3, 3, 512, 64);
    // The second piece covers x from 1000 to 2536 and y from 700 to 2236, so it overlaps the
    // first, which ends at 2048 both ways. Samples there have candidates in both pieces.
    b.origin[0] = 1000;
    b.origin[1] = 700;
    b.origin[2] = 300;
    // A triangle and a few heights make the shapes uneven.
    a.polygons[5].z = 160;
    b.polygons[4].vertices = {{512, 512}, {1024, 512}, {1024, 1024}, {512, 1024}};
    ASSERT_NE(world.Add(a), nullptr);
    ASSERT_NE(world.Add(b), nullptr);
    Lcg rng{7};
    for (int i = 0; i < 2000; ++i) {
        const Vector p(rng.Next(-800, 3400), rng.Next(-800, 3200), rng.Next(-1200, 1800));
        float brute = FLT_MAX;
        for (NavMeshPiece* piece : world.mesh.pieces)
            piece->ForEachPolygon([&](uint16_t, NavPolygon* poly) {
                brute = std::fmin(brute, NavDistance(p, piece->ClosestPointOnPolygon(p, poly)));
            });
        const NavLocation found = world.mesh.FindNearestPolygon(p);
        ASSERT_TRUE(found);
        const float d = NavDistance(p, world.mesh.ClosestPointOnPolygon(p, found));
        // Distances are compared instead of polygons, because a point nearest to a shared edge has
        // two equally good polygons.
        ASSERT_NEAR(d, brute, 1e-2f) << p.x << " " << p.y << " " << p.z;
    }
    // With no pieces the result is a location that tests as false.
    EXPECT_FALSE(NavMesh().FindNearestPolygon(Vector(0, 0, 0)));
}

// Walls push one after another, each by what is missing to the radius. The corner goal (2000,
// 3000) is 48 from one wall and 72 from the other, so it moves by 112 in x and 88 in y.
TEST(NavQueries, GoalsArePushedFromWalls) {
    NavWorld world;
    NavKitMesh kit;
    kit.name = "walls";
    kit.polygons.push_back(NAVKIT_Rectangle(0, 0, 2048, 296));      // a corridor 296 wide
    kit.polygons.push_back(NAVKIT_Rectangle(0, 1024, 2048, 3072));  // a room
    NavMeshPiece* piece = world.Add(kit);
    ASSERT_NE(piece, nullptr);
    struct Case {
        int polygon;
        Vector goal, expected;
    };
    const Case cases[] = {
        // Between the two walls: 160 from the lower, then 160 from the
        // upper one, handled last.
        {0, {1024, 148, 0}, {1024, 296 - 160, 0}},
        // On the wall's line: the whole radius along its normal.
        {1, {1024, 1024, 0}, {1024, 1024 + 160, 0}},
        // In a corner: both walls.
        {1, {2000, 3000, 0}, {2048 - 160, 3072 - 160, 0}},
        // Far from every wall: unchanged.
        {1, {1024, 2048, 0}, {1024, 2048, 0}},
    };
    for (const Case& c : cases) {
        Vector out;
        // The case holds the polygon's position in the kit, which has to be turned into a block
        // index before the piece can look it up.
        NavPolygon* p = piece->PushAwayFromWalls(&out, c.goal, piece->Polygon(NAVKIT_PolygonIndex(kit, c.polygon)), 160);
        EXPECT_EQ(p, piece->Polygon(NAVKIT_PolygonIndex(kit, c.polygon)));
        EXPECT_NEAR(out.x, c.expected.x, 0.05f) << c.goal.x << "," << c.goal.y;
        EXPECT_NEAR(out.y, c.expected.y, 0.05f) << c.goal.x << "," << c.goal.y;
    }
}

TEST(NavQueries, TraceStopsAtWallsAndFlaggedEdges) {
    NavWorld world;
    NavKitMesh kit = NavGrid("trace", 3, 1, 512);
    kit.polygons[1].edgeFlags = {0, kNavEdgeObstacleFlag, 0, 0};  // its right edge
    NavMeshPiece* piece = world.Add(kit);
    ASSERT_NE(piece, nullptr);
    // Each trace starts from this polygon whatever its from point is. That is why the last case,
    // which begins at x = -50, does not move at all.
    const NavLocation first{piece->Polygon(0), piece};
    struct Case {
        Vector from, to, reached;
    };
    const Case cases[] = {
        {{100, 256, 0}, {400, 256, 0}, {400, 256, 0}},     // inside one polygon
        {{100, 256, 0}, {900, 256, 0}, {900, 256, 0}},     // across a plain edge
        {{100, 256, 0}, {1400, 256, 0}, {1024, 256, 0}},   // to the flagged edge
        {{100, 100, 0}, {100, -400, 0}, {100, 0, 0}},      // to a wall
        {{100, 128, 0}, {900, 384, 0}, {900, 384, 0}},     // slanting across
        {{-50, 256, 0}, {400, 256, 0}, {-50, 256, 0}},     // from outside its polygon
    };
    for (const Case& c : cases) {
        const Vector r = world.mesh.TraceLine(first, c.from, c.to);
        EXPECT_NEAR(r.x, c.reached.x, 0.05f) << c.to.x << "," << c.to.y;
        EXPECT_NEAR(r.y, c.reached.y, 0.05f) << c.to.x << "," << c.to.y;
    }
}

TEST(NavQueries, DistanceToWallFollowsOpenEdges) {
    NavWorld world;
    const NavKitMesh kit = NavGrid("room", 4, 3, 512);
    NavMeshPiece* piece = world.Add(kit);
    ASSERT_NE(piece, nullptr);
    Lcg rng{3};
    for (int i = 0; i < 300; ++i) {
        const Vector p(rng.Next(1, 2047), rng.Next(1, 1535), 0);
        const NavLocation at = world.mesh.FindNearestPolygon(p);
        ASSERT_TRUE(at);
        // Edges shared by two cells must not count as walls. At (600, 700) the cell's own edge at
        // x = 512 is only 88 away, yet the answer is 600, the distance to the room's left side.
        const float expected = std::fmin(std::fmin(p.x, 2048 - p.x), std::fmin(p.y, 1536 - p.y));
        EXPECT_NEAR(world.mesh.DistanceToWall(p, at), expected, 0.05f);
        // The marks of the flood are gone again.
        piece->ForEachPolygon([](uint16_t, NavPolygon* poly) { ASSERT_FALSE(poly->cost & kNavCostMark); });
    }
    // A point outside the polygon it is said to stand on gets distance 0.
    EXPECT_EQ(world.mesh.DistanceToWall(Vector(3000, 100, 0), NavLocation{piece->Polygon(0), piece}), 0.0f);
}

TEST(NavQueries, BoxQueryFindsEveryOverlappingPolygon) {
    NavWorld world;
    const NavKitMesh kit = NavGrid("boxes", 8, 8, 256);
    NavMeshPiece* piece = world.Add(kit);
    ASSERT_NE(piece, nullptr);
    std::vector<uint16_t> found;
    NAV_TreeQueryBox(piece->tree, Vector(300, 300, 0), Vector(700, 520, 10), &found);
    std::sort(found.begin(), found.end());
    std::vector<uint16_t> expected;
    // Cells are numbered row by row, eight to a row, so these are 9, 10, 17 and 18.
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i) expected.push_back(NAVKIT_PolygonIndex(kit, j * 8 + i));
    // Cells whose bounds reach the box: x cells 1-2, y cells 1-2 (512 is a
    // shared bound, so row 2 touches).
    std::sort(expected.begin(), expected.end());
    // This loop shows that nothing is missing and the next that nothing lies off the box. Polygons
    // that merely touch the box are allowed in the result.
    for (uint16_t e : expected) EXPECT_NE(std::find(found.begin(), found.end(), e), found.end());
    for (uint16_t f : found) {
        const NavPolygon* p = piece->Polygon(f);
        const Vector v0 = NAV_PolygonVertex(p, 0), v2 = NAV_PolygonVertex(p, 2);
        EXPECT_TRUE(v0.x <= 700 && v2.x >= 300 && v0.y <= 520 && v2.y >= 300) << f;
    }
}

}  // namespace
