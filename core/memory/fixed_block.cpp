/*
 * Serves equal-sized elements from blocks taken from the global allocator. Grow cuts a block into
 * elements and threads them on a free list, Allocate pops the head of that list and grows the pool
 * when it is empty, and Free pushes an element back. A free element stores the 32-bit address of
 * the next one in its own first word, so the list needs no extra memory, but elements must lie
 * below 4 GB. Looking up an address walks the chain of blocks or the free list.
 */
#include "core/memory/fixed_block.h"

namespace {

uint32_t RoundUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

bool IsPowerOfTwo(uint32_t value) {
    return value && (value & (value - 1)) == 0;
}

uint32_t& NextFreeLink(uint32_t element) {
    return *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(element));
}

}  // namespace

// For a heap alignment of 16 and a pool alignment of 64 the size is 16 + 48 = 64. A block at
// 0x1030 then has its first element at 0x1070 rounded down to 0x1040, which leaves 16 bytes for
// the header.
uint32_t MEM_BlockHeaderSize(uint32_t heapAlignment, uint32_t alignment) {
    if (alignment > heapAlignment) return RoundUp(16, heapAlignment) + (alignment - heapAlignment);
    return RoundUp(16, alignment);
}

FixedBlock::FixedBlock(uint32_t elementSize, uint32_t initialCount, uint32_t growthCount, uint32_t alignment)
    : AllocatorBase("FixedBlock"), m_growthCount(growthCount), m_blocks(nullptr), m_freeList(0) {
    if (elementSize < 8) elementSize = 8;  // a free element must hold a link
    const uint32_t heapAlignment = MEM_GetAllocator()->GetAlignment();
    if (alignment == 0) alignment = heapAlignment;
    // Keeps small elements dense: 8-byte elements asked for with alignment 16 get a stride of 8,
    // while 12 is no power of two and gets a stride of 16.
    if (elementSize < alignment && IsPowerOfTwo(elementSize)) alignment = elementSize;
    m_alignment = alignment;
    m_stride = RoundUp(elementSize, alignment);
    m_headerSize = MEM_BlockHeaderSize(heapAlignment, alignment);
    if (initialCount) Grow(initialCount);
}

FixedBlock::~FixedBlock() {
    AllocatorBase* global = MEM_GetAllocator();
    while (m_blocks) {
        BlockHeader* next = m_blocks->next;
        global->Free(m_blocks);
        m_blocks = next;
    }
    m_freeList = 0;
}

void FixedBlock::Grow(uint32_t count) {
    char* block = static_cast<char*>(MEM_GetAllocator()->Allocate(count * m_stride + m_headerSize, 0));
    if (!block) return;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + m_headerSize) & ~uintptr_t(m_alignment - 1);
    BlockHeader* header = reinterpret_cast<BlockHeader*>(block);
    header->next = m_blocks;
    header->bytes = count * m_stride;
    header->first = reinterpret_cast<char*>(first);
    header->count = count;
    m_blocks = header;
    // Pushed from the last down, so the lowest address is handed out first.
    for (uint32_t i = count; i-- > 0;) {
        const uint32_t element = PTR32_Address(reinterpret_cast<char*>(first) + i * m_stride);
        NextFreeLink(element) = m_freeList;
        m_freeList = element;
    }
}

void* FixedBlock::Allocate(uint32_t size, uint32_t) {
    if (size > m_stride) return nullptr;
    if (!m_freeList) {
        if (m_growthCount == 0) return nullptr;
        Grow(m_growthCount);
        if (!m_freeList) return nullptr;
    }
    const uint32_t element = m_freeList;
    m_freeList = NextFreeLink(element);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(element));
}

// The element must come from this pool and be in use: pushing it twice would hand it out twice.
// The last element freed is the next one handed out.
void FixedBlock::Free(void* element) {
    if (!element) return;
    const uint32_t address = PTR32_Address(element);
    NextFreeLink(address) = m_freeList;
    m_freeList = address;
}

uint32_t FixedBlock::GetFootprint() const {
    const AllocatorBase* global = MEM_GetAllocator();
    AllocatorOverhead overhead;
    global->GetOverhead(&overhead);
    uint32_t total = 0;
    for (const BlockHeader* b = m_blocks; b; b = b->next)
        total += global->GetAllocationSize(b) + overhead.headerBytes + overhead.trailerBytes;
    return total;
}

void FixedBlock::GetOverhead(AllocatorOverhead* out) const {
    const AllocatorBase* global = MEM_GetAllocator();
    AllocatorOverhead overhead;
    global->GetOverhead(&overhead);
    *out = {0, 0, 0, 0};
    for (const BlockHeader* b = m_blocks; b; b = b->next) {
        // On a heap with 16-byte alignment, a block with 8160 element bytes asks for 8176 and gets
        // a chunk of 8192 with 8188 usable, so it counts 8188 + 4 - 8160 = 32 bytes here.
        out->totalOverhead += global->GetAllocationSize(b) + overhead.headerBytes - b->bytes;
        out->totalTrailer += overhead.trailerBytes;
    }
}

bool FixedBlock::IsInBlock(const void* address) const {
    const char* a = static_cast<const char*>(address);
    for (const BlockHeader* b = m_blocks; b; b = b->next) {
        if (a >= b->first.Get() && a < b->first.Get() + b->bytes) return true;
    }
    return false;
}

bool FixedBlock::IsFree(const void* element) const {
    const uint32_t address = PTR32_Address(element);
    for (uint32_t e = m_freeList; e; e = NextFreeLink(e)) {
        if (e == address) return true;
    }
    return false;
}

bool FixedBlock::IsLiveAllocation(const void* address) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    if (a & (m_alignment - 1)) return false;
    for (const BlockHeader* b = m_blocks; b; b = b->next) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(b->first.Get());
        // Only an address on a stride boundary is an element, and one still on the free list is
        // not live.
        if (a >= first && a < first + b->bytes) return (a - first) % m_stride == 0 && !IsFree(address);
    }
    return false;
}

void* FixedBlock::BlockAddress(void* block) const {
    return block ? static_cast<char*>(block) + 4 : nullptr;
}
