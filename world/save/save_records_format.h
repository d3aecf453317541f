#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/util/little_endian.h"

// The typed records of the saved game's record area, as they are stored:
// little-endian fields at the offsets below, read and written with
// LE_Get/LE_Put. Every record starts with a 16-bit head: the kind in bits 0
// to 3, the size in 4-byte words (head included) in bits 4 to 15. Positions
// are relative to the world offset of the unit the record names.

enum SaveRecordKind : uint32_t {
    SAVEREC_UNIT = 1,     // moved geometry groups, height, attack waves, virtual markers
    SAVEREC_DATA = 2,     // an instance's own data block
    SAVEREC_FULL = 3,     // an instance away from its home unit or without an intro
    SAVEREC_COMPACT = 4,  // an instance in its home unit, placed by an intro
    SAVEREC_SPLINE = 5,   // an instance moving on a spline
};
constexpr uint32_t kSaveRecordKindLimit = 7;  // kinds from here on are refused
constexpr uint32_t kSaveRecordMaxSize = 16380;

inline uint32_t SAVE_RecordKind(const uint8_t* record) {
    return LE_Get16(record, 0) & 0xF;
}

inline uint32_t SAVE_RecordSize(const uint8_t* record) {
    return uint32_t(LE_Get16(record, 0) >> 4) * 4;
}

// Three stored floats, as a Vector with w 0, and back.
inline Vector SAVE_GetFloat3(const uint8_t* record, uint32_t offset) {
    return Vector(LE_GetFloat(record, offset), LE_GetFloat(record, offset + 4), LE_GetFloat(record, offset + 8), 0.0f);
}

inline void SAVE_PutFloat3(uint8_t* record, uint32_t offset, const Vector& v) {
    LE_PutFloat(record, offset, v.x);
    LE_PutFloat(record, offset + 4, v.y);
    LE_PutFloat(record, offset + 8, v.z);
}

// Kind 1, unit record: 12 bytes, then G moved groups, W wave entries and M
// virtual-marker bit words.
constexpr uint32_t kUnitRecordUnitId = 2;      // u16
constexpr uint32_t kUnitRecordHeight = 4;      // f32, minus the world offset's z unless it is a "none" height
constexpr uint32_t kUnitRecordGroupCount = 8;  // u8 G
constexpr uint32_t kUnitRecordWaveCount = 9;   // u8 W
constexpr uint32_t kUnitRecordWordCount = 10;  // u8 M
constexpr uint32_t kUnitRecordState = 11;      // s8, the low byte of the unit's state value
constexpr uint32_t kUnitRecordBody = 12;
constexpr uint32_t kUnitRecordGroupSize = 16;  // f32 dx, dy, dz, u32 group index
constexpr uint32_t kUnitRecordWaveSize = 8;    // u32 wave id, u8 flags, u8 members to come, u8 cursor, 1 spare
// The counts are signed bytes.
constexpr uint32_t kUnitRecordCountLimit = 127;

// Kind 2, instance data record: the block from byte 8.
constexpr uint32_t kDataRecordIntroId = 4;  // u16
constexpr uint32_t kDataRecordBlock = 8;

// Kind 3, full instance record: 44 bytes, then the data block.
constexpr uint32_t kFullRecordUnitId = 2;        // u16, the unit it is in now (restored into)
constexpr uint32_t kFullRecordObjectId = 4;      // u16
constexpr uint32_t kFullRecordHomeUnitId = 6;    // u16, the unit of its intro
constexpr uint32_t kFullRecordCreatorIntro = 8;  // u16
constexpr uint32_t kFullRecordIntroId = 10;      // u16
constexpr uint32_t kFullRecordFlags = 12;        // u32
constexpr uint32_t kFullRecordFlags2 = 16;       // u32
constexpr uint32_t kFullRecordPosition = 20;     // 3 x f32
constexpr uint32_t kFullRecordRotation = 32;     // 3 x f32
constexpr uint32_t kFullRecordBlock = 44;
// Full records this long or longer carry class data to hand back at restore.
constexpr uint32_t kFullRecordClassDataSize = 192;

// Kind 4, compact instance record: 16 bytes, the optional position and
// rotation, then the data block.
constexpr uint32_t kCompactRecordUnitId = 2;  // u16, the home unit
constexpr uint32_t kCompactRecordFlags = 4;   // u32
constexpr uint32_t kCompactRecordFlags2 = 8;  // u32
constexpr uint32_t kCompactRecordKey = 12;    // u32, the bits below
constexpr uint32_t kCompactRecordBody = 16;
constexpr uint32_t kCompactKeyCreatorMask = 0x7FFF;  // bits 0 to 14: the creator's intro id
constexpr uint32_t kCompactKeyIntroShift = 15;       // bits 15 to 29: the intro id
constexpr uint32_t kCompactKeyIntroMask = 0x7FFF;
constexpr uint32_t kCompactPositionBit = 1u << 30;
constexpr uint32_t kCompactRotationBit = 1u << 31;

inline int32_t SAVE_CompactIntroId(const uint8_t* record) {
    return int32_t((LE_Get32(record, kCompactRecordKey) >> kCompactKeyIntroShift) & kCompactKeyIntroMask);
}

// Kind 5, spline record: 16 bytes.
constexpr uint32_t kSplineRecordIntroId = 4;   // u16
constexpr uint32_t kSplineRecordPathWord = 6;  // u16; bit 8 reverse, bit 9 playing
constexpr uint32_t kSplineRecordFrame = 8;     // u16
constexpr uint32_t kSplineRecordWord2 = 10;    // u16
constexpr uint32_t kSplineRecordWord3 = 12;    // u16
constexpr uint32_t kSplineRecordSize = 16;
constexpr uint16_t kSplinePathReverse = 0x100;
constexpr uint16_t kSplinePathPlaying = 0x200;

// Records of kinds 1, 3 and 4 name their unit here (kinds 2 and 5 keep the
// word zero).
constexpr uint32_t kRecordUnitId = 2;
// Instance records whose second flags have this bit may be dropped when the
// area is full.
constexpr uint32_t kRecordDroppable = 0x100;
