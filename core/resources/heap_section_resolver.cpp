/*
 * Gives each plain section its own heap block and uses the block's address as the handle, so data
 * is reached by a cast, without a table or use count. Begin allocates, Receive copies to an
 * offset, and either Release or Abandon frees the block, so just one of them may be called for a
 * handle.
 */
#include "core/resources/heap_section_resolver.h"

#include <cstring>

#include "core/memory/heap.h"
#include "core/memory/ptr32.h"

namespace {

uint8_t* BlockOf(uint32_t handle) {
    return reinterpret_cast<uint8_t*>(uintptr_t(handle));
}

}  // namespace

uint32_t HeapSectionResolver::Begin(uint32_t, uint16_t, uint32_t size, bool* alreadyLoaded) {
    *alreadyLoaded = false;
    // Handles are 32 bits wide, so a block above 4 GB ends the program here.
    return PTR32_Address(SECTION_GetHeap()->Allocate(size, 0));
}

void HeapSectionResolver::Release(uint32_t handle) {
    SECTION_GetHeap()->Free(BlockOf(handle));
}

uint32_t HeapSectionResolver::Receive(uint32_t handle, const void* data, uint32_t length, uint32_t offset) {
    memcpy(BlockOf(handle) + offset, data, length);
    return length;
}

void HeapSectionResolver::Abandon(uint32_t handle) {
    SECTION_GetHeap()->Free(BlockOf(handle));
}

void* HeapSectionResolver::GetData(uint32_t handle) {
    return BlockOf(handle);
}

uint32_t HeapSectionResolver::GetSize(uint32_t handle) {
    return SECTION_GetHeap()->GetAllocationSize(BlockOf(handle));
}

uint32_t HeapSectionResolver::GetUseCount(uint32_t) {
    return 1;
}

uint32_t HeapSectionResolver::Lookup(uint32_t id) {
    return id;
}

uint32_t EmptySectionResolver::Begin(uint32_t, uint16_t, uint32_t, bool* alreadyLoaded) {
    *alreadyLoaded = true;
    return 0;
}
