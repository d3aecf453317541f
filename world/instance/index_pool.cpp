/*
 * Manages a fixed block of equal elements through a stack of indices, so handing out and freeing
 * take constant time. Init must succeed before Alloc gives anything; Reset takes back every
 * element at once without touching its contents.
 */
#include "world/instance/index_pool.h"

#include "core/memory/allocator.h"

bool IndexPool::Init(uint16_t count, uint16_t size) {
    elementSize = size;
    capacity = count;
    used = 0;
    stack = static_cast<uint16_t*>(MEM_Alloc(uint32_t(count) * sizeof(uint16_t)));
    elements = static_cast<uint8_t*>(MEM_Alloc(uint32_t(count) * size));
    if (!stack || !elements) {
        MEM_Free(stack);
        MEM_Free(elements);
        stack = nullptr;
        elements = nullptr;
        capacity = 0;
        return false;
    }
    Reset();
    return true;
}

void IndexPool::Reset() {
    used = 0;
    for (uint16_t i = 0; i < capacity; ++i) stack[i] = i;
}

void* IndexPool::Alloc() {
    if (used >= capacity) return nullptr;
    return At(stack[used++]);
}

void IndexPool::Free(void* element) {
    // With three out, freeing element 0 puts index 0 in stack[2] and drops used to 2, so the next
    // Alloc returns element 0.
    stack[--used] = IndexOf(element);
}

uint16_t IndexPool::IndexOf(const void* element) const {
    return uint16_t((static_cast<const uint8_t*>(element) - elements) / elementSize);
}

bool IndexPool::Holds(const void* element) const {
    const uint8_t* p = static_cast<const uint8_t*>(element);
    return elements && p >= elements && p < elements + uint32_t(capacity) * elementSize &&
           (p - elements) % elementSize == 0;
}
