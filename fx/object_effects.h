#pragma once
#include <cstdint>
#include <cstring>

#include "core/memory/ptr32.h"

class SectionBounds;
struct EffectEmitter;
struct Instance;
struct ObjectData;

// An object's effect data: a header of row counts and block offsets, then
// the blocks of effect descriptions back to back (object effects, ribbons,
// glows, beams, rings, ambience levels, lights, instance fades, block 8,
// mesh burns, texture overrides), then block 11's texture-frame lists (each
// a count and that many texture ids).

constexpr int32_t kEffectBlockCount = 12;
constexpr uint32_t kEffectRowSizes[11] = {200, 32, 60, 112, 96, 24, 32, 12, 24, 56, 4};
constexpr uint32_t kEffectHeaderSize = 80;
constexpr uint32_t kObjectEffectRowSize = 200;
constexpr uint32_t kAmbientSoundNameSize = 32;

struct ObjectEffectData {
    uint16_t rowCounts[11];  // blocks 0 to 10 (block 10: words)
    uint16_t frameListCount;  // block 11
    uint32_t blockOffsets[kEffectBlockCount];
    Ptr32<uint8_t> ambientSounds;  // lists of a count and that many 32-byte names
    uint32_t ambientSoundCount;

    uint8_t* Block(int32_t b) { return reinterpret_cast<uint8_t*>(this) + blockOffsets[b]; }
    const uint8_t* Block(int32_t b) const { return reinterpret_cast<const uint8_t*>(this) + blockOffsets[b]; }
    uint8_t* Row0(int32_t row) { return Block(0) + uint32_t(row) * kObjectEffectRowSize; }
};
static_assert(sizeof(ObjectEffectData) == kEffectHeaderSize);

// Little-endian fields of a row, by offset.
template <class T>
T FX_RowField(const uint8_t* row, uint32_t offset) {
    T value;
    std::memcpy(&value, row + offset, sizeof value);
    return value;
}
template <class T>
void FX_SetRowField(uint8_t* row, uint32_t offset, T value) {
    std::memcpy(row + offset, &value, sizeof value);
}

// Checked as the object loads: header, blocks and lists, the ambient sound
// lists and every block-0 row's frame and decal lists lie inside the
// object's file; else the loader's bad-data message naming the object. Null
// is no effect data.
void FX_CheckObjectEffectData(const SectionBounds& bounds, ObjectEffectData* data);
// The block offsets from the counts. Null is ignored.
void FX_LayoutObjectEffectData(ObjectEffectData* data);
// Every texture id of the effect data keeps its low 13 bits and is mapped to
// the slot that holds it.
void FX_FixupObjectEffectData(ObjectData* object);
// Entry `frame` of model `model`'s animated texture list; bad numbers are
// fatal.
int32_t FX_GetModelTextureFrame(const ObjectData* object, int32_t model, int32_t frame);
// The address of that entry; a model without a list answers null for frame
// 0 or below.
const uint32_t* FX_GetModelTextureList(const ObjectData* object, int32_t model, int32_t frame);
// The instance game code names as the target of effects (homing selector 9,
// beam target choice 3); held weakly, so a removed one reads as none.
void FX_SetEffectTarget(Instance* instance);
Instance* FX_GetEffectTarget();
// The debug line of a start from an object's row.
void FX_NoteEffectStart(const ObjectData* object, int32_t row, int32_t kind);
EffectEmitter* FX_StartObjectEffect(Instance* instance, ObjectData* object, int32_t row, int32_t segment,
                                    int32_t lifetime, int32_t secondSegment, Instance* attachTo, bool birth);
