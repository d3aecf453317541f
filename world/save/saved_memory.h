#pragma once
#include <cstdint>

#include "core/util/little_endian.h"

struct Instance;
struct Intro;

// The saved game: two byte images laid out as save files and profiles store
// them (little-endian, no addresses), read and written with LE_Get/LE_Put at
// the offsets below. The live image is what game code reads and writes; the
// mirror holds the last committed state (a checkpoint copies live to mirror,
// a restart copies it back). Beside them the player's profile data. All
// three are null until start-up allocates them; the live image lies below
// 4 GB, since level code is handed the address of its level-code area.
constexpr uint32_t kSavedMemorySize = 97280;
constexpr uint32_t kProfileDataSize = 844;

extern uint8_t* g_savedMemoryLive;
extern uint8_t* g_savedMemoryMirror;
extern uint8_t* g_profileData;

// Header fields.
constexpr uint32_t kSaveStateFlags = 0;        // u8, SAVEHDR_* bits
constexpr uint32_t kSaveMoreFlags = 1;         // u8: bit 1 set at a chapter change
constexpr uint32_t kSaveVersion = 2;           // u16
constexpr uint32_t kSaveRecordBytes = 4;       // u32: bytes of the record area in use at the last commit
constexpr uint32_t kSaveCompletion = 8;        // u8, percent
constexpr uint32_t kSaveSeparateMode = 9;      // u8: nonzero starts the separate mode at a restore
constexpr uint32_t kSaveChapter = 10;          // s16
constexpr uint32_t kSaveLevel = 12;            // s16, -1 none
constexpr uint32_t kSaveRestartUnit = 16;      // the restart unit's name, NUL-terminated
constexpr uint32_t kSaveRestartUnitSize = 20;
constexpr uint32_t kSaveRestartPoint = 36;     // s32
constexpr uint32_t kSaveGameTimeMs = 40;       // u32
constexpr uint32_t kSavePlaySeconds = 44;      // u32
constexpr uint32_t kSaveNextChapter = 48;      // s16, 0 follows the chapter table
constexpr uint32_t kSaveItemsChapter = 50;     // s16: whose carried items were set up, -1 none
constexpr uint32_t kSavePlayerCharacter = 52;  // s16 object id, 0 lets the level start choose
constexpr uint32_t kSaveNextIntroId = 56;      // s16: intro id of the next instance born by code
constexpr uint32_t kSaveCombatMode = 58;       // u8, game variable 17
constexpr uint32_t kSaveCounters = 60;         // 10 x s16, progress counters 1 to 10
constexpr uint32_t kSaveProgressFlags = 80;    // 2 x u8
constexpr uint32_t kSaveDialogueCount = 84;    // s32, then 10 x s16 line starts and 256 characters
constexpr uint32_t kSaveLevelCodeBits = 368;   // 2 x u32, low word first
constexpr uint32_t kSaveMusicName = 376;       // the music level code selected last, NUL-terminated
constexpr uint32_t kSaveMusicNameSize = 64;
constexpr uint32_t kSaveItems = 456;           // 52 bytes of carried items
constexpr uint32_t kSaveItemsCopy = 508;       // 52 bytes kept by level code
constexpr uint32_t kSaveItemsSize = 52;
constexpr uint32_t kSaveFilterValue = 560;     // s32, chapter value A: the attack waves' filter
constexpr uint32_t kSaveChapterValueB = 564;   // s32
constexpr uint32_t kSaveAmmoChapters = 568;    // u8, a bit per chapter whose ammunition is still due
constexpr uint32_t kSaveLevelCounters = 572;   // 15 x {u32 enemy deaths, u32 item pickups}
constexpr uint32_t kSaveLevelCountersSize = 15 * 8;
constexpr uint32_t kSaveValue692 = 692;        // u32
constexpr uint32_t kSaveLevelCodeArea = 696;   // level code keeps its variables here
constexpr uint32_t kSaveLevelCodeAreaSize = 11200;
constexpr uint32_t kSaveDeadIntros = 11896;    // bit (id & 7) of byte (id >> 3): the intro must not come back
constexpr uint32_t kSaveDeadIntrosSize = 1148;
constexpr uint32_t kSaveRecordArea = 13044;    // typed records back to back
constexpr uint32_t kSaveSentinel = 97276;      // u32 kSaveSentinelValue
constexpr uint32_t kSaveSentinelValue = 0xDEADBEEFu;
static_assert(kSaveLevelCodeArea + kSaveLevelCodeAreaSize == kSaveDeadIntros);
static_assert(kSaveDeadIntros + kSaveDeadIntrosSize == kSaveRecordArea);
static_assert(kSaveSentinel + 4 == kSavedMemorySize);
static_assert(kSaveLevelCounters + kSaveLevelCountersSize == kSaveValue692);

// State flags.
constexpr uint8_t SAVEHDR_NO_OBJECTIVES = 0x01;  // the frame draws no objectives
constexpr uint8_t SAVEHDR_CHAPTER_DONE = 0x04;
constexpr uint8_t SAVEHDR_CHAPTER_END = 0x08;
constexpr uint8_t SAVEHDR_END_OF_GAME = 0x20;  // the game is over: play ends, the end movie runs
constexpr uint8_t SAVEHDR_GAME_COMPLETED = 0x40;

// Version words by edition.
constexpr uint16_t kSaveVersionDefault = 3113;
constexpr uint16_t kSaveVersionEdition1 = 4113;
constexpr uint16_t kSaveVersionEdition2 = 5113;

// Allocates the images, the profile data and the save files' scratch block
// once for the whole run (later calls keep them), then resets the profile
// without its options and the game at its first chapter.
void SAVE_InitSavedMemory();
// A new game (with selectFirst, at the first chapter when the general data
// is there).
void SAVE_ResetGameState(int32_t selectFirst);
// A checkpoint: unless skipCommit, every instance and unit record is written
// and the header prepared; then live is copied to the mirror.
void SAVE_SnapshotGameState(int32_t skipCommit);
// A restart or a load: mirror to live. False, with the live image as copied,
// when the mirror holds no committed state (its sentinel is missing) or its
// record area is damaged.
bool SAVE_RestoreGameState(int32_t keepLevelState);
// Removes the records of units other than the "mansion" units, those whose
// names begin with one of the prefixes, and unit 0; commits to the mirror.
void SAVE_PurgeUnitRecords(int32_t prefixCount, const char* const* prefixes);
// A chapter begins from its start: its level counters and the level state.
void SAVE_ClearLevelState(int32_t chapter, int32_t keepCopies);

uint8_t* SAVE_GetMirrorImage();
uint32_t SAVE_GetImageSize();
// The current chapter (header offset 10); 0 without an image.
int32_t SAVE_GetCurrentChapter();
// The ten progress counters of the live header (little-endian s16 each).
uint8_t* SAVE_GetCounters();
uint16_t SAVE_GetVersion();
bool SAVE_IsVersionCurrent();
bool PROFILE_IsVersionCurrent();

// The dead-intro bitmap counts ids 0 to 0x3FFF that fit its 1148 bytes;
// others are never dead.
bool SAVE_IsIntroDead(int32_t introId);
void SAVE_SetIntroDead(int32_t introId, int32_t dead);
bool SAVE_IsInstanceIntroDead(const Intro* intro);
void SAVE_ClearInstanceIntroDead(const Instance* instance);
// Sets the instance's flag that makes its removal record the death.
void SAVE_MarkDeathPersistent(Instance* instance);
// Removes the instance's record and marks its intro dead.
void SAVE_RecordInstanceDeath(Instance* instance);

// Takes the intro id for the next instance born by code (from 0x4000). An id
// past 0x7FFF would fit no record key: taking it is fatal.
int32_t SAVE_TakeDynamicIntroId();
constexpr int32_t kLastDynamicIntroId = 0x7FFF;

// A growable scratch block held by the caller: when its capacity is below
// n + 16 it is replaced; the block starts with n and the 32-bit address of
// its data, 16 bytes further on.
struct SaveRecordBuffer {
    uint8_t* block;
    uint32_t capacity;
};
uint8_t* SAVE_GetRecordBuffer(SaveRecordBuffer* buffer, uint32_t n);
