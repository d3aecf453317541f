/*
 * Hands out memory for run-time UI records by moving a cursor through one of two blocks, and takes
 * it back by rewinding the cursor to a stored mark. Marks and UI_Alloc work on the arena selected
 * last, so the selection must be the same at a push and its pop. In heap mode UI_Alloc passes the
 * arenas by, and UI_FreeRecord tells the two sorts of record apart by address.
 */
#include "ui/screens/ui_arena.h"

#include "core/memory/allocator.h"
#include "core/memory/heap.h"
#include "platform/host/host.h"

namespace {

UIArena s_screenArena;
UIArena s_overlayArena;
bool s_useScreenArena = true;
bool s_heapMode;

UIArena* Selected() {
    return s_useScreenArena ? &s_screenArena : &s_overlayArena;
}

void Create(UIArena* arena, uint32_t size) {
    uint8_t* block = static_cast<uint8_t*>(MEM_GetAllocator()->Allocate(size, 0));
    if (!block) return;
    arena->cursor = block;
    arena->marks[0] = block;
    arena->top = 0;
    arena->end = block + size;
}

void Free(UIArena* arena) {
    if (arena->top < 0) return;
    // Taken before the reset below, which clears marks[0] and with it the block's address.
    uint8_t* block = arena->marks[0];
    *arena = UIArena{};
    MEM_GetAllocator()->Free(block);
}

void ReleaseMarks(UIArena* arena) {
    for (; arena->top >= 1; --arena->top) arena->cursor = arena->marks[arena->top];
}

}  // namespace

void UI_CreateArena(uint32_t size) {
    Create(&s_screenArena, size);
}

void UI_CreateOverlayArena(uint32_t size) {
    Create(&s_overlayArena, size);
}

void UI_FreeArena() {
    Free(&s_screenArena);
}

void UI_FreeOverlayArena() {
    ReleaseMarks(&s_overlayArena);
    Free(&s_overlayArena);
}

void UI_SelectArena(int32_t n) {
    s_useScreenArena = n == 1;
}

void UI_SetHeapMode(bool heap) {
    s_heapMode = heap;
}

bool UI_IsHeapMode() {
    return s_heapMode;
}

void UI_PushArenaMark() {
    UIArena* arena = Selected();
    // Entry 0 holds the block's start, so seven pushes fit: they bring top from 0 to 7, and the
    // next one is dropped.
    if (arena->top >= kUIArenaMarks - 1) {
        HOST_DebugOutput("WARNING: UI arena mark stack is full; mark dropped\n");
        return;
    }
    arena->marks[++arena->top] = arena->cursor;
}

int32_t UI_PopArenaMark() {
    UIArena* arena = Selected();
    if (arena->top >= 1) {
        arena->cursor = arena->marks[arena->top];
        --arena->top;
    } else {
        // With no mark left the whole block is given up and top stays as it was.
        arena->cursor = arena->marks[0];
    }
    return arena->top;
}

void UI_ReleaseArenaMarks() {
    ReleaseMarks(Selected());
}

uint32_t UI_GetArenaSize() {
    const UIArena* arena = Selected();
    return arena->top >= 0 ? uint32_t(arena->end - arena->marks[0]) : 0;
}

void* UI_ArenaAlloc(UIArena* arena, uint32_t size, int32_t kind) {
    const uintptr_t mask = kind == 1 ? 1 : kind == 2 ? 3 : kind == 3 ? 63 : 0;
    if (!arena->cursor) return nullptr;
    const uintptr_t cursor = reinterpret_cast<uintptr_t>(arena->cursor);
    // Rounds up to the alignment: for kind 2 the mask is 3, so a cursor at 0x1001 gives 0x1004. A
    // request for 16 bytes then needs 19, padding included, and the 64-bit sum below cannot wrap
    // for a huge size.
    const uintptr_t aligned = (cursor + mask) & ~mask;
    const uint64_t room = uint64_t(arena->end - arena->cursor);
    if (uint64_t(size) + (aligned - cursor) > room) return nullptr;
    arena->cursor = reinterpret_cast<uint8_t*>(aligned) + size;
    return reinterpret_cast<void*>(aligned);
}

void* UI_Alloc(uint32_t size, int32_t kind) {
    if (!s_heapMode) return UI_ArenaAlloc(Selected(), size, kind);
    switch (kind) {
        case 0:
            return MEM_GetAllocator()->Allocate(size, 0);
        case 1:
            return MEM_GetMainHeap()->AllocateAligned(2, size);
        case 2:
        case 3:
            return MEM_GetMainHeap()->AllocateAligned(4, size);
        default:
            return nullptr;
    }
}

bool UI_IsOutsideArena(const void* pointer) {
    if (!pointer) return false;
    const UIArena* arena = Selected();
    // Without a block nothing can lie inside, so any record counts as outside.
    if (arena->top < 0) return true;
    const uint8_t* p = static_cast<const uint8_t*>(pointer);
    return p < arena->marks[0] || p >= arena->end;
}

void UI_FreeRecord(void* pointer) {
    if (UI_IsOutsideArena(pointer)) MEM_GetAllocator()->Free(pointer);
}

UIArena* UI_GetScreenArena() {
    return &s_screenArena;
}

UIArena* UI_GetOverlayArena() {
    return &s_overlayArena;
}
