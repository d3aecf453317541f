/*
 * These tests drive the general heap in two forms, one that reserves its own address range and one
 * laid over memory supplied by the caller. Memory is a run of chunks from a sentinel up to a top
 * chunk, and free chunks in between hang in bins by size. HeapCoreAccess reads the raw size words
 * and links, and its Check walks the chunks and then the bins to see that both agree. Most
 * scenarios allocate and free in a set order, compare addresses and sizes with values from
 * ChunkFor, and finish with Check. A long random run compares the heap with a model of its live
 * blocks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/heap.h"

#if defined(HALCYRA_ASAN)
// Chunk words and free memory are poisoned; the checks below read them.
#define HEAP_TEST_UNPOISONED __attribute__((no_sanitize("address")))
#else
#define HEAP_TEST_UNPOISONED
#endif

namespace {

// A free chunk needs four words: the predecessor's size copy at +0, its own size at +4 and the two
// bin links at +8 and +12.
constexpr uint32_t kMinChunk = 16;

uint32_t Address32(const void* p) {
    // The cast drops the upper half of the address, which loses nothing as long as the heaps stay
    // below 4 GB.
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}

void* Pointer(uint32_t address) {
    return reinterpret_cast<void*>(uintptr_t(address));
}

// Chunk size for a request, the way callers are told to count.
uint32_t ChunkFor(uint32_t request, uint32_t alignment) {
    // The 4 bytes are the chunk's size word, and the mask needs a power-of-two alignment. At
    // alignment 16 a request of 12 gives 31, masked to 16, while 13 gives 32 and takes a 32-byte
    // chunk. Requests close to 2^32 would wrap here, so the tests use this with small sizes.
    const uint32_t nb = (request + 4 + alignment - 1) & ~(alignment - 1);
    return nb < kMinChunk ? kMinChunk : nb;
}

// Bin of a free chunk of the given size.
uint32_t BinFor(uint32_t size) {
    // Below 512 bytes a bin holds a single size, in steps of 8: a 208-byte chunk goes to bin 26.
    // From 512 on, bins cover ranges that widen with size, starting at bin 64. A 1008-byte chunk
    // has s = 1 and lands in 56 + 15 = 71, and a 3008-byte one has s = 5 and lands in 91 + 5 = 96.
    const uint32_t s = size / 512;
    if (s == 0) return size / 8;
    if (s <= 4) return 56 + size / 64;
    if (s <= 20) return 91 + size / 512;
    if (s <= 84) return 110 + size / 4096;
    if (s <= 340) return 119 + size / 32768;
    if (s <= 1364) return 124 + size / 262144;
    return 126;
}

// A fixed-seed generator of the test's own (xorshift64*).
class TestRandom {
public:
    // The seed must not be zero, because the shifts and xors would then keep the state at zero for
    // good.
    explicit TestRandom(uint64_t seed) : m_state(seed) {}
    uint32_t Next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return uint32_t((m_state * 0x2545F4914F6CDD1Dull) >> 32);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
    // Both ends are included. The full 32-bit range is not allowed, since hi - lo + 1 would wrap
    // to 0 and Below would divide by it.
    uint32_t Between(uint32_t lo, uint32_t hi) { return lo + Below(hi - lo + 1); }

private:
    uint64_t m_state;
};

void Fill(void* block, uint32_t bytes, uint32_t seed) {
    uint8_t* p = static_cast<uint8_t*>(block);
    // The product i * 131 repeats every 256 bytes. Adding i >> 8 shifts the pattern from one
    // 256-byte run to the next, so contents moved by a multiple of 256 are usually noticed too.
    for (uint32_t i = 0; i < bytes; ++i) p[i] = uint8_t(seed + i * 131u + (i >> 8));
}

// Index of the first byte that differs from the pattern, or -1.
int64_t FirstMismatch(const void* block, uint32_t bytes, uint32_t seed) {
    const uint8_t* p = static_cast<const uint8_t*>(block);
    for (uint32_t i = 0; i < bytes; ++i)
        if (p[i] != uint8_t(seed + i * 131u + (i >> 8))) return i;
    return -1;
}

}  // namespace

// The tests' view of a core's chunks and bins.
struct HeapCoreAccess {
    struct Chunk {
        uint32_t address;
        uint32_t size;
        // Taken from the chunk that follows, because a chunk's own size word records the state of
        // its predecessor.
        bool inUse;
    };

    HEAP_TEST_UNPOISONED static uint32_t Word(uint32_t address) {
        return *static_cast<const uint32_t*>(Pointer(address));
    }
    HEAP_TEST_UNPOISONED static uint8_t Byte(uint32_t address) {
        return *static_cast<const uint8_t*>(Pointer(address));
    }
    // The two low bits of a size word are flags, so they are masked off. Bit 0 says that the chunk
    // before this one is in use.
    static uint32_t SizeOf(uint32_t chunk) { return Word(chunk + 4) & ~3u; }
    // The block starts 8 bytes into its chunk, after the word shared with the predecessor and the
    // size word.
    static uint32_t ChunkOf(const void* block) { return Address32(block) - 8; }
    // Stepping back 8 bytes lets a bin be read like a chunk: its two links then sit at +8 and +12,
    // and list walks need no special case for the head.
    static uint32_t BinAddress(const HeapCore& core, int index) { return Address32(&core.m_bins[index]) - 8; }
    static uint32_t MapBits(const HeapCore& core) { return core.m_binMap; }
    static uint32_t LastRemainder(const HeapCore& core) {
        // Bin 1 is kept for the last remainder, the piece left by the latest split. An empty bin
        // links to itself, which is reported here as 0.
        const uint32_t bin = BinAddress(core, 1);
        const uint32_t chunk = Word(bin + 8);
        return chunk == bin ? 0 : chunk;
    }

    // Every chunk from the sentinel's up to the top, the top excluded.
    static std::vector<Chunk> Chunks(const HeapCore& core) {
        std::vector<Chunk> chunks;
        const uint32_t top = core.GetTopChunk();
        for (uint32_t c = core.GetSentinel() - 8; c < top;) {
            const uint32_t size = SizeOf(c);
            // A size below the minimum means a damaged chain. Stopping here also keeps a size of 0
            // from looping forever.
            if (size < kMinChunk) break;
            // The flag is read from the next chunk's size word. For the last chunk below the top
            // that is the top's own word, so the lookup works for it as well.
            chunks.push_back({c, size, (Word(c + size + 4) & 1) != 0});
            c += size;
        }
        return chunks;
    }

    // The invariants of the chunk walk and the bins; empty when they hold.
    static std::string Check(const HeapCore& core) {
        const uint32_t alignment = core.GetAlignment();
        const uint32_t top = core.GetTopChunk();
        const uint32_t topEnd = top + core.GetTopSize();
        if (Word(BinAddress(core, 0) + 8) != top) return "bin 0 does not lead to the top";
        // The right side is added in 64 bits, so a top end that wrapped past 4 GB shows up as a
        // difference.
        if (uint64_t(topEnd) != uint64_t(core.GetBase()) + core.GetObtained()) return "top does not end at the obtained end";
        // The top's flag must say that its predecessor is in use, because a free chunk next to the
        // top should have become part of it.
        if (core.GetTopSize() < kMinChunk || !(Word(top + 4) & 1)) return "top too small or its predecessor free";

        std::map<uint32_t, uint32_t> freeChunks;  // address → size
        uint32_t c = core.GetSentinel() - 8;
        bool previousFree = false;
        while (c < top) {
            const uint32_t size = SizeOf(c);
            // Sizes that are multiples of the alignment keep each following block aligned once the
            // first one is.
            if (size < kMinChunk || size % alignment) return "bad chunk size at " + std::to_string(c);
            if ((c + 8) % alignment) return "misaligned chunk at " + std::to_string(c);
            const bool inUse = Word(c + size + 4) & 1;
            if (!inUse) {
                // Freeing merges with free neighbours at once, so two in a row mean that a merge
                // was missed.
                if (previousFree) return "two free chunks in a row at " + std::to_string(c);
                // A free chunk repeats its size in the first word of the chunk after it. When that
                // neighbour is freed, it finds the start of this chunk by subtracting the copy
                // from its own address.
                if (Word(c + size) != size) return "free chunk without its size copy at " + std::to_string(c);
                freeChunks[c] = size;
            }
            previousFree = !inUse;
            c += size;
        }
        // The sizes must add up exactly to the top. Stepping over it means that one of them is
        // wrong even though each looked plausible.
        if (c != top) return "walk overshoots the top";
        if (previousFree) return "free chunk next to the top";

        // Each chunk found in a bin must appear in freeChunks, and at the end the counts must
        // match. Together these catch both a used chunk in a bin and a free chunk that no bin
        // leads to.
        size_t binned = 0;
        const uint32_t lastRemainder = LastRemainder(core);
        if (lastRemainder) {
            if (!freeChunks.count(lastRemainder)) return "last remainder is not a free chunk";
            // With a single entry, both links of the chunk point back to the bin, so any other
            // value means a second chunk or a broken list.
            if (Word(lastRemainder + 8) != BinAddress(core, 1) || Word(lastRemainder + 12) != BinAddress(core, 1))
                return "last remainder holds more than one chunk";
            ++binned;
        }
        for (int i = 2; i < HeapCore::kBinCount; ++i) {
            const uint32_t bin = BinAddress(core, i);
            uint32_t previous = bin;
            uint32_t previousSize = 0xFFFFFFFFu;
            for (uint32_t f = Word(bin + 8); f != bin; f = Word(f + 8)) {
                // This test comes before the links are followed further, so the walk does not
                // continue from an address that is no free chunk.
                if (!freeChunks.count(f)) return "bin " + std::to_string(i) + " holds a chunk that is not free";
                if (Word(f + 12) != previous) return "broken back link in bin " + std::to_string(i);
                const uint32_t size = SizeOf(f);
                if (BinFor(size) != uint32_t(i)) return "chunk in the wrong bin " + std::to_string(i);
                // Bins from 64 up mix sizes and are kept in descending order from the head, so a
                // search from the tail meets the smallest chunk that fits first. The smaller bins
                // hold one size each and need no order.
                if (i >= 64 && size > previousSize) return "large bin out of order " + std::to_string(i);
                // One map bit covers four bins, so bins 96 to 99 share bit 24. The check goes one
                // way: a bit left set over empty bins is accepted, but a missing bit would hide
                // the chunks from a search.
                if (!(core.m_binMap & (1u << (i / 4)))) return "non-empty bin without its map bit " + std::to_string(i);
                previousSize = size;
                previous = f;
                // The limit also ends a walk around a cycle that never returns to the bin.
                if (++binned > freeChunks.size()) return "bins hold more chunks than are free";
            }
            // The bin's back link must name the last chunk reached, or the bin itself when it is
            // empty, because previous starts out as the bin.
            if (Word(bin + 12) != previous) return "bin tail mismatch " + std::to_string(i);
        }
        if (binned != freeChunks.size()) return "a free chunk is in no bin";
        return "";
    }
};

namespace {

using Access = HeapCoreAccess;

// A heap made for one test: a reserved heap of its own, or a region heap
// over a page-aligned block of the global allocator.
class TestHeap {
public:
    enum Kind { kReserved, kRegion };

    // The region size and offset matter for kRegion only. A non-zero offset moves the region off
    // its page boundary, and the backing block is enlarged by the same amount so that the region
    // still fits.
    TestHeap(Kind kind, uint32_t alignment, uint32_t regionSize = 8u << 20, uint32_t regionOffset = 0) {
        if (kind == kReserved) {
            m_heap.reset(new ReservedHeap(alignment));
        } else {
            m_region = MEM_GetMainHeap()->AllocateAligned(4096, regionSize + regionOffset);
            m_heap.reset(new RegionHeap(static_cast<char*>(m_region) + regionOffset, regionSize, alignment));
        }
    }
    ~TestHeap() {
        // The heap goes first because a region heap works inside m_region, which must stay
        // allocated until the heap is destroyed. For a reserved heap m_region is null and the Free
        // below has nothing to release.
        m_heap.reset();
        MEM_GetMainHeap()->Free(m_region);
    }
    Heap* operator->() const { return m_heap.get(); }
    Heap& operator*() const { return *m_heap; }
    const HeapCore& Core() const { return *m_heap->GetCore(); }

private:
    void* m_region = nullptr;
    std::unique_ptr<Heap> m_heap;
};

const char* KindName(TestHeap::Kind kind) {
    return kind == TestHeap::kReserved ? "reserved" : "region";
}

// --- Shape of a fresh heap ----------------------------------------------------

TEST(Heap, FreshReservedHeapCommitsOnePageWithTheSentinelAtItsStart) {
    struct Case {
        uint32_t requested, alignment;
    };
    // Requested alignments of 0 and 8 both end up as 16, the smallest a reserved heap uses, while
    // 64 is kept.
    const Case cases[] = {{0, 16}, {8, 16}, {16, 16}, {64, 64}};
    for (const Case& c : cases) {
        ReservedHeap heap(c.requested);
        const HeapCore& core = *heap.GetCore();
        EXPECT_EQ(heap.GetAlignment(), c.alignment) << c.requested;
        EXPECT_EQ(core.GetBase() % HeapCore::kPageSize, 0u);
        EXPECT_EQ(heap.GetCommitted(), HeapCore::kPageSize);
        EXPECT_EQ(heap.GetFootprint(), HeapCore::kPageSize);
        EXPECT_EQ(heap.GetCapacity(), ReservedRegion::kReservationSize);
        EXPECT_EQ(heap.GetLargestAllocation(), ReservedRegion::kReservationSize - HeapCore::kPageSize);
        // The sentinel is the first aligned block of the page.
        EXPECT_EQ(core.GetSentinel(), core.GetBase() + c.alignment);
        EXPECT_EQ(heap.GetUsedEnd(), core.GetSentinel() + HeapCore::kPageSize);
        EXPECT_TRUE(heap.IsEmpty());
        EXPECT_EQ(heap.NextBlock(nullptr), nullptr);

        void* first = heap.Allocate(1, 0);
        // The sentinel is itself a block with a minimum-size chunk, so the first real block
        // follows one such chunk later. At alignment 16 the sentinel is at base + 16 and the block
        // at base + 32.
        EXPECT_EQ(Address32(first), core.GetSentinel() + ChunkFor(4, c.alignment));
        EXPECT_EQ(heap.NextBlock(nullptr), first);
        EXPECT_EQ(heap.GetCommitted(), HeapCore::kPageSize);
        heap.Free(first);
        EXPECT_EQ(Access::Check(core), "");
    }
}

TEST(Heap, KindNameAndOverhead) {
    Heap* heap = MEM_GetMainHeap();
    EXPECT_EQ(heap->GetKind(), ALLOCATOR_HEAP);
    EXPECT_STREQ(heap->GetName(), "Heap");
    EXPECT_EQ(heap->GetAlignment(), 16u);
    EXPECT_EQ(heap->GetCapacity(), ReservedRegion::kReservationSize);
    // The fields start at 9 so that one GetOverhead left unwritten would not pass for a zero.
    AllocatorOverhead overhead{9, 9, 9, 9};
    heap->GetOverhead(&overhead);
    EXPECT_EQ(overhead.headerBytes, 4u);
    EXPECT_EQ(overhead.trailerBytes, 0u);
    EXPECT_EQ(overhead.totalOverhead, 0u);
    EXPECT_EQ(overhead.totalTrailer, 0u);
}

// --- Request sizes ---------------------------------------------------------------

TEST(Heap, UsableSizeFollowsTheChunkRounding) {
    struct Case {
        // The usable size is the chunk less 4 bytes, because a live block also uses the first word
        // of the chunk after it. At alignment 16 a request of 13 takes a 32-byte chunk and can use
        // 28. At alignment 8 a request of 1 would round to 8, but the 16-byte minimum raises it to
        // 12 usable bytes.
        uint32_t alignment, request, usable;
    };
    const Case cases[] = {
        {16, 0, 12},  {16, 1, 12},  {16, 12, 12},   {16, 13, 28},   {16, 28, 28},   {16, 29, 44},
        {16, 500, 508}, {16, 4096, 4108}, {8, 1, 12},  {8, 12, 12},  {8, 13, 20},  {8, 20, 20},
        {8, 21, 28},  {32, 1, 28},  {32, 28, 28},   {32, 29, 60},   {64, 61, 124},
    };
    for (const Case& c : cases) {
        TestHeap heap(TestHeap::kRegion, c.alignment, 1u << 20);
        void* p = heap->Allocate(c.request, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(heap->GetAllocationSize(p), c.usable) << c.alignment << "/" << c.request;
        EXPECT_EQ(Address32(p) % c.alignment, 0u) << c.alignment << "/" << c.request;
        heap->Free(p);
    }
}

TEST(Heap, MainHeapUsableSizes) {
    Heap* heap = MEM_GetMainHeap();
    const uint32_t cases[][2] = {{1, 12}, {12, 12}, {13, 28}};
    for (const auto& c : cases) {
        void* p = heap->Allocate(c[0], 0);
        EXPECT_EQ(heap->GetAllocationSize(p), c[1]) << c[0];
        EXPECT_EQ(Address32(p) % 16, 0u);
        heap->Free(p);
    }
}

TEST(Heap, RegionNotOnAPageBoundaryStillAlignsBlocks) {
    const uint32_t offsets[] = {4, 8, 12, 100, 2052};
    for (uint32_t offset : offsets) {
        TestHeap heap(TestHeap::kRegion, 16, 1u << 20, offset);
        std::vector<void*> blocks;
        // The sizes are 1, 4, 13, 40, 121, 364 and 1093, a mix of minimum-size and larger chunks.
        // An alignment error in the first block would carry through to the later ones.
        for (uint32_t size = 1; size < 3000; size = size * 3 + 1) {
            void* p = heap->Allocate(size, 0);
            ASSERT_NE(p, nullptr) << offset;
            EXPECT_EQ(Address32(p) % 16, 0u) << offset;
            blocks.push_back(p);
        }
        for (void* p : blocks) heap->Free(p);
        EXPECT_EQ(Access::Check(heap.Core()), "") << offset;
    }
}

// --- Choosing a free chunk ---------------------------------------------------------

// Blocks of the given sizes with live guards between them; the ones listed are
// freed in that order, then the same request is made once per expected hole.
struct ChoiceCase {
    const char* what;
    uint32_t alignment;
    std::vector<uint32_t> holes;
    std::vector<int> freeOrder;
    uint32_t request;
    std::vector<int> expected;  // hole handed out by each request; -1: none of them
    uint32_t expectedUsable;
};

TEST(Heap, RequestsPickTheFreeChunkTheBinsPrescribe) {
    // At alignment 8 a 92-byte request needs a 96-byte chunk and gets the 104-byte hole whole,
    // since the 8 bytes left over cannot form a chunk. The holes of 2012 and 1996 bytes are chunks
    // of 2016 and 2000, both in bin 87. A request for 1996 takes the 2000-byte chunk first, and
    // the next one splits the other, leaving exactly the 16-byte minimum.
    const ChoiceCase cases[] = {
        {"exact small bin", 16, {100, 200, 300}, {0, 1, 2}, 200, {1}, 204},
        {"small bin is first in, first out", 16, {60, 60, 60}, {2, 0, 1}, 60, {2, 0, 1}, 60},
        {"the next small bin is used whole", 8, {100}, {0}, 92, {0}, 100},
        {"smallest block that fits is split", 16, {100, 300, 600}, {0, 1, 2}, 200, {1}, 204},
        {"large exact fit", 16, {1000, 3000}, {0, 1}, 1000, {0}, 1004},
        {"best fit among large bins", 16, {3000, 1200, 5000}, {0, 1, 2}, 1000, {1}, 1004},
        {"smaller chunk of one large bin first", 16, {2012, 1996}, {1, 0}, 1996, {1, 0}, 1996},
        {"larger chunk of the same bin when needed", 16, {2012, 1996}, {1, 0}, 2012, {0}, 2012},
        {"too small everywhere: the top", 16, {100, 200}, {0, 1}, 400, {-1}, 412},
    };
    for (const ChoiceCase& c : cases) {
        TestHeap heap(TestHeap::kRegion, c.alignment, 1u << 20);
        std::vector<void*> holes;
        // A live guard before the first hole and after each one keeps freed holes from merging
        // with each other or with the top, so each stays a chunk of its own size.
        std::vector<void*> guards{heap->Allocate(16, 0)};
        for (uint32_t size : c.holes) {
            holes.push_back(heap->Allocate(size, 0));
            guards.push_back(heap->Allocate(16, 0));
        }
        // The order matters for small bins, where the chunk freed first is handed out first.
        for (int i : c.freeOrder) heap->Free(holes[i]);
        for (int expected : c.expected) {
            void* p = heap->Allocate(c.request, 0);
            ASSERT_NE(p, nullptr) << c.what;
            if (expected >= 0) {
                EXPECT_EQ(p, holes[expected]) << c.what;
            } else {
                for (void* h : holes) EXPECT_NE(p, h) << c.what;
                // Past the last guard lies only the top, so a higher address shows that the
                // request was served from there.
                EXPECT_GT(Address32(p), Address32(guards.back())) << c.what;
            }
            EXPECT_EQ(heap->GetAllocationSize(p), c.expectedUsable) << c.what;
        }
        EXPECT_EQ(Access::Check(heap.Core()), "") << c.what;
    }
}

TEST(Heap, LastRemainderServesTheFollowingRequests) {
    // The hole is a 6016-byte chunk. The request for 1000 takes 1008 of it and leaves 5008 as the
    // last remainder, then 208, 2016 and 64 bytes are cut off in turn, leaving 2720. The freed
    // 400-byte block is a 416-byte chunk in its own bin and stays there until a request matches it
    // exactly.
    TestHeap heap(TestHeap::kRegion, 16, 1u << 20);
    heap->Allocate(16, 0);
    void* hole = heap->Allocate(6000, 0);
    heap->Allocate(16, 0);
    void* small = heap->Allocate(400, 0);
    heap->Allocate(16, 0);
    heap->Free(small);
    heap->Free(hole);
    // The first split leaves the rest as the last remainder; what follows is
    // cut from it one after the other, although a closer fit sits in a bin.
    uint32_t expected = Address32(hole);
    for (uint32_t size : {1000u, 200u, 2000u, 60u}) {
        void* p = heap->Allocate(size, 0);
        EXPECT_EQ(Address32(p), expected) << size;
        expected += ChunkFor(size, 16);
        // The remainder's chunk starts 8 bytes before the address its block would have, which is
        // where the next request is expected.
        EXPECT_EQ(Access::LastRemainder(heap.Core()), expected - 8) << size;
    }
    // Its exact bin now has a chunk, and an exact small fit is taken before the remainder is
    // considered.
    EXPECT_EQ(heap->Allocate(400, 0), small);
    EXPECT_EQ(Access::Check(heap.Core()), "");
}

TEST(Heap, BinFitsComeBeforeTheLastRemainder) {
    // A request for a small chunk takes its own bin or the next one before the
    // last remainder; any other chunk only after it.
    struct Case {
        uint32_t alignment, holeSize, request;
        bool fromHole;
    };
    // At alignment 8 the 400-byte hole is a 408-byte chunk in bin 51. A request for 396 needs 400
    // bytes, bin 50, so the hole is in the next bin and is used. A request for 388 needs 392, bin
    // 49, two bins away, so the remainder is cut instead. At alignment 16 sizes move in steps of
    // 16, so the next bin up is always empty.
    const Case cases[] = {
        {16, 400, 400, true},   // exact small bin
        {16, 488, 488, true},   // the largest small request
        {8, 400, 396, true},    // next small bin, used whole
        {8, 400, 388, false},   // two bins up: the remainder wins
        {16, 400, 380, false},
        {16, 600, 600, true},   // exact large fit
        {16, 700, 600, false},  // larger chunk: split from the remainder instead
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.alignment) + "/" + std::to_string(c.request);
        TestHeap heap(TestHeap::kRegion, c.alignment, 1u << 20);
        heap->Allocate(16, 0);
        void* big = heap->Allocate(6000, 0);
        heap->Allocate(16, 0);
        void* hole = heap->Allocate(c.holeSize, 0);
        heap->Allocate(16, 0);
        heap->Free(hole);
        heap->Free(big);
        // This request is too big for the hole and splits the big chunk, which creates the last
        // remainder that the request under test competes with.
        void* first = heap->Allocate(1000, 0);
        ASSERT_EQ(first, big) << what;
        void* p = heap->Allocate(c.request, 0);
        EXPECT_EQ(p, c.fromHole ? hole : Pointer(Address32(big) + ChunkFor(1000, c.alignment))) << what;
        EXPECT_EQ(Access::Check(heap.Core()), "") << what;
    }
}

// --- Coalescing -------------------------------------------------------------------

TEST(Heap, FreedNeighboursMergeAtOnce) {
    // Four blocks, the last one against the top. A group is a run of blocks
    // expected as one chunk: 'L' live, 'F' free, 'T' the start of the top.
    struct Group {
        // Both indices are included, so a group of 0 to 2 stands for three blocks merged into one
        // chunk.
        int first, last;
        char state;
    };
    struct Case {
        std::vector<int> freeOrder;
        std::vector<Group> layout;
    };
    // Freeing 0 and 2 and then 1 joins all three in one step: the chunks of 48, 704 and 112 bytes
    // become one of 864. Rows that free block 3 check the merge into the top, and the last row
    // ends with nothing but the sentinel below it.
    const Case cases[] = {
        {{1}, {{0, 0, 'L'}, {1, 1, 'F'}, {2, 2, 'L'}, {3, 3, 'L'}}},
        {{1, 2}, {{0, 0, 'L'}, {1, 2, 'F'}, {3, 3, 'L'}}},
        {{2, 1}, {{0, 0, 'L'}, {1, 2, 'F'}, {3, 3, 'L'}}},
        {{0, 2, 1}, {{0, 2, 'F'}, {3, 3, 'L'}}},
        {{3}, {{0, 0, 'L'}, {1, 1, 'L'}, {2, 2, 'L'}, {3, 3, 'T'}}},
        {{2, 3}, {{0, 0, 'L'}, {1, 1, 'L'}, {2, 2, 'T'}}},
        {{3, 2}, {{0, 0, 'L'}, {1, 1, 'L'}, {2, 2, 'T'}}},
        {{1, 3, 2}, {{0, 0, 'L'}, {1, 1, 'T'}}},
        {{3, 0, 1, 2}, {{0, 0, 'T'}}},
    };
    const uint32_t sizes[] = {40, 700, 96, 3000};
    for (TestHeap::Kind kind : {TestHeap::kReserved, TestHeap::kRegion}) {
        for (const Case& c : cases) {
            TestHeap heap(kind, 16);
            void* blocks[4];
            for (int i = 0; i < 4; ++i) blocks[i] = heap->Allocate(sizes[i], 0);
            // Recorded before the frees, because a merge into the top should lower its start and
            // leave its end alone. The blocks are too small for the top to be trimmed.
            const uint32_t topEnd = heap.Core().GetTopChunk() + heap.Core().GetTopSize();
            for (int i : c.freeOrder) heap->Free(blocks[i]);

            const std::vector<Access::Chunk> chunks = Access::Chunks(heap.Core());
            // Entry 0 is the sentinel, which stays in use and appears in no layout.
            size_t at = 1;  // after the sentinel
            std::string trace = KindName(kind);
            for (int i : c.freeOrder) trace += " " + std::to_string(i);
            for (const Group& g : c.layout) {
                const uint32_t start = Access::ChunkOf(blocks[g.first]);
                if (g.state == 'T') {
                    EXPECT_EQ(heap.Core().GetTopChunk(), start) << trace;
                    EXPECT_EQ(heap.Core().GetTopChunk() + heap.Core().GetTopSize(), topEnd) << trace;
                    // The top has taken in the rest, so the walk must have no chunk left after the
                    // groups already matched.
                    EXPECT_EQ(at, chunks.size()) << trace;
                    break;
                }
                uint32_t size = 0;
                // A merged chunk is the plain sum of its parts, since the size words between them
                // become ordinary free space.
                for (int i = g.first; i <= g.last; ++i) size += ChunkFor(sizes[i], 16);
                ASSERT_LT(at, chunks.size()) << trace;
                EXPECT_EQ(chunks[at].address, start) << trace;
                EXPECT_EQ(chunks[at].size, size) << trace;
                EXPECT_EQ(chunks[at].inUse, g.state == 'L') << trace;
                ++at;
            }
            EXPECT_EQ(Access::Check(heap.Core()), "") << trace;
        }
    }
}

// --- Trimming ---------------------------------------------------------------------

// Makes the top exactly topBefore bytes large once a small block next to it
// is freed, with trimming back on for that release.
void PrepareTop(Heap& heap, uint32_t topBefore, void** releasing) {
    HeapCore& core = *heap.GetCore();
    // With trimming on, the next line would give back the very pages it is meant to collect in the
    // top.
    core.SetTrim(false);
    // Allocating and freeing one large block forces the top to grow to at least this size and
    // leaves the memory there.
    heap.Free(heap.Allocate(topBefore + 200000, 0));
    // The filler takes what is above topBefore. The 100-byte block then comes out of the topBefore
    // bytes, so freeing it next to the top restores exactly that size.
    const uint32_t filler = core.GetTopSize() - topBefore;
    ASSERT_GE(filler, 16u);
    ASSERT_EQ(filler % core.GetAlignment(), 0u);
    // Asking for 4 bytes less makes the chunk exactly filler bytes, because ChunkFor adds the size
    // word and filler is already a multiple of the alignment.
    heap.Allocate(filler - 4, 0);
    *releasing = heap.Allocate(100, 0);
    core.SetTrim(true);
}

TEST(Heap, ReleaseNextToALargeTopGivesWholePagesBack) {
    // The top starts at an aligned chunk and ends on a page boundary, so with
    // 16-byte alignment its size is always 8 more than a multiple of 16.
    struct Case {
        TestHeap::Kind kind;
        uint32_t alignment;
        uint32_t topBefore;
        uint32_t topAfter;
        uint32_t pagesReleased;
    };
    // As many whole pages go back as still leave more than 16 bytes in the top. From 131096 bytes,
    // 32 pages of 4096 leave 24. From 131080 they would leave 8, so 31 pages go and 4104 bytes
    // stay. At alignment 8 a top of 131088 would be left with exactly 16, which is not enough
    // either. A top of 131064 is kept, while 131072 is already trimmed.
    const Case cases[] = {
        {TestHeap::kReserved, 16, 131064, 131064, 0},  // under the threshold: kept whole
        {TestHeap::kReserved, 16, 131080, 4104, 31},
        {TestHeap::kReserved, 16, 131096, 24, 32},
        {TestHeap::kReserved, 16, 204824, 24, 50},
        {TestHeap::kReserved, 16, 1048584, 4104, 255},
        {TestHeap::kRegion, 16, 131064, 131064, 0},
        {TestHeap::kRegion, 16, 131080, 4104, 31},
        {TestHeap::kRegion, 8, 131064, 131064, 0},
        {TestHeap::kRegion, 8, 131072, 4096, 31},
        {TestHeap::kRegion, 8, 131088, 4112, 31},
        {TestHeap::kRegion, 8, 131096, 24, 32},
        {TestHeap::kRegion, 8, 204816, 4112, 49},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(KindName(c.kind)) + " " + std::to_string(c.topBefore);
        TestHeap heap(c.kind, c.alignment);
        void* releasing = nullptr;
        PrepareTop(*heap, c.topBefore, &releasing);
        // Read after PrepareTop and before the release, so the difference below is due to that one
        // Free.
        const uint32_t committed = heap->GetCommitted();
        heap->Free(releasing);
        EXPECT_EQ(heap.Core().GetTopSize(), c.topAfter) << what;
        EXPECT_EQ(committed - heap->GetCommitted(), c.pagesReleased * HeapCore::kPageSize) << what;
        // The maximum is a high-water mark, so giving pages back must not lower it.
        EXPECT_GE(heap.Core().GetMaxObtained(), committed) << what;
        EXPECT_EQ(Access::Check(heap.Core()), "") << what;
    }
}

TEST(Heap, TrimSwitchedOffKeepsThePages) {
    TestHeap heap(TestHeap::kReserved, 16);
    void* releasing = nullptr;
    PrepareTop(*heap, 1048584, &releasing);
    // PrepareTop ends by switching trimming on, so it has to be switched off again before the
    // release.
    heap->GetCore()->SetTrim(false);
    const uint32_t committed = heap->GetCommitted();
    heap->Free(releasing);
    EXPECT_EQ(heap.Core().GetTopSize(), 1048584u);
    EXPECT_EQ(heap->GetCommitted(), committed);
}

TEST(Heap, TrimmedPagesAreDecommitted) {
    // Pages given back lose their contents: a block taken over them again
    // reads zero there, while the kept page still holds the old bytes. The
    // region returns pages in batches, so the block spans more than one.
    TestHeap heap(TestHeap::kReserved, 16);
    void* guard = heap->Allocate(64, 0);
    // Without this, freeing the large block would trim at once and the contents would be gone
    // before the test sets up its own trim.
    heap->GetCore()->SetTrim(false);
    const uint32_t size = ReservedRegion::kDecommitSlack + 600000;
    uint8_t* big = static_cast<uint8_t*>(heap->Allocate(size, 0));
    memset(big, 0xAB, size);
    heap->Free(big);
    heap->GetCore()->SetTrim(true);
    // Trimming happens when a block next to the top is freed, so a small block is enough to give
    // back everything above the first page.
    heap->Free(heap->Allocate(100, 0));
    ASSERT_EQ(heap->GetCommitted(), HeapCore::kPageSize);

    uint8_t* again = static_cast<uint8_t*>(heap->Allocate(size, 0));
    ASSERT_EQ(again, big);
    EXPECT_EQ(again[100], 0xAB);
    // Offset within the block of the first byte past the kept page. The guard is at base + 32 with
    // an 80-byte chunk, so the block starts at base + 112 and the offset is 4096 - 112 = 3984.
    const uint32_t firstReleased = heap.Core().GetBase() + HeapCore::kPageSize - Address32(again);
    EXPECT_EQ(again[firstReleased - 1], 0xAB);
    // A step of 997 is well below the page size, so each full page in the range is sampled about
    // four times without reading every byte.
    for (uint32_t i = firstReleased; i < size; i += 997) ASSERT_EQ(again[i], 0) << i;
    heap->Free(again);
    heap->Free(guard);
}

// --- Reallocation -----------------------------------------------------------------

TEST(Heap, ReallocateKeepsContentsAndMovesOnlyWhenItMust) {
    // Layout: guard, predecessor (1000), block, successor (or the top), guard.
    enum Outcome { kSame, kPrevious, kMoved, kFailed };
    struct Case {
        const char* what;
        uint32_t oldSize, newSize;
        bool freePrevious;
        uint32_t nextSize;  // 0: the block lies against the top
        bool freeNext;
        Outcome outcome;
        bool freeElsewhere = false;  // a free chunk that could hold the new size
    };
    // For the row that joins all three, the chunks are 1008, 112 and 304 bytes, 1424 together, and
    // the new size needs 1312, so no two neighbours would do. Growing from 100 to 108 stays within
    // the same 112-byte chunk. The rows with a free chunk elsewhere show that growing into the top
    // is preferred to copying, and that a copy goes to the free chunk before the top.
    const Case cases[] = {
        {"shrink in place", 2000, 100, false, 800, false, kSame},
        {"same chunk", 100, 108, false, 800, false, kSame},
        {"grow into a free successor", 100, 600, false, 800, true, kSame},
        {"grow into the top", 100, 2000, false, 0, false, kSame, true},
        {"grow past the top: the top extends behind it", 100, 3000000, false, 0, false, kSame},
        {"predecessor, block and free successor", 100, 1300, true, 300, true, kPrevious},
        {"predecessor, block and top", 100, 3500, true, 0, false, kPrevious},
        {"predecessor alone", 100, 900, true, 800, false, kPrevious},
        {"no room around it: copied", 100, 5000, false, 800, false, kMoved},
        {"no room around it: copied into a free chunk", 100, 2000, false, 800, false, kMoved, true},
        {"free successor too small: copied", 100, 5000, false, 300, true, kMoved},
        {"region exhausted: old block kept", 100, 6000000, true, 800, false, kFailed},
    };
    for (const Case& c : cases) {
        TestHeap heap(TestHeap::kRegion, 16, 4u << 20);
        // Allocated first so that it lies below the guard and cannot merge with the blocks under
        // test.
        void* elsewhere = c.freeElsewhere ? heap->Allocate(3000, 0) : nullptr;
        heap->Allocate(16, 0);
        void* previous = heap->Allocate(1000, 0);
        void* block = heap->Allocate(c.oldSize, 0);
        void* next = c.nextSize ? heap->Allocate(c.nextSize, 0) : nullptr;
        // The guard keeps a freed successor from joining the top. Without a successor it is left
        // out, because the block must lie directly against the top.
        if (next) heap->Allocate(16, 0);
        Fill(block, c.oldSize, 7);
        if (c.freePrevious) heap->Free(previous);
        if (c.freeNext) heap->Free(next);
        heap->Free(elsewhere);
        const uint32_t count = heap->GetAllocationCount();
        const uint32_t bytes = heap->GetBytesAllocated();
        // Taken before the call, because afterwards the old address may be free or hold another
        // size.
        const uint32_t oldUsable = heap->GetAllocationSize(block);

        void* resized = heap->Reallocate(block, c.newSize);
        const uint32_t kept = c.oldSize < c.newSize ? c.oldSize : c.newSize;
        switch (c.outcome) {
            case kSame: EXPECT_EQ(resized, block) << c.what; break;
            case kPrevious: EXPECT_EQ(resized, previous) << c.what; break;
            case kMoved:
                if (elsewhere) {
                    EXPECT_EQ(resized, elsewhere) << c.what;
                }
                EXPECT_NE(resized, block) << c.what;
                EXPECT_NE(resized, previous) << c.what;
                EXPECT_FALSE(heap->IsLiveAllocation(block)) << c.what;
                break;
            case kFailed:
                // A failed call must change nothing: the contents, the counters and the chunk
                // structure stay as they were, even with a free predecessor at hand. The continue
                // skips the checks below, which need a block.
                EXPECT_EQ(resized, nullptr) << c.what;
                EXPECT_EQ(FirstMismatch(block, c.oldSize, 7), -1) << c.what;
                EXPECT_EQ(heap->GetBytesAllocated(), bytes) << c.what;
                EXPECT_EQ(heap->GetAllocationSize(block), oldUsable) << c.what;
                EXPECT_EQ(Access::Check(heap.Core()), "") << c.what;
                continue;
        }
        ASSERT_NE(resized, nullptr) << c.what;
        EXPECT_EQ(FirstMismatch(resized, kept, 7), -1) << c.what;
        // The result has the same size as a fresh allocation. Sizes are multiples of 16 here, so
        // any surplus is at least a minimum chunk and can be split off.
        EXPECT_EQ(heap->GetAllocationSize(resized), ChunkFor(c.newSize, 16) - 4) << c.what;
        EXPECT_TRUE(heap->IsLiveAllocation(resized)) << c.what;
        EXPECT_EQ(heap->GetAllocationCount(), count) << c.what;
        // The heap counts whole chunks while this uses usable sizes, but both lie 4 bytes below
        // their chunk, so the difference is the same.
        EXPECT_EQ(heap->GetBytesAllocated(), bytes - oldUsable + heap->GetAllocationSize(resized)) << c.what;
        // Writing each requested byte before Check shows that the block does not reach into the
        // chunk words around it.
        Fill(resized, c.newSize, 9);
        EXPECT_EQ(Access::Check(heap.Core()), "") << c.what;
    }
}

TEST(Heap, ReallocateEdges) {
    TestHeap heap(TestHeap::kRegion, 16, 1u << 20);
    void* p = heap->Reallocate(nullptr, 40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap->GetAllocationCount(), 1u);
    EXPECT_EQ(heap->GetBytesAllocated(), 48u);
    // The request is too large and returns null, and the old block stays live and is not freed.
    EXPECT_EQ(heap->Reallocate(p, 0x80000000u), nullptr);
    EXPECT_TRUE(heap->IsLiveAllocation(p));
    // Shrinking leaves a remainder that goes back to the free space.
    void* guard = heap->Allocate(16, 0);
    void* big = heap->Allocate(4000, 0);
    heap->Allocate(16, 0);
    EXPECT_EQ(heap->Reallocate(big, 1000), big);
    // The shrink cuts the 4016-byte chunk to 1008 and frees the other 3008 bytes. A request for
    // 2000 needs 2016 and is placed right behind the shortened block.
    EXPECT_EQ(Address32(heap->Allocate(2000, 0)), Address32(big) + ChunkFor(1000, 16));
    heap->Free(guard);
    EXPECT_EQ(Access::Check(heap.Core()), "");
}

// --- Aligned allocation ------------------------------------------------------------

TEST(Heap, AlignedBlocksLeaveTheSpaceBeforeThemFree) {
    struct Case {
        uint32_t alignment, size;
    };
    // Alignments of 8 and 16 ask for no more than the heap already gives. The larger ones may need
    // a gap in front, and the last row combines a big alignment with a block of more than one
    // page.
    const Case cases[] = {{4096, 100}, {64, 10}, {32, 1000}, {8192, 3000}, {256, 0}, {16, 5}, {8, 5}, {65536, 70000}};
    for (TestHeap::Kind kind : {TestHeap::kReserved, TestHeap::kRegion}) {
        for (const Case& c : cases) {
            TestHeap heap(kind, 16);
            void* p = heap->AllocateAligned(c.alignment, c.size);
            ASSERT_NE(p, nullptr);
            const std::string what = std::string(KindName(kind)) + " " + std::to_string(c.alignment);
            EXPECT_EQ(Address32(p) % c.alignment, 0u) << what;
            EXPECT_EQ(heap->GetAllocationSize(p), ChunkFor(c.size, 16) - 4) << what;
            EXPECT_EQ(heap->GetAllocationCount(), 1u) << what;
            EXPECT_EQ(heap->GetBytesAllocated(), ChunkFor(c.size, 16)) << what;
            EXPECT_TRUE(heap->IsLiveAllocation(p)) << what;
            // Everything between the sentinel and the block is one free chunk.
            const std::vector<Access::Chunk> chunks = Access::Chunks(heap.Core());
            // The sentinel's chunk starts 8 bytes before its block and is 16 bytes long at this
            // alignment, so the first chunk follows at once.
            const uint32_t firstChunk = heap.Core().GetSentinel() - 8 + 16;
            const uint32_t chunk = Access::ChunkOf(p);
            // There is no gap when the first block already meets the alignment, as on the reserved
            // heap for 32, where it sits at base + 32.
            if (chunk != firstChunk) {
                ASSERT_GE(chunks.size(), 3u) << what;
                EXPECT_EQ(chunks[1].address, firstChunk) << what;
                EXPECT_FALSE(chunks[1].inUse) << what;
                EXPECT_EQ(chunks[1].address + chunks[1].size, chunk) << what;
                // Asking for the gap's size less 4 takes the whole chunk, which shows that the
                // space in front can be used as one piece.
                void* before = heap->Allocate(chunks[1].size - 4, 0);
                EXPECT_EQ(Address32(before), firstChunk + 8) << what;
                heap->Free(before);
            }
            EXPECT_EQ(Access::Check(heap.Core()), "") << what;
            heap->Free(p);
            // With the block gone, the gap and the block both join the top, which then starts
            // right after the sentinel.
            EXPECT_EQ(heap.Core().GetTopChunk(), firstChunk) << what;
        }
    }
}

TEST(Heap, MainHeapAlignedAllocation) {
    Heap* heap = MEM_GetMainHeap();
    void* p = heap->AllocateAligned(4096, 100);
    EXPECT_EQ(Address32(p) % 4096, 0u);
    EXPECT_TRUE(heap->IsLiveAllocation(p));
    heap->Free(p);
    EXPECT_FALSE(heap->IsLiveAllocation(p));
}

// --- Exhaustion -----------------------------------------------------------------------

TEST(Heap, RegionHeapReturnsNullWhenExhausted) {
    TestHeap heap(TestHeap::kRegion, 16, 1u << 20);
    void* a = heap->Allocate(1000, 0);
    // Rounding 0xFFFFFFFF up by the formula in ChunkFor would wrap around to a 16-byte chunk, so
    // such sizes have to be refused before they are rounded.
    const uint32_t requests[] = {1u << 20, 2u << 20, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (uint32_t size : requests) {
        EXPECT_EQ(heap->Allocate(size, 0), nullptr) << size;
        EXPECT_EQ(heap->AllocateAligned(4096, size), nullptr) << size;
        EXPECT_EQ(heap->AllocateRaw(size, 0), nullptr) << size;
        EXPECT_EQ(heap->Reallocate(a, size), nullptr) << size;
    }
    EXPECT_EQ(heap->GetAllocationCount(), 1u);
    // One block of 1000 bytes is a 1008-byte chunk, and none of the failed calls may add to it.
    EXPECT_EQ(heap->GetBytesAllocated(), 1008u);
    // What is left still serves.
    void* b = heap->Allocate(900000, 0);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(Access::Check(heap.Core()), "");
}

TEST(HeapDeathTest, MainHeapExhaustionIsFatal) {
    struct Case {
        uint32_t before, request;
        bool aligned;
        const char* message;
    };
    // The free total is the reservation less the live chunks: after a block of 1000 bytes it is
    // 268435456 - 1008 = 268434448. The requested size is printed as a signed number, so
    // 0x80000000 appears as -2147483648.
    const Case cases[] = {
        {0, ReservedRegion::kReservationSize, false,
         "ERROR: Out of memory requesting 268435456 bytes \\(268435456 total free\\)"},
        {1000, 0x10000000u, false, "ERROR: Out of memory requesting 268435456 bytes \\(268434448 total free\\)"},
        {1000, 0x10000000u, true, "ERROR: Out of memory requesting 268435456 bytes \\(268434448 total free\\)"},
        {0, 0x7FFFFFFFu, false, "ERROR: Out of memory requesting 2147483647 bytes \\(268435456 total free\\)"},
        {0, 0x80000000u, false, "ERROR: Out of memory requesting -2147483648 bytes \\(268435456 total free\\)"},
    };
    for (const Case& c : cases) {
        // The heap is built inside the statement, so it exists only in the child process that is
        // expected to die.
        EXPECT_DEATH(
            {
                ReservedHeap heap(0);
                if (c.before) heap.Allocate(c.before, 0);
                if (c.aligned)
                    heap.AllocateAligned(4096, c.request);
                else
                    heap.Allocate(c.request, 0);
            },
            c.message);
    }
    // How much of the main heap is in use depends on what ran before, so the numbers are matched
    // by pattern.
    EXPECT_DEATH(
        {
            Heap* heap = MEM_GetMainHeap();
            heap->Allocate(heap->GetLargestAllocation() + 1, 0);
        },
        "ERROR: Out of memory requesting [0-9]+ bytes \\([0-9]+ total free\\)");
}

TEST(Heap, ReservedHeapRawRequestsReturnNull) {
    TestHeap heap(TestHeap::kReserved, 16);
    void* a = heap->Allocate(100, 0);
    // Unlike Allocate on a reserved heap, AllocateRaw and Reallocate report a lack of space by
    // returning null, so a caller can recover.
    EXPECT_EQ(heap->AllocateRaw(ReservedRegion::kReservationSize, 0), nullptr);
    EXPECT_EQ(heap->Reallocate(a, ReservedRegion::kReservationSize), nullptr);
    EXPECT_TRUE(heap->IsLiveAllocation(a));
    // Nearly all of the reservation can be taken in one block.
    const uint32_t most = ReservedRegion::kReservationSize - (1u << 20);
    void* big = heap->Allocate(most, 0);
    EXPECT_NE(big, nullptr);
    heap->Free(big);
    // Freeing the huge block merges it into the top, and trimming then gives back nearly all of
    // its pages.
    EXPECT_LE(heap->GetCommitted(), 2 * HeapCore::kPageSize);
}

// --- Counters, iteration and liveness -------------------------------------------------

TEST(Heap, CountersFollowEveryOperation) {
    TestHeap heap(TestHeap::kRegion, 16, 1u << 20);
    struct Step {
        char op;  // 'a' allocate, 'g' aligned, 'r' reallocate slot, 'f' free slot
        int slot;
        uint32_t size;
        uint32_t count, bytes;
    };
    // The bytes are whole chunks, so 1 and 13 bytes add 16 and 32. Growing slot 1 to 300 swaps its
    // 32 for 304, taking 160 to 432. Reallocating to size 0 keeps the block at minimum size and
    // does not free it. Reallocating an empty slot allocates, and freeing an empty slot changes
    // nothing.
    const Step steps[] = {
        {'a', 0, 1, 1, 16},       {'a', 1, 13, 2, 48},       {'g', 2, 100, 3, 160},  {'r', 1, 300, 3, 432},
        {'r', 0, 0, 3, 432},      {'f', 2, 0, 2, 320},       {'r', 3, 50, 3, 384},   {'f', 1, 0, 2, 80},
        {'f', 0, 0, 1, 64},       {'f', 3, 0, 0, 0},         {'f', 4, 0, 0, 0},
    };
    void* slots[5] = {};
    for (const Step& s : steps) {
        switch (s.op) {
            case 'a': slots[s.slot] = heap->Allocate(s.size, 0); break;
            case 'g': slots[s.slot] = heap->AllocateAligned(64, s.size); break;
            case 'r': slots[s.slot] = heap->Reallocate(slots[s.slot], s.size); break;
            case 'f': heap->Free(slots[s.slot]); slots[s.slot] = nullptr; break;
        }
        EXPECT_EQ(heap->GetAllocationCount(), s.count) << s.op << s.slot;
        EXPECT_EQ(heap->GetBytesAllocated(), s.bytes) << s.op << s.slot;
        EXPECT_EQ(heap->IsEmpty(), s.count == 0) << s.op << s.slot;
    }
}

TEST(Heap, IterationAndLivenessSeeOnlyLiveBlocks) {
    TestHeap heap(TestHeap::kRegion, 16, 1u << 20);
    std::vector<void*> blocks;
    for (uint32_t size : {10u, 600u, 30u, 5000u, 70u, 20u}) blocks.push_back(heap->Allocate(size, 0));
    heap->Free(blocks[1]);
    heap->Free(blocks[3]);
    heap->Free(blocks[5]);  // merged into the top

    std::vector<void*> seen;
    for (void* b = heap->NextBlock(nullptr); b; b = heap->NextBlock(b)) {
        seen.push_back(b);
        EXPECT_EQ(heap->BlockAddress(b), b);
    }
    // The walk goes by address and passes over free chunks. The last block is missing because it
    // is now part of the top.
    EXPECT_EQ(seen, (std::vector<void*>{blocks[0], blocks[2], blocks[4]}));

    struct Case {
        const void* address;
        // Live means the exact start of a live block. Owned accepts any address within a live
        // block's chunk, and inBlock also accepts free chunks, but neither accepts the top or
        // addresses outside the heap.
        bool live, inBlock, owned;
    };
    const char* b0 = static_cast<const char*>(blocks[0]);
    const char* b2 = static_cast<const char*>(blocks[2]);
    const Case cases[] = {
        {b0, true, true, true},
        {b2, true, true, true},
        {blocks[4], true, true, true},
        {blocks[1], false, true, false},         // free chunk
        {blocks[3], false, true, false},         // free chunk
        {blocks[5], false, false, false},        // now inside the top
        {b2 + 16, false, true, true},            // aligned, inside a live block
        {b0 + 4, false, true, true},             // misaligned
        {nullptr, false, false, false},
        {Pointer(heap.Core().GetBase() - 16), false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(heap->IsLiveAllocation(c.address), c.live) << c.address;
        EXPECT_EQ(heap->IsInBlock(c.address), c.inBlock) << c.address;
        EXPECT_EQ(heap->Owns(c.address), c.owned) << c.address;
    }
    // A freed block reports size 0, as null does, so a result of 0 can mean not live.
    EXPECT_EQ(heap->GetAllocationSize(blocks[1]), 0u);
    EXPECT_EQ(heap->GetAllocationSize(nullptr), 0u);
    EXPECT_TRUE(heap->Verify());
}

// --- Region cores and the reserved core ------------------------------------------------

struct MoveCase {
    // Cases run in sequence on one core, so each delta starts from the top that the case before it
    // left.
    int32_t delta;
    int64_t expected;  // returned address less the region's base; -1: failure
    uint32_t topAfter;
};

void CheckMoves(HeapCore& core, uint32_t base, const std::vector<MoveCase>& cases) {
    for (const MoveCase& c : cases) {
        // MoveTop returns the old top when growing and the new one when shrinking: from 4096, a
        // delta of 100 returns 4096, and -50 from 4196 returns 4146.
        const uint32_t r = core.MoveTop(c.delta);
        const int64_t got = r == HeapCore::kMoveTopFailed ? -1 : int64_t(r) - base;
        EXPECT_EQ(got, c.expected) << c.delta;
        // A delta of 0 reads the top without moving it, which also shows that a failed move left
        // the expected value behind.
        EXPECT_EQ(core.MoveTop(0) - base, c.topAfter) << c.delta;
    }
}

TEST(Heap, ReservedRegionMovesItsTopInPages) {
    ReservedRegion reserved(0);
    const int32_t size = int32_t(ReservedRegion::kReservationSize);
    // The sentinel took the first page.
    CheckMoves(reserved, reserved.GetBase(),
               {
                   {0, 4096, 4096},
                   {100, 4096, 4196},
                   {-50, 4146, 4146},
                   {size - 4146 + 1, -1, 4146},  // one byte past the reservation
                   // Up to its last byte, whether or not the reservation ends
                   // on a large page, and back.
                   {size - 4146, 4146, size},
                   {-(size - 4146), 4146, 4146},
                   {1 << 20, 4146, 4146 + (1 << 20)},
                   {-(4146 + (1 << 20) - 8192), 8192, 8192},
                   {-8193, -1, 0},  // below the base: all is decommitted and the top resets
                   {4096, 0, 4096},
               });
}

TEST(Heap, RegionCoreZeroFillsWhatItTakes) {
    const uint32_t size = 20000;
    uint8_t* memory = static_cast<uint8_t*>(MEM_GetMainHeap()->Allocate(size, 0));
    // The non-zero fill makes it visible which bytes the core clears when it takes them.
    memset(memory, 0xEE, size);
    {
        // The scope ends the core's life before the memory under it is freed.
        RegionCore region(memory, size, 16);
        const uint32_t base = Address32(memory);
        // The constructor has already taken some of the region, so the first move starts from this
        // amount and not from zero.
        const uint32_t obtained = region.MoveTop(0) - base;
        CheckMoves(region, base,
                   {
                       {0, obtained, obtained},
                       {int32_t(size - obtained), obtained, size},
                       {1, -1, size},
                       {-int32_t(size), 0, 0},
                       {-1, -1, 0},
                   });
        // Below the top the memory is the owner's again.
        memset(memory, 0xEE, size);
        // With the top back at the base, growing by 300 clears exactly those bytes: byte 299 reads
        // zero and byte 300 still holds the owner's value.
        EXPECT_EQ(region.MoveTop(300), base);
        for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(Access::Byte(base + i), 0) << i;
        EXPECT_EQ(memory[300], 0xEE);
    }
    MEM_GetMainHeap()->Free(memory);
}

// --- Long random runs against a model -------------------------------------------------

struct LiveBlock {
    uint32_t size;
    uint32_t seed;
};

// One operation at a time, checking each block handed out against the blocks
// already live and every so often the heap's whole structure.
void RunRandomWorkload(Heap& heap, uint64_t seed, int operations, uint32_t budget) {
    const HeapCore& core = *heap.GetCore();
    TestRandom random(seed);
    // Keyed by block address, so neighbours are easy to find and the order matches that of
    // NextBlock.
    std::map<uint32_t, LiveBlock> live;
    uint64_t liveBytes = 0;
    uint32_t nextSeed = 1;

    auto drawSize = [&]() -> uint32_t {
        // About 60 in 100 sizes are at most 128 bytes, 25 reach 2048, 12 reach 65536 and 3 go up
        // to 400000. This mixes small and large bins with requests big enough to move and trim the
        // top.
        const uint32_t kind = random.Below(100);
        if (kind < 60) return random.Between(0, 128);
        if (kind < 85) return random.Between(129, 2048);
        if (kind < 97) return random.Between(2049, 65536);
        return random.Between(65537, 400000);
    };
    auto overlaps = [&](uint32_t address, uint32_t usable) -> bool {
        // Each chunk spans its size word to the end of its usable bytes.
        const uint32_t begin = address - 4, end = address + usable;
        // Live blocks do not overlap each other, so it is enough to test the nearest one at or
        // above the address and the one before it. An address that is already live is found as the
        // one above.
        auto after = live.lower_bound(address);
        if (after != live.end() && after->first - 4 < end) return true;
        if (after != live.begin()) {
            auto before = std::prev(after);
            // The usable bytes of a block end where the next chunk's size word begins, so equal
            // values mean that the blocks touch, which is allowed.
            if (before->first + heap.GetAllocationSize(Pointer(before->first)) > begin) return true;
        }
        return false;
    };
    // A failed assertion returns from this lambda only, so the main loop checks HasFatalFailure
    // after each operation.
    auto accept = [&](void* p, uint32_t size, uint32_t alignment) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        ASSERT_LT(a, uintptr_t(1) << 32);
        ASSERT_EQ(a % alignment, 0u);
        const uint32_t usable = heap.GetAllocationSize(p);
        ASSERT_GE(usable, size);
        ASSERT_FALSE(overlaps(uint32_t(a), usable)) << a;
        const uint32_t s = nextSeed++;
        Fill(p, size, s);
        live[uint32_t(a)] = {size, s};
        liveBytes += size;
    };
    auto pick = [&]() {
        // Draws a random address between the first and the last live block and takes the next
        // block at or above it, which always exists because the range ends at the last key. The
        // map must not be empty. Blocks that follow a large block or gap are picked more often.
        const uint32_t first = live.begin()->first;
        return live.lower_bound(first + random.Below(live.rbegin()->first - first + 1));
    };

    for (int op = 0; op < operations; ++op) {
        const uint32_t kind = random.Below(100);
        // Above the budget the next operation is a free whatever was drawn, so the live total
        // cannot keep growing.
        const bool full = liveBytes > budget;
        if (!live.empty() && (kind < 35 || full)) {
            auto it = pick();
            ASSERT_EQ(FirstMismatch(Pointer(it->first), it->second.size, it->second.seed), -1) << op;
            liveBytes -= it->second.size;
            heap.Free(Pointer(it->first));
            live.erase(it);
        } else if (!live.empty() && kind < 52) {
            auto it = pick();
            // Copied, because the map entry is erased before its size and seed are last needed.
            const LiveBlock old = it->second;
            const uint32_t address = it->first;
            const uint32_t size = drawSize();
            void* p = heap.Reallocate(Pointer(address), size);
            if (!p) {
                // A failed call leaves the old block valid, so it stays in the model and its
                // contents are checked.
                ASSERT_EQ(FirstMismatch(Pointer(address), old.size, old.seed), -1) << op;
                continue;
            }
            const uint32_t kept = old.size < size ? old.size : size;
            ASSERT_EQ(FirstMismatch(p, kept, old.seed), -1) << op;
            // The old entry has to go before accept runs, or a block resized in place would be
            // reported as overlapping itself.
            live.erase(it);
            liveBytes -= old.size;
            accept(p, size, core.GetAlignment());
        } else if (kind < 57) {
            // Gives powers of two from 32 to 4096. With no live blocks, draws below 35 and up to
            // 51 also end here, as there is nothing to free or resize.
            const uint32_t alignment = 32u << random.Below(8);
            const uint32_t size = drawSize();
            if (void* p = heap.AllocateAligned(alignment, size)) accept(p, size, alignment);
        } else {
            const uint32_t size = drawSize();
            if (void* p = heap.Allocate(size, 0)) accept(p, size, core.GetAlignment());
        }
        if (testing::Test::HasFatalFailure()) return;

        // The full walk is costly, so it runs on each 512th operation and once more on the last.
        if (op % 512 == 0 || op == operations - 1) {
            ASSERT_EQ(Access::Check(core), "") << op;
            ASSERT_EQ(heap.GetAllocationCount(), live.size()) << op;
            uint64_t bytes = 0;
            auto expected = live.begin();
            // Both sequences ascend by address, so stepping them together finds a block missing
            // from either side.
            for (void* b = heap.NextBlock(nullptr); b; b = heap.NextBlock(b), ++expected) {
                ASSERT_NE(expected, live.end()) << op;
                ASSERT_EQ(Address32(b), expected->first) << op;
                // Adding the 4 bytes of the size word turns the usable size into the chunk size,
                // which is what the heap's counter sums.
                bytes += heap.GetAllocationSize(b) + 4;
            }
            ASSERT_EQ(expected, live.end()) << op;
            ASSERT_EQ(heap.GetBytesAllocated(), bytes) << op;
            if (!live.empty()) {
                ASSERT_TRUE(heap.IsLiveAllocation(Pointer(pick()->first))) << op;
            }
        }
    }

    for (const auto& [address, block] : live) {
        ASSERT_EQ(FirstMismatch(Pointer(address), block.size, block.seed), -1);
        heap.Free(Pointer(address));
    }
    // Nothing lost: the sentinel and one top chunk cover all obtained memory,
    // and no bin holds anything.
    EXPECT_TRUE(heap.IsEmpty());
    EXPECT_EQ(heap.GetBytesAllocated(), 0u);
    EXPECT_EQ(Access::Check(core), "");
    const uint32_t sentinelChunk = core.GetSentinel() - 8;
    // With no blocks left, the top must start directly after the sentinel's chunk. A higher start
    // would mean that some free space was not merged.
    EXPECT_EQ(core.GetTopChunk(), sentinelChunk + Access::SizeOf(sentinelChunk));
    EXPECT_EQ(core.GetTopChunk() + core.GetTopSize(), core.GetBase() + core.GetObtained());
    EXPECT_EQ(Access::LastRemainder(core), 0u);
    EXPECT_EQ(Access::Chunks(core).size(), 1u);
    // The last merges into the top must have trimmed it, so a large top left behind means that a
    // trim was missed.
    EXPECT_LE(core.GetTopSize(), HeapCore::kTrimThreshold);
}

TEST(Heap, RandomWorkloadOnRegionHeaps) {
    struct Case {
        uint32_t alignment, regionSize, budget;
        uint64_t seed;
    };
    // The small region runs out often, so failures are exercised too.
    const Case cases[] = {{16, 8u << 20, 3u << 20, 1}, {8, 8u << 20, 3u << 20, 2}, {32, 1u << 20, 900000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        TestHeap heap(TestHeap::kRegion, c.alignment, c.regionSize);
        RunRandomWorkload(*heap, c.seed, 20000, c.budget);
    }
}

TEST(Heap, RandomWorkloadOnAReservedHeap) {
    TestHeap heap(TestHeap::kReserved, 0);
    RunRandomWorkload(*heap, 42, 40000, 24u << 20);
    // The run must have reached a higher peak than what is still committed at the end, which shows
    // that pages were given back.
    EXPECT_GT(heap.Core().GetMaxObtained(), heap->GetCommitted());
}

// --- The sanitizer sees every byte outside the requested ones ---------------------------

#if defined(HALCYRA_ASAN)
TEST(HeapDeathTest, SanitizerCatchesAccessOutsideTheRequestedBytes) {
    struct Case {
        const char* what;
        uint32_t size;
        // For the reallocated rows this is also the new size, so the write hits the first byte
        // beyond the resized block, except where it reaches a word further on.
        int offset;
        bool afterFree, reallocated;
    };
    // A request of 24 has a 32-byte chunk with 28 usable bytes, but the bytes from 24 on are
    // closed too, so the limit is the requested size and not the usable one. After shrinking from
    // 200 to 28, offset 28 is the size word of the piece that was cut off.
    const Case cases[] = {
        {"one byte past the end", 24, 24, false, false},
        {"past a request that fills the chunk", 28, 28, false, false},
        {"the size word in front", 24, -4, false, false},
        {"after release", 24, 0, true, false},
        {"past the end after growing in place", 24, 200, false, true},
        {"past the end after shrinking in place", 200, 24, false, true},
        {"the cut-off remainder's size word after shrinking", 200, 28, false, true},
    };
    for (TestHeap::Kind kind : {TestHeap::kReserved, TestHeap::kRegion}) {
        for (const Case& c : cases) {
            // The write goes through a volatile pointer so that the compiler cannot drop it as a
            // store nobody reads.
            EXPECT_DEATH(
                {
                    TestHeap heap(kind, 16);
                    char* p = static_cast<char*>(heap->Allocate(c.size, 0));
                    if (c.reallocated) p = static_cast<char*>(heap->Reallocate(p, c.offset));
                    if (c.afterFree) heap->Free(p);
                    volatile char* target = p + c.offset;
                    *target = 1;
                },
                "use-after-poison")
                << KindName(kind) << ": " << c.what;
        }
    }
    EXPECT_DEATH(
        {
            char* p = static_cast<char*>(MEM_GetMainHeap()->Allocate(24, 0));
            volatile char* target = p + 24;
            *target = 1;
        },
        "use-after-poison");
}

TEST(HeapDeathTest, SanitizerCatchesAccessToPagesTrimmedFromTheTop) {
    // A large block freed next to the top gives its pages back; the reserved
    // region keeps them committed for a while, so only poisoning catches a
    // stale pointer into them.
    const uint32_t offsets[] = {100, 8192, 200000};
    for (uint32_t offset : offsets) {
        // If nothing was trimmed, abort ends the child without the expected message, so the test
        // fails instead of passing for the wrong reason.
        EXPECT_DEATH(
            {
                TestHeap heap(TestHeap::kReserved, 16);
                heap->Allocate(64, 0);
                char* p = static_cast<char*>(heap->Allocate(300000, 0));
                const uint32_t committed = heap->GetCommitted();
                heap->Free(p);
                if (heap->GetCommitted() >= committed) abort();  // nothing was trimmed
                volatile char* target = p + offset;
                *target = 1;
            },
            "use-after-poison")
            << offset;
    }
}

// The counterpart to the death tests: a byte closed by mistake within a request would end the
// process at one of these writes. Growing from 24 to 5000 checks that the added bytes are opened,
// and the aligned block checks one that does not start at the front of free space.
TEST(Heap, SanitizerLeavesTheRequestedBytesOpen) {
    TestHeap heap(TestHeap::kReserved, 16);
    char* p = static_cast<char*>(heap->Allocate(24, 0));
    memset(p, 1, 24);
    p = static_cast<char*>(heap->Reallocate(p, 5000));
    memset(p, 2, 5000);
    char* q = static_cast<char*>(heap->AllocateAligned(4096, 333));
    memset(q, 3, 333);
    heap->Free(p);
    heap->Free(q);
}
#endif

}  // namespace
