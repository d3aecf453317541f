// The buffer arena's sub-allocator against a plain model, and the mesh
// buffers over it on the recording device.

#include "render/pc/mesh_buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "core/util/random.h"
#include "tests/render/recorded_manager.h"

namespace {

using Node = BufferArena::Node;

std::vector<const Node*> Blocks(const BufferArena& arena) {
    std::vector<const Node*> nodes;
    for (const Node* node = arena.GetFirst(); node; node = node->next) nodes.push_back(node);
    return nodes;
}

TEST(BufferArenaTest, PaddingBelowTheMinimumFragmentStaysInTheBlock) {
    BufferArena arena;
    arena.Init(0, 0, 0x7FFFFFFF, 4096, 64);
    Node* first = arena.Allocate(100, 16);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->offset, 0u);
    Node* second = arena.Allocate(100, 16);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->offset, 100u);
    EXPECT_EQ(second->padding, 12u);
    EXPECT_EQ(BufferArena::DataOffset(second), 112u);
    EXPECT_EQ(arena.GetExtent(), 212u);
    EXPECT_EQ(arena.Allocate(4097, 1), nullptr);  // more than a page
}

TEST(BufferArenaTest, ABlockThatWouldCrossAPageStartsAtTheNextPage) {
    BufferArena arena;
    arena.Init(0, 0, 0x7FFFFFFF, 4096, 64);
    Node* a = arena.Allocate(4000, 4);
    Node* b = arena.Allocate(200, 4);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->offset, 4096u);
    EXPECT_EQ(arena.GetExtent(), 4296u);
    // The gap before the page is a free block the next small request takes.
    Node* c = arena.Allocate(64, 4);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->offset, 4000u);
}

TEST(BufferArenaTest, FreedNeighboursMergeExceptAcrossAPage) {
    struct Case {
        const char* what;
        bool acrossPage;
        bool firstFreedFirst;
        size_t freeBlocks;
    };
    const Case cases[] = {
        {"in a page, first then second", false, true, 1},
        {"in a page, second then first", false, false, 1},
        {"across a page, first then second", true, true, 2},
        {"across a page, second then first", true, false, 2},
    };
    for (const Case& c : cases) {
        BufferArena arena;
        arena.Init(0, 0, 0x7FFFFFFF, 4096, 64);
        Node* a = arena.Allocate(c.acrossPage ? 4096 : 1000, 1);
        Node* b = arena.Allocate(c.acrossPage ? 4096 : 1000, 1);
        Node* keep = arena.Allocate(c.acrossPage ? 4096 : 1000, 1);  // nothing free after them
        ASSERT_TRUE(a && b && keep) << c.what;
        arena.Free(c.firstFreedFirst ? a : b);
        arena.Free(c.firstFreedFirst ? b : a);
        size_t freeBlocks = 0;
        for (const Node* node : Blocks(arena))
            if (BufferArena::IsFree(node) && BufferArena::SizeOf(node) > 0) ++freeBlocks;
        EXPECT_EQ(freeBlocks, c.freeBlocks) << c.what;
    }
}

// Random allocations of random sizes and alignments and frees in random
// order, checked after every step against the list of live blocks.
TEST(BufferArenaTest, RandomAllocationsKeepEveryRule) {
    constexpr uint32_t kPage = 4096;
    constexpr uint32_t kLimit = 64 * kPage;
    const uint32_t alignments[] = {1, 2, 4, 8, 12, 16, 24, 32, 48, 64, 256};
    RandomGenerator random;
    random.Seed(20);
    BufferArena arena;
    arena.Init(0, 0, kLimit, kPage, 64);
    struct Live {
        Node* node;
        uint32_t size, alignment;
    };
    std::vector<Live> live;
    uint32_t extent = 0;
    for (int step = 0; step < 3000; ++step) {
        const bool allocate = live.empty() || random.Next() % 100 < 55;
        if (allocate) {
            const uint32_t size = random.Next() % 8 == 0 ? random.Next() % (kPage + 200) + 1 : random.Next() % 300 + 1;
            const uint32_t alignment = alignments[random.Next() % (sizeof alignments / sizeof alignments[0])];
            Node* node = arena.Allocate(size, alignment);
            if (!node) {
                // Only blocks larger than a page, or growth past the limit, fail.
                EXPECT_TRUE(size > kPage || arena.GetExtent() + 2 * kPage > kLimit) << step;
                continue;
            }
            live.push_back(Live{node, size, alignment});
        } else {
            const size_t index = random.Next() % live.size();
            arena.Free(live[index].node);
            live.erase(live.begin() + long(index));
        }
        // The extent never shrinks; the end marker sits at it.
        ASSERT_GE(arena.GetExtent(), extent) << step;
        extent = arena.GetExtent();
        ASSERT_EQ(arena.GetLast()->offset, extent) << step;
        // Address order, no block across a page, no two free neighbours.
        const std::vector<const Node*> nodes = Blocks(arena);
        for (size_t i = 0; i + 1 < nodes.size(); ++i) {
            const Node* n = nodes[i];
            ASSERT_LE(n->offset, n->next->offset) << step;
            if (n->next->offset > n->offset) {
                ASSERT_EQ(n->offset / kPage, (n->next->offset - 1) / kPage) << step;
            }
            if (BufferArena::IsFree(n) && BufferArena::SizeOf(n) > 0) {
                ASSERT_FALSE(BufferArena::IsFree(n->next) && BufferArena::SizeOf(n->next) > 0) << step;
            }
        }
        // Every live block holds its data, aligned within its page, and no
        // two overlap.
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
        for (const Live& l : live) {
            const uint32_t data = BufferArena::DataOffset(l.node);
            ASSERT_FALSE(BufferArena::IsFree(l.node)) << step;
            ASSERT_EQ(data % kPage % l.alignment, 0u) << step;
            ASSERT_LE(data + l.size, l.node->next->offset) << step;
            ranges.emplace_back(l.node->offset, l.node->next->offset);
        }
        std::sort(ranges.begin(), ranges.end());
        for (size_t i = 0; i + 1 < ranges.size(); ++i) ASSERT_LE(ranges[i].second, ranges[i + 1].first) << step;
    }
    // Everything freed: nothing is lost, and the arena still hands out whole pages.
    for (const Live& l : live) arena.Free(l.node);
    for (const Node* node : Blocks(arena)) {
        if (node != arena.GetLast() && BufferArena::SizeOf(node) > 0) {
            EXPECT_TRUE(BufferArena::IsFree(node));
        }
    }
    EXPECT_NE(arena.Allocate(kPage, 1), nullptr);
}

class MeshBuffersTest : public ReadyDeviceTest {};

const HostVertexElement kPositions[] = {{0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0}, HOST_DECL_END};

TEST_F(MeshBuffersTest, MeshDataLandsInSharedBuffersAndComesBackWithANewDevice) {
    MeshBufferArena arena(4096, 1024, false);
    const float points[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint16_t indices[3] = {2, 1, 0};
    System().ClearLog();
    MeshVertexData first(&arena, points, kPositions, 12, 3, nullptr);
    MeshVertexData second(&arena, points, kPositions, 12, 3, nullptr);
    MeshIndexData triangle(&arena, indices, 3);
    EXPECT_EQ(System().Count("CreateVertexBuffer"), 1);
    EXPECT_EQ(first.GetVertexBuffer(), second.GetVertexBuffer());
    EXPECT_EQ(first.GetFirstVertex(), 0u);
    EXPECT_EQ(second.GetFirstVertex(), 3u);
    EXPECT_EQ(triangle.GetFirstIndex(), 0u);
    EXPECT_NE(LogLines(System(), "CreateVertexBuffer")[0].find("length=4096 usage=0x0 fvf=0x0 pool=1"),
              std::string::npos);
    void* data;
    ASSERT_TRUE(second.GetVertexBuffer()->Lock(36, 36, &data, HOST_LOCK_READONLY));
    EXPECT_EQ(static_cast<const float*>(data)[4], 5.0f);
    second.GetVertexBuffer()->Unlock();
    // A new device: the blocks are freed and merged, the buffers made and
    // filled again. The first mesh's block keeps the 36 bytes behind it (less
    // than the minimum fragment), so the second one's lies after them.
    GraphicsSettings settings = UsableSettings();
    settings.antiAliasing = 1;
    Apply(settings);
    EXPECT_EQ(System().Count("CreateVertexBuffer"), 2);
    EXPECT_EQ(first.GetFirstVertex(), 0u);
    EXPECT_EQ(second.GetFirstVertex(), 6u);
    EXPECT_EQ(arena.GetVertexArena().GetExtent(), 108u);
}

TEST_F(MeshBuffersTest, WideIndicesAreWidened) {
    MeshBufferArena arena(4096, 1024, true);
    const uint16_t indices[4] = {0, 1, 65535, 7};
    MeshIndexData data(&arena, indices, 4);
    void* locked;
    ASSERT_TRUE(data.GetIndexBuffer()->Lock(0, 16, &locked, HOST_LOCK_READONLY));
    EXPECT_EQ(static_cast<const uint32_t*>(locked)[2], 65535u);
    data.GetIndexBuffer()->Unlock();
    EXPECT_NE(LogLines(System(), "CreateIndexBuffer")[0].find("fmt=102"), std::string::npos);
}

TEST_F(MeshBuffersTest, MeshDataThatFindsNoRoomFailsTheDevice) {
    MeshBufferArena arena(4096, 1024, false);
    std::vector<float> big(3 * 400);  // 4800 bytes: more than a page
    MeshVertexData mesh(&arena, big.data(), kPositions, 12, 400, nullptr);
    EXPECT_EQ(Manager()->GetState(), DS_FAILED);
    EXPECT_EQ(mesh.GetVertexBuffer(), nullptr);
    EXPECT_EQ(System().Count("LockBuffer"), 0);
}

}  // namespace
