/*
 * Manages memory in chunks that carry their own sizes and lie side by side below a movable top.
 * HeapCore finds, splits and merges chunks with the help of bins of free ones, and asks MoveTop
 * for more memory; RegionCore answers from a fixed range, ReservedRegion from address space
 * committed as needed. Heap wraps a core with counters and the choice to stop the program on
 * exhaustion, and LevelCodeHeap adds access rights for level code. A request runs from Heap
 * through HeapCore::Allocate to AllocateChunk, a free through Release to ReleaseChunk. Chunks are
 * handled as 32-bit addresses, with 0 for failure.
 */
#include "core/memory/heap.h"

#include <cstdio>
#include <cstring>

#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"

#if defined(HALCYRA_ASAN)
#include <sanitizer/asan_interface.h>
// Chunk words and free chunks stay poisoned for everyone but the heap, so the
// functions that walk them are not instrumented. Helpers they call carry the
// same attribute: the compiler does not inline across differing attributes.
#define HEAP_INTERNAL __attribute__((no_sanitize("address")))
#else
#define HEAP_INTERNAL
#endif

namespace {

// Chunk words: word 0 the previous chunk's size (while that chunk is free),
// word 1 this chunk's size with bit 0 set while the previous chunk is in use.
constexpr uint32_t kPrevInUse = 1;
// Two bits are masked, not three, so that the 4-byte fence chunks written by ExtendTop keep their
// size.
constexpr uint32_t kSizeBits = 3;
constexpr uint32_t kWordSize = 4;
// A block starts 8 bytes into its chunk but costs only 4: the first word of the next chunk holds a
// size just while this chunk is free, and belongs to the block's data otherwise.
constexpr uint32_t kChunkHeader = 8;
constexpr uint32_t kMinChunk = 16;
constexpr uint32_t kSmallBinLimit = 512;
// Below this a request is served from its exact bin or the one after it,
// whose chunks are too small to split.
constexpr uint32_t kSmallRequestLimit = kSmallBinLimit - 8;
// One bit of m_binMap stands for four neighbouring bins. A set bit means that they may hold
// chunks, since Unlink leaves it set when a bin runs empty.
constexpr uint32_t kBinsPerBlock = 4;
constexpr uint32_t kTopPad = 0;
constexpr uint32_t kNoBase = 0xFFFFFFFFu;
// Chunks have at least 16 bytes, so no size leads to bins 0 and 1; bin 0 serves as the link to the
// top and bin 1 holds the last remainder.
constexpr uint32_t kLastRemainderBin = 1;

HEAP_INTERNAL inline uint32_t Load(uint32_t address) {
    return *reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(address));
}
HEAP_INTERNAL inline void Store(uint32_t address, uint32_t value) {
    *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(address)) = value;
}
HEAP_INTERNAL inline uint32_t PrevSize(uint32_t chunk) {
    return Load(chunk);
}
HEAP_INTERNAL inline uint32_t Head(uint32_t chunk) {
    return Load(chunk + kWordSize);
}
HEAP_INTERNAL inline uint32_t ChunkSize(uint32_t chunk) {
    return Head(chunk) & ~kSizeBits;
}
HEAP_INTERNAL inline bool PrevInUse(uint32_t chunk) {
    return Head(chunk) & kPrevInUse;
}
// The flag lives in the next chunk's size word, so this must not be asked of the top, which has no
// chunk behind it.
HEAP_INTERNAL inline bool InUse(uint32_t chunk) {
    return Head(chunk + ChunkSize(chunk)) & kPrevInUse;
}
HEAP_INTERNAL inline void SetHead(uint32_t chunk, uint32_t head) {
    Store(chunk + kWordSize, head);
}
HEAP_INTERNAL inline void SetHeadSize(uint32_t chunk, uint32_t size) {
    SetHead(chunk, (Head(chunk) & kPrevInUse) | size);
}
// The size goes into the first word of the next chunk, where ReleaseChunk reads it to find the
// start of a free chunk in front.
HEAP_INTERNAL inline void SetFoot(uint32_t chunk, uint32_t size) {
    Store(chunk + size, size);
}
HEAP_INTERNAL inline void SetInUseAt(uint32_t chunk, uint32_t offset) {
    Store(chunk + offset + kWordSize, Load(chunk + offset + kWordSize) | kPrevInUse);
}
HEAP_INTERNAL inline uint32_t Forward(uint32_t chunk) {
    return Load(chunk + 8);
}
HEAP_INTERNAL inline uint32_t Backward(uint32_t chunk) {
    return Load(chunk + 12);
}
HEAP_INTERNAL inline void SetForward(uint32_t chunk, uint32_t to) {
    Store(chunk + 8, to);
}
HEAP_INTERNAL inline void SetBackward(uint32_t chunk, uint32_t to) {
    Store(chunk + 12, to);
}
HEAP_INTERNAL inline void Unlink(uint32_t chunk) {
    const uint32_t backward = Backward(chunk);
    const uint32_t forward = Forward(chunk);
    SetBackward(forward, backward);
    SetForward(backward, forward);
}

inline uint32_t ChunkOf(const void* block) {
    return PTR32_Address(block) - kChunkHeader;
}
inline void* BlockOf(uint32_t chunk) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(chunk + kChunkHeader));
}
inline void* AddressPointer(uint64_t address) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}
inline uint64_t RoundUp(uint64_t value, uint64_t granule) {
    return (value + granule - 1) & ~(granule - 1);
}

// Bins get wider with size: 504 bytes go to bin 63, while 1040 bytes have s = 2 and go to 56 + 16
// = 72, which takes 1024 to 1087.
HEAP_INTERNAL inline uint32_t BinIndex(uint32_t size) {
    const uint32_t s = size >> 9;
    if (s == 0) return size >> 3;
    if (s <= 4) return 56 + (size >> 6);
    if (s <= 20) return 91 + (size >> 9);
    if (s <= 84) return 110 + (size >> 12);
    if (s <= 340) return 119 + (size >> 15);
    if (s <= 1364) return 124 + (size >> 18);
    return 126;
}

inline uint32_t BinBlock(uint32_t index) {
    return 1u << (index / kBinsPerBlock);
}

inline void Poison([[maybe_unused]] uint64_t address, [[maybe_unused]] uint64_t size) {
#if defined(HALCYRA_ASAN)
    ASAN_POISON_MEMORY_REGION(AddressPointer(address), size);
#endif
}

inline void Unpoison([[maybe_unused]] uint64_t address, [[maybe_unused]] uint64_t size) {
#if defined(HALCYRA_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(AddressPointer(address), size);
#endif
}

// The sanitizer checks memmove's ranges whatever the caller, so both ranges
// are opened for the copy and closed again; the caller marks the live part.
void MoveUserBytes(uint32_t toChunk, uint32_t fromChunk, uint32_t bytes) {
    const uint32_t to = toChunk + kChunkHeader;
    const uint32_t from = fromChunk + kChunkHeader;
    Unpoison(from, bytes);
    Unpoison(to, bytes);
    memmove(AddressPointer(to), AddressPointer(from), bytes);
    Poison(to, bytes);
    Poison(from, bytes);
}

}  // namespace

// --- HeapCore ----------------------------------------------------------------

HEAP_INTERNAL HeapCore::HeapCore(uint32_t alignment)
    : m_binMap(0),
      m_pageSize(kPageSize),
      m_alignment(alignment < 8 ? 8 : alignment),
      m_base(kNoBase),
      m_maxObtained(0),
      m_obtained(0),
      m_sentinel(0),
      m_trim(true) {
    // Free chunks link to the bins through 32-bit words.
    PTR32_Address(m_bins + kBinCount);
    for (uint32_t i = 0; i < kBinCount; ++i) {
        SetForward(BinAt(i), BinAt(i));
        SetBackward(BinAt(i), BinAt(i));
    }
}

// A bin is seen as a chunk whose links are the bin's pair; only the links of
// these pseudo-chunks are ever read or written. Bin 0's forward link is the
// top chunk and starts out as that pseudo-chunk itself.
HEAP_INTERNAL uint32_t HeapCore::BinAt(uint32_t index) const {
    // Taking off the header size makes Forward and Backward, which read at offsets 8 and 12, land
    // on the bin's two words.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&m_bins[index])) - kChunkHeader;
}

HEAP_INTERNAL uint32_t HeapCore::GetTopChunk() const {
    return Forward(BinAt(0));
}

HEAP_INTERNAL uint32_t HeapCore::GetTopSize() const {
    const uint32_t top = GetTopChunk();
    return top == BinAt(0) ? 0 : ChunkSize(top);
}

uint32_t HeapCore::RequestSize(uint32_t bytes) const {
    const uint32_t mask = m_alignment - 1;
    // With an alignment of 16, 24 bytes become 43 & ~15 = 32 and 29 bytes become 48. One word is
    // added, not two, because the block may use the first word of the next chunk. Callers refuse
    // sizes with the top bit set, so the sum does not wrap.
    const uint32_t nb = (bytes + kWordSize + mask) & ~mask;
    return nb < kMinChunk ? kMinChunk : nb;
}

// The sentinel is a smallest chunk that stays allocated. Being the first one cut from the heap, it
// gives IsLive and NextLive the place where their walks begin.
HEAP_INTERNAL void HeapCore::CreateSentinel() {
    const uint32_t chunk = AllocateChunk(RequestSize(4));
    m_sentinel = chunk ? chunk + kChunkHeader : 0;
}

HEAP_INTERNAL void HeapCore::LinkLastRemainder(uint32_t chunk) {
    const uint32_t bin = BinAt(kLastRemainderBin);
    // The bin holds one chunk at most: both links are overwritten, so an earlier remainder must
    // already be used up, filed elsewhere or merged.
    SetForward(bin, chunk);
    SetBackward(bin, chunk);
    SetForward(chunk, bin);
    SetBackward(chunk, bin);
}

HEAP_INTERNAL void HeapCore::ClearLastRemainder() {
    const uint32_t bin = BinAt(kLastRemainderBin);
    SetForward(bin, bin);
    SetBackward(bin, bin);
}

// Small bins take chunks at the front; large bins stay sorted by decreasing
// size from the front.
HEAP_INTERNAL void HeapCore::FrontLink(uint32_t chunk, uint32_t size) {
    uint32_t backward;
    uint32_t forward;
    if (size < kSmallBinLimit) {
        const uint32_t index = size >> 3;
        m_binMap |= BinBlock(index);
        backward = BinAt(index);
        forward = Forward(backward);
    } else {
        const uint32_t index = BinIndex(size);
        backward = BinAt(index);
        forward = Forward(backward);
        if (forward == backward) {
            m_binMap |= BinBlock(index);
        } else {
            while (forward != backward && size < ChunkSize(forward)) forward = Forward(forward);
            // The chunk goes in front of the first one that is not larger: with 1072 and 1040 in
            // the bin, 1056 lands between them. AllocateChunk walks from the back and so meets the
            // smallest fitting chunk first.
            backward = Backward(forward);
        }
    }
    SetBackward(chunk, backward);
    SetForward(chunk, forward);
    SetBackward(forward, chunk);
    SetForward(backward, chunk);
}

// Tries, in order, a close fit from the bins, the last remainder, the larger bins and at last the
// top. nb is a chunk size from RequestSize; the chunk comes back marked in use, and 0 means that
// the top could not grow far enough.
HEAP_INTERNAL uint32_t HeapCore::AllocateChunk(uint32_t nb) {
    uint32_t index;
    if (nb < kSmallRequestLimit) {
        // nb = 48 looks in bin 6 and then in bin 7; a 56-byte chunk would leave 8 bytes, too few
        // for a chunk of their own. Taking from the back hands out the chunk that has waited
        // longest.
        index = nb >> 3;
        uint32_t bin = BinAt(index);
        uint32_t victim = Backward(bin);
        if (victim == bin) {
            bin += sizeof(Bin);
            victim = Backward(bin);
        }
        if (victim != bin) {
            const uint32_t size = ChunkSize(victim);
            Unlink(victim);
            SetInUseAt(victim, size);
            return victim;
        }
        index += 2;
    } else {
        index = BinIndex(nb);
        const uint32_t bin = BinAt(index);
        bool tooBig = false;
        for (uint32_t victim = Backward(bin); victim != bin; victim = Backward(victim)) {
            const uint32_t size = ChunkSize(victim);
            if (size >= nb + kMinChunk) {
                // Worth splitting: leave it to the search below, after the
                // last remainder had its chance.
                tooBig = true;
                break;
            }
            if (size >= nb) {
                Unlink(victim);
                SetInUseAt(victim, size);
                return victim;
            }
        }
        if (!tooBig) ++index;
    }

    const uint32_t lastRemainder = BinAt(kLastRemainderBin);
    const uint32_t remainderChunk = Forward(lastRemainder);
    if (remainderChunk != lastRemainder) {
        const uint32_t size = ChunkSize(remainderChunk);
        // Splitting the last remainder places requests that follow each other side by side: 256
        // bytes with nb = 48 give out the front and keep 208 as the new remainder. The front can
        // be marked with kPrevInUse outright, because ReleaseChunk merges free neighbours and so
        // the chunk before a free one is in use.
        if (size >= nb + kMinChunk) {
            const uint32_t rest = remainderChunk + nb;
            SetHead(remainderChunk, nb | kPrevInUse);
            LinkLastRemainder(rest);
            SetHead(rest, (size - nb) | kPrevInUse);
            SetFoot(rest, size - nb);
            return remainderChunk;
        }
        // From here on the remainder leaves its bin: it is used whole if the surplus is under 16
        // bytes, or, if too small, filed by size.
        ClearLastRemainder();
        if (size >= nb) {
            SetInUseAt(remainderChunk, size);
            return remainderChunk;
        }
        FrontLink(remainderChunk, size);
    }

    // Scan the bins in blocks of four, skipping blocks the map shows empty.
    uint32_t block = BinBlock(index);
    // A map smaller than the block's bit has no bit set at or above it. If the map is not smaller
    // but this bit is clear, a higher one must be set, so the loop that shifts the bit comes to an
    // end.
    if (block <= m_binMap) {
        if ((block & m_binMap) == 0) {
            index = (index & ~(kBinsPerBlock - 1)) + kBinsPerBlock;
            block <<= 1;
            while ((block & m_binMap) == 0) {
                index += kBinsPerBlock;
                block <<= 1;
            }
        }
        for (;;) {
            uint32_t startIndex = index;
            uint32_t first = BinAt(index);
            uint32_t bin = first;
            do {
                for (uint32_t victim = Backward(bin); victim != bin; victim = Backward(victim)) {
                    const uint32_t size = ChunkSize(victim);
                    if (size >= nb + kMinChunk) {
                        const uint32_t rest = victim + nb;
                        SetHead(victim, nb | kPrevInUse);
                        Unlink(victim);
                        LinkLastRemainder(rest);
                        SetHead(rest, (size - nb) | kPrevInUse);
                        SetFoot(rest, size - nb);
                        return victim;
                    }
                    if (size >= nb) {
                        SetInUseAt(victim, size);
                        Unlink(victim);
                        return victim;
                    }
                }
                bin += sizeof(Bin);
            } while ((++index & (kBinsPerBlock - 1)) != 0);

            // Clear the block's bit unless a bin below the entry point of
            // this block (not searched) still holds chunks.
            do {
                if ((startIndex & (kBinsPerBlock - 1)) == 0) {
                    m_binMap &= ~block;
                    break;
                }
                --startIndex;
                first -= sizeof(Bin);
            } while (Forward(first) == first);

            block <<= 1;
            // Shifting out the highest bit gives 0, which would never meet a set bit in the loop
            // below.
            if (block == 0 || block > m_binMap) break;
            while ((block & m_binMap) == 0) {
                index += kBinsPerBlock;
                block <<= 1;
            }
        }
    }

    // The top always keeps a chunk of its own after the split.
    uint32_t top = GetTopChunk();
    if (GetTopSize() < nb + kMinChunk) {
        ExtendTop(nb);
        if (GetTopSize() < nb + kMinChunk) return 0;
        top = GetTopChunk();
    }
    const uint32_t rest = GetTopSize() - nb;
    SetHead(top, nb | kPrevInUse);
    SetForward(BinAt(0), top + nb);
    SetHead(top + nb, rest | kPrevInUse);
    return top;
}

// Joins the chunk with free neighbours and puts the result into the top, the last-remainder bin or
// a size bin. Chunks of 64, 32 and 48 bytes, the outer two free and in size bins, become one of
// 144 in bin 18. The chunk must be in use when it comes in.
HEAP_INTERNAL void HeapCore::ReleaseChunk(uint32_t chunk) {
    const uint32_t head = Head(chunk);
    uint32_t size = head & ~kSizeBits;
    Poison(chunk + kChunkHeader, size - kWordSize);
    const uint32_t next = chunk + size;
    const uint32_t nextSize = ChunkSize(next);

    if (next == GetTopChunk()) {
        size += nextSize;
        if (!(head & kPrevInUse)) {
            const uint32_t prevSize = PrevSize(chunk);
            chunk -= prevSize;
            size += prevSize;
            Unlink(chunk);
        }
        SetHead(chunk, size | kPrevInUse);
        SetForward(BinAt(0), chunk);
        if (size >= kTrimThreshold) Trim(kTopPad);
        return;
    }

    // Clears kPrevInUse in the next chunk, which is what marks this one free.
    SetHead(next, nextSize);
    const uint32_t lastRemainder = BinAt(kLastRemainderBin);
    bool isLastRemainder = false;
    if (!(head & kPrevInUse)) {
        const uint32_t prevSize = PrevSize(chunk);
        chunk -= prevSize;
        size += prevSize;
        // A forward link back to the bin identifies the last remainder, since it is alone there.
        // It keeps its links and merely grows.
        if (Forward(chunk) == lastRemainder)
            isLastRemainder = true;
        else
            Unlink(chunk);
    }
    if (!(Head(next + nextSize) & kPrevInUse)) {
        size += nextSize;
        // Here the remainder lies behind, so its start changes and the bin has to be linked to the
        // merged chunk instead.
        if (!isLastRemainder && Forward(next) == lastRemainder) {
            isLastRemainder = true;
            LinkLastRemainder(chunk);
        } else {
            Unlink(next);
        }
    }
    SetHead(chunk, size | kPrevInUse);
    SetFoot(chunk, size);
    if (!isLastRemainder) FrontLink(chunk, size);
}

HEAP_INTERNAL void HeapCore::ExtendTop(uint32_t nb) {
    const uint32_t initialTop = BinAt(0);
    const uint32_t oldTop = GetTopChunk();
    uint32_t oldTopSize = GetTopSize();
    const uint32_t oldEnd = oldTop + oldTopSize;

    // The first extension is not rounded: the correction below brings its
    // end to a page boundary.
    uint64_t amount = uint64_t(nb) + kTopPad + kMinChunk;
    if (m_base != kNoBase) amount = RoundUp(amount, m_pageSize);
    if (amount > 0x7FFFFFFFu) return;

    const uint32_t brk = MoveTop(int32_t(amount));
    if (brk == kMoveTopFailed || (brk < oldEnd && oldTop != initialTop)) return;
    m_obtained += uint32_t(amount);

    if (brk == oldEnd && oldTop != initialTop) {
        SetHead(oldTop, (oldTopSize + uint32_t(amount)) | kPrevInUse);
    } else {
        if (m_base == kNoBase)
            m_base = brk;
        else
            m_obtained += brk - oldEnd;

        const uint32_t mask = m_alignment - 1;
        // With alignment 16, pages of 4096 and a first request of 16, amount is 32. A page-aligned
        // brk gives misalign 8, so start is brk + 8, which aligns the blocks; the end at brk + 40
        // lacks 4056 bytes to the page boundary, and correction becomes 4064. The second MoveTop
        // returns brk + 32, which makes the top 32 - 8 + 4064 = 4088 bytes long.
        const uint32_t misalign = (brk + kChunkHeader) & mask;
        uint32_t correction = misalign ? m_alignment - misalign : 0;
        const uint32_t start = brk + correction;
        const uint64_t end = uint64_t(start) + amount;
        correction += uint32_t(RoundUp(end, m_pageSize) - end);

        const uint32_t newBrk = MoveTop(int32_t(correction));
        if (newBrk == kMoveTopFailed) return;
        m_obtained += correction;

        SetForward(BinAt(0), start);
        SetHead(start, (newBrk - start + correction) | kPrevInUse);

        if (oldTop != initialTop) {
            // Memory that does not continue the old top: fence the old top
            // off with two 4-byte chunks so nothing merges across the gap.
            if (oldTopSize < kMinChunk) {
                SetHead(start, kPrevInUse);
                return;
            }
            oldTopSize = (oldTopSize - 3 * kWordSize) & ~mask;
            SetHeadSize(oldTop, oldTopSize);
            SetHead(oldTop + oldTopSize, kWordSize | kPrevInUse);
            SetHead(oldTop + oldTopSize + kWordSize, kWordSize | kPrevInUse);
            if (oldTopSize >= kMinChunk) ReleaseChunk(oldTop);
        }
    }
    if (m_obtained > m_maxObtained) m_maxObtained = m_obtained;
}

HEAP_INTERNAL bool HeapCore::Trim(uint32_t pad) {
    if (!m_trim) return false;
    const uint32_t top = GetTopChunk();
    const uint32_t topSize = GetTopSize();
    const int64_t page = m_pageSize;
    // With pages of 4096 and a top of 10000, (9984 + 4095) / 4096 - 1 = 2 pages go back and 1808
    // bytes stay. The rounding always leaves the top more than kMinChunk.
    const int64_t release = ((int64_t(topSize) - pad - kMinChunk + page - 1) / page - 1) * page;
    if (release < page) return false;
    if (MoveTop(0) != top + topSize) return false;

    if (MoveTop(-int32_t(release)) == kMoveTopFailed) {
        const uint32_t current = MoveTop(0);
        if (int64_t(current) - top >= kMinChunk) {
            m_obtained = current - m_base;
            SetHead(top, (current - top) | kPrevInUse);
        }
        return false;
    }
    SetHead(top, (topSize - uint32_t(release)) | kPrevInUse);
    m_obtained -= uint32_t(release);
    return true;
}

HEAP_INTERNAL uint32_t HeapCore::FinishResize(uint32_t chunk, uint32_t size, uint32_t nb) {
    // Cutting 128 bytes down to nb = 48 leaves 80. The tail is first made a proper chunk in use,
    // as ReleaseChunk expects, and then released so that it merges with a free chunk behind it.
    if (size - nb >= kMinChunk) {
        const uint32_t rest = chunk + nb;
        SetHeadSize(chunk, nb);
        SetHead(rest, (size - nb) | kPrevInUse);
        SetInUseAt(rest, size - nb);
        ReleaseChunk(rest);
    } else {
        SetHeadSize(chunk, size);
        SetInUseAt(chunk, size);
    }
    return chunk;
}

// Tries the ways without a copy first: the chunk itself, then the free space behind it. Next come
// the ways that slide the data into the free chunk in front, and last a fresh chunk. If that fails
// too, 0 is returned and the old chunk keeps its data.
HEAP_INTERNAL uint32_t HeapCore::ReallocateChunk(uint32_t chunk, uint32_t nb) {
    const uint32_t oldSize = ChunkSize(chunk);
    uint32_t size = oldSize;
    if (size >= nb) return FinishResize(chunk, size, nb);

    const uint32_t top = GetTopChunk();
    uint32_t next = chunk + oldSize;
    uint32_t nextSize = 0;
    // The top is tested first because InUse would read past its end.
    if (next == top || !InUse(next)) {
        nextSize = ChunkSize(next);
        if (next == top) {
            if (nextSize + size >= nb + kMinChunk) {
                size += nextSize;
                SetForward(BinAt(0), chunk + nb);
                SetHead(chunk + nb, (size - nb) | kPrevInUse);
                SetHeadSize(chunk, nb);
                return chunk;
            }
        } else if (nextSize + size >= nb) {
            Unlink(next);
            return FinishResize(chunk, size + nextSize, nb);
        }
    } else {
        next = 0;
    }

    if (!PrevInUse(chunk)) {
        const uint32_t prev = chunk - PrevSize(chunk);
        const uint32_t prevSize = ChunkSize(prev);
        if (next == top) {
            if (nextSize + prevSize + size >= nb + kMinChunk) {
                // Unlinking has to come before the move, which writes over the links of prev. The
                // new top's head comes after it, since prev + nb can lie inside the old data.
                Unlink(prev);
                size += prevSize + nextSize;
                MoveUserBytes(prev, chunk, oldSize - kWordSize);
                SetForward(BinAt(0), prev + nb);
                SetHead(prev + nb, (size - nb) | kPrevInUse);
                SetHeadSize(prev, nb);
                return prev;
            }
        } else if (next && nextSize + prevSize + size >= nb) {
            Unlink(next);
            Unlink(prev);
            MoveUserBytes(prev, chunk, oldSize - kWordSize);
            return FinishResize(prev, size + nextSize + prevSize, nb);
        }
        if (prevSize + size >= nb) {
            Unlink(prev);
            MoveUserBytes(prev, chunk, oldSize - kWordSize);
            return FinishResize(prev, size + prevSize, nb);
        }
    }

    const uint32_t fresh = AllocateChunk(nb);
    if (!fresh) return 0;
    // Taken from a top that grew right behind the old chunk: no copy needed.
    if (fresh == chunk + oldSize) return FinishResize(chunk, size + ChunkSize(fresh), nb);
    MoveUserBytes(fresh, chunk, oldSize - kWordSize);
    ReleaseChunk(chunk);
    return fresh;
}

// Opens exactly the requested bytes of a block handed out; the rest of its
// chunk stays closed. The next chunk's size word is closed with it: after a
// shrink it shares a fully open granule, which a shorter range leaves open.
HEAP_INTERNAL void* HeapCore::MarkLive(uint32_t chunk, [[maybe_unused]] uint32_t bytes) const {
    void* block = BlockOf(chunk);
#if defined(HALCYRA_ASAN)
    ASAN_POISON_MEMORY_REGION(block, ChunkSize(chunk));
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#endif
    return block;
}

HEAP_INTERNAL void* HeapCore::Allocate(uint32_t bytes) {
    // Sizes of 2 GB and more are refused here. Zero bytes are served with a smallest chunk, not
    // with null.
    if (int32_t(bytes) < 0) return nullptr;
    const uint32_t chunk = AllocateChunk(RequestSize(bytes));
    return chunk ? MarkLive(chunk, bytes) : nullptr;
}

HEAP_INTERNAL void HeapCore::Release(void* block) {
    if (block) ReleaseChunk(ChunkOf(block));
}

HEAP_INTERNAL void* HeapCore::Reallocate(void* block, uint32_t bytes) {
    if (int32_t(bytes) < 0) return nullptr;
    if (!block) return Allocate(bytes);
    const uint32_t chunk = ReallocateChunk(ChunkOf(block), RequestSize(bytes));
    return chunk ? MarkLive(chunk, bytes) : nullptr;
}

HEAP_INTERNAL void* HeapCore::AllocateAligned(uint32_t alignment, uint32_t bytes) {
    if (int32_t(bytes) < 0) return nullptr;
    if (alignment <= m_alignment) return Allocate(bytes);
    if (alignment < kMinChunk) alignment = kMinChunk;

    // Enough room to find an aligned start with a whole chunk in front of it.
    const uint32_t nb = RequestSize(bytes);
    // On a heap with 16-byte alignment, 100 bytes at alignment 64 give nb = 112 and padded = 192,
    // a chunk of 208. If that lies at 0x1008, its block would be 0x1010; the aligned one is
    // 0x1040, so start is 0x1038 and a lead of 48 bytes is freed. Of the other 160, 112 stay and
    // 48 are freed too.
    const uint64_t padded = uint64_t(nb) + alignment + kMinChunk;
    if (padded > 0x7FFFFFFFu) return nullptr;
    uint32_t chunk = AllocateChunk(RequestSize(uint32_t(padded)));
    if (!chunk) return nullptr;

    if ((chunk + kChunkHeader) % alignment != 0) {
        const uint64_t aligned = RoundUp(uint64_t(chunk) + kChunkHeader, alignment);
        uint32_t start = uint32_t(aligned) - kChunkHeader;
        // A lead of 8 bytes, possible with 8-byte alignment, cannot be a chunk, so the next
        // aligned address is taken; the kMinChunk in the padding makes room for that.
        if (start - chunk < kMinChunk) start += alignment;
        const uint32_t lead = start - chunk;
        const uint32_t size = ChunkSize(chunk) - lead;
        // The size word at start is needed before the lead is released, since ReleaseChunk reads
        // it to find what lies behind.
        SetHead(start, size | kPrevInUse);
        SetInUseAt(start, size);
        SetHeadSize(chunk, lead);
        ReleaseChunk(chunk);
        chunk = start;
    }

    const uint32_t size = ChunkSize(chunk);
    if (size - nb >= kMinChunk) {
        const uint32_t rest = chunk + nb;
        SetHead(rest, (size - nb) | kPrevInUse);
        SetHeadSize(chunk, nb);
        ReleaseChunk(rest);
    }
    return MarkLive(chunk, bytes);
}

// A 32-byte chunk has 28 usable bytes: the 8 of its header are lost, and the 4 of the next chunk's
// first word are gained.
HEAP_INTERNAL uint32_t HeapCore::UsableSize(const void* block) const {
    return ChunkSize(ChunkOf(block)) - kWordSize;
}

HEAP_INTERNAL bool HeapCore::IsInUse(const void* block) const {
    return InUse(ChunkOf(block));
}

// Walks the chunks from the sentinel up to the address, so a pointer into the middle of a chunk is
// found out when the walk steps over it. The cost grows with the number of chunks in front.
HEAP_INTERNAL bool HeapCore::IsLive(const void* block) const {
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    if (!block || !m_sentinel || address > 0xFFFFFFFFu || address % m_alignment != 0) return false;
    const uint32_t target = uint32_t(address) - kChunkHeader;
    const uint32_t top = GetTopChunk();
    if (address < m_base || target >= top) return false;
    for (uint32_t chunk = m_sentinel - kChunkHeader; chunk < top;) {
        const uint32_t size = ChunkSize(chunk);
        if (size < kMinChunk) return false;  // a fence: what lies beyond is not walked
        if (chunk == target) return chunk + size <= top && InUse(chunk);
        if (chunk > target) return false;
        chunk += size;
    }
    return false;
}

HEAP_INTERNAL void* HeapCore::NextLive(const void* previous) const {
    if (!m_sentinel) return nullptr;
    const uint32_t top = GetTopChunk();
    // previous must still be a live block, as its size word gives the next step, so fetch the
    // following block before freeing it. The sentinel itself is stepped over and not reported.
    uint32_t chunk = previous ? ChunkOf(previous) : m_sentinel - kChunkHeader;
    chunk += ChunkSize(chunk);
    while (chunk < top) {
        const uint32_t size = ChunkSize(chunk);
        if (size < kMinChunk) return nullptr;
        if (InUse(chunk)) return BlockOf(chunk);
        chunk += size;
    }
    return nullptr;
}

// --- RegionCore ----------------------------------------------------------------

RegionCore::RegionCore(void* base, uint32_t size, uint32_t alignment)
    : HeapCore(alignment), m_regionBase(PTR32_Address(base)), m_top(m_regionBase), m_size(size) {
    // Runs here rather than in HeapCore's constructor, because it leads to MoveTop, which needs
    // the fields set above.
    CreateSentinel();
}

// The region goes back to its owner as plain memory.
RegionCore::~RegionCore() {
    Unpoison(m_regionBase, m_top - m_regionBase);
}

// Follows the same contract as ReservedRegion::MoveTop: 0 asks for the current end, growth returns
// the old end, shrinking returns the new end, and kMoveTopFailed reports failure.
uint32_t RegionCore::MoveTop(int32_t delta) {
    if (delta == 0) return m_top;
    if (delta < 0) {
        const int64_t newTop = int64_t(m_top) + delta;
        if (newTop < m_regionBase) return kMoveTopFailed;
        Unpoison(uint64_t(newTop), uint64_t(-int64_t(delta)));
        m_top = uint32_t(newTop);
        return m_top;
    }
    const uint64_t newTop = uint64_t(m_top) + uint32_t(delta);
    if (newTop > uint64_t(m_regionBase) + m_size) return kMoveTopFailed;
    const uint32_t previous = m_top;
    Unpoison(previous, uint32_t(delta));
    // The range may have been used before the top shrank, so it is zeroed at each growth.
    memset(AddressPointer(previous), 0, uint32_t(delta));
    Poison(previous, uint32_t(delta));
    m_top = uint32_t(newTop);
    return previous;
}

// --- ReservedRegion ------------------------------------------------------------

ReservedRegion::ReservedRegion(uint32_t alignment, uint32_t size)
    : HeapCore(alignment < 16 ? 16 : alignment), m_top(0), m_reservation(0), m_size(size), m_committedEnd(0) {
    void* reservation = HOST_ReserveLow(m_size);
    if (!reservation) {
        char text[64];
        snprintf(text, sizeof text, "Unable to reserve %dMB of address space.", int(m_size >> 20));
        const HostButton ok{1, "OK"};
        HOST_MessageBox("QEN", text, HOST_ICON_WARNING, &ok, 1);
        HOST_ExitProcess(-1);
    }
    m_reservation = m_top = m_committedEnd = PTR32_Address(reservation);
    CreateSentinel();
}

ReservedRegion::~ReservedRegion() {
    // Shadow state must not outlive the mapping: the range may be reserved
    // again by something that is not a heap.
    Unpoison(m_reservation, m_committedEnd - m_reservation);
    HOST_Release(AddressPointer(m_reservation), m_size);
}

uint32_t ReservedRegion::MoveTop(int32_t delta) {
    if (delta == 0) return m_top;
    if (delta > 0) {
        const uint64_t newTop = uint64_t(m_top) + uint32_t(delta);
        const uint64_t reservationEnd = uint64_t(m_reservation) + m_size;
        if (RoundUp(newTop, kPageSize) > reservationEnd) return kMoveTopFailed;
        if (newTop > m_committedEnd) {
            // Committed in whole large pages where the reservation allows, so
            // that the memory the top moves over is filled 2 MB a fault.
            uint64_t newEnd = RoundUp(newTop, kHostLargePageSize);
            if (newEnd > reservationEnd) newEnd = RoundUp(newTop, kPageSize);
            if (!HOST_Commit(AddressPointer(m_committedEnd), newEnd - m_committedEnd)) return kMoveTopFailed;
            HOST_PreferLargePages(AddressPointer(m_committedEnd), newEnd - m_committedEnd);
            m_committedEnd = uint32_t(newEnd);
        }
        const uint32_t previous = m_top;
        Poison(previous, uint32_t(delta));
        m_top = uint32_t(newTop);
        return previous;
    }
    // Only committed memory carries shadow state. Pages given up but kept
    // committed stay poisoned: stale pointers into them must still be caught.
    const int64_t newTop = int64_t(m_top) + delta;
    if (newTop < m_reservation) {
        Unpoison(m_reservation, m_committedEnd - m_reservation);
        HOST_Decommit(AddressPointer(m_reservation), m_committedEnd - m_reservation);
        m_committedEnd = m_top = m_reservation;
        return kMoveTopFailed;
    }
    const uint32_t keep = uint32_t(RoundUp(uint64_t(newTop), kPageSize));
    // A small surplus stays committed, so a top that swings up and down does not commit and
    // decommit over and over. Once the surplus reaches kDecommitSlack, the pages past the one that
    // holds the top go back.
    if (m_committedEnd - keep >= kDecommitSlack) {
        Unpoison(keep, m_committedEnd - keep);
        HOST_Decommit(AddressPointer(keep), m_committedEnd - keep);
        m_committedEnd = keep;
    }
    m_top = uint32_t(newTop);
    return m_top;
}

// --- Heap ----------------------------------------------------------------------

Heap::Heap(HeapCore* core, bool fatalOnExhaustion)
    : AllocatorBase("Heap"),
      m_allocationCount(0),
      m_bytesAllocated(0),
      m_core(core),
      m_fatalOnExhaustion(fatalOnExhaustion) {}

uint32_t Heap::GetAlignment() const {
    return m_core->GetAlignment();
}

uint32_t Heap::GetLargestAllocation() const {
    return m_core->GetLimit() - m_core->GetObtained();
}

uint32_t Heap::GetFootprint() const {
    return m_core->GetObtained();
}

void Heap::GetOverhead(AllocatorOverhead* out) const {
    *out = AllocatorOverhead{kWordSize, 0, 0, 0};
}

bool Heap::IsInBlock(const void* address) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    return a >= m_core->GetBase() && a < m_core->GetTopChunk();
}

bool Heap::IsLiveAllocation(const void* address) const {
    return m_core->IsLive(address);
}

uint32_t Heap::GetAllocationSize(const void* block) const {
    if (!block || !m_core->IsInUse(block)) return 0;
    return m_core->UsableSize(block);
}

void* Heap::NextBlock(void* previous) const {
    return m_core->NextLive(previous);
}

uint32_t Heap::GetCapacity() const {
    return m_core->GetLimit();
}

uint32_t Heap::GetCommitted() const {
    return m_core->GetObtained();
}

uint32_t Heap::GetUsedEnd() const {
    return m_core->GetSentinel() + m_core->GetObtained();
}

void* Heap::Counted(void* block) {
    if (block) {
        ++m_allocationCount;
        // Counts the whole chunk: a request for 24 bytes that gets a 32-byte chunk adds 28 + 4.
        // Free and Reallocate use the same sum, so additions and subtractions match.
        m_bytesAllocated += m_core->UsableSize(block) + kWordSize;
    }
    return block;
}

void* Heap::AllocateRaw(uint32_t size, uint32_t) {
    return Counted(m_core->Allocate(size));
}

void* Heap::Allocate(uint32_t size, uint32_t hint) {
    void* block = AllocateRaw(size, hint);
    if (!block && m_fatalOnExhaustion) OutOfMemory(size);
    return block;
}

void* Heap::AllocateAligned(uint32_t alignment, uint32_t size) {
    void* block = Counted(m_core->AllocateAligned(alignment, size));
    if (!block && m_fatalOnExhaustion) OutOfMemory(size);
    return block;
}

// Failure returns null even on a heap that is fatal on exhaustion, and the old block stays valid
// and counted.
void* Heap::Reallocate(void* block, uint32_t size) {
    if (!block) return Counted(m_core->Allocate(size));
    const uint32_t oldBytes = m_core->UsableSize(block) + kWordSize;
    void* resized = m_core->Reallocate(block, size);
    if (resized) m_bytesAllocated += m_core->UsableSize(resized) + kWordSize - oldBytes;
    return resized;
}

void Heap::Free(void* block) {
    if (!block) return;
    --m_allocationCount;
    // The size is read before Release, which may merge the chunk into a neighbour.
    m_bytesAllocated -= m_core->UsableSize(block) + kWordSize;
    m_core->Release(block);
}

void Heap::OutOfMemory(uint32_t size) const {
    PC_FatalError("ERROR: Out of memory requesting %d bytes (%d total free)\n", int(size),
                  int(GetCapacity() - GetBytesAllocated()));
}

// --- Derived heaps -------------------------------------------------------------

RegionHeap::RegionHeap(void* base, uint32_t size, uint32_t alignment)
    : Heap(&m_region, false), m_region(base, size, alignment) {}

// m_region is built after the Heap base, so Heap's constructor may store the pointer but not use
// it.
ReservedHeap::ReservedHeap(uint32_t alignment) : Heap(&m_region, true), m_region(alignment) {}

// --- Level code's heap -----------------------------------------------------------

LevelCodeHeap::LevelCodeHeap() : Heap(&m_region, false), m_region(16, kReservationSize) {
    SetName("LevelCodeHeap");
}

void* LevelCodeHeap::Granted(void* block, uint32_t size) {
    // The bytes asked for, no more: the rest of the chunk is the heap's
    // (and poisoned for the sanitizer), so both walls stand at one place.
    if (block) HOST_SetGuestAccess(block, size, HOST_GUEST_READ | HOST_GUEST_WRITE);
    return block;
}

// Has to run before the core gets the pointer, since the core takes the words in front of a block
// as they are. The check walks the heap, so the cost of Free and Reallocate grows with the chunks
// in front of the block.
void LevelCodeHeap::CheckLive(const void* block) const {
    if (!IsLiveAllocation(block))
        PC_FatalError("ERROR: Level code's heap was handed %p, which is no live block of it\n", block);
}

void* LevelCodeHeap::Allocate(uint32_t size, uint32_t hint) {
    return Granted(Heap::Allocate(size, hint), size);
}

void* LevelCodeHeap::AllocateRaw(uint32_t size, uint32_t hint) {
    return Granted(Heap::AllocateRaw(size, hint), size);
}

void* LevelCodeHeap::AllocateAligned(uint32_t alignment, uint32_t size) {
    return Granted(Heap::AllocateAligned(alignment, size), size);
}

void* LevelCodeHeap::Reallocate(void* block, uint32_t size) {
    if (!block) return AllocateRaw(size, 0);
    CheckLive(block);
    const uint32_t before = GetCore()->UsableSize(block);
    void* resized = Heap::Reallocate(block, size);
    if (!resized) return nullptr;  // the block stays as it was, still level code's
    // Access to the whole old range is withdrawn before the new one is granted, as both can start
    // at the same address: shrinking 100 bytes in a 112-byte chunk to 24 takes back 108 and grants
    // 24.
    HOST_SetGuestAccess(block, before, 0);
    return Granted(resized, size);
}

void LevelCodeHeap::Free(void* block) {
    if (!block) return;
    CheckLive(block);
    // Access ends while the block is still allocated, because its size can no longer be relied on
    // once the chunk is released.
    HOST_SetGuestAccess(block, GetCore()->UsableSize(block), 0);
    Heap::Free(block);
}
