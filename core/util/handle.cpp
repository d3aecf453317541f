/*
 * Hands out slot indices from one process-wide table and recycles a slot when its reference count
 * drops to 0. The pointer field holds the object's address while the slot is in use and the
 * free-list link while it is free. An owner counts one reference from its first handle request
 * until its destruction.
 */
#include "core/util/handle.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "platform/pc/fatal_error.h"

namespace {

HandleTable g_handleTable;

HandleTable* GlobalTable() {
    // An earlier HANDLE_CreateTable decides the size, since Create ignores a second call.
    if (!g_handleTable.IsCreated()) g_handleTable.Create(kHandleTableSize);
    return &g_handleTable;
}

}  // namespace

void HandleTable::Create(uint32_t count) {
    if (IsCreated()) return;
    HandleSlot* slots = static_cast<HandleSlot*>(MEM_Alloc(count * sizeof(HandleSlot)));
    memset(static_cast<void*>(slots), 0, count * sizeof(HandleSlot));
    // The last slot's link stays null: an empty free list, not a slot past the end.
    for (uint32_t i = 1; i + 1 < count; ++i) slots[i].pointer = &slots[i + 1];
    m_slots = slots;
    m_freeHead = count > 1 ? &slots[1] : nullptr;
    m_count = count;
}

void HandleTable::Destroy() {
    MEM_Free(m_slots.Get());
    m_slots = nullptr;
    m_freeHead = nullptr;
    m_count = 0;
}

uint16_t HandleTable::Alloc(void* pointer) {
    HandleSlot* slot = m_freeHead.Get();
    if (!slot) PC_FatalError("ERROR: Handle table full (%u handles live)\n", m_count - 1);
    m_freeHead = static_cast<HandleSlot*>(slot->pointer.Get());
    slot->pointer = pointer;
    return GetHandle(slot);
}

void HandleTable::Release(HandleSlot* slot) {
    // The count must be at least 1 here; from 0 it would wrap to 0xFFFFFFFF and the slot would not
    // return to the free list.
    if (--slot->refCount != 0) return;
    slot->pointer = m_freeHead.Get();
    m_freeHead = slot;
}

void HANDLE_CreateTable(uint32_t count) {
    g_handleTable.Create(count);
}

uint16_t HANDLE_Alloc(void* pointer) {
    return GlobalTable()->Alloc(pointer);
}

HandleSlot* HANDLE_GetSlot(uint16_t handle) {
    return GlobalTable()->GetSlot(handle);
}

void* HANDLE_GetPointer(uint16_t handle) {
    return handle ? HANDLE_GetSlot(handle)->pointer.Get() : nullptr;
}

void HANDLE_Acquire(uint16_t handle) {
    HANDLE_AcquireSlot(HANDLE_GetSlot(handle));
}

void HANDLE_Release(uint16_t handle) {
    HANDLE_ReleaseSlot(HANDLE_GetSlot(handle));
}

void HANDLE_AcquireSlot(HandleSlot* slot) {
    ++slot->refCount;
}

void HANDLE_ReleaseSlot(HandleSlot* slot) {
    GlobalTable()->Release(slot);
}

HandleOwner::~HandleOwner() {
    if (!m_handle) return;
    HandleSlot* slot = HANDLE_GetSlot(m_handle);
    // Cleared before the release, because at count 0 the release stores the free-list link in this
    // same field.
    slot->pointer = nullptr;
    HANDLE_ReleaseSlot(slot);
}

void HandleOwner::Release() {
    delete this;
}

uint16_t HandleOwner::GetHandle() {
    if (!m_handle) {
        m_handle = HANDLE_Alloc(this);
        // Alloc leaves the count as it was, so the owner's reference is added here.
        HANDLE_Acquire(m_handle);
    }
    return m_handle;
}
