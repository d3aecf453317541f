/*
 * Hands out aligned ranges of offsets from an address-ordered list of nodes, where a block's size
 * is the distance to the next node's offset. Free blocks are also threaded on a second list that
 * Allocate searches first; only when nothing fits does Grow push the end marker outwards. Marker
 * nodes, never free, sit on page boundaries and at the end, and Free relies on them to stop
 * merging. Init must come before the first Allocate, which returns null without it.
 */
#include "render/pc/buffer_arena.h"

#include "core/memory/fixed_block.h"

BufferArena::~BufferArena() {
    delete m_nodes;
}

// Can be called again: the node pool is kept, but Reset frees nearly every node, so blocks handed
// out earlier must no longer be used.
void BufferArena::Init(int32_t base, uint32_t extent, uint32_t limit, uint32_t pageSize, uint32_t minimumFragment) {
    m_base = base;
    m_extent = extent;
    m_limit = limit;
    m_pageSize = pageSize;
    m_minimumFragment = minimumFragment;
    if (!m_nodes) m_nodes = new FixedBlock(sizeof(Node), 2000, 2000, alignof(Node));
    Reset();
}

BufferArena::Node* BufferArena::NewNode(uint32_t offset) {
    Node* node = static_cast<Node*>(m_nodes->Allocate(sizeof(Node), 0));
    *node = Node{offset, 0, nullptr, nullptr, nullptr, nullptr};
    return node;
}

void BufferArena::InsertAfter(Node* at, Node* node) {
    node->previous = at;
    node->next = at->next;
    if (at->next) at->next->previous = node;
    at->next = node;
    if (m_last == at) m_last = node;
}

void BufferArena::InsertBefore(Node* at, Node* node) {
    if (at->previous) {
        InsertAfter(at->previous, node);
        return;
    }
    node->previous = nullptr;
    node->next = at;
    at->previous = node;
    m_first = node;
}

// Takes the node out of address order and returns its memory, but leaves the free list alone: a
// free node must go through RemoveFree first, unless the whole list is being dropped as in Reset.
void BufferArena::Unlink(Node* node) {
    if (node->previous)
        node->previous->next = node->next;
    else
        m_first = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        m_last = node->previous;
    m_nodes->Free(node);
}

void BufferArena::PushFree(Node* node) {
    node->padding = 0;
    node->nextFree = m_freeList;
    if (m_freeList) m_freeList->previousFree = node;
    // The head points to itself so that IsFree, which tests for a non-null previousFree, holds for
    // it too.
    node->previousFree = node;
    m_freeList = node;
}

void BufferArena::RemoveFree(Node* node) {
    if (m_freeList == node) {
        m_freeList = node->nextFree;
        if (m_freeList) m_freeList->previousFree = m_freeList;
    } else {
        node->previousFree->nextFree = node->nextFree;
        if (node->nextFree) node->nextFree->previousFree = node->previousFree;
    }
    node->nextFree = nullptr;
    node->previousFree = nullptr;
}

void BufferArena::Reset() {
    while (m_first && m_first->next) Unlink(m_first->next);
    if (!m_first) m_first = m_last = NewNode(0);
    *m_first = Node{uint32_t(m_base), 0, nullptr, nullptr, nullptr, nullptr};
    m_last = m_first;
    m_freeList = nullptr;
    m_pageMarkers = nullptr;
    PushFree(m_first);
    InsertAfter(m_first, NewNode(uint32_t(m_base) + m_extent));
    if (m_pageSize) SplitPages(m_first);
}

// The smallest padding that aligns a block at offset within its page.
uint32_t BufferArena::Padding(uint32_t offset, uint32_t alignment) const {
    if (alignment <= 1) return 0;
    const uint64_t page = m_pageSize ? m_pageSize : uint64_t(int64_t(m_base) + m_limit);
    const uint32_t within = page ? uint32_t(offset % page) : offset;
    // With offset 100 in its page and alignment 64, 100 % 64 is 36, so 28 bytes are added.
    return (alignment - within % alignment) % alignment;
}

// A free block [s, e) gets a marker and a free block at every page boundary
// inside it: markers are never free, so blocks never merge across pages.
void BufferArena::SplitPages(Node* block) {
    const uint32_t start = block->offset;
    const uint32_t end = block->next->offset;
    if (end <= start) return;
    // The last boundary strictly inside the block; working downwards lets each pair go right after
    // the block and still end in address order. With pages of 100, a block from 50 to 280 is cut
    // at 200 and then 100.
    uint32_t boundary = (end - 1) / m_pageSize * m_pageSize;
    for (; boundary > start; boundary -= m_pageSize) {
        Node* freeBlock = NewNode(boundary);
        InsertAfter(block, freeBlock);
        Node* marker = NewNode(boundary);
        InsertAfter(block, marker);
        marker->nextFree = m_pageMarkers;
        m_pageMarkers = marker;
        PushFree(freeBlock);
    }
}

// Takes a free block for size bytes after padding: a tail of at least the
// minimum fragment becomes a free block, and so does padding that large.
BufferArena::Node* BufferArena::Take(Node* block, uint32_t size, uint32_t padding) {
    RemoveFree(block);
    const uint32_t blockSize = SizeOf(block);
    if (blockSize - padding - size >= m_minimumFragment) {
        Node* tail = NewNode(block->offset + padding + size);
        InsertAfter(block, tail);
        PushFree(tail);
    }
    if (padding < m_minimumFragment) {
        block->padding = padding;
    } else {
        // The padding becomes a free block of its own: with offset 100, padding 28 and a minimum
        // of 16, head covers 100 to 128 and the block starts at 128.
        Node* head = NewNode(block->offset);
        InsertBefore(block, head);
        PushFree(head);
        block->offset += padding;
        block->padding = 0;
    }
    return block;
}

BufferArena::Node* BufferArena::Allocate(uint32_t size, uint32_t alignment) {
    if (!m_nodes) return nullptr;
    for (Node* block = m_freeList; block; block = block->nextFree) {
        const uint32_t padding = Padding(block->offset, alignment);
        // The sum is taken in 64 bits so that a huge size cannot wrap and seem to fit.
        if (uint64_t(SizeOf(block)) >= uint64_t(padding) + size) return Take(block, size, padding);
    }
    return Grow(size, alignment);
}

BufferArena::Node* BufferArena::Grow(uint32_t size, uint32_t alignment) {
    if (m_extent >= m_limit || (m_pageSize && size > m_pageSize)) return nullptr;
    const uint64_t base = uint64_t(int64_t(m_base));
    const uint64_t end = base + m_extent;
    const uint64_t limitEnd = base + m_limit;
    const uint64_t boundary = m_pageSize ? (end + m_pageSize - 1) / m_pageSize * m_pageSize : limitEnd;  // G
    Node* marker = m_last;
    Node* last = marker->previous;
    const bool lastFree = last && IsFree(last);
    const uint64_t start = lastFree ? last->offset : end;
    const uint32_t padding = Padding(uint32_t(start), alignment);
    uint64_t growth;
    if (start + padding + size > limitEnd) return nullptr;
    if (start + padding + size > boundary) {
        // The block starts at the next page instead.
        if (!m_pageSize || boundary + size > limitEnd) return nullptr;
        // With pages of 100, the last block in use, end 150 and size 80, 150 + 80 passes the
        // boundary 200, so the range grows by 200 + 80 - 150 = 130 to 280.
        growth = boundary + size - end;
    } else {
        growth = start + padding + size - marker->offset;
    }
    if (!lastFree) {
        Node* added = NewNode(marker->offset);
        InsertBefore(marker, added);
        PushFree(added);
    }
    marker->offset += uint32_t(growth);
    m_extent += uint32_t(growth);
    // Growth may have carried the last block over a boundary; after the split, the node before the
    // end marker is the piece on the last page, which has the room.
    if (m_pageSize) SplitPages(marker->previous);
    Node* block = marker->previous;
    return Take(block, size, Padding(block->offset, alignment));
}

void BufferArena::Free(Node* node) {
    if (!node || IsFree(node)) return;
    node->padding = 0;
    Node* previous = node->previous;
    Node* next = node->next;
    const bool previousFree = previous && IsFree(previous);
    const bool nextFree = next && IsFree(next);
    Node* survivor;
    if (!previousFree && !nextFree) {
        PushFree(node);
        survivor = node;
    } else if (previousFree && !nextFree) {
        Unlink(node);
        survivor = previous;
    } else if (!previousFree) {
        next->offset = node->offset;
        Unlink(node);
        survivor = next;
    } else {
        // next must leave the free list before its node is freed; previous is on the list already
        // and absorbs all three ranges.
        RemoveFree(next);
        Unlink(node);
        Unlink(next);
        survivor = previous;
    }
    if (m_pageSize) SplitPages(survivor);
}
