/*
 * Hands out use-counted texture slots by id, with the data on the section heap. Begin adds a use
 * to a loaded id or takes the lowest free slot, Receive fills the data piece by piece, and Release
 * and Abandon both drop a use. Slots below m_top may still be free, so searches check useCount.
 */
#include "render/texture_sections.h"

#include <cstring>

#include "core/memory/heap.h"
#include "platform/pc/fatal_error.h"

TextureSectionResolver::Slot* TextureSectionResolver::SlotOf(uint32_t handle) {
    return handle > 0 && handle < m_top && m_slots[handle].useCount > 0 ? &m_slots[handle] : nullptr;
}

uint32_t TextureSectionResolver::Begin(uint32_t id, uint16_t, uint32_t size, bool* alreadyLoaded) {
    if (const uint32_t loaded = Lookup(id)) {
        ++m_slots[loaded].useCount;
        *alreadyLoaded = true;
        return loaded;
    }
    uint32_t slot = 1;
    while (slot < m_top && m_slots[slot].useCount > 0) ++slot;
    if (slot == kSlotCount) PC_FatalError("Too many textures: all %u texture slots are in use\n", kSlotCount - 1);
    if (slot == m_top) ++m_top;
    m_slots[slot] = {id, 1, SECTION_GetHeap()->Allocate(size, 0)};
    *alreadyLoaded = false;
    return slot;
}

void TextureSectionResolver::Reuse(uint32_t handle, uint32_t id, uint32_t size) {
    Slot* slot = SlotOf(handle);
    if (!slot) return;
    // Handle and use count stay, so holders of the handle reach the new block; the old contents
    // are gone before the new ones arrive.
    SECTION_GetHeap()->Free(slot->data);
    slot->id = id;
    slot->data = SECTION_GetHeap()->Allocate(size, 0);
}

// The last use frees the data and lowers m_top past free slots at the end: with 1 to 3 in use,
// freeing 2 leaves m_top at 4, and freeing 3 then lowers it to 2.
void TextureSectionResolver::DropUse(uint32_t handle) {
    Slot* slot = SlotOf(handle);
    if (!slot || --slot->useCount > 0) return;
    SECTION_GetHeap()->Free(slot->data);
    *slot = {};
    while (m_top > 1 && m_slots[m_top - 1].useCount == 0) --m_top;
}

void TextureSectionResolver::Release(uint32_t handle) {
    DropUse(handle);
}

void TextureSectionResolver::Abandon(uint32_t handle) {
    DropUse(handle);
}

uint32_t TextureSectionResolver::Receive(uint32_t handle, const void* data, uint32_t length, uint32_t offset) {
    // The handle must be live, and offset + length must fit the size given to Begin or Reuse.
    memcpy(static_cast<uint8_t*>(m_slots[handle].data) + offset, data, length);
    return length;
}

void* TextureSectionResolver::GetData(uint32_t handle) {
    const Slot* slot = SlotOf(handle);
    return slot ? slot->data : nullptr;
}

uint32_t TextureSectionResolver::GetSize(uint32_t handle) {
    const Slot* slot = SlotOf(handle);
    return slot ? SECTION_GetHeap()->GetAllocationSize(slot->data) : 0;
}

uint32_t TextureSectionResolver::GetUseCount(uint32_t handle) {
    const Slot* slot = SlotOf(handle);
    return slot ? slot->useCount : 0;
}

uint32_t TextureSectionResolver::Lookup(uint32_t id) {
    for (uint32_t slot = 1; slot < m_top; ++slot)
        if (m_slots[slot].useCount > 0 && m_slots[slot].id == id) return slot;
    return 0;
}
