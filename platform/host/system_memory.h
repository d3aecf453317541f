#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

// Storage the game never sees as its own: what a graphics card or a driver
// holds. It comes from the C library, so it neither needs an address below
// 4 GB nor spends the game's heap.
template <class T>
struct SystemAllocator {
    using value_type = T;
    SystemAllocator() = default;
    template <class U>
    SystemAllocator(const SystemAllocator<U>&) {}
    T* allocate(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        void* p = malloc(count ? count * sizeof(T) : 1);
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { free(p); }
    template <class U>
    bool operator==(const SystemAllocator<U>&) const {
        return true;
    }
};

using SystemBytes = std::vector<uint8_t, SystemAllocator<uint8_t>>;
