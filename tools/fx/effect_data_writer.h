#pragma once
#include <cstdint>
#include <utility>
#include <vector>

class SectionBuilder;

// Object effect data for the data kit: object-effect rows as named fields
// with the defaults a start expects, texture-frame lists, and the effect
// commands an object record of kind 1 carries.

// One row of block 0 (200 bytes).
struct KitEffectRow {
    uint8_t flagsA = 0;  // 0x01 starts at birth, 0x40 lasting particles, ...
    uint8_t emitClass = 0;
    int16_t radiusMax = 0, radiusMin = 0;
    int8_t emitSegment = 0;
    int8_t secondSegment = 0;
    float velocitySpread[3] = {0, 0, 0};
    float velocityJitter[3] = {0, 0, 0};
    float acceleration[3] = {0, 0, 0};  // written four times over: a start takes a quarter
    int8_t textureFrame = -1;           // -1 no texture
    uint8_t textureModel = 0;
    uint8_t textureFromInstance = 0;  // 0: frames of the `particle` object
    int16_t remaining = -1;           // frames; -1 endless, 0 a burst
    int16_t lifetime = 30;            // particle frames
    int8_t rate = 1;                  // particles per tick (halved unless bursting); negative n: 0.5 / n
    int16_t streakScale = 0;
    int16_t emitOffset[3] = {0, 0, 0};
    uint8_t subMode = 0;
    int16_t fixedAxes = 0;
    uint8_t shape = 0;
    uint8_t segmentId = 0;
    uint8_t lifetimeRandom = 0;
    uint8_t sizeFlags = 0;  // byte 94
    uint8_t fadeIn = 0, fadeOut = 0;
    uint8_t flagsB = 0;  // byte 127
    uint8_t tag = 0;
    uint8_t frameAnimTicks = 0;
    uint16_t maxDistance = 0;
    float followFactor = 1.0f;
    float aimSpeed = 1.0f;
    int8_t attachSegment = -127, orientSegment = -127, targetSegment = -127, velocitySegment = -127;
    // Keys: the first and last always, the middle ones when given (a
    // colour or a size).
    struct Key {
        uint32_t colour = 0;
        int16_t size = -1;
        int16_t sizeRandom = 0;
        int16_t time = 0;  // of 4096 of the particle lifetime
        uint8_t blend = 0;
    };
    Key first{0x80808080u, 16, 0, 0, 2};
    Key middle[2];
    Key last{0x00808080u, -1, 0, 4096, 0};
    int16_t spinBase = 0, spinRandom = 0, spinSpeedBase = 0, spinSpeedRandom = 0;
    uint32_t textureId = 0;  // used as it is when no frame list is named
    int32_t frameList = -1;  // a list of the data's lists (by index), or none
    int32_t decalList = -1;
    uint8_t collideEvery = 0, bounces = 0, probeLead = 0;
};

// One row of block 5 (24 bytes): a full-screen setting or a tint faded in
// and out around the instance.
struct KitAmbienceRow {
    uint8_t birth = 0;
    int16_t fadeIn = 0, hold = -1, fadeOut = 0;  // frames; hold -1 until ended
    uint32_t colour = 0;                         // the tint without a record
    uint8_t segmentId = 0;
    int16_t weightScale = 128;  // x 128
    int16_t radius = 0;
    int16_t listenerBlend = 0;  // of 4096: 0 the camera, 4096 the player
    uint32_t recordId = 0;
};

// One row of block 6 (32 bytes): a plain dynamic light, or a light beam
// (kind 1, or a non-zero range).
struct KitLightRow {
    uint8_t kind = 0;
    uint8_t lastArgument = 0;
    int16_t range = 0;
    int8_t segment = 0, secondSegment = 0;
    uint8_t priority = 0, rendererByte = 0;
    uint8_t colour[3] = {0, 0, 0};
    uint8_t limitProbe = 0;
    uint8_t farColour[3] = {0, 0, 0};
    uint8_t birth = 0;
    int16_t nearRadius = 0, farRadius = 0;
    int16_t life = -1;
    int16_t shape[2] = {0, 0};
    uint8_t segmentId = 0;
    uint8_t lightKind = 0;
    uint32_t recordId = 0;
};

// A row of another block as bytes (its size is the block's), with the row
// offsets that point at frame lists (a count word, then that many words).
struct KitRawRow {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<uint32_t, int32_t>> lists;  // row offset, frame list index
};

struct KitEffectData {
    std::vector<KitEffectRow> rows;
    std::vector<KitAmbienceRow> ambienceLevels;  // block 5
    std::vector<KitLightRow> lights;             // block 6
    std::vector<std::vector<uint32_t>> frameLists;  // block 11: texture ids
    std::vector<KitRawRow> blocks[11];               // blocks 1 to 10 (block 0 is `rows`)
};

// A row of block b, zeroed to its size.
KitRawRow FXKIT_RawRow(int32_t block);
// Little-endian fields of a raw row.
template <class T>
void FXKIT_Set(KitRawRow& row, uint32_t offset, T value) {
    for (uint32_t i = 0; i < sizeof value; ++i) row.bytes[offset + i] = uint8_t(uint64_t(value) >> (8 * i));
}

// Lays the data out (header, blocks 0 to 10, the lists) and answers its offset.
uint32_t FXKIT_PutEffectData(SectionBuilder& b, const KitEffectData& data);
// An object record of kind 1 with one effect command: its eight header
// bytes, then type, paramA and the 16-bit row (types 5, 34, 37).
std::vector<uint8_t> FXKIT_EffectCommandRecord(uint8_t type, uint8_t paramA, uint16_t row);
