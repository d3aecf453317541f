// The renderer's transient heap, draw lists, routing and immediate
// primitives on the recording device.

#include "render/pc/render_primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/pc/device_texture.h"
#include "render/pc/fullscreen_effects.h"
#include "render/pc/pc_texture.h"
#include "render/pc/render_device.h"
#include "render/pc/shader_cache.h"
#include "render/pc/shader_set.h"
#include "render/pc/transient_buffers.h"
#include "render/pc/transient_heap.h"
#include "tests/render/recorded_manager.h"

namespace {

// Runs the renderer against the recording device and checks both what it queues and which draw
// calls it issues. The usual path is to begin a frame and a view, submit primitives, look at the
// draw lists, render the view and end the frame, in that order. A submitted item goes to the head
// of a list, and rendering the view turns the lists into logged calls, which are compared as text.
// Items last for one frame, so a pointer taken from a list must not be used after EndFrame. The
// last two tests exercise the heap alone.
constexpr uint32_t kStateList = 5, kDecalList = 6, kBlendedList = 7, kCopyList = 9, kLateCopyList = 10;

class RendererTest : public ReadyDeviceTest {
protected:
    void SetUp() override {
        // The base fixture has to run first, since it readies the device that the renderer is
        // created on.
        ReadyDeviceTest::SetUp();
        m_renderer = PCRenderDevice::Create(nullptr, 64, 64, true);
        ASSERT_NE(m_renderer, nullptr);
    }
    void TearDown() override { m_renderer->Release(); }

    // Opens the frame and then the view, because a view belongs to an open frame. The camera is
    // the part a test varies; the sprite and sort depth tests depend on it.
    void BeginFrameAndView(const Matrix& camera = MATH_IdentityMatrix) {
        ASSERT_TRUE(m_renderer->BeginFrame(1.0f / 30.0f));
        RenderViewDesc desc;
        RENDER_InitViewDesc(&desc);
        desc.camera = camera;
        desc.fieldOfView = 1.0f;
        desc.clearMode = 0;
        m_renderer->BeginView(desc);
    }
    // Draws the view and gives the draw calls that reached the device.
    std::vector<std::string> RenderAndDraws() {
        // Clearing here limits the result to calls made by RenderView, so whatever was logged
        // while submitting is not counted.
        System().ClearLog();
        m_renderer->RenderView();
        std::vector<std::string> draws;
        // With a start position of 0, rfind can match only at the beginning of the line, so this
        // is a prefix test. It accepts both DrawPrimitive and DrawIndexedPrimitive.
        for (const std::string& line : System().log)
            if (line.rfind("Draw", 0) == 0) draws.push_back(line);
        return draws;
    }
    // Copies the item pointers from the head onward. New items enter at the head, so before
    // sorting index 0 is the last one submitted.
    std::vector<const DrawItem*> ListItems(uint32_t list) {
        std::vector<const DrawItem*> items;
        for (const TransientListNode* n = m_renderer->GetList(list).GetHead(); n; n = n->next) items.push_back(n->item);
        return items;
    }

    PCRenderDevice* m_renderer = nullptr;
};

RenderVertexA Vertex(float x, float y, float z) {
    return RenderVertexA{x, y, z, 0xFF808080, 0, 0};
}

TEST_F(RendererTest, PrimitiveKindsBecomeTheirDraws) {
    std::vector<RenderVertexA> vertices(16, Vertex(0, 0, 5));
    struct Case {
        const char* what;
        uint32_t count, flags;
        std::vector<std::string> draws;
    };
    // The meaning of count follows the flags: triangles by default, vertices for a strip, quads
    // for PRIM_QUADS. A strip of n vertices gives n - 2 triangles, so 5 give 3 and 2 give none.
    // Three quads use 12 vertices and 6 triangles. In the plain call the numbers are kind, first
    // vertex and primitive count; in the indexed call they are kind, base vertex, lowest index,
    // vertex count, first index and primitive count.
    const Case cases[] = {
        {"triangles", 2, 0, {"DrawPrimitive 4 0 2"}},
        {"a strip of 5 vertices: 3 triangles", 5, PRIM_STRIP, {"DrawPrimitive 5 0 3"}},
        {"a strip of 2 vertices: nothing", 2, PRIM_STRIP, {}},
        {"quads through the shared indices", 3, PRIM_QUADS, {"DrawIndexedPrimitive 4 0 0 12 0 6"}},
        {"quads and a strip: no vertices, nothing", 3, PRIM_QUADS | PRIM_STRIP, {}},
    };
    for (const Case& c : cases) {
        BeginFrameAndView();
        m_renderer->DrawScreenPrimitive(nullptr, vertices.data(), c.count, c.flags, 0.0f);
        EXPECT_EQ(RenderAndDraws(), c.draws) << c.what;
        m_renderer->EndFrame();
        // The heap must be empty after each frame, including the cases that drew nothing.
        EXPECT_EQ(m_renderer->GetHeap().GetUsed(), 0u) << c.what;
    }
}

// The shared indices cover 1000 quads, or 4000 vertices. The remaining 200 quads reuse the same
// indices from 0 with the base vertex moved to 4000, which gives 800 vertices and 400 triangles.
TEST_F(RendererTest, QuadsBeyondTheSharedIndicesDrawInRunsOf1000) {
    std::vector<RenderVertexA> vertices(4 * 1200, Vertex(0, 0, 5));
    BeginFrameAndView();
    m_renderer->DrawScreenPrimitive(nullptr, vertices.data(), 1200, PRIM_QUADS, 0.0f);
    EXPECT_EQ(RenderAndDraws(), (std::vector<std::string>{"DrawIndexedPrimitive 4 0 0 4000 0 2000",
                                                          "DrawIndexedPrimitive 4 4000 0 800 0 400"}));
    m_renderer->EndFrame();
}

TEST_F(RendererTest, DrawablesAreRoutedByTheirPassFlags) {
    RenderVertexA triangle[3] = {Vertex(0, 0, 5), Vertex(1, 0, 5), Vertex(0, 1, 5)};
    struct Case {
        const char* what;
        uint32_t flags;
        int list;  // -1: no list of the renderer
        uint32_t passFlags;
    };
    // Flag 2 alone means blended, but PRIM_DECAL and 0x40000 each take precedence over it. The
    // effect pass cases carry PASS_EFFECT and must appear in none of the lists.
    const Case cases[] = {
        {"opaque", 0, kStateList, PASS_STATE | PASS_OPAQUE},     {"blended", 2, kBlendedList, PASS_BLENDED},
        {"decal", PRIM_DECAL | 2, kDecalList, PASS_DECAL},       {"effect pass only", 0x40000 | 2, -1, PASS_EFFECT},
        {"the other effect pass bit", 0x80000, -1, PASS_EFFECT},
    };
    for (const Case& c : cases) {
        BeginFrameAndView();
        m_renderer->DrawPrimitive(nullptr, triangle, 1, c.flags, 0.0f);
        // GetHead is dereferenced below, so an item that should reach no list has to be left out
        // here.
        if (c.list >= 0) {
            const DrawItem* item = m_renderer->GetList(c.list).GetHead()->item;
            EXPECT_EQ(item->GetPassFlags(), c.passFlags) << c.what;
        }
        // Looking at every list also catches an item queued twice. For a case with list -1 the
        // comparison never matches, so all counts must be 0.
        for (uint32_t list = 0; list < kRenderListCount; ++list)
            EXPECT_EQ(m_renderer->GetList(list).GetCount(), int(list) == c.list ? 1u : 0u) << c.what << list;
        m_renderer->RenderView();
        m_renderer->EndFrame();
    }
}

// A drawable with given pass flags, for the sink's table.
class FlagItem : public DrawItem {
public:
    // Both flag words are handed back exactly as given, so a test can combine bits that real
    // primitives might not produce.
    FlagItem(uint32_t pass, uint32_t flags) : m_pass(pass), m_flags(flags) {}
    void Draw(uint32_t, const DrawItem*) override {}
    bool KeepsOrder(uint32_t, const DrawItem*) const override { return true; }
    uint32_t GetPassFlags() const override { return m_pass; }
    uint32_t GetFlags() const override { return m_flags; }

private:
    uint32_t m_pass, m_flags;
};

TEST_F(RendererTest, TheSinkTakesTheFirstMatchingPassFlag) {
    struct Case {
        uint32_t pass, flags;
        int list;
    };
    // Each row drops the bit that won the row before: 0x10 wins over 0x2 and 0x8, then 0x2 over
    // 0x8, then 0x8 over 0x200. PRIM_LATE_COPY is a draw flag, not a pass flag, and only chooses
    // between the two copy lists. The bit 0x1 leads to no list.
    const Case cases[] = {
        {0x10 | 0x2 | 0x8, 0, kStateList},      {0x2 | 0x8, 0, kDecalList},
        {0x8 | 0x200, 0, kBlendedList},         {0x200, 0, kCopyList},
        {0x200, PRIM_LATE_COPY, kLateCopyList}, {0x1, 0, -1},
    };
    for (const Case& c : cases) {
        BeginFrameAndView();
        // The lists refer to this local object, so it has to stay alive until the frame has been
        // rendered and ended.
        FlagItem item(c.pass, c.flags);
        m_renderer->Submit(&item);
        for (uint32_t list = 0; list < kRenderListCount; ++list)
            EXPECT_EQ(m_renderer->GetList(list).GetCount(), int(list) == c.list ? 1u : 0u) << c.pass << " " << list;
        m_renderer->RenderView();
        m_renderer->EndFrame();
    }
}

// The effect set queues a drawable for the effects that redraw objects by
// its draw flags, whatever list it goes to.
TEST_F(RendererTest, TheEffectSetQueuesDrawablesByTheirDrawFlags) {
    struct Case {
        uint32_t flags;
        uint32_t glow, wave, blur, distortion;
    };
    // One bit can feed two queues: 0x400 goes to both glow and wave. The last row, 0x2C00, is
    // 0x2000 + 0x800 + 0x400 and so reaches all four.
    const Case cases[] = {
        {0, 0, 0, 0, 0}, {0x400, 1, 1, 0, 0}, {0x2000, 0, 0, 1, 0}, {0x800, 0, 0, 0, 1}, {0x2C00, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        BeginFrameAndView();
        const PCFullscreenEffectSet* set = m_renderer->GetEffectSet();
        ASSERT_TRUE(set && set->enabled);
        // The pass flag stays at 0x8 throughout, so differences between the counts can come only
        // from the draw flags.
        FlagItem item(0x8, c.flags);
        m_renderer->Submit(&item);
        EXPECT_EQ(set->glowObjects->GetCount(), c.glow) << c.flags;
        EXPECT_EQ(set->waveObjects->GetCount(), c.wave) << c.flags;
        EXPECT_EQ(set->blurObjects->GetCount(), c.blur) << c.flags;
        EXPECT_EQ(set->distortionObjects->GetCount(), c.distortion) << c.flags;
        m_renderer->RenderView();
        m_renderer->EndFrame();
        // Nothing queued outlives the frame's heap.
        EXPECT_EQ(set->glowObjects->GetCount() + set->waveObjects->GetCount() + set->blurObjects->GetCount() +
                      set->distortionObjects->GetCount(),
                  0u);
    }
}

TEST_F(RendererTest, LinesAreBatchedUpTo2000AndFlushedOnAChangeOfFlags) {
    // Each line takes two vertices, so 4500 lines need 9000.
    std::vector<RenderVertexC> lines(2 * 4500, RenderVertexC{0, 0, 5, 0xFFFFFFFF});
    BeginFrameAndView();
    m_renderer->DrawScreenLines(lines.data(), 4500, 0);
    // 4500 lines fill two batches of 2000, which are already queued as items, and leave 500
    // waiting. RenderView flushes those as well. A full batch is 4000 vertices, hence the first
    // vertices 0, 4000 and 8000 in the expected draws.
    EXPECT_EQ(m_renderer->GetBatchedLineCount(), 500u);
    EXPECT_EQ(m_renderer->GetList(kStateList).GetCount(), 2u);
    // The lists hold the newest first, and the state order keeps them so.
    EXPECT_EQ(RenderAndDraws(), (std::vector<std::string>{"DrawPrimitive 2 8000 500", "DrawPrimitive 2 4000 2000",
                                                          "DrawPrimitive 2 0 2000"}));
    m_renderer->EndFrame();
    BeginFrameAndView();
    // The flags run 0, 2, 0, 2, so there are three changes: two flushed batches go to the state
    // list and one to the blended list.
    for (uint32_t i = 0; i < 4; ++i) m_renderer->DrawLines(lines.data(), 1, i % 2 ? 2 : 0);
    // Each change of flags flushed the batch; the last waits for the view.
    EXPECT_EQ(m_renderer->GetList(kStateList).GetCount() + m_renderer->GetList(kBlendedList).GetCount(), 3u);
    EXPECT_EQ(m_renderer->GetBatchedLineCount(), 1u);
    EXPECT_EQ(RenderAndDraws().size(), 4u);
    m_renderer->EndFrame();
}

// Views the batch's raw bytes as format A vertices, four per sprite in submission order, and
// returns a copy. Sprite n starts at index 4 * n.
std::vector<RenderVertexA> SpriteVertices(const PCSpriteBatch* batch) {
    const RenderVertexA* first = reinterpret_cast<const RenderVertexA*>(batch->vertices->GetData());
    return std::vector<RenderVertexA>(first, first + 4 * batch->spriteCount);
}

TEST_F(RendererTest, SpritesFaceTheCameraWithTheirColourPacked) {
    // A camera turned a quarter about y: right is -z, up is y, forward is x.
    Matrix camera = MATH_IdentityMatrix;
    camera.m[0][0] = 0;
    camera.m[0][2] = -1;
    camera.m[2][0] = 1;
    camera.m[2][2] = 0;
    BeginFrameAndView(camera);
    // The fields are centre, angle, red, green, blue, alpha, width and height. Green 0.5 becomes
    // 127.5 and is cut to 0x7F.
    const RenderSprite sprites[2] = {
        {10, 0, 0, 0.0f, 1.5f, 0.5f, -0.25f, 1.0f, 2, 4},
        {20, 0, 0, float(M_PI / 2), 0, 0, 0, 0, 2, 4},
    };
    // The offset of 1 moves the centres from x = 10 and 20 to 9 and 19, whose average is the sort
    // depth of 14. For the first sprite, half width 1 against right (0, 0, -1) and half height 2
    // along up put corner 0 at (9, 2, 1).
    m_renderer->DrawSprites(nullptr, sprites, 2, 0, 1.0f);
    // The cast holds because this sprite call is the only submission in the frame and flags of 0
    // send it to the state list.
    const PCSpriteBatch* batch = static_cast<const PCSpriteBatch*>(ListItems(kStateList)[0]);
    const std::vector<RenderVertexA> v = SpriteVertices(batch);
    // Red limited to 255, green truncated, blue below 0 packs as 0.
    EXPECT_EQ(v[0].colour, 0xFFFF7F00u);
    // The centre moves toward the camera by the depth offset; at angle 0 the
    // extents lie along the camera's right and up rows: corner 0 is
    // centre - half width + half height with coordinates (0, 0).
    struct Corner {
        float x, y, z, u, v;
    };
    const Corner corners[4] = {{9, 2, 1, 0, 0}, {9, -2, 1, 0, 1}, {9, -2, -1, 1, 1}, {9, 2, -1, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, corners[i].x) << i;
        EXPECT_FLOAT_EQ(v[i].y, corners[i].y) << i;
        EXPECT_FLOAT_EQ(v[i].z, corners[i].z) << i;
        EXPECT_EQ(v[i].u, corners[i].u) << i;
        EXPECT_EQ(v[i].v, corners[i].v) << i;
    }
    // A quarter turn: the half width runs along up, the half height along -right.
    EXPECT_NEAR(v[4].y, -1.0f, 1e-5f);
    // Corner 0 of the second sprite is (19, 0, 0) minus 1 along up plus 2 along -right, which is
    // (19, -1, 2). The sine and cosine of a rounded quarter turn are inexact, so a tolerance is
    // used.
    EXPECT_NEAR(v[4].z, 2.0f, 1e-5f);
    // Sort depth: the moved centres' average, ahead of the camera.
    EXPECT_FLOAT_EQ(batch->sortDepth, 14.0f);
    // Both sprites share one indexed draw of 8 vertices and 4 triangles.
    EXPECT_EQ(RenderAndDraws(), std::vector<std::string>{"DrawIndexedPrimitive 4 0 0 8 0 4"});
    m_renderer->EndFrame();
}

// Unlike quads, which continue in a second run, sprites past the first 1000 in a call are dropped.
TEST_F(RendererTest, SpriteCallsAreCutTo1000) {
    std::vector<RenderSprite> sprites(1200, RenderSprite{0, 0, 5, 0, 1, 1, 1, 1, 1, 1});
    BeginFrameAndView();
    m_renderer->DrawSprites(nullptr, sprites.data(), 1200, 0, 0.0f);
    EXPECT_EQ(RenderAndDraws(), std::vector<std::string>{"DrawIndexedPrimitive 4 0 0 4000 0 2000"});
    m_renderer->EndFrame();
}

TEST_F(RendererTest, SortDepthsAndTheStateOrder) {
    Matrix camera = MATH_IdentityMatrix;
    camera.m[3][2] = -10;  // ten units back along z
    BeginFrameAndView(camera);
    RenderVertexA triangle[3] = {Vertex(0, 0, 5), Vertex(1, 0, 5), Vertex(0, 1, 5)};
    // The last argument is a bias added to the computed depth, unless PRIM_GIVEN_DEPTH makes it
    // the depth itself.
    m_renderer->DrawPrimitive(nullptr, triangle, 1, 2, 0.5f);
    m_renderer->DrawPrimitive(nullptr, triangle, 1, 2 | PRIM_GIVEN_DEPTH, 3.0f);
    m_renderer->DrawScreenPrimitive(nullptr, triangle, 1, 2, 1.0f);
    // Taken before RenderView, while the list is still in reverse order of submission; the indices
    // below rely on that.
    const std::vector<const DrawItem*> items = ListItems(kBlendedList);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FLOAT_EQ(items[2]->sortDepth, 15.5f);  // in the view: 5 + 10, then the bias
    EXPECT_FLOAT_EQ(items[1]->sortDepth, 3.0f);
    EXPECT_FLOAT_EQ(items[0]->sortDepth, 6.0f);  // screen space: z as given
    m_renderer->RenderView();
    m_renderer->EndFrame();
    // State order: by texture (creation serials) within one shader and buffer.
    PCTexture* later = new PCTexture(new PCDeviceTexture(4, 4, HOST_FMT_A8R8G8B8, 1, 0, 18), m_renderer, 7);
    PCTexture* earlier = new PCTexture(new PCDeviceTexture(4, 4, HOST_FMT_A8R8G8B8, 1, 0, 18), m_renderer, 7);
    // The swap makes the names true: the texture created first, with the lower serial, is now the
    // one called earlier.
    std::swap(later, earlier);
    BeginFrameAndView(camera);
    // The list holds the newest first: the later texture, which the sort moves back.
    m_renderer->DrawPrimitive(earlier, triangle, 1, 0, 0.0f);
    m_renderer->DrawPrimitive(later, triangle, 1, 0, 0.0f);
    System().ClearLog();
    m_renderer->RenderView();
    // Two entries show that each triangle bound its own texture, so the order of the entries is
    // the order of drawing.
    const std::vector<std::string> textures = LogLines(System(), "SetTexture 0");
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0], "SetTexture 0 #" + std::to_string(RECORD_GetId(earlier->GetDeviceTexture()->GetTexture())));
    m_renderer->EndFrame();
    // Released textures live until the frame's end.
    earlier->Release();
    later->Release();
    EXPECT_TRUE(LogLines(System(), "ReleaseTexture").empty());
    BeginFrameAndView(camera);
    m_renderer->RenderView();
    m_renderer->EndFrame();
    // The releases came after the previous EndFrame, so they take effect only when this next frame
    // ends.
    EXPECT_EQ(LogLines(System(), "ReleaseTexture").size(), 2u);
}

TEST_F(RendererTest, AnExhaustedVertexPoolDropsPrimitivesWithOneWarningAFrame) {
    // 8000 triangles of format A are more than one 0x80000-byte buffer holds.
    std::vector<RenderVertexA> vertices(3 * 8000, Vertex(0, 0, 5));
    testing::internal::CaptureStderr();
    BeginFrameAndView();
    m_renderer->DrawScreenPrimitive(nullptr, vertices.data(), 8000, 0, 0.0f);
    m_renderer->DrawScreenPrimitive(nullptr, vertices.data(), 8000, 0, 0.0f);
    // A dropped primitive uses up no room: this small one still fits and starts at vertex 0.
    m_renderer->DrawScreenPrimitive(nullptr, vertices.data(), 10, 0, 0.0f);
    EXPECT_EQ(RenderAndDraws(), std::vector<std::string>{"DrawPrimitive 4 0 10"});
    m_renderer->EndFrame();
    BeginFrameAndView();
    m_renderer->DrawScreenPrimitive(nullptr, vertices.data(), 8000, 0, 0.0f);
    m_renderer->RenderView();
    m_renderer->EndFrame();
    const std::string warnings = testing::internal::GetCapturedStderr();
    size_t count = 0;
    for (size_t at = warnings.find("vertex pool is exhausted"); at != std::string::npos;
         at = warnings.find("vertex pool is exhausted", at + 1))
        ++count;
    // Three primitives were dropped, two in the first frame and one in the second, so a count of 2
    // means one warning for each frame.
    EXPECT_EQ(count, 2u);
}

TEST_F(RendererTest, AFrameThatFailedToBeginDrawsNothingAndStillEmptiesTheHeap) {
    ASSERT_TRUE(m_renderer->BeginFrame(0.0f));
    EXPECT_FALSE(m_renderer->BeginFrame(0.0f));  // a scene is open
    EXPECT_TRUE(m_renderer->ArePrimitivesSuppressed());
    RenderVertexA triangle[3] = {Vertex(0, 0, 5), Vertex(1, 0, 5), Vertex(0, 1, 5)};
    // The call reports success although nothing is queued, so its result does not tell a caller
    // that primitives are suppressed.
    EXPECT_TRUE(m_renderer->DrawPrimitive(nullptr, triangle, 1, 0, 0.0f));
    EXPECT_EQ(m_renderer->GetList(kStateList).GetCount(), 0u);
    // EndFrame is needed even after a failed BeginFrame, as it closes the open scene.
    m_renderer->EndFrame();
    EXPECT_EQ(m_renderer->GetHeap().GetUsed(), 0u);
    // The scene the first frame opened was closed: frames begin again.
    EXPECT_TRUE(m_renderer->BeginFrame(0.0f));
    m_renderer->EndFrame();
}

TEST(TransientHeapTest, BlocksAreRoundedTo16Bytes) {
    TransientHeap heap(256);
    uint8_t* a = static_cast<uint8_t*>(heap.Allocate(1));
    uint8_t* b = static_cast<uint8_t*>(heap.Allocate(17));
    // A request for 0 bytes returns the current end without advancing it: 16 + 32 + 0 gives the 48
    // bytes used.
    uint8_t* c = static_cast<uint8_t*>(heap.Allocate(0));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ(c - b, 32);
    EXPECT_EQ(heap.GetUsed(), 48u);
    // 48 + 208 is 256, and filling the heap to its last byte is still allowed.
    heap.Allocate(208);  // exactly full
    heap.Reset();
    EXPECT_EQ(heap.GetUsed(), 0u);
}

// 250 rounds up to 256 and fills the heap, so even one more byte is fatal. The statement runs in a
// child process, whose error output must contain the message.
TEST(TransientHeapDeathTest, RunningOutEndsTheProgram) {
    EXPECT_DEATH(
        {
            TransientHeap heap(256);
            heap.Allocate(250);
            heap.Allocate(1);
        },
        "Out of transient heap space!");
}

}  // namespace
