#pragma once
#include <cstddef>
#include <cstdint>

// The saved game as byte images laid out as they are stored: the live image
// that game code writes, the mirror holding the last committed state, and the
// player's profile data. Null until start-up allocates them.
constexpr uint32_t kSavedMemorySize = 97280;
constexpr uint32_t kProfileDataSize = 844;

// The head of each image, as stored: the fields the loop and the frame
// read and write.
struct SavedMemoryHeader {
    uint8_t stateFlags;  // 0: SAVEHDR_* bits
    uint8_t moreFlags;   // 1: bit 1 set at a chapter change
    uint16_t version;
    uint32_t recordBytes;
    uint8_t completion;
    uint8_t separateMode;
    int16_t chapter;  // 10: the current chapter
    int16_t level;    // 12: -1 none
    uint8_t spare14[2];
    char restartUnit[20];  // 16
    int32_t restartPoint;  // 36
    uint32_t gameTimeMs;   // 40
    uint32_t playSeconds;  // 44
    int16_t nextChapter;   // 48: 0 follows the chapter table
    int16_t itemsChapter;  // 50: -1 none
    int16_t playerCharacterId;  // 52
    uint8_t spare54[314];
    uint32_t levelCodeBits[2];  // 368
    char musicName[64];         // 376
};
static_assert(offsetof(SavedMemoryHeader, chapter) == 10);
static_assert(offsetof(SavedMemoryHeader, restartUnit) == 16);
static_assert(offsetof(SavedMemoryHeader, restartPoint) == 36);
static_assert(offsetof(SavedMemoryHeader, gameTimeMs) == 40);
static_assert(offsetof(SavedMemoryHeader, nextChapter) == 48);
static_assert(offsetof(SavedMemoryHeader, playerCharacterId) == 52);
static_assert(offsetof(SavedMemoryHeader, levelCodeBits) == 368);
static_assert(offsetof(SavedMemoryHeader, musicName) == 376);
static_assert(sizeof(SavedMemoryHeader) == 440);

// stateFlags.
constexpr uint8_t SAVEHDR_NO_OBJECTIVES = 0x01;  // the frame draws no objectives
constexpr uint8_t SAVEHDR_CHAPTER_END = 0x08;
constexpr uint8_t SAVEHDR_END_OF_GAME = 0x20;  // the game is over: play ends, the end movie runs

extern uint8_t* g_savedMemoryLive;
extern uint8_t* g_savedMemoryMirror;
extern uint8_t* g_profileData;

// Null until the images exist.
inline SavedMemoryHeader* SAVE_LiveHeader() {
    return reinterpret_cast<SavedMemoryHeader*>(g_savedMemoryLive);
}
inline SavedMemoryHeader* SAVE_MirrorHeader() {
    return reinterpret_cast<SavedMemoryHeader*>(g_savedMemoryMirror);
}

// Allocates the two images and the profile data, zeroed, once for the whole
// run; later calls keep what is there. The resets that fill them come with
// the saved games.
void SAVE_InitSavedMemory();
// A new game (with selectFirst, at the first chapter).
void SAVE_ResetGameState(int32_t selectFirst);
// Copies the mirror back into the live image; false when the mirror holds
// no committed state.
bool SAVE_RestoreGameState(int32_t keepLevelState);
// Retries the instance restores that waited for their units.
void SAVE_RestoreBufferedIntros();
