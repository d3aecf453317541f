#include <gtest/gtest.h>

#include "ai/nav/nav_smoothing.h"
#include "tests/ai/nav/nav_fixture.h"

namespace {

// The edge of `from` whose neighbour is `to`, or -1.
int32_t EdgeTowards(NavMeshPiece* piece, const NavPolygon* from, const NavPolygon* to) {
    for (int32_t e = 0; e < from->EdgeCount(); ++e)
        if (from->Edges()[e].neighbour == piece->IndexOf(to)) return e;
    return -1;
}

// Seen from the start, b lies counter-clockwise of a.
bool CounterClockwise(const Vector& start, const Vector& a, const Vector& b) {
    return (a.x - start.x) * (b.y - start.y) - (a.y - start.y) * (b.x - start.x) > 0.0f;
}

TEST(NavSmoothing, EdgePortalsNarrowByTheRadiusOrCollapseOntoTheMiddle) {
    // Two cells side by side sharing the edge x = 1024 from y = 0 to y = h.
    // Seen from the west the opening's first end is its southern one.
    struct Case {
        int32_t h;
        float first, second;  // y of the narrowed ends
    };
    const Case cases[] = {
        {1024, 160.0f, 864.0f},  // wider than twice the radius: 160 in from each end
        {320, 152.0f, 168.0f},   // exactly twice: no room left, 16 units round the middle
        {200, 92.0f, 108.0f},    // narrower: the same round its middle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        NavWorld world;
        NavKitMesh kit;
        kit.name = "pair";
        kit.polygons.push_back(NAVKIT_Rectangle(0, 0, 1024, c.h));
        kit.polygons.push_back(NAVKIT_Rectangle(1024, 0, 2048, c.h));
        NavMeshPiece* piece = world.Add(kit);
        ASSERT_NE(piece, nullptr);
        NavPolygon* a = piece->Polygon(NAVKIT_PolygonIndex(kit, 0));
        NavPolygon* b = piece->Polygon(NAVKIT_PolygonIndex(kit, 1));
        const int32_t e = EdgeTowards(piece, b, a);
        ASSERT_GE(e, 0);
        const Vector start(100, c.h * 0.5f, 0), goal(1900, c.h * 0.5f, 0);
        const std::vector<NavCorridorEntry> corridor{{b, kNavStepEdge | (uint32_t(e) << 4)},
                                                     {a, kNavStepStart | (255u << 4)}};
        const std::vector<NavPortal> portals = NAV_BuildPortals(start, goal, corridor, 160.0f, piece->polygonBase);
        ASSERT_EQ(portals.size(), 3u);
        EXPECT_EQ(portals[0].kind, kPortalStart);
        EXPECT_EQ(portals[2].kind, kPortalGoal);
        const NavPortal& p = portals[1];
        EXPECT_EQ(p.kind, kPortalEdge);
        EXPECT_TRUE(CounterClockwise(start, p.first, p.second));
        EXPECT_FLOAT_EQ(p.adjustedFirst.x, 1024.0f);
        EXPECT_FLOAT_EQ(p.adjustedSecond.x, 1024.0f);
        EXPECT_NEAR(p.adjustedFirst.y, c.first, 1e-3f);
        EXPECT_NEAR(p.adjustedSecond.y, c.second, 1e-3f);
    }
}

TEST(NavSmoothing, ALinkStepIsASegmentOfItsOwnBetweenItsPoints) {
    // Two cells either side of a 200-unit gap, joined by a leap of kind 2.
    NavWorld world;
    NavKitMesh kit;
    kit.name = "gap";
    kit.polygons.push_back(NAVKIT_Rectangle(0, 0, 1024, 1024));
    kit.polygons.push_back(NAVKIT_Rectangle(1224, 0, 2248, 1024, 0, 1));
    kit.connections.push_back({0, 1, 984, 512, 0, 1264, 520, 0, 2, true, true});
    NavMeshPiece* piece = world.Add(kit);
    ASSERT_NE(piece, nullptr);
    NavPolygon* a = piece->Polygon(NAVKIT_PolygonIndex(kit, 0));
    NavPolygon* b = piece->Polygon(NAVKIT_PolygonIndex(kit, 1));
    ASSERT_EQ(NAV_CountLinks(b), 1);
    const Vector start(200, 300, 0), goal(2000, 800, 0);
    const std::vector<NavCorridorEntry> corridor{{b, kNavStepLink | (0u << 4)}, {a, kNavStepStart | (255u << 4)}};
    const std::vector<NavPathSegment> segments =
        NAV_BuildPathSegments(start, goal, corridor, 160.0f, piece->polygonBase);
    ASSERT_EQ(segments.size(), 3u);
    // Up to the departure point, the leap, then on from the arrival point.
    const float expected[3][4] = {{200, 300, 984, 512}, {984, 512, 1264, 520}, {1264, 520, 2000, 800}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(segments[i].from.x, expected[i][0], 1e-3f);
        EXPECT_NEAR(segments[i].from.y, expected[i][1], 1e-3f);
        EXPECT_NEAR(segments[i].to.x, expected[i][2], 1e-3f);
        EXPECT_NEAR(segments[i].to.y, expected[i][3], 1e-3f);
        EXPECT_EQ(segments[i].linkFlag, i == 1 ? 1 : 0);
        EXPECT_EQ(segments[i].linkKind, i == 1 ? 2 : 0);
    }
}

NavPortal Edge(float ax, float ay, float bx, float by) {
    const Vector a(ax, ay, 0), b(bx, by, 0);
    return NavPortal{a, b, a, b, kPortalEdge, 0};
}

NavPortal Point(float x, float y, int32_t kind) {
    const Vector p(x, y, 0);
    return NavPortal{p, p, p, p, kind, 0};
}

TEST(NavSmoothing, TheStringBendsOnlyRoundPortalsThatBlockTheView) {
    // From the origin to a goal at (100, -50), which lies to the right of
    // every opening below that is not wide open.
    struct Case {
        const char* what;
        std::vector<NavPortal> edges;
        std::vector<Vector> points;  // after the start
    };
    const Case cases[] = {
        {"openings wider than the view keep the line straight",
         {Edge(20, -400, 20, 400), Edge(50, -400, 50, 400), Edge(80, -400, 80, 400)},
         {Vector(100, -50, 0)}},
        {"a narrow opening up and to the left bends the way round its right end",
         {Edge(10, 10, 10, 15)},
         {Vector(10, 10, 0), Vector(100, -50, 0)}},
        {"the same opening within 2 of the start does not open the funnel",
         {Edge(1, 1, 1, 1.5f)},
         {Vector(100, -50, 0)}},
        {"two openings: the way bends over the first's left end and round the second's right",
         {Edge(10, 10, 10, 15), Edge(40, 70, 40, 90)},
         {Vector(10, 15, 0), Vector(40, 70, 0), Vector(100, -50, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<NavPortal> portals{Point(0, 0, kPortalStart)};
        portals.insert(portals.end(), c.edges.begin(), c.edges.end());
        portals.push_back(Point(100, -50, kPortalGoal));
        const std::vector<NavPathPoint> points = NAV_PullString(portals);
        ASSERT_EQ(points.size(), c.points.size() + 1);
        EXPECT_EQ(points.front().kind, kPortalStart);
        EXPECT_EQ(points.back().kind, kPortalGoal);
        EXPECT_EQ(points.back().portal, int32_t(portals.size() - 1));
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(points[i + 1].point.x, c.points[i].x, 1e-3f);
            EXPECT_NEAR(points[i + 1].point.y, c.points[i].y, 1e-3f);
        }
    }
}

}  // namespace
