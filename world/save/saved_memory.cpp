#include "world/save/saved_memory.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "platform/pc/fatal_error.h"

uint8_t* g_savedMemoryLive;
uint8_t* g_savedMemoryMirror;
uint8_t* g_profileData;

namespace {

uint8_t* AllocateZeroed(uint32_t size) {
    void* block = MEM_GetAllocator()->Allocate(size, 0);
    if (!block) PC_FatalError("ERROR: Out of memory requesting %u bytes for the saved game\n", unsigned(size));
    memset(block, 0, size);
    return static_cast<uint8_t*>(block);
}

}  // namespace

void SAVE_InitSavedMemory() {
    if (!g_savedMemoryLive) g_savedMemoryLive = AllocateZeroed(kSavedMemorySize);
    if (!g_savedMemoryMirror) g_savedMemoryMirror = AllocateZeroed(kSavedMemorySize);
    if (!g_profileData) g_profileData = AllocateZeroed(kProfileDataSize);
}
