// Vertex declarations and the transient device buffers on the recording device.

#include "render/pc/transient_buffers.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/pc/state_cache.h"
#include "render/pc/transient_heap.h"
#include "render/pc/vertex_declaration.h"
#include "tests/render/recorded_manager.h"

namespace {

// Exercises shared vertex declarations and the per-frame vertex and index buffers through a device
// that logs its calls. The tests request memory or draw, then compare returned pointers and
// offsets with the logged create, lock, unlock and draw calls. Log counts run on from the last
// ClearLog, so where a test clears the log decides which calls its numbers include. Several tests
// also end a frame or replace the device to see which buffers come back.
class TransientBuffersTest : public ReadyDeviceTest {};

TEST_F(TransientBuffersTest, DeclarationsAreSharedByEqualElementLists) {
    // Elements stand after the end marker here and in the next list, and they differ. Both lists
    // must still give one declaration, so only the part before the marker may count.
    const HostVertexElement a[] = {{0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
                                   {0, 12, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
                                   HOST_DECL_END,
                                   {0, 16, HOST_DECLTYPE_FLOAT2, 0, HOST_DECLUSAGE_TEXCOORD, 0}};
    const HostVertexElement sameUpToTheEnd[] = {{0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
                                                {0, 12, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
                                                HOST_DECL_END,
                                                {0, 99, HOST_DECLTYPE_FLOAT4, 0, HOST_DECLUSAGE_NORMAL, 3}};
    const HostVertexElement longer[] = {{0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
                                        {0, 12, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
                                        {0, 16, HOST_DECLTYPE_FLOAT2, 0, HOST_DECLUSAGE_TEXCOORD, 0},
                                        HOST_DECL_END};
    System().ClearLog();
    VertexDeclaration* first = VertexDeclaration::Get(a);
    EXPECT_EQ(VertexDeclaration::Get(sameUpToTheEnd), first);
    VertexDeclaration* other = VertexDeclaration::Get(longer);
    EXPECT_NE(other, first);
    // Three lookups make two device objects, because the second lookup finds the first one's
    // declaration.
    EXPECT_EQ(System().Count("CreateVertexDeclaration"), 2);
    // FLOAT3 takes bytes 0 to 11 and the colour 12 to 15, giving 16. The FLOAT2 at 16 adds 8 more,
    // giving 24.
    EXPECT_EQ(first->GetVertexSize(), 16u);
    EXPECT_EQ(other->GetVertexSize(), 24u);
    // A new device makes the shared declarations again.
    GraphicsSettings settings = UsableSettings();
    settings.antiAliasing = 1;
    Apply(settings);
    // The log was not cleared in between, so this is the first two creations plus one more for
    // each shared declaration.
    EXPECT_EQ(System().Count("CreateVertexDeclaration"), 4);
    EXPECT_NE(first->GetDeclaration(), nullptr);
}

TEST(VertexDeclarationTest, ElementSizesByType) {
    // The position in the table is the type number. The last two types take no space.
    const uint32_t sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8, 0, 0};
    for (uint32_t type = 0; type < sizeof sizes / sizeof sizes[0]; ++type)
        EXPECT_EQ(RENDER_DeclTypeSize(type), sizes[type]) << type;
}

TEST_F(TransientBuffersTest, IndexBuffersHold65535IndicesAndOneMoreStartsTheNext) {
    TransientHeap heap(4096);
    TransientIndexPool pool(&heap, 1);
    IndexSpan* first = pool.Allocate(65000);
    // 65000 + 535 = 65535 fills the first buffer exactly, so this span must still share it.
    IndexSpan* fill = pool.Allocate(535);
    ASSERT_TRUE(first && fill);
    EXPECT_EQ(fill->GetIndexBuffer(), first->GetIndexBuffer());
    EXPECT_EQ(fill->GetFirstIndex(), 65000u);
    EXPECT_EQ(fill->GetData(), first->GetData() + 65000);
    IndexSpan* next = pool.Allocate(1);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->GetIndexBuffer(), first->GetIndexBuffer());
    EXPECT_EQ(next->GetFirstIndex(), 0u);
    // Each buffer is locked once, with a discard, when its first span is cut.
    EXPECT_EQ(LogLines(System(), "LockBuffer").size(), 2u);
    EXPECT_EQ(System().Count("CreateIndexBuffer"), 2);
    // One index more than a whole buffer holds can never fit, so it is refused rather than split
    // over two buffers.
    EXPECT_EQ(pool.Allocate(65536), nullptr);
    pool.EndFrame();
    EXPECT_EQ(System().Count("UnlockBuffer"), 2);
    // The next frame starts again at the first buffer.
    IndexSpan* again = pool.Allocate(10);
    EXPECT_EQ(again->GetIndexBuffer(), first->GetIndexBuffer());
    EXPECT_EQ(again->GetFirstIndex(), 0u);
}

TEST_F(TransientBuffersTest, VertexBlocksAppendInOneBufferAndMoveOnWhenFull) {
    TransientVertexPool pool(1000, 2);
    struct Step {
        uint32_t bytes, alignment;
        bool newBuffer;
        uint32_t offset;
    };
    // Traced in a 1000-byte buffer: 100 bytes end at 100, which rounds up to 120 for alignment 24.
    // That block ends at 144, and 800 more end at 944. Another 57 would reach 1001, so they go to
    // offset 0 of a second buffer.
    const Step steps[] = {
        {100, 1, false, 0},   {24, 24, false, 120},  // aligned up
        {800, 1, false, 144}, {57, 1, true, 0},      // 944 + 57 does not fit
        {1001, 1, false, 0},
    };
    HostGfxBuffer* previous = nullptr;
    for (const Step& s : steps) {
        HostGfxBuffer* buffer = nullptr;
        // No step expects 99, so a call that leaves the offset unwritten is noticed.
        uint32_t offset = 99;
        void* data = pool.Allocate(s.bytes, s.alignment, &buffer, &offset);
        if (s.bytes > 1000) {
            EXPECT_EQ(data, nullptr);  // more than a buffer holds
            continue;
        }
        ASSERT_NE(data, nullptr) << s.bytes;
        EXPECT_EQ(offset, s.offset) << s.bytes;
        // The first block has no earlier buffer to be compared with.
        if (previous) {
            EXPECT_EQ(buffer != previous, s.newBuffer) << s.bytes;
        }
        previous = buffer;
    }
    EXPECT_EQ(LogLines(System(), "LockBuffer").size(), 2u);
    for (const std::string& line : LogLines(System(), "LockBuffer"))
        EXPECT_NE(line.find("flags=0x2000"), std::string::npos) << line;
    // Frames take turns with their own chains.
    HostGfxBuffer* thisFrame = previous;
    pool.EndFrame();
    HostGfxBuffer* buffer;
    uint32_t offset;
    pool.Allocate(8, 1, &buffer, &offset);
    EXPECT_NE(buffer, thisFrame);
    pool.EndFrame();
    pool.Allocate(8, 1, &buffer, &offset);
    // Two frame ends lead back to the first chain, which fills from its start again and not after
    // the blocks of its last turn.
    EXPECT_EQ(offset, 0u);
}

TEST_F(TransientBuffersTest, StreamsGrowOneSpanPerBufferAndBatchesDrawTheirNodes) {
    const HostVertexElement elements[] = {{0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
                                          {0, 12, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
                                          HOST_DECL_END};
    VertexDeclaration* format = VertexDeclaration::Get(elements);
    TransientHeap heap(64 * 1024);
    PrimitiveBatch batch(&heap, format, HOST_PT_TRIANGLELIST);
    TransientVertexStream& stream = batch.GetStream();
    uint32_t first = 0;
    uint8_t* data = nullptr;
    VertexSpan* a = stream.Allocate(6, &first, &data);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(first, 0u);
    VertexSpan* b = stream.Allocate(3, &first, &data);
    EXPECT_EQ(b, a);
    EXPECT_EQ(first, 6u);
    // The second block starts at vertex 6, which is byte 96 with 16-byte vertices.
    EXPECT_EQ(data, a->GetData() + 6 * 16);
    // The span covers the buffer from vertex 0 and grows with every block.
    EXPECT_EQ(a->GetFirstVertex(), 0u);
    // 0x80000 / 16 is 32768, and the second block adds 3, giving 32771. The count is therefore not
    // the 9 vertices handed out so far, which GetTotalVertices follows.
    EXPECT_EQ(a->GetVertexCount(), 0x80000u / 16 + 3);
    // Returns the unused end of the latest block: 6 + 3 - 3 leaves 6.
    stream.GiveBack(3);
    EXPECT_EQ(stream.GetTotalVertices(), 6u);
    PrimitiveBatch::Node* one = batch.NewNode();
    *one = PrimitiveBatch::Node{a, 6, 0, nullptr};
    PrimitiveBatch::Node* two = batch.NewNode();
    *two = PrimitiveBatch::Node{a, 3, 6, nullptr};
    one->next = two;
    batch.NewNode();  // an empty node ends the run
    System().ClearLog();
    batch.Draw(one);
    // Each line gives the primitive type, the first vertex and the triangle count. Six vertices
    // from 0 make 2 triangles, and three from 6 make 1.
    EXPECT_EQ(LogLines(System(), "DrawPrimitive"),
              (std::vector<std::string>{"DrawPrimitive 4 0 2", "DrawPrimitive 4 6 1"}));
    // Both nodes use the same span, so the stream is set for the first and kept for the second.
    EXPECT_EQ(System().Count("SetStreamSource"), 1);
}

TEST_F(TransientBuffersTest, BuffersFollowTheDevice) {
    TransientVertexPool vertices(4096, 1);
    DynamicIndexBuffer indices(100);
    EXPECT_NE(indices.GetBuffer(), nullptr);
    uint16_t* locked = indices.Lock();
    ASSERT_NE(locked, nullptr);
    // A buffer that is already locked gives no second pointer. The lock is still held when the
    // device is released below.
    EXPECT_EQ(indices.Lock(), nullptr);
    Manager()->ReleaseDevice(DS_NO_DEVICE);
    EXPECT_EQ(indices.GetBuffer(), nullptr);
    HostGfxBuffer* buffer;
    uint32_t offset;
    EXPECT_EQ(vertices.Allocate(16, 1, &buffer, &offset), nullptr);  // no device: no memory
    System().ClearLog();
    Apply(UsableSettings());
    // Checked before anything is allocated again, so the buffers are made by the device's return
    // and not by the first request.
    EXPECT_EQ(LogLines(System(), "CreateVertexBuffer").size(), 1u);
    EXPECT_NE(LogLines(System(), "CreateVertexBuffer")[0].find("usage=0x208"), std::string::npos);
    EXPECT_EQ(LogLines(System(), "CreateIndexBuffer").size(), 1u);
    EXPECT_NE(vertices.Allocate(16, 1, &buffer, &offset), nullptr);
}

}  // namespace
