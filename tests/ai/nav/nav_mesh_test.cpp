/*
 * Checks how navigation mesh pieces join at their seam nodes and which regions count as connected,
 * within a piece and across a seam. Seamed and Strip describe small meshes, and a NavWorld writes
 * them to blocks and registers them. The tests then read node partners and region tables from the
 * pieces or put the question to the mesh. Partners change as pieces are added and removed, so the
 * order of those calls is part of what is tested. Each test makes its own worlds, so no pieces
 * carry over between them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ai/nav/nav_regions.h"
#include "tests/ai/nav/nav_fixture.h"

namespace {

// One square cell of 1024 units with a node at its centre. The node names the piece and the node
// it wants to meet, so two such pieces join only if each is given the other's name.
NavKitMesh Seamed(const char* name, const char* neighbour, int32_t x0) {
    NavKitMesh m;
    m.name = name;
    m.polygons.push_back(NAVKIT_Rectangle(x0, 0, x0 + 1024, 1024));
    NavKitNode n;
    n.name = "door";
    n.piece = neighbour;
    n.partner = "door";
    n.x = x0 + 512;
    n.y = 512;
    n.polygon = 0;
    m.nodes.push_back(n);
    return m;
}

NavNodeRef Partner(NavMeshPiece* piece) { return piece->nodeState[0].partner; }

TEST(NavMesh, SeamNodesJoinWhicheverPieceComesFirst) {
    NavWorld world;
    NavMeshPiece* a = world.Add(Seamed("A", "B", 0));
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(Partner(a));
    NavMeshPiece* b = world.Add(Seamed("B", "A", 1024));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Partner(a), (NavNodeRef{b, 0}));
    EXPECT_EQ(Partner(b), (NavNodeRef{a, 0}));
    EXPECT_TRUE(world.mesh.RegionsConnected(a, 0, b, 0));
    world.mesh.RemovePiece(b);
    EXPECT_FALSE(Partner(a));
    EXPECT_EQ(world.mesh.pieces.size(), 1u);
    // A piece that is not registered is left alone.
    world.mesh.RemovePiece(nullptr);
    EXPECT_EQ(world.mesh.pieces.size(), 1u);
}

// Both B pieces have a door asking for A, but A has a single door to give. The earlier B gets it
// and the later one stays without a partner.
TEST(NavMesh, SameNamesLinkToTheFirstRegistered) {
    NavWorld world;
    NavMeshPiece* b1 = world.Add(Seamed("B", "A", 1024));
    NavMeshPiece* b2 = world.Add(Seamed("B", "A", 4096));
    NavMeshPiece* a = world.Add(Seamed("A", "B", 0));
    EXPECT_EQ(world.mesh.FindPieceByName("B"), b1);
    EXPECT_EQ(Partner(a), (NavNodeRef{b1, 0}));
    EXPECT_EQ(Partner(b1), (NavNodeRef{a, 0}));
    EXPECT_FALSE(Partner(b2));
}

TEST(NavMesh, RegionsConnectOneSeamDeep) {
    NavWorld world;
    NavKitMesh a = Seamed("A", "B", 0);
    NavKitMesh b = Seamed("B", "A", 1024);
    NavKitMesh c = Seamed("C", "B", 2048);
    // B's second node faces C.
    b.nodes.push_back(b.nodes[0]);
    // The copied node keeps the same polygon, so B's one region has a seam on either side. A to C
    // would take two seams, which is one more than the query follows.
    b.nodes[1].name = "east";
    b.nodes[1].piece = "C";
    c.nodes[0].partner = "east";
    NavMeshPiece* pa = world.Add(a);
    NavMeshPiece* pb = world.Add(b);
    NavMeshPiece* pc = world.Add(c);
    EXPECT_TRUE(world.mesh.RegionsConnected(pa, 0, pb, 0));
    EXPECT_TRUE(world.mesh.RegionsConnected(pb, 0, pc, 0));
    EXPECT_FALSE(world.mesh.RegionsConnected(pa, 0, pc, 0));
    EXPECT_FALSE(world.mesh.RegionsConnected(pa, -1, pb, 0));
    EXPECT_FALSE(world.mesh.RegionsConnected(nullptr, 0, pb, 0));
}

// A strip of cells; cell k has region regions[k].
NavKitMesh Strip(const std::vector<uint8_t>& regions) {
    NavKitMesh m;
    m.name = "strip";
    for (size_t k = 0; k < regions.size(); ++k) {
        m.polygons.push_back(NAVKIT_Rectangle(int32_t(k) * 512, 0, int32_t(k + 1) * 512, 512, 0, regions[k]));
    }
    return m;
}

TEST(NavRegions, TableFollowsCrossablePolygonsAndUsableLinks) {
    struct Case {
        const char* what;
        bool linkFromLeft, linkFromRight;
        std::vector<std::pair<int, bool>> connectedTo0;  // region, connected from region 0
    };
    // Region 3 counts as connected although its cell cannot be crossed: the barrier itself is
    // reached, but nothing is reached through it.
    const Case cases[] = {
        {"no link", false, false, {{0, true}, {1, true}, {3, true}, {2, false}}},
        {"link usable onwards", true, false, {{1, true}, {3, true}, {2, true}}},
        {"link usable only back", false, true, {{1, true}, {2, false}}},
    };
    for (const Case& c : cases) {
        // 0 | 1 | barrier (3, not crossable) | 2
        NavKitMesh kit = Strip({0, 1, 3, 2});
        kit.polygons[2].crossable = false;
        // The link runs from x = 1000 in cell 1 (512 to 1024) to x = 1560 in cell 3 (1536 to
        // 2048), over the barrier between them.
        if (c.linkFromLeft || c.linkFromRight)
            kit.connections.push_back({1, 3, 1000, 256, 0, 1560, 256, 0, 5, c.linkFromLeft, c.linkFromRight});
        NavWorld world;
        NavMeshPiece* piece = world.Add(kit);
        ASSERT_NE(piece, nullptr);
        for (auto [region, connected] : c.connectedTo0)
            EXPECT_EQ(world.mesh.RegionsConnected(piece, 0, piece, region), connected) << c.what << " " << region;
        // A row never lists its own region, and the cost words are search
        // words again with nothing marked.
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 8; ++k) EXPECT_NE(piece->regionTable[r][k], r);
        piece->ForEachPolygon([](uint16_t, NavPolygon* p) {
            EXPECT_EQ(p->cost, kNavCostUnreached);
            EXPECT_FALSE(p->header & kNavHeaderMark);
        });
    }
}

TEST(NavRegions, RowKeepsTheFirstEightFound) {
    std::vector<uint8_t> regions;
    for (uint8_t r = 0; r < 11; ++r) regions.push_back(r);
    NavWorld world;
    NavMeshPiece* piece = world.Add(Strip(regions));
    ASSERT_NE(piece, nullptr);
    // Along a strip the flood meets the regions in order.
    const uint8_t expected[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(piece->regionTable[0], expected, 8), 0);
    EXPECT_FALSE(world.mesh.RegionsConnected(piece, 0, piece, 9));
    // From the far end the flood meets 9, 8 and so on down to 2, which takes the eighth and last
    // place in the row.
    EXPECT_TRUE(world.mesh.RegionsConnected(piece, 10, piece, 2));
}

TEST(NavRegions, NoRegionAnswersMinusOne) {
    NavWorld world;
    // Region 255 marks a cell as having no region. The point at x = 700 lies in that second cell,
    // which is not even connected to itself.
    NavMeshPiece* piece = world.Add(Strip({0, 255}));
    ASSERT_NE(piece, nullptr);
    const NavLocation none = world.mesh.FindNearestPolygon(Vector(700, 256, 0));
    EXPECT_EQ(world.mesh.GetPolygonRegion(none), -1);
    EXPECT_EQ(world.mesh.GetMergedRegion(none), -1);
    EXPECT_EQ(world.mesh.GetPolygonRegion(world.mesh.FindNearestPolygon(Vector(100, 256, 0))), 0);
    EXPECT_FALSE(piece->PolygonsConnected(none.polygon, none.polygon));
}

}  // namespace
