// The fixed path's lists: list selection, batch merging, the overlay list's
// batches, the shader path's flags and vertices, and the layers a frame's
// lists are drawn in, with their depth ranges and depth writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "render/pc/fullscreen_effects.h"
#include "render/pc/render_device.h"
#include "render/pc/render_primitives.h"
#include "render/pc/transient_buffers.h"
#include "render/port/mode_word.h"
#include "render/port/port.h"
#include "render/port/port_lists.h"
#include "tests/render/port/port_test_kit.h"

namespace {

uint32_t Word(uint32_t shadingClass, uint32_t blend, uint32_t slot = 0) {
    return shadingClass << 17 | blend << 13 | slot;
}

TEST(PortListSelection, ClassAndBlendChooseTheList) {
    struct Case {
        uint32_t shadingClass, blend;
        bool late;
        int list;
    };
    const Case cases[] = {
        {5, 0, true, 9},  {3, 1, true, 10},  {0, 0, true, 8},  {2, 1, true, 8},   {0, 1, true, 11},  {1, 1, false, 1},
        {1, 0, false, 0}, {2, 0, false, 6},  {3, 0, false, 4}, {4, 2, false, 7},  {5, 0, false, 3},  {7, 0, false, 14},
        {0, 0, false, 2}, {0, 1, false, 13}, {6, 0, false, 2}, {6, 1, false, 13}, {6, 9, false, 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GFX_SelectList(Word(c.shadingClass, c.blend), c.late), c.list)
            << "class " << c.shadingClass << " blend " << c.blend << (c.late ? " late" : "");
    EXPECT_TRUE(GFX_IsDecalMode(Word(0, 1)));
    EXPECT_FALSE(GFX_IsDecalMode(Word(0, 0)));
    EXPECT_FALSE(GFX_IsDecalMode(Word(6, 1)));
}

class PortListTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_port.started);
        uint32_t first;
        ASSERT_TRUE(GFX_LockVertices1(16, &first));
    }
    static uint32_t ListCount(int list) { return GFX_GetPortList(list)->GetCount(); }

    RecordedPort m_port;
};

TEST_F(PortListTest, SmallRequestsMergeUpTo256Indices) {
    const uint32_t w = Word(0, 0, 3);
    uint16_t* out = nullptr;
    PortBatch* a = GFX_AddIndices(w, 6, &out, 0.0f, false);
    ASSERT_TRUE(a && out);
    EXPECT_EQ(GFX_AddIndices(w, 250, &out, 0.0f, false), a);  // 6 + 250 fit in 256
    EXPECT_EQ(out, a->indices->GetData() + 6);
    EXPECT_EQ(a->count, 256u);
    PortBatch* own = GFX_AddIndices(w, 251, &out, 0.0f, false);  // past 250: a batch of its own
    EXPECT_NE(own, a);
    EXPECT_EQ(own->capacity, 251u);
    PortBatch* b = GFX_AddIndices(w, 3, &out, 0.0f, false);  // a is full: b takes its place
    EXPECT_NE(b, a);
    EXPECT_NE(b, own);
    EXPECT_EQ(GFX_AddIndices(w, 3, &out, 0.0f, false), b);
    // Another value, word or list is another batch.
    EXPECT_NE(GFX_AddIndices(w, 3, &out, 1.0f, false), b);
    EXPECT_NE(GFX_AddIndices(Word(0, 0, 4), 3, &out, 0.0f, false), b);
    EXPECT_EQ(ListCount(2), 5u);
    // Blended class-0 words go to list 13, which never merges.
    PortBatch* blended = GFX_AddIndices(Word(0, 1), 3, &out, 0.0f, false);
    EXPECT_NE(GFX_AddIndices(Word(0, 1), 3, &out, 0.0f, false), blended);
    EXPECT_EQ(ListCount(13), 2u);
}

TEST_F(PortListTest, TwoRequestsOf200MakeTwoBatchesAndTheSecondTakesTheTableEntry) {
    const uint32_t w = Word(1, 0, 9);
    uint16_t* out = nullptr;
    PortBatch* first = GFX_AddIndices(w, 200, &out, 0.0f, false);
    PortBatch* second = GFX_AddIndices(w, 200, &out, 0.0f, false);
    EXPECT_NE(first, second);
    EXPECT_EQ(GFX_AddIndices(w, 56, &out, 0.0f, false), second);
    EXPECT_EQ(first->count, 200u);
    EXPECT_EQ(second->count, 256u);
    EXPECT_EQ(ListCount(0), 2u);
}

// Two words that probe from the table's last entry: the second finds it
// taken by the first and runs off the end, so it gets a block of its own
// every time and never merges.
TEST_F(PortListTest, AProbeRunningOffTheTableGetsABlockOfItsOwn) {
    std::vector<uint32_t> words;
    for (uint32_t high = 0; high < 16 && words.size() < 2; ++high)
        for (uint32_t low = 0; low < 0x2000 && words.size() < 2; ++low) {
            const uint32_t m = low | high << 20;
            if (((m ^ (m >> 8)) & 0x1FFF) == 0x1FFF && GFX_SelectList(m, false) == 2) words.push_back(m);
        }
    ASSERT_EQ(words.size(), 2u);
    uint16_t* out = nullptr;
    PortBatch* first = GFX_AddIndices(words[0], 3, &out, 0.0f, false);
    PortBatch* a = GFX_AddIndices(words[1], 3, &out, 0.0f, false);
    PortBatch* b = GFX_AddIndices(words[1], 3, &out, 0.0f, false);
    EXPECT_NE(a, first);
    EXPECT_NE(a, b);
    EXPECT_EQ(GFX_AddIndices(words[0], 3, &out, 0.0f, false), first);
}

TEST_F(PortListTest, EndIndicesCutsWhatWasNotWritten) {
    uint16_t* out = nullptr;
    PortBatch* batch = GFX_AddIndices(Word(2, 0), 12, &out, 0.0f, false);
    GFX_EndIndices(batch, out + 9, 40.0f, 0.5f);
    EXPECT_EQ(batch->count, 9u);
    EXPECT_EQ(batch->sortDepth, 40.0f);
    EXPECT_EQ(batch->depthFactor, 0.5f);
    GFX_EndIndices(batch, out + 12, 40.0f, 0.5f);  // more than written stays
    EXPECT_EQ(batch->count, 9u);
}

TEST_F(PortListTest, OverlayBatchesContinueWhileWordAndKeyMatch) {
    uint16_t* out = nullptr;
    PortZBatch* a = GFX_AddZIndices(Word(0, 1, 7), 6, &out, 16.5f, false);
    EXPECT_EQ(GFX_AddZIndices(Word(0, 1, 7), 6, &out, 16.5f, false), a);
    EXPECT_NE(GFX_AddZIndices(Word(0, 1, 7), 6, &out, 17.0f, false), a);
    PortZBatch* zero = GFX_AddZIndices(Word(0, 1, 7), 6, &out, 0.0f, false);
    EXPECT_NE(GFX_AddZIndices(Word(0, 1, 7), 6, &out, 0.0f, false), zero);  // a key of 0 never continues
    PortZBatch* big = GFX_AddZIndices(Word(0, 1, 7), 300, &out, 18.0f, false);
    EXPECT_EQ(big->capacity, 300u);
    PortZBatch* deep = GFX_AddZIndices(Word(0, 1, 7), 6, &out, 19.0f, true);
    EXPECT_NE(GFX_AddZIndices(Word(0, 1, 7), 6, &out, 19.0f, true), deep);  // depth writers never continue
    EXPECT_EQ(ListCount(15), 7u);
}

// Batches that follow one another in one state over consecutive indices
// are drawn with one call over the same indices in the same order; a gap
// (a batch cut short of its block), another value or another word starts
// a call of its own.
TEST_F(PortListTest, BatchesInOneStateOverConsecutiveIndicesShareADrawCall) {
    struct Request {
        uint32_t word, reserved, written;
        float value;
    };
    // Past 250 indices each request is a batch and block of its own.
    const Request requests[] = {
        {Word(1, 0, 5), 252, 252, 0.0f}, {Word(1, 0, 5), 255, 255, 0.0f}, {Word(1, 0, 5), 300, 297, 0.0f},
        {Word(1, 0, 5), 252, 252, 0.0f}, {Word(1, 0, 5), 258, 258, 1.0f}, {Word(1, 0, 6), 252, 252, 0.0f},
    };
    std::vector<uint32_t> firsts;
    for (const Request& r : requests) {
        uint16_t* out = nullptr;
        PortBatch* batch = GFX_AddIndices(r.word, r.reserved, &out, r.value, false);
        ASSERT_TRUE(batch && out);
        for (uint32_t i = 0; i < r.written; ++i) out[i] = uint16_t(i % 16);
        GFX_EndIndices(batch, out + r.written, 0.0f, 0.0f);
        firsts.push_back(batch->indices->GetFirstIndex());
    }
    // The blocks were handed out one after another.
    for (size_t k = 1; k < firsts.size(); ++k)
        ASSERT_EQ(firsts[k], firsts[k - 1] + requests[k - 1].reserved) << k;
    RecordGfxSystem& system = m_port.System();
    system.ClearLog();
    GFX_EndFrame(0);
    std::vector<std::pair<uint32_t, uint32_t>> calls;  // first index, triangles
    for (const std::string& line : system.log) {
        unsigned type, minIndex, vertices, start, triangles;
        int base;
        if (sscanf(line.c_str(), "DrawIndexedPrimitive %u %d %u %u %u %u", &type, &base, &minIndex, &vertices, &start,
                   &triangles) == 6)
            calls.push_back({start, triangles});
    }
    // The first three run on (252 + 255 + 297 indices); the fourth lies past
    // the third's unwritten 3; then value 1, then the other word.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {firsts[0], 268}, {firsts[3], 84}, {firsts[4], 86}, {firsts[5], 84}};
    EXPECT_EQ(calls, expected);
}

// Overlay quads queued batched in one word and key fill block after block;
// full blocks lie end to end, so the whole run is one draw call (100 quads,
// 200 triangles), and another texture's quads are a call of their own.
TEST_F(PortListTest, OverlayQuadsOfOneStateAreDrawnWithOneCall) {
    const QuadVertex quad[4] = {
        QuadVertex{-1, -1, 30, 0x80808080u, 0, 0, {}}, QuadVertex{0, -1, 30, 0x80808080u, 1, 0, {}},
        QuadVertex{-1, 0, 30, 0x80808080u, 0, 1, {}}, QuadVertex{0, 0, 30, 0x80808080u, 1, 1, {}}};
    for (int i = 0; i < 100; ++i) GFX_DrawQuadListBatched(0x2, 0, quad, 1);
    for (int i = 0; i < 10; ++i) GFX_DrawQuadListBatched(0x2, 5, quad, 1);
    RecordGfxSystem& system = m_port.System();
    system.ClearLog();
    GFX_EndFrame(0);
    std::vector<uint32_t> triangles;
    for (const std::string& line : system.log) {
        unsigned type, minIndex, vertices, start, count;
        int base;
        if (sscanf(line.c_str(), "DrawIndexedPrimitive %u %d %u %u %u %u", &type, &base, &minIndex, &vertices, &start,
                   &count) == 6)
            triangles.push_back(count);
    }
    EXPECT_EQ(triangles, (std::vector<uint32_t>{200, 20}));
}

TEST(PortShaderPath, FlagsAndScreenVertices) {
    const struct {
        uint32_t port, renderer;
    } flags[] = {{0x480, 0x651}, {0, 0x41},   {0x2000, 0x40}, {0x11, 0x3},   {0x12, 0x2},
                 {0x13, 0x4},    {0x14, 0x7}, {0x15, 0x1},    {0x2015, 0x0}, {0x410, 0x601}};
    for (const auto& c : flags) EXPECT_EQ(GFX_MapDrawFlags(c.port), c.renderer) << std::hex << c.port;

    const struct { float x, y, ex, ey; } points[] = {{-1, -1, 0, 0}, {1, 1, 1, 1}, {0, -0.5f, 0.5f, 0.25f}};
    for (const auto& p : points) {
        PortRendererVertex out;
        GFX_ConvertScreenVertex(PortInputVertex{p.x, p.y, 20.0f, 0x11223344u, 0.25f, 0.75f, {}}, &out);
        EXPECT_FLOAT_EQ(out.x, p.ex);
        EXPECT_FLOAT_EQ(out.y, p.ey);
        EXPECT_EQ(out.z, 20.0f);
        EXPECT_EQ(out.colour, 0x11443322u);  // red and blue exchanged
        EXPECT_EQ(out.u, 0.25f);
        EXPECT_EQ(out.v, 0.75f);
    }
}

// One batch in each list the frame draws, told apart by their triangle
// counts: the draws come in the layer order, each in its depth range and
// with depth writes as its layer has them.
TEST_F(PortListTest, AFrameDrawsItsListsInLayersWithTheirRangesAndDepthWrites) {
    struct Layer {
        int list;
        float minZ, maxZ;  // in steps of d = 2^-19 from 0 and from 1
        uint32_t depthWrite;
    };
    const float d = kPortDepthStep;
    const Layer layers[] = {
        {0, d, 1, 0},
        {1, d, 1, 0},
        {2, d, 1, 1},
        {3, 0.8f * d, 1 - 0.2f * d, 0},
        {4, 0.6f * d, 1 - 0.4f * d, 0},
        {6, 0.4f * d, 1 - 0.6f * d, 1},
        {7, d, 1, 0},
        {14, 0.2f * d, 1 - 0.8f * d, 1},
        {13, 0.2f * d, 1 - 0.8f * d, 0},
        {15, d, 1, 0},
    };
    for (const Layer& layer : layers) {
        uint16_t* out = nullptr;
        ASSERT_TRUE(GFX_AddIndicesToList(layer.list, Word(0, 0, 0), 3 * uint32_t(layer.list + 1), &out, 0.0f));
        for (int i = 0; i < 3 * (layer.list + 1); ++i) out[i] = uint16_t(i % 3);
    }
    RecordGfxSystem& system = m_port.System();
    system.ClearLog();
    uint32_t depthWrite = system.device->renderStates[HOST_RS_ZWRITEENABLE];
    for (const Layer& layer : layers) EXPECT_EQ(ListCount(layer.list), 1u) << layer.list;
    GFX_EndFrame(0);

    float minZ = -1, maxZ = -1;
    uint32_t colourWrite = 15, alphaTest = 1;
    std::vector<int> order;
    for (const std::string& line : system.log) {
        unsigned a, b, c, e;
        float lo, hi;
        int type, base;
        unsigned state, value;
        if (sscanf(line.c_str(), "SetViewport %u %u %u %u %g %g", &a, &b, &c, &e, &lo, &hi) == 6) {
            minZ = lo;
            maxZ = hi;
        } else if (sscanf(line.c_str(), "SetRenderState %u 0x%x", &state, &value) == 2) {
            if (state == HOST_RS_ZWRITEENABLE) depthWrite = value;
            if (state == HOST_RS_COLORWRITEENABLE) colourWrite = value;
            if (state == HOST_RS_ALPHATESTENABLE) alphaTest = value;
        } else if (sscanf(line.c_str(), "DrawIndexedPrimitive %d %d %u %u %u %u", &type, &base, &a, &b, &c, &e) == 6) {
            const int list = int(e) - 1;
            order.push_back(list);
            for (const Layer& layer : layers)
                if (layer.list == list) {
                    SCOPED_TRACE(testing::Message() << "list " << list);
                    EXPECT_NEAR(minZ, layer.minZ, 1e-11);
                    EXPECT_NEAR(maxZ, layer.maxZ, 1e-6);
                    EXPECT_EQ(depthWrite, layer.depthWrite);
                    EXPECT_EQ(colourWrite, list == 4 ? 7u : 15u);
                    EXPECT_EQ(alphaTest, list == 3 ? 0u : 1u);
                }
        }
    }
    std::vector<int> expected;
    for (const Layer& layer : layers) expected.push_back(layer.list);
    EXPECT_EQ(order, expected);
}

// An overlay batch that writes depth turns the write on for itself alone:
// the overlay batches drawn after it find it off, as their layer has it.
// Each batch has a state of its own, so none is drawn out of its place, and
// is told apart by its triangle count; the farther key is drawn first.
TEST_F(PortListTest, AnOverlayBatchWritesDepthForItselfAlone) {
    struct Batch {
        float key;
        bool writeDepth;
        uint32_t triangles;
    };
    const Batch batches[] = {{30.0f, false, 1}, {25.0f, true, 2}, {20.0f, false, 3},
                             {15.0f, true, 4},  {10.0f, true, 5}, {5.0f, false, 6}};
    for (const Batch& b : batches) {
        uint16_t* out = nullptr;
        ASSERT_TRUE(GFX_AddZIndices(Word(0, 1, b.triangles), 3 * b.triangles, &out, b.key, b.writeDepth));
        for (uint32_t i = 0; i < 3 * b.triangles; ++i) out[i] = uint16_t(i % 3);
    }
    RecordGfxSystem& system = m_port.System();
    system.ClearLog();
    uint32_t depthWrite = system.device->renderStates[HOST_RS_ZWRITEENABLE];
    GFX_EndFrame(0);
    std::vector<std::pair<uint32_t, uint32_t>> draws;  // triangles, depth write
    for (const std::string& line : system.log) {
        unsigned state, value, a, b, c, e;
        int type, base;
        if (sscanf(line.c_str(), "SetRenderState %u 0x%x", &state, &value) == 2 && state == HOST_RS_ZWRITEENABLE)
            depthWrite = value;
        else if (sscanf(line.c_str(), "DrawIndexedPrimitive %d %d %u %u %u %u", &type, &base, &a, &b, &c, &e) == 6)
            draws.push_back({e, depthWrite});
    }
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    for (const Batch& b : batches) expected.push_back({b.triangles, b.writeDepth ? 1u : 0u});
    EXPECT_EQ(draws, expected);
}

}  // namespace

namespace {

QuadVertex At(float x, float y, float depth, float u, float v) {
    return QuadVertex{x, y, depth, 0x80808080u, u, v, {}};
}

TEST_F(PortListTest, QuadListsKeysAndBatching) {
    const QuadVertex quad[4] = {At(-1, -1, 30, 0, 0), At(0, -1, 30, 1, 0), At(-1, 0, 30, 0, 1), At(0, 0, 30, 1, 1)};
    GFX_DrawQuadList(0x40, 0, quad, 1);        // key 65000 whatever the depth
    GFX_DrawQuadList(0x402, 0, quad, 1);       // batched: keyed by depth 30
    GFX_DrawQuadListBatched(0x2, 0, quad, 1);  // continues the one before
    GFX_DrawQuadList(0x2, 0, quad, 1);         // not batched: a record of its own
    const std::vector<PortShape> shapes = PORTKIT_ReadOverlay();
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_EQ(shapes[0].key, 65000.0f);
    EXPECT_EQ(shapes[1].key, 30.0f);
    EXPECT_EQ(ListCount(15), 3u);
    for (const PortShape& s : shapes) {
        EXPECT_NEAR(s.vertices[3].x, 0.0f, 1e-6f);
        EXPECT_NEAR(s.vertices[0].y, -1.0f, 1e-6f);
        EXPECT_EQ(s.vertices[0].z, 30.0f);
    }
}

// On the sorted path each quad takes its own depth as its key; a plain list
// is one record keyed by its first quad.
TEST_F(PortListTest, SortedQuadsTakeTheirOwnDepthsAsKeys) {
    const QuadVertex quads[8] = {At(-1, -1, 30, 0, 0), At(0, -1, 30, 1, 0), At(-1, 0, 30, 0, 1), At(0, 0, 30, 1, 1),
                                 At(0, 0, 20, 0, 0),   At(1, 0, 20, 1, 0),  At(0, 1, 20, 0, 1),  At(1, 1, 20, 1, 1)};
    GFX_DrawQuadListSorted(0x2, 0, quads, 2);
    EXPECT_EQ(ListCount(15), 2u);
    GFX_DrawQuadList(0x2, 0, quads, 2);
    EXPECT_EQ(ListCount(15), 3u);
    const std::vector<PortShape> shapes = PORTKIT_ReadOverlay();
    ASSERT_EQ(shapes.size(), 4u);
    const float keys[4] = {30.0f, 20.0f, 30.0f, 30.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shapes[size_t(i)].key, keys[i]) << i;
    EXPECT_NEAR(shapes[1].vertices[3].x, 1.0f, 1e-6f);
    EXPECT_EQ(shapes[1].vertices[3].z, 20.0f);
}

// A rectangle of the 512 by 384 screen: the middle half of it, one colour,
// texture coordinates across it, 16.5 in front of its depth.
TEST_F(PortListTest, AScreenRectangleIsOneSortedQuadOfThe512By384Screen) {
    GFX_DrawScreenRect(128.0f, 96.0f, 256.0f, 192.0f, 0, 0x80402010u, 3.5f);
    const std::vector<PortShape> shapes = PORTKIT_ReadOverlay();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].key, 20.0f);
    EXPECT_EQ(shapes[0].word, 0x2000u);  // blend flags 2: mode 1, alpha over the scene; slot 0
    const float corners[4][4] = {{-0.5f, -0.5f, 0, 0}, {0.5f, -0.5f, 1, 0}, {-0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 1, 1}};
    for (int k = 0; k < 4; ++k) {
        const PortInputVertex& v = shapes[0].vertices[k];
        EXPECT_NEAR(v.x, corners[k][0], 1e-6f) << k;
        EXPECT_NEAR(v.y, corners[k][1], 1e-6f) << k;
        EXPECT_EQ(v.z, 20.0f) << k;
        EXPECT_EQ(v.u, corners[k][2]) << k;
        EXPECT_EQ(v.v, corners[k][3]) << k;
        EXPECT_EQ(v.colour, 0x80402010u) << k;
    }
}

TEST_F(PortListTest, SpritesAreSquaresAroundTheirCentresMirroredByBitZero) {
    const PortSprite sprites[2] = {{10, 20, 40, 0x80808080u, 4}, {0, 0, 50, 0x80808081u, 2}};
    GFX_DrawSprites(0, 0, sprites, 2);
    TransientList* list = GFX_GetPortList(15);
    ASSERT_EQ(list->GetCount(), 1u);
    const PortBatch* batch = static_cast<const PortBatch*>(list->GetHead()->item);
    EXPECT_EQ(batch->count, 12u);
    EXPECT_EQ(batch->sortDepth, 40.0f);
    const PortVertex1* v = reinterpret_cast<const PortVertex1*>(batch->vertices->GetData());
    const uint16_t* index = batch->indices->GetData();
    const PortVertex1& first = v[index[0]];
    EXPECT_EQ(first.x, 8.0f);
    EXPECT_EQ(first.y, 18.0f);
    EXPECT_EQ(v[index[3]].x, 12.0f);  // the bottom-right corner
    EXPECT_EQ(v[index[3]].y, 22.0f);
    EXPECT_EQ(first.u, 0.0f);
    EXPECT_EQ(v[index[6]].u, 1.0f);              // the second sprite mirrored
    EXPECT_EQ(v[index[6]].colour, 0x80808080u);  // bit 0 cleared before use
}

// With the shader path forced on, batched 2D calls wait for the second view
// and the camera set-up empties the queue; the rest go to the renderer.
TEST_F(PortListTest, TheShaderPathQueuesBatchedPrimitives) {
    GFX_SetShaderPath(true);
    const QuadVertex quad[4] = {At(-1, -1, 30, 0, 0), At(1, -1, 30, 1, 0), At(-1, 1, 30, 0, 1), At(1, 1, 30, 1, 1)};
    GFX_DrawQuadList(0x402, 0, quad, 1);
    GFX_DrawQuadList(0x402, 0, quad, 1);
    EXPECT_EQ(GFX_GetAfterPrimitiveCount(), 2u);
    GFX_DrawQuadList(0x2, 0, quad, 1);
    EXPECT_EQ(GFX_GetAfterPrimitiveCount(), 2u);
    EXPECT_EQ(GFX_GetPortList(15)->GetCount(), 0u);  // nothing on the fixed path's lists
    GFX_SetupCamera();
    EXPECT_EQ(GFX_GetAfterPrimitiveCount(), 0u);
    GFX_SetShaderPath(false);
}

}  // namespace

namespace {

// A count whose vertex and index sizes wrap in 32 bits, and the first count
// past the 16-bit index range, are refused on both paths with a warning and
// nothing queued. 65535 indices hold 10922 quads (6 each) or 21845 triangles.
TEST_F(PortListTest, ACountPastOneDrawsIndexRangeIsRefused) {
    const QuadVertex quad[4] = {At(-1, -1, 30, 0, 0), At(1, -1, 30, 1, 0), At(-1, 1, 30, 0, 1), At(1, 1, 30, 1, 1)};
    const PortSprite sprite[1] = {{0, 0, 40, 0x80808080u, 4}};
    struct Case {
        const char* what;
        bool shader;
        void (*draw)(const QuadVertex*, const PortSprite*, int32_t);
        int32_t count;
        const char* said;
    };
    auto quads = [](const QuadVertex* q, const PortSprite*, int32_t n) { GFX_DrawQuadList(0x402, 0, q, n); };
    auto triangles = [](const QuadVertex* q, const PortSprite*, int32_t n) { GFX_DrawTriangleList(0x402, 0, q, n); };
    auto prepared = [](const QuadVertex* q, const PortSprite*, int32_t n) { GFX_DrawPreparedQuads(0x402, 0, q, n); };
    auto preparedTriangles = [](const QuadVertex* q, const PortSprite*, int32_t n) {
        GFX_DrawPreparedTriangles(0x402, 0, q, n);
    };
    auto sprites = [](const QuadVertex*, const PortSprite* s, int32_t n) { GFX_DrawSprites(0, 0, s, n); };
    const Case cases[] = {
        {"quads wrapping 4 * n", false, quads, 0x40000001, "1073741825 quads"},
        {"quads wrapping 6 * n", false, quads, 0x2AAAAAAB, "715827883 quads"},
        {"one quad past the range", false, quads, 10923, "10923 quads"},
        {"triangles wrapping 3 * n", false, triangles, 0x55555556, "1431655766 triangles"},
        {"one triangle past the range", false, triangles, 21846, "21846 triangles"},
        {"prepared quads", false, prepared, 0x40000001, "1073741825 quads"},
        {"prepared triangles", false, preparedTriangles, 0x55555556, "1431655766 triangles"},
        {"sprites", false, sprites, 0x40000001, "1073741825 quads"},
        {"shader quads", true, quads, 0x40000001, "1073741825 quads"},
        {"shader triangles", true, triangles, 0x55555556, "1431655766 triangles"},
        {"shader prepared quads", true, prepared, 0x40000001, "1073741825 quads"},
        {"shader prepared triangles", true, preparedTriangles, 21846, "21846 triangles"},
    };
    for (const Case& c : cases) {
        GFX_SetShaderPath(c.shader);
        testing::internal::CaptureStderr();
        c.draw(quad, sprite, c.count);
        const std::string said = testing::internal::GetCapturedStderr();
        GFX_SetShaderPath(false);
        EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
        EXPECT_EQ(ListCount(15), 0u) << c.what;
        EXPECT_EQ(GFX_GetAfterPrimitiveCount(), 0u) << c.what;
    }
    // One quad still draws.
    GFX_DrawQuadList(0x2, 0, quad, 1);
    EXPECT_EQ(ListCount(15), 1u);
}

}  // namespace

namespace {

// On the shader path a slot number past the table draws with slot 0's
// texture, as the fixed path binds it; a slot of the table keeps its own.
TEST_F(PortListTest, TheShaderPathBindsSlotZerosTexturePastTheTable) {
    const PCTexture* white = g_textureSlots[0].texture;
    ASSERT_NE(white, nullptr);
    PCTexture* own = reinterpret_cast<PCTexture*>(&m_port);  // only compared, never used
    g_textureSlots[7].texture = own;
    const QuadVertex quad[4] = {At(-1, -1, 30, 0, 0), At(1, -1, 30, 1, 0), At(-1, 1, 30, 0, 1), At(1, 1, 30, 1, 1)};
    const struct {
        int32_t slot;
        const PCTexture* expected;
    } cases[] = {{1280, white}, {2047, white}, {-1, white}, {0, white}, {7, own}};
    GFX_SetShaderPath(true);
    for (const auto& c : cases) {
        PCRenderDevice* renderer = GFX_GetRenderer();
        ASSERT_NE(renderer, nullptr);
        for (uint32_t list = 0; list < kRenderListCount; ++list) renderer->GetList(list).Empty();
        GFX_DrawQuadList(0x2, c.slot, quad, 1);
        std::vector<const DrawItem*> items;
        for (uint32_t list = 0; list < kRenderListCount; ++list)
            for (const TransientListNode* n = renderer->GetList(list).GetHead(); n; n = n->next) items.push_back(n->item);
        ASSERT_EQ(items.size(), 1u) << c.slot;
        EXPECT_EQ(static_cast<const PCImmediatePrimitive*>(items[0])->texture, c.expected) << c.slot;
    }
    GFX_SetShaderPath(false);
    g_textureSlots[7].texture = nullptr;
}

}  // namespace
