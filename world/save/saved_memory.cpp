#include "world/save/saved_memory.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "core/memory/ptr32.h"
#include "core/trace/call_record.h"
#include "platform/pc/fatal_error.h"
#include "world/instance/instance.h"
#include "world/save/unit_records.h"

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

bool SAVE_IsIntroDead(int32_t introId) {
    const uint32_t byte = uint32_t(introId) >> 3;
    if (!g_savedMemoryLive || introId < 0 || byte >= kDeadIntroBitmapSize) return false;
    return g_savedMemoryLive[kDeadIntroBitmapOffset + byte] & (1u << (introId & 7));
}

void SAVE_SetIntroDead(int32_t introId, int32_t dead) {
    const uint32_t byte = uint32_t(introId) >> 3;
    if (!g_savedMemoryLive || introId < 0 || byte >= kDeadIntroBitmapSize) return;
    uint8_t& bits = g_savedMemoryLive[kDeadIntroBitmapOffset + byte];
    const uint8_t bit = uint8_t(1u << (introId & 7));
    bits = dead ? uint8_t(bits | bit) : uint8_t(bits & ~bit);
}

void SAVE_MarkDeathPersistent(Instance* instance) {
    instance->flags |= INSTANCE_FLAG_RECORD_DEATH;
}

void SAVE_RecordInstanceDeath(Instance* instance) {
    SAVE_RemoveInstanceRecord(instance);
    SAVE_SetIntroDead(instance->introId, 1);
}

// The record area comes with the saved games: no instance has a record, and
// nothing waits for a retry.
uint8_t* SAVE_FindInstanceRecord(int32_t) {
    return nullptr;
}

uint8_t* SAVE_FindDataRecord(Instance*) {
    return nullptr;
}

void SAVE_BufferIntroRecord(uint8_t*) {}

int32_t SAVE_TakeDynamicIntroId() {
    static int16_t s_withoutImage = kFirstDynamicIntroId;
    SavedMemoryHeader* header = SAVE_LiveHeader();
    int16_t& next = header ? header->nextDynamicIntroId : s_withoutImage;
    // A new image is zero until the game state is reset.
    if (next >= 0 && next < kFirstDynamicIntroId) next = kFirstDynamicIntroId;
    return next++;
}

uint8_t* SAVE_GetRecordBuffer(SaveRecordBuffer* buffer, uint32_t n) {
    if (buffer->capacity < n + 16) {
        MEM_Free(buffer->block);
        buffer->block = static_cast<uint8_t*>(MEM_Alloc(n + 16));
        if (!buffer->block) PC_FatalError("ERROR: Out of memory requesting %u bytes for a saved record\n", n + 16);
        buffer->capacity = n + 16;
    }
    memcpy(buffer->block, &n, 4);
    const uint32_t data = PTR32_Address(buffer->block + 16);
    memcpy(buffer->block + 4, &data, 4);
    return buffer->block;
}

int32_t SAVE_GetCurrentChapter() {
    const SavedMemoryHeader* header = SAVE_LiveHeader();
    return header ? header->chapter : 0;
}

void SAVE_SnapshotGameState(int32_t) {
    TRACE_NoteCall("SAVE_SnapshotGameState");
}
