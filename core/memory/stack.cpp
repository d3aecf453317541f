/*
 * Serves requests by moving a cursor through chunks from the global allocator, and separately runs
 * a fixed scratch buffer with one global cursor. Chunks are linked from the newest back to the
 * oldest: Allocate looks at the newest alone, while the destructor, GetFootprint, GetOverhead and
 * IsInBlock walk the list. The constructor takes no memory; the first chunk comes with the first
 * Allocate.
 */
#include "core/memory/stack.h"

#include "core/memory/fixed_block.h"
#include "platform/pc/fatal_error.h"

namespace {

// Works for powers of two only, since the mask clears the low bits: 13 at alignment 8 gives 20 &
// ~7 = 16.
uint32_t RoundUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

Stack::ChunkHeader* ChunkAt(uint32_t address) {
    return reinterpret_cast<Stack::ChunkHeader*>(static_cast<uintptr_t>(address));
}

// The chunk list ends at a link of 3 or less (its flag bits alone).
const Stack::ChunkHeader* PreviousChunk(const Stack::ChunkHeader* chunk) {
    return chunk->link > 3 ? ChunkAt(chunk->link & ~3u) : nullptr;
}

// The buffer starts on a 16-byte boundary, but the cursor is not rounded: after a 6-byte request
// the next piece starts at offset 6.
alignas(16) char g_scratch[kScratchSize];
uint32_t g_scratchCursor;

}  // namespace

Stack::Stack(uint32_t firstChunkSize, uint32_t growthSize, uint32_t alignment)
    : AllocatorBase("Stack"),
      m_firstChunkSize(firstChunkSize),
      m_growthSize(growthSize),
      m_current(nullptr),
      m_reserved(0) {
    const uint32_t heapAlignment = MEM_GetAllocator()->GetAlignment();
    m_alignment = alignment ? alignment : heapAlignment;
    m_headerSize = MEM_BlockHeaderSize(heapAlignment, m_alignment);
}

Stack::~Stack() {
    AllocatorBase* global = MEM_GetAllocator();
    ChunkHeader* chunk = m_current;
    while (chunk) {
        // Read the link before Free, because it is stored in the memory being given back.
        const uint32_t link = chunk->link;
        if (!(link & 1)) global->Free(chunk);
        if (link <= 3) break;
        chunk = ChunkAt(link & ~3u);
    }
    m_current = nullptr;
}

void* Stack::Allocate(uint32_t size, uint32_t) {
    // Rounding a request this large would wrap to a small size.
    if (size > 0x7FFFFFFFu) return nullptr;
    // A zero-byte request still moves the cursor, so the next allocation gets a different address.
    if (size == 0) size = 1;
    size = RoundUp(size, m_alignment);
    if (!m_current || m_current->remaining < size) {
        if (m_growthSize == 0) return nullptr;
        // The rest of the previous chunk is never used again.
        const uint32_t dataSize = m_growthSize > size ? m_growthSize : size;
        char* block = static_cast<char*>(MEM_GetAllocator()->Allocate(m_headerSize + dataSize, 0));
        if (!block) return nullptr;
        ChunkHeader* chunk = reinterpret_cast<ChunkHeader*>(block);
        // This rounds down, so dataSize bytes fit behind start, but m_headerSize must include
        // enough slack to keep start past the 16-byte ChunkHeader.
        const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + m_headerSize) & ~uintptr_t(m_alignment - 1);
        // Bit 0 stays clear, which marks the new chunk itself, not the previous one, as the
        // destructor's to free.
        chunk->link = m_current ? PTR32_Address(m_current) : 0;
        chunk->start = reinterpret_cast<char*>(start);
        chunk->cursor = chunk->start;
        chunk->remaining = dataSize;
        m_current = chunk;
    }
    char* result = m_current->cursor;
    m_current->cursor = result + size;
    m_current->remaining -= size;
    return result;
}

uint32_t Stack::GetLargestAllocation() const {
    const uint32_t largest = MEM_GetAllocator()->GetLargestAllocation();
    return largest > m_headerSize ? largest - m_headerSize : 0;
}

uint32_t Stack::GetFootprint() const {
    const AllocatorBase* global = MEM_GetAllocator();
    AllocatorOverhead overhead;
    global->GetOverhead(&overhead);
    uint32_t total = 0;
    for (const ChunkHeader* c = m_current; c; c = PreviousChunk(c))
        total += global->GetAllocationSize(c) + overhead.headerBytes + overhead.trailerBytes;
    return total;
}

void Stack::GetOverhead(AllocatorOverhead* out) const {
    *out = {0, 0, 0, 0};
    for (const ChunkHeader* c = m_current; c; c = PreviousChunk(c))
        out->totalOverhead += c->remaining;
}

bool Stack::IsInBlock(const void* address) const {
    const char* a = static_cast<const char*>(address);
    for (const ChunkHeader* c = m_current; c; c = PreviousChunk(c)) {
        if (a >= c->start.Get() && a < c->cursor.Get()) return true;
    }
    return false;
}

// The newest chunk is enough to look at: a chunk is taken only for a request that moves its cursor
// at once.
bool Stack::IsEmpty() const {
    return !m_current || m_current->cursor.Get() == m_current->start.Get();
}

void* Stack::BlockAddress(void* block) const {
    return block ? static_cast<char*>(block) + 4 : nullptr;
}

void* MEM_ScratchAlloc(uint32_t bytes) {
    // Comparing with the room left avoids the wrap that cursor + bytes could have. With 65000
    // bytes in use, 536 remain and a request for 600 is fatal.
    if (bytes > kScratchSize - g_scratchCursor)
        PC_FatalError("ERROR: Scratch stack overflow requesting %u bytes (%u free)\n", bytes,
                      kScratchSize - g_scratchCursor);
    void* p = g_scratch + g_scratchCursor;
    g_scratchCursor += bytes;
    return p;
}

uint32_t MEM_ScratchFree(uint32_t bytes) {
    if (bytes > g_scratchCursor)
        PC_FatalError("ERROR: Scratch stack underflow freeing %u bytes (%u in use)\n", bytes, g_scratchCursor);
    g_scratchCursor -= bytes;
    return bytes;
}

uint32_t MEM_ScratchRemaining() {
    return kScratchSize - g_scratchCursor;
}
