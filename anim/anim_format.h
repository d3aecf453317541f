#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/math/quaternion.h"
#include "core/math/vector.h"
#include "core/memory/ptr32.h"

// Animation data as it is loaded: one block per animation (resource
// section type 2, kept in the animation registry), little-endian:
//   AnimHeader (32 bytes)
//   N × s32 data-section offsets: entry n lies at 32 + 4n and section n's
//           channel blocks begin at 32 + 4n + offset
//   mask flags byte at 32 + 4N, then the mask bit stream (see below)
//   channel blocks, anywhere after the header
// The mask bit stream starts with the flags byte as bits 0..7 and is read
// least significant bit first from 32-bit words. For each present kind, in
// the order rotation, scale, translation, an array of S three-bit groups
// (bit 0 x, bit 1 y, bit 2 z animated), each array 3S bits rounded up to a
// byte; the first begins at bit 8.
// A data section holds, for the segments of the layer that plays it in
// segment order and within a segment in the order rotation x, y, z, scale
// x, y, z, translation x, y, z, one channel block per animated axis.

struct AnimHeader {
    float displacement[3];  // 0: root displacement over the whole animation
    float rotation[3];      // 12: root rotation over it, a rotation vector
    uint16_t unused24;      // 24
    uint16_t frameCount;    // 26: F
    int16_t ticksPerFrame;  // 28: K; the length in ticks is F × K
    uint8_t segmentCount;   // 30: S, segments with channel masks
    uint8_t sectionCount;   // 31: N, data sections
};
static_assert(sizeof(AnimHeader) == 32);
static_assert(offsetof(AnimHeader, frameCount) == 26);
static_assert(offsetof(AnimHeader, ticksPerFrame) == 28);
static_assert(offsetof(AnimHeader, segmentCount) == 30);
static_assert(offsetof(AnimHeader, sectionCount) == 31);

// An animation block in memory: its header, then the rest.
using AnimData = AnimHeader;

constexpr uint8_t kAnimMaskRotation = 0x1;
constexpr uint8_t kAnimMaskScale = 0x2;
constexpr uint8_t kAnimMaskTranslation = 0x4;

// Channel block kinds.
constexpr uint16_t kAnimChannelPerFrame = 0;  // u16 kind, u16 unused, F floats
constexpr uint16_t kAnimChannelConstant = 1;  // u16 kind, u16 unused, one float
constexpr uint16_t kAnimChannelKeyed = 2;     // u16 kind, s16 n, n - 1 span bytes padded to words, n floats

// Time runs in ticks: 100 to a frame of 1/30 s at the usual rate of the data.
constexpr float kAnimTicksPerGameFrame = 100.0f;

// The largest skeleton a section poses: the scratch pose block holds this
// many records.
constexpr int32_t kAnimMaxSegments = 180;

// One segment's pose. A rotation with w = 0 is a rotation vector (axis times
// angle); otherwise the quaternion holds the rotation.
struct PoseRecord {
    Vector rotation;
    Vector scale;
    Vector translation;
    Quaternion quaternion;
};
static_assert(sizeof(PoseRecord) == 64);
constexpr uint32_t kAnimPoseBlockSize = kAnimMaxSegments * sizeof(PoseRecord);  // 11520 bytes

// Weights by segment range: each entry covers the segments after the
// previous entry's range up to its last segment; an entry whose two segment
// numbers are -1 ends the list.
struct BoneMask {
    float weight;
    int16_t first;
    int16_t last;
};
static_assert(sizeof(BoneMask) == 8);

// A row of an object's animation table: up to nine animation numbers of the
// object's animation list (one per layer) ended by -1, and how to play them.
struct AnimEntry {
    int16_t anims[10];     // 0
    uint8_t playMode;      // 20: 0 frozen, 1 once and hold, 2 loop
    uint8_t entryKind;     // 21: selects the layer weights
    uint8_t rootMode;      // 22: how root motion is carried through a blend
    uint8_t blendFrames;   // 23
    uint8_t startFrame;    // 24
    uint8_t spare25;
    uint8_t blendCurve;    // 26: 0 none, else a row of the blend-curve table
    uint8_t spare27[2];
    int8_t boneMask;       // 29: negative none, 0 to 3 the built-in masks
    uint8_t flags;         // 30: kAnimEntryMirrored, kAnimEntryWrapStart
    uint8_t spare31;
};
static_assert(sizeof(AnimEntry) == 32);
static_assert(offsetof(AnimEntry, playMode) == 20);
static_assert(offsetof(AnimEntry, blendCurve) == 26);
static_assert(offsetof(AnimEntry, boneMask) == 29);
static_assert(offsetof(AnimEntry, flags) == 30);
constexpr int32_t kAnimEntryMaxAnims = 9;
constexpr uint8_t kAnimEntryWrapStart = 0x02;  // the start frame wraps when it passes the end
constexpr uint8_t kAnimEntryMirrored = 0x80;

enum AnimPlayMode : uint8_t {
    ANIM_PLAY_FROZEN = 0,
    ANIM_PLAY_ONCE = 1,
    ANIM_PLAY_LOOP = 2,
};

// A frame event, one record of an event list: 4 × (w >> 12) bytes, the
// payload from byte 8 to the end; a first word of 0xFFFF ends the list.
struct AnimEventRecord {
    uint16_t word;  // bits 0..1 kind, 2 disabled, 3 skipped on a wrap, 9..10 when, 11 data section, 12..15 words
    int16_t frame;
    uint8_t value;
    uint8_t spare[3];
};
static_assert(sizeof(AnimEventRecord) == 8);
constexpr uint16_t kAnimEventListEnd = 0xFFFF;
constexpr uint16_t kAnimEventDisabled = 0x0004;
constexpr uint16_t kAnimEventSkipOnWrap = 0x0008;
constexpr uint16_t kAnimEventWhenMask = 0x0600;
constexpr uint16_t kAnimEventAtStart = 0x0200;
constexpr uint16_t kAnimEventAtReplace = 0x0400;
constexpr uint16_t kAnimEventDataSection = 0x0800;
// A frame event's record: its head word (length in 32-bit words in the top
// four bits) and its data, then its payload from byte 8 on. Owners are
// handed the payload; its size comes from the head in front of it.
constexpr uint32_t kAnimEventPayloadOffset = 8;
inline uint32_t ANIM_EventPayloadBytes(const uint8_t* payload) {
    const uint8_t* record = payload - kAnimEventPayloadOffset;
    const uint32_t words = uint32_t(record[1]) >> 4;
    return words * 4 > kAnimEventPayloadOffset ? words * 4 - kAnimEventPayloadOffset : 0;
}

// Little-endian reads of loaded data at any alignment.
template <class T>
inline T ANIM_Read(const uint8_t* p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
inline uint16_t ANIM_ReadU16(const uint8_t* p) {
    return ANIM_Read<uint16_t>(p);
}
inline int16_t ANIM_ReadS16(const uint8_t* p) {
    return ANIM_Read<int16_t>(p);
}
inline uint32_t ANIM_ReadU32(const uint8_t* p) {
    return ANIM_Read<uint32_t>(p);
}
inline int32_t ANIM_ReadS32(const uint8_t* p) {
    return ANIM_Read<int32_t>(p);
}
inline float ANIM_ReadFloat(const uint8_t* p) {
    return ANIM_Read<float>(p);
}

// An anim-graph program in an object's data: its entry table (the first code
// word of entry 0 enter, 1 update, 2 exit) and its code. Code words hold the
// opcode in the top byte and a signed 24-bit word offset for the jumps.
struct AnimProgram {
    Ptr32<Ptr32<uint32_t>> entries;  // 0: three entry addresses
    Ptr32<uint32_t> code;            // 4
    uint32_t codeWords;              // 8
};
static_assert(sizeof(AnimProgram) == 12);
constexpr int32_t kAnimProgramEntries = 3;
