#pragma once
#include <cstdint>

// Run-time records of open screens come from a small arena given back in
// stack order: every screen pushes a mark before it opens and pops it when it
// closes. Two arenas exist, the screen arena and the overlay arena.
constexpr int32_t kUIArenaMarks = 8;

struct UIArena {
    uint8_t* end = nullptr;
    uint8_t* cursor = nullptr;
    uint8_t* marks[kUIArenaMarks] = {};  // entry 0: the block's start
    int32_t top = -1;                    // -1: no block
};

// Allocation kinds: 1 aligns to 2 bytes, 2 to 4, 3 to 64, others not at all.
constexpr int32_t kUIAllocRecord = 2;

// A failed allocation leaves the arena without a block.
void UI_CreateArena(uint32_t size);
void UI_CreateOverlayArena(uint32_t size);
void UI_FreeArena();
// Pops the overlay arena's marks, then frees its block.
void UI_FreeOverlayArena();
// 1 selects the screen arena, anything else the overlay arena.
void UI_SelectArena(int32_t n);
// True: UI_Alloc takes memory from the heap instead of the selected arena.
void UI_SetHeapMode(bool heap);
bool UI_IsHeapMode();
// On the selected arena. A push beyond the eighth mark is dropped with a
// warning; a pop answers the new top.
void UI_PushArenaMark();
int32_t UI_PopArenaMark();
// Rewinds to the first pushed mark: top 0, the cursor at marks[1] of before.
void UI_ReleaseArenaMarks();
// End minus the block's start of the selected arena; 0 without a block.
uint32_t UI_GetArenaSize();
// size bytes at the kind's alignment, or null when they do not fit (the
// arena is then unchanged).
void* UI_ArenaAlloc(UIArena* arena, uint32_t size, int32_t kind);
// The one entry point for run-time UI records.
void* UI_Alloc(uint32_t size, int32_t kind);
// True for a record that does not lie in the selected arena's block: only
// such records are freed through the global allocator.
bool UI_IsOutsideArena(const void* pointer);
// Frees a released record when it lies outside the arena.
void UI_FreeRecord(void* pointer);

UIArena* UI_GetScreenArena();
UIArena* UI_GetOverlayArena();
