#pragma once
#include <cstdint>

// A pool of equal elements handed out by 16-bit index: the first `used`
// entries of the index stack are out, the rest are free in the order they
// will be handed out, so an element freed is the next one handed out.
struct IndexPool {
    uint16_t elementSize;
    uint16_t used;
    uint16_t capacity;
    uint16_t* stack;
    uint8_t* elements;

    // Allocates both arrays from the global allocator; false when that fails.
    bool Init(uint16_t capacity, uint16_t elementSize);
    void Reset();
    // Null when every element is out.
    void* Alloc();
    // The element must be one handed out.
    void Free(void* element);

    uint16_t IndexOf(const void* element) const;
    void* At(uint16_t index) const { return elements + uint32_t(index) * elementSize; }
    // Whether the address is an element of this pool.
    bool Holds(const void* element) const;
};
