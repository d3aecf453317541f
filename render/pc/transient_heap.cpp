/*
 * Hands out memory by moving an offset through one aligned block and chains draw items through
 * nodes placed there; a list must be emptied whenever its heap is reset, or its head points into
 * reused memory.
 */
#include "render/pc/transient_heap.h"

#include "core/memory/allocator.h"
#include "core/memory/heap.h"
#include "platform/pc/fatal_error.h"

TransientHeap::TransientHeap(uint32_t capacity) : m_capacity(capacity) {
    MEM_EnsureInitialised();
    m_base = static_cast<uint8_t*>(MEM_GetMainHeap()->AllocateAligned(16, capacity));
}

TransientHeap::~TransientHeap() {
    MEM_GetMainHeap()->Free(m_base);
}

void* TransientHeap::Allocate(uint32_t bytes) {
    // Worked out in 64 bits so that a size near the 32-bit limit cannot wrap to a small block; 20
    // bytes become 32.
    const uint64_t rounded = (uint64_t(bytes) + 15) & ~uint64_t(15);
    if (rounded > m_capacity - m_used) PC_RaiseFatalError("Out of transient heap space!");
    void* block = m_base + m_used;
    m_used += uint32_t(rounded);
    return block;
}

void TransientList::Add(DrawItem* item) {
    TransientListNode* node = m_heap->New<TransientListNode>();
    node->next = m_head;
    node->item = item;
    m_head = node;
    ++m_count;
}
