#pragma once
#include <cstdint>

// The store of loaded animations: one row per animation id, shared by every
// file that brings it and freed when its last user lets go. The rows' data
// lies on the main heap.
struct AnimRow {
    uint32_t id;
    uint32_t useCount;
    void* data;
    AnimRow* next;
};

// A new buffer of size bytes for the animation, in a new row holding one use;
// null when the animation is loaded already, which then gains a use.
void* ANIM_AcquireAnimBuffer(uint32_t id, uint32_t size);
// The row of a loaded animation, or null.
AnimRow* ANIM_FindLoadedAnim(uint32_t id);
// Drops one use; the last one frees the data and the row.
void ANIM_ReleaseAnim(AnimRow* row);

struct ObjectData;

// Turns an object's animation ids into loaded animations; answers whether it
// has any.
bool ANIM_ResolveAnimIds(ObjectData* object);

// Empties the store (start-up).
void ANIM_ResetRegistry();
