#pragma once
#include <cstdint>

#include "anim/anim_format.h"

struct AnimIdPair;
struct ObjectData;

// The animation registry: loaded animation blocks by id with use counts, so
// that a block shared by several objects is loaded once and freed when its
// last user lets it go. Rows are numbered 0 to 1023.
constexpr int32_t kAnimRegistryRows = 1024;

struct AnimRegistryRow {
    int16_t uses;  // 0: a free row
    int32_t id;
    AnimData* data;
    uint32_t tag;
    bool refused;  // the block failed its checks: it is never found by id
    bool checked;  // the block passed its checks: it may be played
};

// Every animation block lives in a buffer of the registry; the 16 bytes in
// front of its data hold its size, so that readers can stay inside it.
uint32_t ANIM_DataSize(const AnimData* anim);
// One past the block's last byte.
const uint8_t* ANIM_DataEnd(const AnimData* anim);

// Fills the first free row from the hint with one use; the row's index.
// A full table ends the program with a message.
int32_t ANIM_RegisterAnim(AnimData* data, int32_t id, uint32_t tag);
// Drops one use; the last one frees the block. Rows without uses are left
// alone.
void ANIM_ReleaseAnim(int32_t row);
// The first row in use with this id, or -1.
int32_t ANIM_FindLoadedAnim(int32_t id);
// Writes each id's row (or -1) into the second half of its pair; the list
// ends with an id of -1.
void ANIM_ResolveAnimIds(AnimIdPair* list);
// Resolves an object's animation list; answers whether the object has an
// animation table.
bool ANIM_ResolveAnimIds(ObjectData* object);
// Empties the table, freeing every block it holds.
void ANIM_ResetRegistry();
// A new buffer of size bytes for the animation, registered with one use;
// null when the id is loaded already, which then gains a use.
void* ANIM_AcquireAnimBuffer(int32_t id, uint32_t size);
// A loaded block that failed its checks: its data is freed and the row is
// never found by id again; the row keeps its uses until they are released.
void ANIM_RefuseAnim(int32_t row);
// A loaded block that passed its checks; only such blocks are played.
void ANIM_AcceptAnim(int32_t row);

const AnimRegistryRow* ANIM_GetRegistryRow(int32_t row);
// The buffer of a row in use, or null (also while it is still loading).
AnimData* ANIM_GetRowData(int32_t row);
// The block of a row that passed its checks, or null.
const AnimData* ANIM_GetCheckedAnim(int32_t row);
int32_t ANIM_GetRegistrationCount();
