#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

// An object's data, as it lies in the object's resource file
// ("<name>.drm"): section 0 is the ObjectData record, relocated by the
// section loader. Only the fields the engine reads are named.

// Version every model of an object must carry in its first word.
constexpr uint32_t kModelVersion = 0x04C20453;

// First flag word.
constexpr uint32_t kObjectPersistent = 0x8000;      // never released
constexpr uint32_t kObjectHasShadowByte = 0x200000;  // set at load: the byte at 116 is not 0xFF
// Second flag word.
constexpr uint32_t kObjectNoAnimations = 0x80;
constexpr uint32_t kObjectCarriesEffects = 0x40;  // effects are released with it
constexpr uint32_t kObjectEnemy = 0x100000;

// The head of every model of an object.
struct ObjectModel {
    uint32_t version;  // kModelVersion
};

// The animation list record: word 1 is the animation table, word 3 its
// count; a count of 0 leaves the object's own table.
struct ObjectAnimList {
    uint32_t word0;
    Ptr32<void> table;
    uint32_t word2;
    int32_t count;
};
static_assert(sizeof(ObjectAnimList) == 16);

// The record list at 88: each record begins with a u16 whose top four bits
// give its length in 32-bit words; 0xFFFF ends the list.
constexpr uint16_t kObjectRecordListEnd = 0xFFFF;

struct ObjectData {
    uint32_t flags;               // 0
    uint32_t flags2;              // 4
    int32_t objectId;             // 8
    Ptr32<char> name;             // 12: the object name list's entry, set at load
    int32_t classIndex;           // 16: row of the class table, -1 none; set at load
    Ptr32<uint8_t> dataBlock;     // 20: the object's own data (the general bank's game data, ...)
    int16_t modelCount;           // 24
    uint8_t spare26[6];
    Ptr32<Ptr32<ObjectModel>> models;  // 32
    Ptr32<uint16_t> animIds;      // 36
    uint8_t spare40[24];
    Ptr32<void> animTable;        // 64
    int32_t animCount;            // 68
    uint8_t spare72[14];
    uint16_t recordCount;         // 86: counted at load
    Ptr32<uint16_t> records;      // 88
    Ptr32<void> effects;          // 92
    Ptr32<ObjectAnimList> animList;  // 96
    uint8_t spare100[4];
    Ptr32<uint16_t> dependencies;  // 104: object ids ending with 0
    uint8_t spare108[8];
    uint8_t shadowByte;           // 116
    uint8_t spare117[3];
};
static_assert(sizeof(ObjectData) == 120);
static_assert(offsetof(ObjectData, objectId) == 8);
static_assert(offsetof(ObjectData, dataBlock) == 20);
static_assert(offsetof(ObjectData, modelCount) == 24);
static_assert(offsetof(ObjectData, models) == 32);
static_assert(offsetof(ObjectData, animIds) == 36);
static_assert(offsetof(ObjectData, animTable) == 64);
static_assert(offsetof(ObjectData, animCount) == 68);
static_assert(offsetof(ObjectData, recordCount) == 86);
static_assert(offsetof(ObjectData, records) == 88);
static_assert(offsetof(ObjectData, effects) == 92);
static_assert(offsetof(ObjectData, animList) == 96);
static_assert(offsetof(ObjectData, dependencies) == 104);
static_assert(offsetof(ObjectData, shadowByte) == 116);

// "objlist.dat": the objects each unit needs, by unit id.
//   u32 row count R
//   R × ObjectListRow (row k belongs to the unit with id k)
//   one list per used row, in row order: s16 count n, then n u16 object ids
struct ObjectListRow {
    char unitName[16];       // zero-padded; empty: no unit
    Ptr32<int16_t> list;     // 0 in the file, set at load
};
static_assert(sizeof(ObjectListRow) == 20);
