#include "anim/anim_registry.h"

#include "core/memory/allocator.h"
#include "core/memory/heap.h"
#include "core/trace/call_record.h"
#include "world/units/object_format.h"

namespace {

AnimRow* g_rows;

}  // namespace

void* ANIM_AcquireAnimBuffer(uint32_t id, uint32_t size) {
    if (AnimRow* row = ANIM_FindLoadedAnim(id)) {
        ++row->useCount;
        return nullptr;
    }
    AnimRow* row = new AnimRow{id, 1, MEM_GetMainHeap()->Allocate(size, 0), g_rows};
    g_rows = row;
    return row->data;
}

AnimRow* ANIM_FindLoadedAnim(uint32_t id) {
    for (AnimRow* row = g_rows; row; row = row->next)
        if (row->id == id) return row;
    return nullptr;
}

void ANIM_ReleaseAnim(AnimRow* row) {
    if (--row->useCount > 0) return;
    for (AnimRow** link = &g_rows; *link; link = &(*link)->next) {
        if (*link == row) {
            *link = row->next;
            break;
        }
    }
    MEM_GetMainHeap()->Free(row->data);
    delete row;
}

// Until animation playback exists an object's animations are its table's
// rows, which need no resolving.
bool ANIM_ResolveAnimIds(ObjectData* object) {
    return object->animTable && object->animCount > 0;
}

void ANIM_ResetRegistry() {
    TRACE_NoteCall("ANIM_ResetRegistry");
    while (AnimRow* row = g_rows) {
        g_rows = row->next;
        MEM_GetMainHeap()->Free(row->data);
        delete row;
    }
}
