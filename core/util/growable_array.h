#pragma once
#include <cstdint>
#include <cstring>
#include <new>

#include "core/memory/allocator.h"
#include "core/memory/ptr32.h"

// Growable arrays on the global allocator, laid out as records that embed
// them expect: {element count, capacity, pointer}, 12 bytes. An array whose
// capacity is 0 owns no memory; an all-zero array is a valid empty one.
// Growth reserves exactly what is asked; only PtrVector::PushBack doubles.
// Storage moves by byte copy when it grows, so elements must not point into
// themselves.
template <class T>
class GrowableArray {
public:
    GrowableArray() = default;
    GrowableArray(const GrowableArray&) = delete;
    GrowableArray& operator=(const GrowableArray&) = delete;
    ~GrowableArray() { Free(); }

    uint32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }
    bool IsEmpty() const { return m_count == 0; }
    T* Data() const { return m_data.Get(); }
    T* begin() const { return Data(); }
    T* end() const { return Data() + m_count; }
    T& operator[](uint32_t i) const { return Data()[i]; }

    // Nothing when the capacity is already n or more; else moves the
    // elements to a block of exactly n.
    void Reserve(uint32_t n) {
        if (m_capacity >= n) return;
        T* block = static_cast<T*>(MEM_Alloc(n * uint32_t(sizeof(T))));
        if (m_count) memcpy(static_cast<void*>(block), static_cast<const void*>(Data()), m_count * sizeof(T));
        if (m_capacity) MEM_Free(Data());
        m_data = block;
        m_capacity = n;
    }

    // Growing reserves exactly n and fills the new elements with value;
    // shrinking only lowers the count.
    void Resize(uint32_t n, const T& value) {
        if (n > m_count) {
            if (n > m_capacity) {
                // value may live in this array; copy it before the storage moves.
                const T fill = value;
                Reserve(n);
                for (uint32_t i = m_count; i < n; ++i) new (Data() + i) T(fill);
            } else {
                for (uint32_t i = m_count; i < n; ++i) new (Data() + i) T(value);
            }
        }
        m_count = n;
    }

    // For callers that wrote the elements past the count themselves; n must
    // not exceed the capacity.
    void SetCount(uint32_t n) { m_count = n; }

    // Removes the element at `at` and moves the rest down; `at` now holds
    // the next element and end() has moved down by one.
    T* Erase(T* at) { return EraseRange(at, at + 1); }

    // Removes [first, last) and moves the rest down; returns first.
    T* EraseRange(T* first, T* last) {
        memmove(static_cast<void*>(first), static_cast<const void*>(last), size_t(end() - last) * sizeof(T));
        m_count -= uint32_t(last - first);
        return first;
    }

    // Gives the storage back; the array is empty with capacity 0.
    void Free() {
        if (m_capacity) MEM_Free(Data());
        m_data = nullptr;
        m_count = 0;
        m_capacity = 0;
    }

    // Copy-constructs [first, last) into raw storage at destination and
    // returns the end of the copies; a null destination copies nothing and
    // gives null.
    static T* CopyConstruct(T* destination, const T* first, const T* last) {
        if (!destination) return nullptr;
        for (; first != last; ++first, ++destination) new (destination) T(*first);
        return destination;
    }

protected:
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    Ptr32<T> m_data{};
};

// Array of 32-bit pointer slots; PushBack doubles the capacity (1 when empty).
template <class T>
class PtrVector : public GrowableArray<Ptr32<T>> {
public:
    using Slot = Ptr32<T>;

    // Returns the new element's address.
    Slot* PushBack(T* value) {
        if (this->m_count == this->m_capacity) this->Reserve(this->m_count ? this->m_count * 2 : 1);
        Slot* slot = this->Data() + this->m_count++;
        *slot = value;
        return slot;
    }
    void Resize(uint32_t n, T* value) { GrowableArray<Slot>::Resize(n, Slot(value)); }
    static Slot* CopyRange(Slot* destination, const Slot* first, const Slot* last) {
        return GrowableArray<Slot>::CopyConstruct(destination, first, last);
    }
};
static_assert(sizeof(PtrVector<void>) == 12);

class ByteArray : public GrowableArray<uint8_t> {
public:
    // Frees its own block, then copies other's bytes into a block of exactly
    // other's count; an empty source leaves this array empty with no block.
    void Assign(const ByteArray& other);
};
static_assert(sizeof(ByteArray) == 12);

// Arrays of fixed-size records.
template <class T>
class Array8 : public GrowableArray<T> {
    static_assert(sizeof(T) == 8);
};
template <class T>
class Array12 : public GrowableArray<T> {
    static_assert(sizeof(T) == 12);
};
template <class T>
class Array32 : public GrowableArray<T> {
    static_assert(sizeof(T) == 32);
};
template <class T>
class Array48 : public GrowableArray<T> {
    static_assert(sizeof(T) == 48);
};
