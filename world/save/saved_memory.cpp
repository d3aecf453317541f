#include "world/save/saved_memory.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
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

// The resets and the copies between the images come with the saved games.
void SAVE_ResetGameState(int32_t) {
    TRACE_NoteCall("SAVE_ResetGameState");
}

bool SAVE_RestoreGameState(int32_t) {
    TRACE_NoteCall("SAVE_RestoreGameState");
    return false;
}

void SAVE_RestoreBufferedIntros() {
    TRACE_NoteCall("SAVE_RestoreBufferedIntros");
}

void SAVE_InitSavedMemory() {
    TRACE_NoteCall("SAVE_InitSavedMemory");
    if (!g_savedMemoryLive) g_savedMemoryLive = AllocateZeroed(kSavedMemorySize);
    if (!g_savedMemoryMirror) g_savedMemoryMirror = AllocateZeroed(kSavedMemorySize);
    if (!g_profileData) g_profileData = AllocateZeroed(kProfileDataSize);
}
