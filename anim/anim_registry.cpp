/*
 * Keeps loaded animation blocks in one global table with a use count per row. A loader asks
 * ANIM_AcquireAnimBuffer for memory, fills it, then marks the row accepted or refused; players
 * read the data through the checked getter. Releases drop the count, and the last one frees block
 * and row together. Every row lookup takes any index and treats one outside the table as absent.
 */
#include "anim/anim_registry.h"

#include <cstring>

#include "anim/anim_decode.h"
#include "core/memory/heap.h"
#include "core/resources/section_resolver.h"
#include "core/trace/call_record.h"
#include "platform/pc/fatal_error.h"
#include "world/units/object_format.h"

namespace {

// The bytes kept in front of every block: its size, and room that keeps the
// data on a 16-byte boundary.
struct BufferPrefix {
    // The data size alone, without these 16 bytes.
    uint32_t size;
    uint32_t spare[3];
};
static_assert(sizeof(BufferPrefix) == 16);

struct Registry {
    int32_t count;
    AnimRegistryRow rows[kAnimRegistryRows];
    int32_t hint;
};
Registry g_registry;

Heap* BlockHeap() {
    Heap* heap = SECTION_GetHeap();
    return heap ? heap : MEM_GetMainHeap();
}

void FreeBlock(AnimData* data) {
    if (!data) return;
    BlockHeap()->Free(reinterpret_cast<uint8_t*>(data) - sizeof(BufferPrefix));
    // Runs for each block really freed; a null block returns before it.
    ANIM_ForgetKeyCursors();
}

bool ValidRow(int32_t row) {
    return row >= 0 && row < kAnimRegistryRows;
}

}  // namespace

uint32_t ANIM_DataSize(const AnimData* anim) {
    return reinterpret_cast<const BufferPrefix*>(reinterpret_cast<const uint8_t*>(anim) - sizeof(BufferPrefix))->size;
}

const uint8_t* ANIM_DataEnd(const AnimData* anim) {
    return reinterpret_cast<const uint8_t*>(anim) + ANIM_DataSize(anim);
}

int32_t ANIM_RegisterAnim(AnimData* data, int32_t id, uint32_t tag) {
    // Every row below the hint is in use, so the search may start there. With rows 0 to 4 taken
    // and row 2 released, the hint falls to 2; the next registration fills row 2 and the one after
    // it scans on to row 5.
    int32_t row = g_registry.hint;
    while (row < kAnimRegistryRows && g_registry.rows[row].uses != 0) ++row;
    if (row >= kAnimRegistryRows)
        PC_FatalError("The animation registry is full (%d animations); animation %d cannot be registered.\n",
                      kAnimRegistryRows, id);
    g_registry.hint = row + 1;
    g_registry.rows[row] = AnimRegistryRow{1, id, data, tag, false, false};
    ++g_registry.count;
    return row;
}

void ANIM_ReleaseAnim(int32_t row) {
    if (!ValidRow(row)) return;
    AnimRegistryRow& r = g_registry.rows[row];
    if (r.uses <= 0) return;
    if (--r.uses > 0) return;
    // A refused row has null data by now, which FreeBlock ignores.
    FreeBlock(r.data);
    r = AnimRegistryRow{};
    if (row < g_registry.hint) g_registry.hint = row;
}

int32_t ANIM_FindLoadedAnim(int32_t id) {
    for (int32_t row = 0; row < kAnimRegistryRows; ++row) {
        const AnimRegistryRow& r = g_registry.rows[row];
        // Passing over refused rows lets the same id be loaded again into another row while users
        // still hold the refused one.
        if (r.uses != 0 && r.id == id && !r.refused) return row;
    }
    return -1;
}

void ANIM_ResolveAnimIds(AnimIdPair* list) {
    for (; list && list->id != -1; ++list) list->row = int16_t(ANIM_FindLoadedAnim(list->id));
}

bool ANIM_ResolveAnimIds(ObjectData* object) {
    ANIM_ResolveAnimIds(object->animIds.Get());
    return object->animTable && object->animCount > 0;
}

void ANIM_ResetRegistry() {
    TRACE_NoteCall("ANIM_ResetRegistry");
    for (AnimRegistryRow& r : g_registry.rows)
        if (r.uses != 0) FreeBlock(r.data);
    memset(&g_registry, 0, sizeof g_registry);
}

void* ANIM_AcquireAnimBuffer(int32_t id, uint32_t size) {
    const int32_t loaded = ANIM_FindLoadedAnim(id);
    if (loaded >= 0) {
        // The caller gets null but owns a use all the same and must release it.
        ++g_registry.rows[loaded].uses;
        return nullptr;
    }
    // For 100 bytes of data 116 are allocated, and the caller's pointer is block + 16.
    uint8_t* block = static_cast<uint8_t*>(BlockHeap()->Allocate(size + uint32_t(sizeof(BufferPrefix)), 0));
    if (!block) PC_FatalError("Out of memory for animation %d (%u bytes).\n", id, size);
    BufferPrefix prefix = {size, {0, 0, 0}};
    memcpy(block, &prefix, sizeof prefix);
    AnimData* data = reinterpret_cast<AnimData*>(block + sizeof(BufferPrefix));
    ANIM_RegisterAnim(data, id, 0);
    return data;
}

void ANIM_RefuseAnim(int32_t row) {
    if (!ValidRow(row) || g_registry.rows[row].uses == 0) return;
    AnimRegistryRow& r = g_registry.rows[row];
    FreeBlock(r.data);
    // With null data the checked getter answers null even for a row that was accepted earlier.
    r.data = nullptr;
    r.refused = true;
}

void ANIM_AcceptAnim(int32_t row) {
    if (ValidRow(row) && g_registry.rows[row].uses != 0 && !g_registry.rows[row].refused)
        g_registry.rows[row].checked = true;
}

const AnimData* ANIM_GetCheckedAnim(int32_t row) {
    return ValidRow(row) && g_registry.rows[row].uses != 0 && g_registry.rows[row].checked ? g_registry.rows[row].data
                                                                                             : nullptr;
}

const AnimRegistryRow* ANIM_GetRegistryRow(int32_t row) {
    return ValidRow(row) ? &g_registry.rows[row] : nullptr;
}

AnimData* ANIM_GetRowData(int32_t row) {
    return ValidRow(row) && g_registry.rows[row].uses != 0 ? g_registry.rows[row].data : nullptr;
}

int32_t ANIM_GetRegistrationCount() {
    // Counts registrations since the last reset; releases do not lower it.
    return g_registry.count;
}
