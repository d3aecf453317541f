// The stain rule over byte buffers and triangle lists, and the triangle
// lists made of a model's groups.
#include <gtest/gtest.h>

#include <vector>

#include "fx/vertex_spread.h"
#include "tests/fx/fx_mesh.h"

namespace {

SpreadTriangle Tri(uint16_t a, uint16_t b, uint16_t c, int ra = 1, int rb = 1, int rc = 1) {
    return SpreadTriangle{{a, b, c}, uint16_t(ra | rb << 5 | rc << 10)};
}

TEST(VertexSpread, OneTriangleOfAPass) {
    struct Case {
        const char* what;
        std::vector<uint8_t> before;
        SpreadTriangle triangle;
        SpreadStep step;
        std::vector<uint8_t> after;
        bool active;
    };
    const Case cases[] = {
        {"no corner at the threshold: untouched", {127, 127, 127}, Tri(0, 1, 2), {5, 64, 0x80}, {127, 127, 127}, false},
        {"a seed lowers every corner but itself at 0",
         {0, 127, 64},
         Tri(0, 1, 2),
         {5, 64, 0x80},
         {0, 0x80 | 122, 0x80 | 59},
         true},
        {"all three at 0 is skipped", {0, 0x80, 0}, Tri(0, 1, 2), {5, 64, 0}, {0, 0x80, 0}, false},
        {"a corner marked by this pass is not lowered again",
         {0x80 | 60, 127, 127},
         Tri(0, 1, 2),
         {5, 64, 0x80},
         {0x80 | 60, 0x80 | 122, 0x80 | 122},
         true},
        {"on a pass marked 0 the unmarked corners count as touched",
         {0x80 | 60, 127, 127},
         Tri(0, 1, 2),
         {5, 64, 0},
         {55, 127, 127},
         true},
        {"lowering stops at 0", {3, 127, 127}, Tri(0, 1, 2), {10, 64, 0x80}, {0x80, 0x80 | 117, 0x80 | 117}, true},
        {"a corner's run is written whole",
         {127, 127, 127, 127, 40, 127},
         Tri(0, 4, 5, 3, 1, 1),
         {1, 64, 0x80},
         {0x80 | 126, 0x80 | 126, 0x80 | 126, 127, 0x80 | 39, 0x80 | 126},
         true},
        {"a run stops at the buffer's end", {127, 127, 40}, Tri(2, 0, 1, 31, 1, 1), {1, 64, 0x80},
         {0x80 | 126, 0x80 | 126, 0x80 | 39}, true},
        {"a corner past the buffer leaves the triangle alone", {0, 127}, Tri(0, 1, 9), {1, 64, 0x80}, {0, 127}, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.before;
        const SpreadResult r = FX_SpreadTriangle(bytes.data(), int32_t(bytes.size()), c.triangle, c.step);
        EXPECT_EQ(bytes, c.after) << c.what;
        EXPECT_EQ(r.active, c.active) << c.what;
    }
}

TEST(VertexSpread, AStainAdvancesOnlyFromItsSeed) {
    FxMesh mesh = FX_StripMesh(4);
    ObjectModel model{};
    mesh.Attach(&model);
    const std::vector<SpreadTriangle> triangles = FX_SpreadTriangles(&model);
    ASSERT_EQ(triangles.size(), 8u);
    std::vector<uint8_t> bytes(10, 127);
    bytes[0] = 0x40;
    // One pass: only the triangle holding the seed (0, 1, 2) spreads.
    for (const SpreadTriangle& t : triangles) FX_SpreadTriangle(bytes.data(), 10, t, {1, 0x40, 0x80});
    std::vector<uint8_t> expected(10, 127);
    expected[0] = 0x80 | 0x3F;
    expected[1] = expected[2] = 0x80 | 126;
    EXPECT_EQ(bytes, expected);
    // Once a column falls to the threshold the next pass carries it on
    // within the pass, triangle after triangle, as far as the marks allow.
    bytes.assign(10, 127);
    bytes[0] = 0x40;
    for (const SpreadTriangle& t : triangles) FX_SpreadTriangle(bytes.data(), 10, t, {100, 0x40, 0x80});
    for (int v = 0; v < 10; ++v) EXPECT_LT(bytes[v] & 0x7F, 127) << v;
}

TEST(VertexSpread, RunsComeFromVerticesSharingAPlace) {
    // Vertices 1 and 2 share a place (a seam), 3 is elsewhere.
    FxMesh mesh({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}}, {{{1, 3, 0}}, {{0, 2, 3}}});
    ObjectModel model{};
    mesh.Attach(&model);
    const std::vector<SpreadTriangle> t = FX_SpreadTriangles(&model);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(FX_SpreadRun(t[0], 0), 2);  // vertex 1 and its twin
    EXPECT_EQ(FX_SpreadRun(t[0], 1), 1);
    EXPECT_EQ(FX_SpreadRun(t[1], 1), 1);  // the twin has no twin after it
    // The stain crosses the seam: lowering 1 lowers 2, which belongs to the
    // other triangle only.
    std::vector<uint8_t> bytes = {127, 127, 127, 0x40};
    FX_SpreadTriangle(bytes.data(), 4, t[0], {7, 0x40, 0x80});
    EXPECT_EQ(bytes[2], 0x80 | 120);
}

TEST(VertexSpread, AModelWithoutTrianglesGivesNone) {
    FxMesh mesh({{0, 0, 0, 0}}, {});
    ObjectModel model{};
    mesh.Attach(&model);
    EXPECT_TRUE(FX_SpreadTriangles(&model).empty());
    EXPECT_TRUE(FX_SpreadTriangles(nullptr).empty());
}

}  // namespace
