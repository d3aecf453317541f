#pragma once
#include <cstdint>

// The general bank's data record, read by byte offset; null until start-up
// takes it from the "generalbank" object.
extern uint8_t* g_generalGameData;

// Fields of the record.
constexpr uint32_t kGeneralChapterCountOffset = 24;  // int32
constexpr uint32_t kGeneralChapterTableOffset = 28;  // 32-bit address of the chapter rows
constexpr uint32_t kChapterRowSize = 400;
constexpr uint32_t kChapterCharacterIdOffset = 50;  // int16, within a chapter row

// The player-object list inside the record: a 16-bit count followed by that
// many 16-bit object ids. Null until start-up finds it.
extern int16_t* g_playerObjectList;

// The player substitution table inside the record: 16-bit values whose
// second is the player placeholder object id and whose entry i + 2 names the
// object that stands in for the placeholder when the player character is
// entry i of the player-object list. Null until start-up finds it.
extern int16_t* g_playerSubstitutionTable;
