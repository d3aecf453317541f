#pragma once
#include <cstdint>

class FixedBlock;

// A first-fit sub-allocator of a range of offsets cut into pages: no block
// ever crosses a page boundary, so every block lies inside one device buffer.
// The range in use (the extent) only grows; freed blocks merge with free
// neighbours in the same page and are reused first.
class BufferArena {
public:
    struct Node {
        uint32_t offset;
        uint32_t padding;  // allocated: bytes before the data, for its alignment
        Node* nextFree;    // free blocks; page markers: the next marker
        Node* previous;    // address order
        Node* next;
        Node* previousFree;  // null while allocated; the list's first points to itself
    };

    BufferArena() = default;
    ~BufferArena();
    BufferArena(const BufferArena&) = delete;
    BufferArena& operator=(const BufferArena&) = delete;

    // pageSize 0: no pages. Remainders and padding below minimumFragment stay
    // inside blocks.
    void Init(int32_t base, uint32_t extent, uint32_t limit, uint32_t pageSize, uint32_t minimumFragment);
    // A block of size bytes whose data (offset + padding) is aligned; null
    // when the arena is full or the block is larger than a page.
    Node* Allocate(uint32_t size, uint32_t alignment);
    void Free(Node* node);

    static uint32_t SizeOf(const Node* node) { return node->next->offset - node->offset; }
    static uint32_t DataOffset(const Node* node) { return node->offset + node->padding; }
    static bool IsFree(const Node* node) { return node->previousFree != nullptr; }
    uint32_t GetExtent() const { return m_extent; }
    uint32_t GetPageSize() const { return m_pageSize; }
    // The blocks in address order, the end marker last.
    const Node* GetFirst() const { return m_first; }
    const Node* GetLast() const { return m_last; }

private:
    Node* NewNode(uint32_t offset);
    void InsertAfter(Node* at, Node* node);
    void InsertBefore(Node* at, Node* node);
    void Unlink(Node* node);
    void PushFree(Node* node);
    void RemoveFree(Node* node);
    uint32_t Padding(uint32_t offset, uint32_t alignment) const;
    void SplitPages(Node* block);
    Node* Take(Node* block, uint32_t size, uint32_t padding);
    Node* Grow(uint32_t size, uint32_t alignment);
    void Reset();

    int32_t m_base = 0;
    uint32_t m_extent = 0;
    uint32_t m_limit = 0;
    uint32_t m_pageSize = 0;
    uint32_t m_minimumFragment = 0;
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    Node* m_freeList = nullptr;
    Node* m_pageMarkers = nullptr;
    FixedBlock* m_nodes = nullptr;
};
