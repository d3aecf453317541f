#pragma once
#include <cstdint>
#include <new>
#include <utility>

class DrawItem;

// A per-frame bump allocator: everything drawn in a frame lives here and the
// whole heap is emptied at the frame's end, never freed piece by piece.
// Running out is fatal ("Out of transient heap space!").
class TransientHeap {
public:
    explicit TransientHeap(uint32_t capacity);
    ~TransientHeap();
    TransientHeap(const TransientHeap&) = delete;
    TransientHeap& operator=(const TransientHeap&) = delete;

    // Blocks are rounded up to 16 bytes: records holding pointers need it.
    void* Allocate(uint32_t bytes);
    template <class T, class... Args>
    T* New(Args&&... args) {
        return new (Allocate(sizeof(T))) T(std::forward<Args>(args)...);
    }
    // Nothing in the heap is destroyed: its records own nothing.
    void Reset() { m_used = 0; }
    uint32_t GetUsed() const { return m_used; }
    uint32_t GetCapacity() const { return m_capacity; }

private:
    uint8_t* m_base;
    uint32_t m_capacity;
    uint32_t m_used = 0;
};

struct TransientListNode {
    TransientListNode* next;
    DrawItem* item;
};

// A list of draw items whose nodes come from a transient heap, newest first.
class TransientList {
public:
    explicit TransientList(TransientHeap* heap) : m_heap(heap) {}
    void Add(DrawItem* item);
    void Empty() {
        m_head = nullptr;
        m_count = 0;
    }
    TransientListNode* GetHead() const { return m_head; }
    void SetHead(TransientListNode* head) { m_head = head; }
    uint32_t GetCount() const { return m_count; }

private:
    TransientHeap* m_heap;
    TransientListNode* m_head = nullptr;
    uint32_t m_count = 0;
};
