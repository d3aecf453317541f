#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"

// Objects are named by 16-bit weak handles: indices into one table of slots
// {pointer, reference count}. Handle 0 stands for no object (slot 0 is never
// handed out). A slot is recycled only once every reference is released, so
// a holder that outlives the object reads a null pointer, never another
// object.
struct HandleSlot {
    Ptr32<void> pointer;  // the object; while the slot is free, the next free slot
    uint32_t refCount;
};
static_assert(sizeof(HandleSlot) == 8);

constexpr uint32_t kHandleTableSize = 4096;

class HandleTable {
public:
    // Allocates count slots (at most 65536), cleared, and chains slots 1 to
    // count - 1 into the free list. Nothing when already created.
    void Create(uint32_t count);
    // Frees the slots. The process-wide table is never destroyed.
    void Destroy();
    bool IsCreated() const { return m_slots.Get() != nullptr; }

    // Takes the free-list head and stores the pointer in it; the reference
    // count is not touched. A full table is fatal.
    uint16_t Alloc(void* pointer);
    HandleSlot* GetSlot(uint16_t handle) const { return m_slots.Get() + handle; }
    uint16_t GetHandle(const HandleSlot* slot) const { return uint16_t(slot - m_slots.Get()); }
    // Drops one reference; at 0 the slot goes back to the head of the free list.
    void Release(HandleSlot* slot);

private:
    Ptr32<HandleSlot> m_slots{};
    Ptr32<HandleSlot> m_freeHead{};
    uint32_t m_count = 0;
};

// The process-wide table, created with kHandleTableSize slots on first use.
void HANDLE_CreateTable(uint32_t count);
uint16_t HANDLE_Alloc(void* pointer);
HandleSlot* HANDLE_GetSlot(uint16_t handle);
// The object a handle names; null for handle 0 or once the object is gone.
void* HANDLE_GetPointer(uint16_t handle);
// A holder keeps the handle (or its slot) and counts one reference on it.
void HANDLE_Acquire(uint16_t handle);
void HANDLE_Release(uint16_t handle);
void HANDLE_AcquireSlot(HandleSlot* slot);
void HANDLE_ReleaseSlot(HandleSlot* slot);

// Base of objects that can be named by a handle. The slot holds the address
// of the HandleOwner part of the object.
class HandleOwner {
public:
    HandleOwner() = default;
    HandleOwner(const HandleOwner&) = delete;
    HandleOwner& operator=(const HandleOwner&) = delete;
    // Clears the slot's pointer, so every holder now reads null, and
    // releases the owner's own reference.
    virtual ~HandleOwner();
    // Deletes the object. Only for objects made with new.
    virtual void Release();

    // The handle, assigned on first request; the owner holds one reference.
    uint16_t GetHandle();
    bool HasHandle() const { return m_handle != 0; }

private:
    uint16_t m_handle = 0;
};

// The owner a handle names, for handles that HandleOwner::GetHandle gave.
inline HandleOwner* HANDLE_GetOwner(uint16_t handle) {
    return static_cast<HandleOwner*>(HANDLE_GetPointer(handle));
}
