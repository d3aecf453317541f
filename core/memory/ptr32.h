#pragma once
#include <cstdint>

// Reports an address that does not fit a 32-bit slot; never returns.
[[noreturn]] void PTR32_Overflow(const void* address);

// A 32-bit address slot inside a record whose layout is fixed (file formats,
// saved memory, records read by position). All game memory lies below 4 GB,
// so storing checks the address and reading widens it again.
template <class T>
class Ptr32 {
public:
    Ptr32() = default;
    Ptr32(T* p) { Set(p); }
    Ptr32& operator=(T* p) {
        Set(p);
        return *this;
    }

    T* Get() const { return reinterpret_cast<T*>(static_cast<uintptr_t>(m_address)); }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }

    uint32_t Raw() const { return m_address; }
    void SetRaw(uint32_t address) { m_address = address; }

private:
    void Set(T* p) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        if (a > 0xFFFFFFFFu) PTR32_Overflow(p);
        m_address = static_cast<uint32_t>(a);
    }

    uint32_t m_address;
};

static_assert(sizeof(Ptr32<int>) == 4);

// The 32-bit form of an address that must already lie below 4 GB.
inline uint32_t PTR32_Address(const void* p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (a > 0xFFFFFFFFu) PTR32_Overflow(p);
    return static_cast<uint32_t>(a);
}
