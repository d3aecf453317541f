/*
 * Tests the packed nav block and the functions that read polygons out of it. A kit mesh is written
 * to bytes, and the block check has to accept those bytes and refuse each copy in which one case
 * has spoilt a value. Loading is then tried with a refused and an accepted format number, and the
 * geometry helpers run on a loaded triangle, on a bare polygon built from raw bytes and on single
 * packed vertices.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "ai/nav/nav_piece.h"
#include "tests/ai/nav/nav_fixture.h"

namespace {

// The two squares are 512 wide with a gap of 512 between them, so only the connection from (480,
// 256) to (1056, 256) joins them. The second node is copied from the first and then given polygon
// -1 and no links, which makes it an unused entry that still takes up a place in the list.
NavKitMesh LinkedPair() {
    NavKitMesh m;
    m.name = "pair";
    m.polygons.push_back(NAVKIT_Rectangle(0, 0, 512, 512, 0, 0));
    m.polygons.push_back(NAVKIT_Rectangle(1024, 0, 1536, 512, 0, 1));
    m.connections.push_back({0, 1, 480, 256, 0, 1056, 256, 0, 2, true, true});
    NavKitNode a;
    a.name = "west";
    a.piece = "other";
    a.partner = "east";
    a.polygon = 0;
    a.links = {{1, 10}};
    NavKitNode b = a;
    b.name = "spare";
    b.polygon = -1;
    b.links = {};
    m.nodes = {a, b};
    return m;
}

// The index counts steps of 4 bytes from the start of the polygon area, not polygons, so index 5
// means 20 bytes in. It is not checked here: pass 0 or a result of NAVKIT_PolygonIndex. The
// pointer goes stale once the vector reallocates.
NavPolygon* PolygonOf(std::vector<uint8_t>& block, uint16_t index) {
    const NavMeshData* h = reinterpret_cast<const NavMeshData*>(block.data());
    return reinterpret_cast<NavPolygon*>(block.data() + h->polygonOffset + uint32_t(index) * 4);
}

TEST(NavBlockCheck, RefusesEachBrokenValue) {
    const NavKitMesh kit = LinkedPair();
    // The block index of the second polygon is not 1, because index 1 falls 4 bytes into the first
    // polygon. Two of the cases below use that very value as an index at which no polygon starts.
    const uint16_t second = NAVKIT_PolygonIndex(kit, 1);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    auto header = [](std::vector<uint8_t>& b) { return reinterpret_cast<NavMeshData*>(b.data()); };
    auto node = [&](std::vector<uint8_t>& b, int i) {
        return reinterpret_cast<NavNode*>(b.data() + header(b)->nodeOffset) + i;
    };
    auto tree = [&](std::vector<uint8_t>& b) { return reinterpret_cast<NavTreeNode*>(b.data() + header(b)->treeOffset); };
    // Each case breaks one rule and is named after it. The name case fills the whole field so that
    // no terminator is left, and the two edges case rewrites the low six bits of the header, which
    // hold the edge count.
    const Case cases[] = {
        {"format", [&](auto& b) { header(b)->format = 4; }},
        {"size", [&](auto& b) { header(b)->size = uint32_t(b.size() + 4); }},
        {"name", [&](auto& b) { std::memset(header(b)->name, 'a', kNavNameSize); }},
        {"polygons outside", [&](auto& b) { header(b)->polygonSize = uint32_t(b.size()); }},
        {"tree across nodes", [&](auto& b) { header(b)->treeSize += 8; }},
        {"carving region far", [&](auto& b) { header(b)->carveSize = 0x40000; }},
        {"two edges", [&](auto& b) { PolygonOf(b, 0)->header = uint16_t((PolygonOf(b, 0)->header & ~0x3f) | 2); }},
        {"repeated vertex", [&](auto& b) { PolygonOf(b, 0)->Edges()[1] = PolygonOf(b, 0)->Edges()[0]; }},
        {"clockwise", [&](auto& b) { std::swap(PolygonOf(b, 0)->Edges()[1].x, PolygonOf(b, 0)->Edges()[3].x);
                                      // Exchanging corners 1 and 3, (512, 0) and (0, 512), keeps
                                      // the square's outline but turns its order round.
                                      std::swap(PolygonOf(b, 0)->Edges()[1].y, PolygonOf(b, 0)->Edges()[3].y); }},
        {"concave", [&](auto& b) { PolygonOf(b, 0)->Edges()[2].x = 20;  // (160, 160) dents the square
                                    // Corners are stored in steps of 8, so 20 means 160. As 160 +
                                    // 160 is less than 512, the corner now lies on the inner side
                                    // of the line from (512, 0) to (0, 512).
                                    PolygonOf(b, 0)->Edges()[2].y = 20; }},
        {"neighbour inside a polygon", [&](auto& b) { PolygonOf(b, 0)->Edges()[0].neighbour = 1; }},
        {"link to no polygon", [&](auto& b) { PolygonOf(b, 0)->Links()[0].target = uint16_t(second + 1); }},
        {"link partner", [&](auto& b) { PolygonOf(b, 0)->Links()[0].partner |= uint16_t(1 << 9); }},
        {"links never end", [&](auto& b) { PolygonOf(b, second)->Links()[0].x &= uint16_t(~kNavLinkLast); }},
        {"leaf on no polygon", [&](auto& b) { tree(b)[1].value = 1; }},
        {"child outside", [&](auto& b) { tree(b)[0].right = 7; }},
        {"child reached twice", [&](auto& b) { tree(b)[0].right = 1; }},
        {"axis", [&](auto& b) { tree(b)[0].value = 3; }},
        {"node links", [&](auto& b) { node(b, 0)->linkCount = 6; }},
        {"node link index", [&](auto& b) { node(b, 0)->links[1].index = 2; }},
        {"node name", [&](auto& b) { std::memset(node(b, 1)->partner, 'x', kNavNameSize); }},
        {"node polygon", [&](auto& b) { node(b, 0)->polygon = 2; }},
    };
    std::vector<uint8_t> good = NAVKIT_Write(kit);
    // The unspoilt block has to pass first, or the refusals below would prove nothing.
    EXPECT_EQ(NAV_CheckBlock(good.data(), good.size()), nullptr);
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one spoilt value from hiding whether the next is
        // noticed.
        std::vector<uint8_t> b = good;
        c.spoil(b);
        EXPECT_NE(NAV_CheckBlock(b.data(), b.size()), nullptr) << c.what;
    }
    // The bytes are valid here and only the length passed in is too short.
    EXPECT_NE(NAV_CheckBlock(good.data(), 99), nullptr);
}

TEST(NavPiece, LoadsNodesLinksAndRefusesOtherFormats) {
    NavWorld world;
    NavKitMesh kit = LinkedPair();
    NavMeshData* block = world.Block(kit);
    block->format = 4;
    EXPECT_EQ(NavMeshPiece::Create(block), nullptr);
    // The same block is used again, so a refused Create must leave it intact.
    block->format = 5;
    NavMeshPiece* piece = world.mesh.AddPiece(block);
    ASSERT_NE(piece, nullptr);
    ASSERT_EQ(piece->nodes.size(), 2u);
    EXPECT_NE(piece->nodes[0], nullptr);
    EXPECT_EQ(piece->nodes[1], nullptr);  // the unused node keeps its place
    EXPECT_EQ(piece->polygonCount, 2);
    NavPolygon* p = piece->Polygon(0);
    ASSERT_EQ(NAV_CountLinks(p), 1);
    // The partner's point is the far end of the jump.
    const Vector far = NAV_GetLinkPartnerPoint(p, 0, piece->polygonBase);
    EXPECT_EQ(far.x, 1056.0f);
    EXPECT_EQ(far.y, 256.0f);
    // Without the links bit whatever follows is not a link.
    p->header &= uint16_t(~kNavHasLinks);
    EXPECT_EQ(NAV_CountLinks(p), 0);
}

TEST(NavPiece, PointAndClosestPointOnAPolygon) {
    NavKitMesh kit;
    kit.name = "one";
    NavKitPolygon tri;
    tri.vertices = {{0, 0}, {800, 0}, {0, 800}};
    tri.z = 96;
    kit.polygons.push_back(tri);
    NavWorld world;
    NavMeshPiece* piece = world.Add(kit);
    ASSERT_NE(piece, nullptr);
    const NavPolygon* p = piece->Polygon(0);
    struct Case {
        Vector point, closest;
        bool inside;
    };
    // The slanting edge is the line x + y = 800, which puts (400, 400) on it and makes that the
    // closest point to (800, 800). Above the polygon a height is kept up to 96 + 576 = 672, so 500
    // stays and 1000 comes down to 672.
    const Case cases[] = {
        {{100, 100, 96}, {100, 100, 96}, true},
        {{400, 400, 96}, {400, 400, 96}, true},          // on the long edge
        {{0, 300, 500}, {0, 300, 500}, true},            // on an edge, 404 above
        {{100, 100, 1000}, {100, 100, 96 + 576}, true},  // clamped 576 above
        {{100, 100, -50}, {100, 100, 96}, true},         // below: the polygon's height
        {{-100, 300, 200}, {0, 300, 200}, false},        // beside an edge: keeps its height
        {{-100, -100, 200}, {0, 0, 96}, false},          // beyond a corner: the polygon's height
        {{800, 800, 96}, {400, 400, 96}, false},
    };
    for (const Case& c : cases) {
        // Height plays no part in this answer: (100, 100) is inside at 1000 and at -50 alike.
        EXPECT_EQ(NAV_PointInPolygon(p, c.point), c.inside) << c.point.x << "," << c.point.y;
        const Vector r = NAV_ClosestPointOnPolygon(p, c.point);
        EXPECT_NEAR(r.x, c.closest.x, 1e-3f);
        EXPECT_NEAR(r.y, c.closest.y, 1e-3f);
        EXPECT_NEAR(r.z, c.closest.z, 1e-3f);
    }
}

TEST(NavPiece, PolygonWithoutEdgesHoldsEveryPoint) {
    std::vector<uint8_t> bytes(12 + 4, 0);
    NavPolygon* p = reinterpret_cast<NavPolygon*>(bytes.data());
    // The zeroed header gives an edge count of 0, which leaves the origin as the only point to
    // return. Its values are multiples of 128 and 32, so packing keeps them exactly.
    p->origin = NAV_PackVertex(Vector(256, -384, 64));
    EXPECT_TRUE(NAV_PointInPolygon(p, Vector(9999, -9999, 0)));
    const Vector c = NAV_ClosestPointOnPolygon2D(p, Vector(9999, -9999, 0));
    EXPECT_EQ(c.x, 256.0f);
    EXPECT_EQ(c.y, -384.0f);
    EXPECT_EQ(c.z, 64.0f);
}

TEST(NavPiece, PackingFloorsToItsGrid) {
    struct Case {
        Vector in, out;
    };
    // The grid is 128 in x and y and 32 in z. Negative values must go down rather than towards
    // zero: -1 becomes -128 and -129 becomes -256.
    const Case cases[] = {
        {{130.5f, 255.0f, 40.0f}, {128, 128, 32}},
        {{-1.0f, -129.0f, -1.0f}, {-128, -256, -32}},
        {{0.0f, 0.0f, 0.0f}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Vector v = NAV_UnpackVertex(NAV_PackVertex(c.in));
        EXPECT_EQ(v.x, c.out.x);
        EXPECT_EQ(v.y, c.out.y);
        EXPECT_EQ(v.z, c.out.z);
    }
}

}  // namespace
