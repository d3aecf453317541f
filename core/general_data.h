#pragma once
#include <cstdint>

// The general bank's data record, read by byte offset; null until start-up
// takes it from the "generalbank" object.
extern uint8_t* g_generalGameData;

// Fields of the record.
constexpr uint32_t kGeneralIntegrityOffset = 0;            // 32-bit address of the integrity block
constexpr uint32_t kGeneralTextNumbersOffset = 12;         // 32-bit address of the control-name text numbers
constexpr uint32_t kGeneralChapterCountOffset = 24;        // int32
constexpr uint32_t kGeneralChapterTableOffset = 28;        // 32-bit address of the chapter rows
constexpr uint32_t kGeneralRewardListOffset = 76;          // 32-bit address of the reward list
constexpr uint32_t kGeneralPlayerObjectListOffset = 1176;  // 32-bit address of the player-object list
constexpr uint32_t kGeneralSubstitutionOffset = 1180;      // 32-bit address of the substitution table
constexpr uint32_t kGeneralKillHeightOffset = 1184;        // float: instances below it die
constexpr uint32_t kGeneralSecondPlayerOffset = 1188;      // int32: the second player object id
constexpr uint32_t kChapterRowSize = 400;
// Fields within a chapter row.
constexpr uint32_t kChapterStartUnitOffset = 32;  // 16 characters
constexpr uint32_t kChapterStartUnitSize = 16;
constexpr uint32_t kChapterCharacterIdOffset = 50;    // int16
constexpr uint32_t kChapterNextOffset = 52;           // int16; 0 = the next index
constexpr uint32_t kChapterProgressValueOffset = 72;  // int32, for game variable 125
// The record reaches at least this far: its last known fields are the fifty
// 32-bit addresses at 1216.
constexpr uint32_t kGeneralGameDataSize = 1416;
// The control-name text numbers reach this far into their block.
constexpr uint32_t kGeneralTextNumbersSize = 726;

// The integrity block: three 16-character texts and the eight upper-case
// hexadecimal digits of their hash, the first digit holding the lowest four
// bits. Each text counts up to its first zero or its 16th byte.
struct GeneralIntegrityBlock {
    uint8_t spare0[16];
    char texts[3][16];  // 16
    char digits[8];     // 64
};
static_assert(sizeof(GeneralIntegrityBlock) == 72);

// The hash the digits are made with: from a fixed seed, each byte rotates the
// hash left by 5 and is mixed in by exclusive or and a multiplication.
inline uint32_t GENERAL_IntegrityHash(const GeneralIntegrityBlock& block) {
    uint32_t hash = 0x2F6B1D3Au;
    for (const char* text : block.texts) {
        for (int i = 0; i < 16 && text[i]; ++i) {
            hash = (hash << 5 | hash >> 27) ^ uint8_t(text[i]);
            hash *= 0x01000193u;
        }
    }
    return hash;
}

// The digits of a hash, as the block stores them.
inline void GENERAL_IntegrityDigits(uint32_t hash, char digits[8]) {
    for (int i = 0; i < 8; ++i) digits[i] = "0123456789ABCDEF"[(hash >> (4 * i)) & 0xF];
}

// Row n of the chapter table; null without general data or for an index
// not below the chapter count.
const uint8_t* GENERAL_GetChapterRow(int32_t chapter);
// The reward list, or null.
const void* GENERAL_GetRewardList();

// The player-object list inside the record: a 16-bit count followed by that
// many 16-bit object ids. Null until start-up finds it.
extern int16_t* g_playerObjectList;

// The player substitution table inside the record: 16-bit values whose
// second is the player placeholder object id and whose entry i + 2 names the
// object that stands in for the placeholder when the player character is
// entry i of the player-object list. Null until start-up finds it.
extern int16_t* g_playerSubstitutionTable;

// The height below which instances die; none without general data.
bool GENERAL_GetKillHeight(float* height);
// The second player object id (0: none).
int32_t GENERAL_GetSecondPlayerObjectId();
