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
    uint8_t spare54[2];
    int16_t nextDynamicIntroId;  // 56: intro id of the next instance born by code, from 0x4000
    uint8_t spare58[310];
    uint32_t levelCodeBits[2];  // 368
    char musicName[64];         // 376
};
static_assert(offsetof(SavedMemoryHeader, chapter) == 10);
static_assert(offsetof(SavedMemoryHeader, restartUnit) == 16);
static_assert(offsetof(SavedMemoryHeader, restartPoint) == 36);
static_assert(offsetof(SavedMemoryHeader, gameTimeMs) == 40);
static_assert(offsetof(SavedMemoryHeader, nextChapter) == 48);
static_assert(offsetof(SavedMemoryHeader, playerCharacterId) == 52);
static_assert(offsetof(SavedMemoryHeader, nextDynamicIntroId) == 56);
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

// The dead-intro bitmap: bit (id & 7) of byte (id >> 3) marks an intro that
// must not come back.
constexpr uint32_t kDeadIntroBitmapOffset = 11896;
constexpr uint32_t kDeadIntroBitmapSize = 1148;

struct Instance;

bool SAVE_IsIntroDead(int32_t introId);
void SAVE_SetIntroDead(int32_t introId, int32_t dead);
// Sets the instance's flag that makes its removal record the death.
void SAVE_MarkDeathPersistent(Instance* instance);
// Removes the instance's record and marks its intro dead.
void SAVE_RecordInstanceDeath(Instance* instance);
// The first instance record (full or compact) of the intro id, or null.
uint8_t* SAVE_FindInstanceRecord(int32_t introId);
// The instance data record (the object's own data block) of the instance,
// or null.
uint8_t* SAVE_FindDataRecord(Instance* instance);
// Keeps a record whose instance cannot be restored yet for a later retry.
void SAVE_BufferIntroRecord(uint8_t* record);
// Takes the intro id for the next instance born by code (from 0x4000).
int32_t SAVE_TakeDynamicIntroId();
// A growable scratch block held by the caller: when its capacity is below
// n + 16 it is replaced; the block starts with n and a pointer to its data,
// 16 bytes further on.
struct SaveRecordBuffer {
    uint8_t* block;
    uint32_t capacity;
};
uint8_t* SAVE_GetRecordBuffer(SaveRecordBuffer* buffer, uint32_t n);
// The current chapter (header offset 10); 0 without an image.
int32_t SAVE_GetCurrentChapter();
// A checkpoint: the live image committed and copied to the mirror (unless
// skipCommit).
void SAVE_SnapshotGameState(int32_t skipCommit);
