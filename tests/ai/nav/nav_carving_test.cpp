#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ai/nav/nav_carving.h"
#include "ai/nav/nav_clients.h"
#include "tests/ai/nav/nav_fixture.h"

namespace {

const Vector kUpright(0.0f, 0.0f, 0.0f);

float PathLength(const NavPath& path) {
    float length = 0.0f;
    for (const NavPathSegment& s : path.segments) length += NavDistance(s.from, s.to);
    return length;
}

// Whether the segment passes through the inside of an axis-aligned square
// (x-y), sampled finely enough for squares hundreds of units wide.
bool CrossesSquare(const Vector& a, const Vector& b, float x0, float y0, float x1, float y1) {
    for (int32_t i = 0; i <= 400; ++i) {
        const float t = float(i) / 400.0f;
        const float x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
        if (x > x0 + 1.0f && x < x1 - 1.0f && y > y0 + 1.0f && y < y1 - 1.0f) return true;
    }
    return false;
}

std::vector<uint8_t> PolygonBytes(const NavMeshPiece* piece) {
    return std::vector<uint8_t>(piece->polygonBlock, piece->polygonBlock + piece->data->polygonSize);
}

// A 5 x 5 grid of 400-unit cells; the box stands over the middle cell and
// reaches into its neighbours, so a walk along y = 1000 must go round it.
class CarvingTest : public ::testing::Test {
protected:
    NavWorld world;
    NavMeshPiece* piece = nullptr;
    void SetUp() override {
        NavKitMesh kit = NavGrid("carve", 5, 5, 400);
        kit.carveSize = 16384;
        piece = world.Add(kit);
        ASSERT_NE(piece, nullptr);
    }
    NavObstacle* Box(float cx, float cy, float half) {
        return world.mesh.AddObstacle(Vector(cx, cy, 0.0f), kUpright, Vector(-half, -half, 0.0f),
                                      Vector(half, half, 100.0f));
    }
};

TEST_F(CarvingTest, APathGoesRoundACarvedBoxAndRemovalRestoresTheStraightWay) {
    const Vector start(200, 1000, 0), goal(1800, 1000, 0);
    const std::vector<uint8_t> before = PolygonBytes(piece);
    {
        NavPath* path = world.mesh.FindPath(start, goal, NavPathFilter{});
        ASSERT_NE(path, nullptr);
        EXPECT_NEAR(PathLength(*path), 1600.0f, 1.0f);
        delete path;
    }

    NavObstacle* box = Box(1000, 1000, 250);
    ASSERT_NE(box, nullptr);
    // No polygon is found inside the box any more.
    const NavLocation inside = world.mesh.FindNearestPolygon(Vector(1000, 1000, 0));
    ASSERT_TRUE(inside);
    const Vector c = world.mesh.ClosestPointOnPolygon(Vector(1000, 1000, 0), inside);
    EXPECT_NEAR(std::fmax(std::fabs(c.x - 1000.0f), std::fabs(c.y - 1000.0f)), 250.0f, 8.0f);

    NavPath* path = world.mesh.FindPath(start, goal, NavPathFilter{});
    ASSERT_NE(path, nullptr);
    ASSERT_FALSE(path->segments.empty());
    // Round the corners (750, 750) and (1250, 750) at the least:
    // 2 x |(550, 250)| + 500.
    EXPECT_GE(PathLength(*path), 2.0f * std::hypot(550.0f, 250.0f) + 500.0f - 1.0f);
    EXPECT_NEAR(NavDistance(path->segments.front().from, start), 0.0f, 1.0f);
    EXPECT_NEAR(NavDistance(path->segments.back().to, goal), 0.0f, 1.0f);
    for (size_t i = 0; i < path->segments.size(); ++i) {
        const NavPathSegment& s = path->segments[i];
        EXPECT_FALSE(CrossesSquare(s.from, s.to, 750, 750, 1250, 1250)) << "segment " << i;
        if (i) EXPECT_NEAR(NavDistance(path->segments[i - 1].to, s.from), 0.0f, 1.0f);
    }
    delete path;

    world.mesh.RemoveObstacle(box);
    EXPECT_TRUE(piece->carved.empty());
    EXPECT_EQ(PolygonBytes(piece), before);
    path = world.mesh.FindPath(start, goal, NavPathFilter{});
    ASSERT_NE(path, nullptr);
    EXPECT_NEAR(PathLength(*path), 1600.0f, 1.0f);
    delete path;
}

TEST_F(CarvingTest, ABoxOverNoPolygonCarvesNothing) {
    const std::vector<uint8_t> before = PolygonBytes(piece);
    EXPECT_EQ(Box(5000, 5000, 100), nullptr);
    EXPECT_TRUE(piece->carved.empty());
    EXPECT_EQ(PolygonBytes(piece), before);
}

// Two boxes over one cell cut it as their union; taking either away leaves
// the other's hole, taking both restores the cell.
TEST_F(CarvingTest, OverlappingBoxesCutTogetherAndRecutAlone) {
    const std::vector<uint8_t> before = PolygonBytes(piece);
    NavObstacle* a = Box(900, 1000, 60);
    NavObstacle* b = Box(980, 1000, 60);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    auto free = [&](float x, float y) {
        const NavLocation at = world.mesh.FindNearestPolygon(Vector(x, y, 0));
        const Vector c = world.mesh.ClosestPointOnPolygon(Vector(x, y, 0), at);
        return std::hypot(c.x - x, c.y - y) < 0.5f;
    };
    // a covers x 840-960, b 920-1040, both y 940-1060.
    struct Case {
        float x, y;
        bool freeWithBoth, freeWithB;
    };
    const Case cases[] = {
        {880, 1000, false, true},    // under a only
        {1020, 1000, false, false},  // under b only
        {940, 1000, false, false},   // under both
        {1100, 1000, true, true},    // clear of both
        {900, 1100, true, true},
    };
    for (const Case& k : cases) EXPECT_EQ(free(k.x, k.y), k.freeWithBoth) << k.x << "," << k.y;
    world.mesh.RemoveObstacle(a);
    for (const Case& k : cases) EXPECT_EQ(free(k.x, k.y), k.freeWithB) << k.x << "," << k.y;
    world.mesh.RemoveObstacle(b);
    for (const Case& k : cases) EXPECT_TRUE(free(k.x, k.y)) << k.x << "," << k.y;
    EXPECT_EQ(PolygonBytes(piece), before);
}

// A box inside one cell, touching none of its edges, leaves a cell with a
// hole; its pieces ring the hole and a path still crosses the cell.
TEST_F(CarvingTest, ABoxInsideACellLeavesARingOfPieces) {
    NavObstacle* box = Box(1000, 1000, 80);
    ASSERT_NE(box, nullptr);
    // The middle cell is cut; an edge neighbour whose shared edge the
    // middle's pieces split stands as one piece with the split points.
    const NavKitMesh grid = NavGrid("carve", 5, 5, 400);
    const uint16_t middle = NAVKIT_PolygonIndex(grid, 12);
    ASSERT_NE(piece->Carved(middle), nullptr);
    const NavCarvedPolygon& c = *piece->Carved(middle);
    EXPECT_GE(c.pieces.size(), 4u);
    const uint16_t sides[] = {NAVKIT_PolygonIndex(grid, 7), NAVKIT_PolygonIndex(grid, 11), NAVKIT_PolygonIndex(grid, 13),
                              NAVKIT_PolygonIndex(grid, 17)};
    for (const auto& [index, carving] : piece->carved) {
        if (index == middle) continue;
        EXPECT_NE(std::find(std::begin(sides), std::end(sides), index), std::end(sides)) << index;
        EXPECT_EQ(carving.pieces.size(), 1u) << index;
        EXPECT_GT(piece->Polygon(carving.pieces[0])->EdgeCount(), 4) << index;
    }
    double area = 0.0;
    for (uint16_t i : c.pieces) {
        const NavPolygon* p = piece->Polygon(i);
        for (int32_t k = 0; k < p->EdgeCount(); ++k) {
            const Vector a = NAV_PolygonVertex(p, k), b = NAV_PolygonVertex(p, (k + 1) % p->EdgeCount());
            area += 0.5 * (double(a.x) * b.y - double(b.x) * a.y);
        }
    }
    EXPECT_NEAR(area, 400.0 * 400.0 - 160.0 * 160.0, 1.0);
    NavPath* path = world.mesh.FindPath(Vector(200, 1000, 0), Vector(1800, 1000, 0), NavPathFilter{});
    ASSERT_NE(path, nullptr);
    for (const NavPathSegment& s : path->segments) EXPECT_FALSE(CrossesSquare(s.from, s.to, 920, 920, 1080, 1080));
    delete path;
}

// A wall of boxes across the grid splits its region in two: the far side
// gets a new id that still merges to the old one; removing them joins it.
TEST_F(CarvingTest, ABoxAcrossTheMeshSplitsItsRegion) {
    NavObstacle* wall = world.mesh.AddObstacle(Vector(1000, 1000, 0), kUpright, Vector(-100, -1100, 0),
                                               Vector(100, 1100, 100));
    ASSERT_NE(wall, nullptr);
    const NavLocation left = world.mesh.FindNearestPolygon(Vector(200, 1000, 0));
    const NavLocation right = world.mesh.FindNearestPolygon(Vector(1800, 1000, 0));
    const int32_t l = world.mesh.GetPolygonRegion(left), r = world.mesh.GetPolygonRegion(right);
    EXPECT_NE(l, r);
    EXPECT_EQ(world.mesh.GetMergedRegion(left), 0);
    EXPECT_EQ(world.mesh.GetMergedRegion(right), 0);
    // A path cannot cross: it ends on the near side of the wall.
    if (NavPath* path = world.mesh.FindPath(Vector(200, 1000, 0), Vector(1800, 1000, 0), NavPathFilter{})) {
        ASSERT_FALSE(path->segments.empty());
        EXPECT_LE(path->segments.back().to.x, 900.0f);
        delete path;
    }
    world.mesh.RemoveObstacle(wall);
    EXPECT_EQ(world.mesh.GetPolygonRegion(world.mesh.FindNearestPolygon(Vector(1800, 1000, 0))),
              world.mesh.GetPolygonRegion(world.mesh.FindNearestPolygon(Vector(200, 1000, 0))));
}

// A box over a whole cell closes it, with a warning; its neighbours wall it
// off and removal opens it again.
TEST_F(CarvingTest, ACoveredCellIsClosed) {
    const std::vector<uint8_t> before = PolygonBytes(piece);
    NavObstacle* box = Box(1000, 1000, 224);
    ASSERT_NE(box, nullptr);
    const NavCarvedPolygon* middle = piece->Carved(NAVKIT_PolygonIndex(NavGrid("carve", 5, 5, 400), 12));
    ASSERT_NE(middle, nullptr);
    EXPECT_TRUE(middle->pieces.empty());
    const NavLocation at = world.mesh.FindNearestPolygon(Vector(1000, 1000, 0));
    ASSERT_TRUE(at);
    const Vector c = world.mesh.ClosestPointOnPolygon(Vector(1000, 1000, 0), at);
    EXPECT_GE(std::fmax(std::fabs(c.x - 1000.0f), std::fabs(c.y - 1000.0f)), 223.0f);
    world.mesh.RemoveObstacle(box);
    EXPECT_EQ(PolygonBytes(piece), before);
}

// ---------------------------------------------------------------------------
// The cut itself, over random convex polygons minus one to five boxes, some
// turned: the pieces are convex and counter-clockwise, cover what the boxes
// leave, and meet edge to edge.

struct Outline {
    NavCutOutline vertices;
    bool Inside(double x, double y, double margin) const {
        for (size_t i = 0; i < vertices.size(); ++i) {
            const NavCutVertex& a = vertices[i];
            const NavCutVertex& b = vertices[(i + 1) % vertices.size()];
            const double ex = b.x - a.x, ey = b.y - a.y;
            if ((ex * (y - a.y) - ey * (x - a.x)) / std::sqrt(ex * ex + ey * ey) < margin) return false;
        }
        return true;
    }
};

TEST(CutPolygonTest, PiecesAreConvexCoverTheRestAndMeetEdgeToEdge) {
    std::mt19937 random(85);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int32_t trial = 0; trial < 60; ++trial) {
        // A convex polygon: points on an ellipse, snapped to the grid, hulled.
        // Even trials: a rectangle minus upright boxes, where every cut lies
        // on the grid and the pieces are exact. Odd trials: a convex polygon
        // minus turned boxes, whose cuts are snapped to the grid; there only
        // the boxes' insides are held to (nothing of them stays walkable,
        // and no two pieces overlap).
        const bool turned = trial % 2 == 1;
        const int32_t n = turned ? 3 + int32_t(unit(random) * 6) : 4;
        const double rx = 300 + unit(random) * 900, ry = 300 + unit(random) * 900;
        std::vector<double> angles;
        for (int32_t i = 0; i < n; ++i) angles.push_back(turned ? unit(random) * 2 * M_PI : (i + 0.5) * M_PI / 2);
        std::sort(angles.begin(), angles.end());
        Outline polygon;
        for (double a : angles) {
            NavCutVertex v;
            const double k = turned ? 1.0 : M_SQRT2;
            v.x = int32_t(std::lround(k * rx * std::cos(a) / 8)) * 8;
            v.y = int32_t(std::lround(k * ry * std::sin(a) / 8)) * 8;
            v.flags = 0;
            if (polygon.vertices.empty() || !(polygon.vertices.back() == v)) polygon.vertices.push_back(v);
        }
        if (polygon.vertices.size() >= 2 && polygon.vertices.front() == polygon.vertices.back())
            polygon.vertices.pop_back();
        // Keep only strictly convex corners.
        bool changed = true;
        while (changed && polygon.vertices.size() >= 3) {
            changed = false;
            for (size_t i = 0; i < polygon.vertices.size(); ++i) {
                const size_t m = polygon.vertices.size();
                const NavCutVertex& a = polygon.vertices[(i + m - 1) % m];
                const NavCutVertex& b = polygon.vertices[i];
                const NavCutVertex& c = polygon.vertices[(i + 1) % m];
                if (int64_t(b.x - a.x) * (c.y - b.y) - int64_t(b.y - a.y) * (c.x - b.x) <= 0) {
                    polygon.vertices.erase(polygon.vertices.begin() + long(i));
                    changed = true;
                    break;
                }
            }
        }
        if (polygon.vertices.size() < 3) continue;
        for (size_t i = 0; i < polygon.vertices.size(); ++i) polygon.vertices[i].flags = (i % 3 == 0) ? 0x4000 : 0;

        const int32_t boxes = 1 + int32_t(unit(random) * 5);
        std::vector<Outline> footprints;
        for (int32_t b = 0; b < boxes; ++b) {
            NavObstacle o;
            o.position = Vector(float(std::lround((unit(random) - 0.5) * rx * 1.6 / 8) * 8),
                                float(std::lround((unit(random) - 0.5) * ry * 1.6 / 8) * 8), 0.0f);
            o.orientation = Vector(0.0f, 0.0f, turned ? float(unit(random) * M_PI) : 0.0f);
            const float hx = float(8 * (5 + std::lround(unit(random) * 25))), hy = float(8 * (5 + std::lround(unit(random) * 25)));
            o.boxMin = Vector(-hx, -hy, 0.0f);
            o.boxMax = Vector(hx, hy, 100.0f);
            Outline f{NAV_ObstacleFootprint(o)};
            ASSERT_GE(f.vertices.size(), 3u);
            footprints.push_back(f);
        }
        std::vector<NavCutOutline> raw;
        for (const Outline& f : footprints) raw.push_back(f.vertices);
        std::vector<NavCutOutline> pieces;
        const bool touched = NAV_CutPolygon(polygon.vertices, raw, &pieces);
        if (!touched) continue;

        for (const NavCutOutline& p : pieces) {
            ASSERT_GE(p.size(), 3u);
            if (turned) continue;
            for (size_t i = 0; i < p.size(); ++i) {
                const NavCutVertex& a = p[(i + p.size() - 1) % p.size()];
                const NavCutVertex& b = p[i];
                const NavCutVertex& c = p[(i + 1) % p.size()];
                EXPECT_EQ(b.x % 8, 0);
                EXPECT_EQ(b.y % 8, 0);
                // Convex, a corner bending back by up to 2 degrees (what
                // snapping to the grid leaves) aside.
                const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
                EXPECT_GE((ux * vy - uy * vx) / std::hypot(ux, uy) / std::hypot(vx, vy), -std::sin(2.0 * M_PI / 180.0))
                    << "trial " << trial << ": a piece turns right";
            }
        }
        // Edges well inside the polygon and clear of every box are shared:
        // another piece has the same edge reversed (no T-junctions).
        for (size_t k = 0; k < pieces.size(); ++k)
            for (size_t i = 0; i < pieces[k].size(); ++i) {
                const NavCutVertex& a = pieces[k][i];
                const NavCutVertex& b = pieces[k][(i + 1) % pieces[k].size()];
                const double mx = (a.x + b.x) * 0.5, my = (a.y + b.y) * 0.5;
                if (turned || !polygon.Inside(mx, my, 12.0)) continue;
                bool nearBox = false;
                for (const Outline& f : footprints) nearBox = nearBox || f.Inside(mx, my, -12.0);
                if (nearBox) continue;
                EXPECT_EQ(a.flags, 0) << "trial " << trial << " piece " << k << " edge " << i;
                bool twin = false;
                for (size_t m = 0; m < pieces.size() && !twin; ++m)
                    for (size_t j = 0; j < pieces[m].size() && !twin; ++j)
                        twin = m != k && pieces[m][j] == b && pieces[m][(j + 1) % pieces[m].size()] == a;
                EXPECT_TRUE(twin) << "trial " << trial << " piece " << k << " edge " << i;
            }
        // Sampled points: well inside the polygon and well clear of every
        // box lie in exactly one piece; well inside a box in none.
        for (int32_t s = 0; s < 300; ++s) {
            const double x = (unit(random) - 0.5) * 2.2 * rx, y = (unit(random) - 0.5) * 2.2 * ry;
            if (!polygon.Inside(x, y, 12.0)) continue;
            bool inBox = false, clear = true;
            for (const Outline& f : footprints) {
                inBox = inBox || f.Inside(x, y, 12.0);
                clear = clear && !f.Inside(x, y, -12.0);
            }
            int32_t holders = 0;
            for (const NavCutOutline& p : pieces) holders += Outline{p}.Inside(x, y, 0.0);
            if (inBox) EXPECT_EQ(holders, 0) << "trial " << trial << " at " << x << "," << y;
            if (clear && !turned) EXPECT_EQ(holders, 1) << "trial " << trial << " at " << x << "," << y;
            EXPECT_LE(holders, 1) << "trial " << trial << " at " << x << "," << y;
        }
    }
}

}  // namespace
