// The overlay list's draw order: batches of one state drawn together only
// where the batches they pass share no pixel with them, and the pixel bounds
// that decide it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/port/overlay_order.h"
#include "render/port/port_2d.h"
#include "tests/render/port/port_test_kit.h"

namespace {

OverlayItem Item(uint32_t state, OverlayPixels pixels, bool movable = true, float value = 0.0f) {
    OverlayItem item;
    item.movable = movable;
    item.modeWord = state;
    item.value = value;
    item.pixels = pixels;
    return item;
}

// Tiles of 10 by 10 pixels on a row: tile n covers columns 10n to 10n + 9.
OverlayPixels Tile(int n) {
    return OverlayPixels{10 * n, 10 * n + 9, 0, 9};
}

TEST(OverlayOrder, BatchesJoinTheirStateOnlyPastBatchesTheyDoNotTouch) {
    const OverlayPixels spanning{5, 24, 0, 9};  // tiles 0 to 2
    const OverlayItem wide = Item(3, spanning);
    struct Case {
        const char* name;
        std::vector<OverlayItem> items;
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        {"apart: the third joins the first", {Item(1, Tile(0)), Item(2, Tile(1)), Item(1, Tile(2))}, {0, 2, 1}},
        {"the third touches the second", {Item(1, Tile(0)), Item(2, Tile(1)), Item(1, Tile(1))}, {0, 1, 2}},
        {"the third covers the first only", {Item(1, Tile(0)), Item(2, Tile(1)), Item(1, Tile(0))}, {0, 2, 1}},
        {"a batch that cannot move stops the others",
         {Item(1, Tile(0)), Item(2, Tile(1), false), Item(1, Tile(2))},
         {0, 1, 2}},
        {"one that cannot move stays where it is",
         {Item(1, Tile(0)), Item(2, Tile(1)), Item(1, Tile(2), false)},
         {0, 1, 2}},
        {"another value is another state",
         {Item(1, Tile(0)), Item(2, Tile(1)), Item(1, Tile(2), true, 0.5f)},
         {0, 1, 2}},
        {"four states in turn over eight tiles",
         {Item(1, Tile(0)), Item(2, Tile(1)), Item(3, Tile(2)), Item(4, Tile(3)), Item(1, Tile(4)), Item(2, Tile(5)),
          Item(3, Tile(6)), Item(4, Tile(7))},
         {0, 4, 1, 5, 2, 6, 3, 7}},
        // The group of state 3 spans tiles 0 to 2 in its bounds but only its
        // member is compared: tile 3's batch passes it.
        {"bounds are refined member by member",
         {Item(1, Tile(0)), wide, Item(1, Tile(3))},
         {0, 2, 1}},
        {"a wide batch in the way stops it", {Item(1, Tile(0)), wide, Item(1, Tile(2))}, {0, 1, 2}},
        {"an empty batch is passed", {Item(1, Tile(0)), Item(2, OverlayPixels{0, -1, 0, -1}), Item(1, Tile(0))},
         {0, 2, 1}},
        {"unbounded ones are passed by nothing",
         {Item(1, Tile(0)), Item(2, kOverlayAnyPixels), Item(1, Tile(5))},
         {0, 1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> order;
        OVERLAY_Order(c.items, &order);
        EXPECT_EQ(order, c.order) << c.name;
    }
}

TEST(OverlayOrder, EveryBatchIsDrawnOnceWhateverTheMix) {
    // States and tiles in a pattern with repeats and overlaps.
    std::vector<OverlayItem> items;
    for (int i = 0; i < 300; ++i) items.push_back(Item(uint32_t(i % 7), Tile((i * 5) % 23), i % 11 != 0));
    std::vector<uint32_t> order;
    OVERLAY_Order(items, &order);
    ASSERT_EQ(order.size(), items.size());
    std::vector<int> seen(items.size(), 0);
    for (uint32_t i : order) ++seen.at(i);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << i;
    // Two batches that share a pixel keep their order.
    std::vector<size_t> at(items.size());
    for (size_t k = 0; k < order.size(); ++k) at[order[k]] = k;
    for (size_t a = 0; a < items.size(); ++a) {
        for (size_t b = a + 1; b < items.size(); ++b) {
            if (items[a].pixels.x0 == items[b].pixels.x0 || !items[a].movable || !items[b].movable) {
                EXPECT_LT(at[a], at[b]) << a << " before " << b;
            }
        }
    }
}

// clip x = x, clip y = y, w = z: normalised coordinates x / z, y / z.
constexpr float kDivideByZ[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0};

TEST(OverlayPixels, CornersMapThroughTheProjectionAndTheViewport) {
    // A 640 by 480 viewport: x -1 is column 0 and x 1 column 640; y 1 is row 0.
    const uint16_t quad[6] = {0, 1, 2, 3, 2, 1};
    struct Case {
        const char* name;
        PortVertex1 corners[4];
        OverlayPixels expected;
    };
    const Case cases[] = {
        // x from -1 to -0.5 is columns 0 to 160, y from 1 to 0.5 rows 0 to 120:
        // the pixels whose centres (whole coordinates) lie on it or its edges.
        {"the top-left quarter of the top-left quarter",
         {{-1, 1, 1, 0, 0, 0}, {-0.5f, 1, 1, 0, 0, 0}, {-1, 0.5f, 1, 0, 0, 0}, {-0.5f, 0.5f, 1, 0, 0, 0}},
         {0, 160, 0, 120}},
        {"twice as far, twice as large",
         {{-2, 2, 2, 0, 0, 0}, {-1, 2, 2, 0, 0, 0}, {-2, 1, 2, 0, 0, 0}, {-1, 1, 2, 0, 0, 0}},
         {0, 160, 0, 120}},
        // Columns 10.25 to 20.75 and rows 30.5 to 40.5 hold centres 11 to 20
        // and 31 to 40 (a centre half a pixel away is outside).
        {"edges between centres",
         {{10.25f / 320 - 1, 1 - 30.5f / 240, 1, 0, 0, 0},
          {20.75f / 320 - 1, 1 - 30.5f / 240, 1, 0, 0, 0},
          {10.25f / 320 - 1, 1 - 40.5f / 240, 1, 0, 0, 0},
          {20.75f / 320 - 1, 1 - 40.5f / 240, 1, 0, 0, 0}},
         {11, 20, 31, 40}},
        {"a corner on the eye plane",
         {{-1, 1, 1, 0, 0, 0}, {-0.5f, 1, 0, 0, 0, 0}, {-1, 0.5f, 1, 0, 0, 0}, {-0.5f, 0.5f, 1, 0, 0, 0}},
         kOverlayAnyPixels},
        {"a corner behind the eye",
         {{-1, 1, 1, 0, 0, 0}, {-0.5f, 1, -1, 0, 0, 0}, {-1, 0.5f, 1, 0, 0, 0}, {-0.5f, 0.5f, 1, 0, 0, 0}},
         kOverlayAnyPixels},
    };
    for (const Case& c : cases) {
        const OverlayPixels p = OVERLAY_PixelsOf(c.corners, 4, quad, 6, kDivideByZ, 0, 0, 640, 480);
        EXPECT_EQ(p.x0, c.expected.x0) << c.name;
        EXPECT_EQ(p.x1, c.expected.x1) << c.name;
        EXPECT_EQ(p.y0, c.expected.y0) << c.name;
        EXPECT_EQ(p.y1, c.expected.y1) << c.name;
    }
    // The viewport's corner moves the pixels with it.
    const PortVertex1 corners[4] = {
        {-1, 1, 1, 0, 0, 0}, {-0.5f, 1, 1, 0, 0, 0}, {-1, 0.5f, 1, 0, 0, 0}, {-0.5f, 0.5f, 1, 0, 0, 0}};
    const OverlayPixels moved = OVERLAY_PixelsOf(corners, 4, quad, 6, kDivideByZ, 100, 50, 640, 480);
    EXPECT_EQ(moved.x0, 100);
    EXPECT_EQ(moved.x1, 260);
    EXPECT_EQ(moved.y0, 50);
    EXPECT_EQ(moved.y1, 170);
    // An index past the vertices bounds nothing.
    const uint16_t bad[3] = {0, 1, 4};
    const OverlayPixels unbounded = OVERLAY_PixelsOf(corners, 4, bad, 3, kDivideByZ, 0, 0, 640, 480);
    EXPECT_EQ(unbounded.x0, kOverlayAnyPixels.x0);
    EXPECT_EQ(unbounded.x1, kOverlayAnyPixels.x1);
}

// On the recording device: overlay quads of two textures in turn, drawn by
// the frame's end; the draw calls' first indices tell the order.
class OverlayOrderFrame : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_port.started); }

    // A quad from x0 to x1 (normalised, -1 to 1) across the middle rows, of
    // the slot's texture; the first index of its batch.
    uint32_t Quad(int32_t slot, float x0, float x1) {
        const QuadVertex quad[4] = {{x0, -0.5f, 17, 0x80808080u, 0, 0, {}},
                                    {x1, -0.5f, 17, 0x80808080u, 1, 0, {}},
                                    {x0, 0.5f, 17, 0x80808080u, 0, 1, {}},
                                    {x1, 0.5f, 17, 0x80808080u, 1, 1, {}}};
        GFX_DrawQuadList(DRAW_BATCHED | 2, slot, quad, 1);
        TransientList* list = GFX_GetPortList(15);
        const PortBatch* batch = static_cast<const PortBatch*>(list->GetHead()->item);
        return batch->indices->GetFirstIndex();
    }

    std::vector<uint32_t> DrawnFirsts() {
        RecordGfxSystem& system = m_port.System();
        system.ClearLog();
        GFX_EndFrame(0);
        std::vector<uint32_t> firsts;
        for (const std::string& line : system.log) {
            unsigned type, minIndex, vertices, start, triangles;
            int base;
            if (sscanf(line.c_str(), "DrawIndexedPrimitive %u %d %u %u %u %u", &type, &base, &minIndex, &vertices,
                       &start, &triangles) == 6 &&
                triangles == 2)
                firsts.push_back(start);
        }
        return firsts;
    }

    RecordedPort m_port;
};

TEST_F(OverlayOrderFrame, QuadsApartAreDrawnByTexture) {
    const uint32_t a = Quad(1, -1.0f, -0.5f), b = Quad(2, -0.4f, 0.1f), c = Quad(1, 0.2f, 0.7f);
    EXPECT_EQ(DrawnFirsts(), (std::vector<uint32_t>{a, c, b}));
}

TEST_F(OverlayOrderFrame, OverlappingQuadsKeepTheirOrder) {
    const uint32_t a = Quad(1, -1.0f, -0.5f), b = Quad(2, -0.4f, 0.1f), c = Quad(1, 0.0f, 0.5f);
    EXPECT_EQ(DrawnFirsts(), (std::vector<uint32_t>{a, b, c}));
}

}  // namespace
