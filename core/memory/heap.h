#pragma once
#include "core/memory/allocator.h"
#include "core/memory/ptr32.h"

// Boundary-tag allocator with binned free lists over memory obtained by
// moving a top pointer through one contiguous region. All words of the
// managed memory are 32-bit, so the region must lie below 4 GB.
class HeapCore {
public:
    static constexpr int kBinCount = 128;
    static constexpr uint32_t kPageSize = 4096;
    static constexpr uint32_t kTrimThreshold = 131072;
    static constexpr uint32_t kMoveTopFailed = 0xFFFFFFFFu;

    explicit HeapCore(uint32_t alignment);
    virtual ~HeapCore() = default;
    // Size of the region the core may use.
    virtual uint32_t GetLimit() const = 0;
    // Moves the top of the obtained memory by delta bytes. Returns the
    // previous top when growing, the new top when shrinking, the current top
    // for 0, and kMoveTopFailed on failure.
    virtual uint32_t MoveTop(int32_t delta) = 0;

    // Allocates the never-released sentinel block; derived constructors call
    // it once their region is ready.
    void CreateSentinel();

    // Requests with the top bit set fail. Alignments are powers of two.
    void* Allocate(uint32_t bytes);
    void Release(void* block);
    void* Reallocate(void* block, uint32_t bytes);
    void* AllocateAligned(uint32_t alignment, uint32_t bytes);

    // Usable size of a live block: its chunk size less 4.
    uint32_t UsableSize(const void* block) const;
    // The in-use bit of a block's chunk; the block must be one this core
    // handed out, live or freed since.
    bool IsInUse(const void* block) const;
    // A walk from the sentinel: true only for the start of a live block.
    bool IsLive(const void* block) const;
    // First and next live block after the sentinel; null at the top.
    void* NextLive(const void* previous) const;

    uint32_t GetAlignment() const { return m_alignment; }
    uint32_t GetObtained() const { return m_obtained; }
    uint32_t GetMaxObtained() const { return m_maxObtained; }
    uint32_t GetBase() const { return m_base; }
    uint32_t GetSentinel() const { return m_sentinel; }
    uint32_t GetTopChunk() const;
    uint32_t GetTopSize() const;
    void SetTrim(bool on) { m_trim = on; }

    struct Bin {
        uint32_t forward;
        uint32_t backward;
    };

    // The bins link into free chunks and the chunks back into the bins, so
    // a core never moves once constructed.
    HeapCore(const HeapCore&) = delete;
    HeapCore& operator=(const HeapCore&) = delete;

protected:
    uint32_t m_binMap;
    Bin m_bins[kBinCount];
    uint32_t m_pageSize;
    uint32_t m_alignment;
    uint32_t m_base;
    uint32_t m_maxObtained;
    uint32_t m_obtained;
    uint32_t m_sentinel;
    bool m_trim;

    friend struct HeapCoreAccess;

private:
    // Chunks are handled by the address of their first word (the previous
    // chunk's size), as 32-bit values; 0 stands for no chunk.
    uint32_t BinAt(uint32_t index) const;
    uint32_t RequestSize(uint32_t bytes) const;
    uint32_t AllocateChunk(uint32_t nb);
    void ReleaseChunk(uint32_t chunk);
    uint32_t ReallocateChunk(uint32_t chunk, uint32_t nb);
    uint32_t FinishResize(uint32_t chunk, uint32_t size, uint32_t nb);
    void FrontLink(uint32_t chunk, uint32_t size);
    void LinkLastRemainder(uint32_t chunk);
    void ClearLastRemainder();
    void ExtendTop(uint32_t nb);
    bool Trim(uint32_t pad);
    void* MarkLive(uint32_t chunk, uint32_t bytes) const;
};

// A core over a region its owner supplies (zero-filled as it is taken).
class RegionCore : public HeapCore {
public:
    RegionCore(void* base, uint32_t size, uint32_t alignment);
    ~RegionCore() override;
    uint32_t GetLimit() const override { return m_size; }
    uint32_t MoveTop(int32_t delta) override;

private:
    uint32_t m_regionBase;
    uint32_t m_top;
    uint32_t m_size;
};

// A core over reserved address space (256 MB for the main heap), committed
// page by page.
class ReservedRegion : public HeapCore {
public:
    static constexpr uint32_t kReservationSize = 268435456u;
    // Pages above the top go back to the system in batches, once this many
    // bytes of them have gathered: a top that hovers near the trim threshold
    // would otherwise fault the same pages in and out on every release.
    static constexpr uint32_t kDecommitSlack = 8u << 20;
    explicit ReservedRegion(uint32_t alignment, uint32_t size = kReservationSize);
    // The main heap is never destroyed; other reserved cores give their
    // address space back.
    ~ReservedRegion() override;
    uint32_t GetLimit() const override { return m_size; }
    uint32_t MoveTop(int32_t delta) override;

private:
    uint32_t m_top;
    uint32_t m_reservation;
    uint32_t m_size;
    uint32_t m_committedEnd;  // end of the read-write pages
};

class Heap : public AllocatorBase {
public:
    int GetKind() const override { return ALLOCATOR_HEAP; }
    uint32_t GetAlignment() const override;
    uint32_t GetLargestAllocation() const override;
    uint32_t GetFootprint() const override;
    void GetOverhead(AllocatorOverhead* out) const override;
    bool IsInBlock(const void* address) const override;
    bool IsLiveAllocation(const void* address) const override;
    uint32_t GetAllocationSize(const void* block) const override;
    void* Allocate(uint32_t size, uint32_t hint) override;
    void Free(void* block) override;
    bool IsEmpty() const override { return m_allocationCount == 0; }
    void* NextBlock(void* previous) const override;
    void* BlockAddress(void* block) const override { return block; }

    virtual uint32_t GetCapacity() const;
    virtual uint32_t GetCommitted() const;
    virtual uint32_t GetUsedEnd() const;
    virtual uint32_t GetBytesAllocated() const { return m_bytesAllocated; }
    virtual void* AllocateRaw(uint32_t size, uint32_t hint);
    virtual void* AllocateAligned(uint32_t alignment, uint32_t size);
    virtual void* Reallocate(void* block, uint32_t size);
    virtual HeapCore* GetCore() const { return m_core; }

    uint32_t GetAllocationCount() const { return m_allocationCount; }

protected:
    // fatalOnExhaustion: the main heap ends the program when a request fails.
    Heap(HeapCore* core, bool fatalOnExhaustion);

private:
    [[noreturn]] void OutOfMemory(uint32_t size) const;
    void* Counted(void* block);

    uint32_t m_allocationCount;
    uint32_t m_bytesAllocated;
    HeapCore* m_core;
    bool m_fatalOnExhaustion;
};

// A heap over memory of its owner; destroying it gives nothing back.
class RegionHeap : public Heap {
public:
    RegionHeap(void* base, uint32_t size, uint32_t alignment);

private:
    RegionCore m_region;
};

// The main heap: 256 MB of address space below 4 GB, 16-byte alignment.
class ReservedHeap : public Heap {
public:
    explicit ReservedHeap(uint32_t alignment);

private:
    ReservedRegion m_region;
};

// Level code's heap: the same algorithm over a reservation of its own, so
// that nothing level code may touch lies beside the engine's objects. None
// of its memory is granted to level code as a whole: each live block is
// granted (read and write) while it lives, and the boundary tags and free
// chunks between blocks never are.
class LevelCodeHeap : public Heap {
public:
    static constexpr uint32_t kReservationSize = 16u << 20;
    LevelCodeHeap();

    void* Allocate(uint32_t size, uint32_t hint) override;
    void* AllocateRaw(uint32_t size, uint32_t hint) override;
    void* AllocateAligned(uint32_t alignment, uint32_t size) override;
    void* Reallocate(void* block, uint32_t size) override;
    // A block that is not a live block of this heap (freed before, or
    // another heap's) ends the program with a message instead of reaching
    // the heap's bookkeeping.
    void Free(void* block) override;

private:
    void* Granted(void* block, uint32_t size);
    void CheckLive(const void* block) const;
    ReservedRegion m_region;
};
