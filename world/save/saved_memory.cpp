/*
 * Keeps the saved game as a live byte image and a mirror of it, and moves state between the two. A
 * reset builds a fresh live image and copies it over the mirror; a snapshot gathers records and
 * header into the live image and commits it; a restore copies the mirror back, checks the sentinel
 * and the record area, and then applies the header. SAVE_InitSavedMemory has to run first, since
 * reset, snapshot, restore and purge return early without their images. In the separate mode two
 * static LevelState copies let the mirror show the chapter's starting level state while the
 * checkpoint's own is parked in memory.
 */
#include "world/save/saved_memory.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/memory/allocator.h"
#include "core/memory/ptr32.h"
#include "core/trace/call_record.h"
#include "core/util/text.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "platform/pc/pc_main.h"
#include "player/player_utility.h"
#include "ui/hud/fade_groups.h"
#include "ui/menus/menu_tables.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/progress/chapters.h"
#include "world/progress/collectables.h"
#include "world/progress/rewards.h"
#include "world/save/game_progress.h"
#include "world/save/profile_data.h"
#include "world/save/saved_records.h"
#include "world/save/unit_records.h"
#include "world/units/object_lists.h"
#include "world/units/unit_format.h"
#include "world/eventcode/event_services.h"

uint8_t* g_savedMemoryLive;
uint8_t* g_savedMemoryMirror;
uint8_t* g_profileData;

namespace {

constexpr uint32_t kSaveScratchSize = 3072;
constexpr uint32_t kTrackerRestoredFlag = 0x200000;
constexpr uint32_t kCarriedWeapon = 458;
// Game variable 461: the chapter the restored header holds.
constexpr int32_t kChapterVariable = 461;
// Menu condition 21: the current unit is one of the hub's ("ma" and a digit).
constexpr int32_t kConditionInHub = 21;

// The save files' scratch block.
uint8_t* s_scratch;

// The level state a chapter started with, taken by a chapter start that
// keeps copies; and, in the separate mode, the mirror's own level state that
// a checkpoint parks while it puts the chapter's start back.
struct LevelState {
    uint8_t levelCode[kSaveLevelCodeAreaSize];
    uint8_t deadIntros[kSaveDeadIntrosSize];
    int16_t itemsChapter;
};
LevelState s_chapterStart;
// Filled by a snapshot in the separate mode and given to the live image by a restore; it is held
// outside both images, so a copy of the mirror alone does not contain it.
LevelState s_parked;

uint8_t* AllocateZeroed(uint32_t size) {
    void* block = MEM_GetAllocator()->Allocate(size, 0);
    if (!block) PC_FatalError("ERROR: Out of memory requesting %u bytes for the saved game\n", unsigned(size));
    memset(block, 0, size);
    return static_cast<uint8_t*>(block);
}

bool InSeparateMode() {
    return GAMEVAR_Get(GV_SEPARATE_MODE) != 0.0f;
}

// Take and Give must cover the same three fields. The image may be the live one or the mirror, as
// both share one layout.
void Take(LevelState* state, const uint8_t* image) {
    memcpy(state->levelCode, image + kSaveLevelCodeArea, kSaveLevelCodeAreaSize);
    memcpy(state->deadIntros, image + kSaveDeadIntros, kSaveDeadIntrosSize);
    state->itemsChapter = LE_GetS16(image, kSaveItemsChapter);
}

void Give(const LevelState& state, uint8_t* image) {
    memcpy(image + kSaveLevelCodeArea, state.levelCode, kSaveLevelCodeAreaSize);
    memcpy(image + kSaveDeadIntros, state.deadIntros, kSaveDeadIntrosSize);
    LE_Put16(image, kSaveItemsChapter, uint16_t(state.itemsChapter));
}

void ClearChapterStart() {
    memset(&s_chapterStart, 0, sizeof s_chapterStart);
    s_chapterStart.itemsChapter = -1;
}

// Live to mirror, with the record area's use noted in the header.
void Commit() {
    // The record end is an offset from the start of the image, so the area's own offset comes off:
    // an end of 13244 stores 200. This has to precede the copy, or the mirror would carry the
    // count of an earlier commit and a restore would check against it.
    LE_Put32(g_savedMemoryLive, kSaveRecordBytes, SAVE_GetRecordEnd() - kSaveRecordArea);
    memcpy(g_savedMemoryMirror, g_savedMemoryLive, kSavedMemorySize);
}

// A name that begins with the prefix (without regard to case) and goes on
// with a digit.
bool IsNumbered(const char* name, const char* prefix) {
    const size_t n = strlen(prefix);
    // A match over n characters means the name is at least that long, so name[n] is at worst the
    // closing NUL, which is no digit: "Mansion2b" passes and "mansion" does not. The cast keeps
    // isdigit defined for characters above 127.
    return UTIL_CompareNoCaseN(name, prefix, n) == 0 && isdigit(static_cast<unsigned char>(name[n]));
}

bool IsKeptUnit(const char* name, int32_t prefixCount, const char* const* prefixes) {
    if (!name[0]) return false;
    if (IsNumbered(name, "mansion")) return true;
    for (int32_t p = 0; p < prefixCount; ++p)
        if (prefixes[p] && IsNumbered(name, prefixes[p])) return true;
    return false;
}

bool IsIntroIdCounted(int32_t introId) {
    // The bitmap's size is the tighter bound: 1148 bytes hold ids 0 to 9183, as 9183 / 8 is 1147
    // and 9184 / 8 is already 1148. Both accessors go through this test, so an id outside the
    // range neither reads nor writes the neighbouring record area.
    return introId >= 0 && introId <= 0x3FFF && uint32_t(introId) / 8 < kSaveDeadIntrosSize;
}

}  // namespace

void SAVE_InitSavedMemory() {
    TRACE_NoteCall("SAVE_InitSavedMemory");
    if (!s_scratch) s_scratch = AllocateZeroed(kSaveScratchSize);
    if (!g_savedMemoryLive) g_savedMemoryLive = AllocateZeroed(kSavedMemorySize);
    if (!g_savedMemoryMirror) g_savedMemoryMirror = AllocateZeroed(kSavedMemorySize);
    if (!g_profileData) g_profileData = AllocateZeroed(kProfileDataSize);
    // The resets run on each call, even when the blocks already exist. They come after the
    // allocations because SAVE_ResetGameState does nothing without a live image.
    PROFILE_Reset(0);
    SAVE_ResetGameState(1);
    SAVE_FillObjectiveSlots();
}

void SAVE_ResetGameState(int32_t selectFirst) {
    TRACE_NoteCall("SAVE_ResetGameState");
    uint8_t* live = g_savedMemoryLive;
    if (!live) return;
    GameTracker& tracker = g_gameTracker;
    // Zeroing comes first; fields whose empty value is not 0, such as the sentinel, the -1 markers
    // and the next intro id, are written afterwards.
    memset(live, 0, kSavedMemorySize);
    // A new game carries the current version from the start: a save made
    // before its first checkpoint loads back, and a restore keeps it.
    LE_Put16(live, kSaveVersion, SAVE_GetVersion());
    LE_Put32(live, kSaveSentinel, kSaveSentinelValue);
    SAVE_TakeRecordArea(kSaveRecordArea);
    SAVE_ClearBufferedRecords();

    tracker.playTimeUs = 0;
    GAMEVAR_Set(GV_SEPARATE_CHAPTER, 0.0f, true);
    GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, true);
    LE_Put16(live, kSaveItemsChapter, uint16_t(-1));
    LE_Put16(live, kSaveNextIntroId, uint16_t(kFirstDynamicIntroId));
    EVENT_SetLevelCodeArea(live + kSaveLevelCodeArea);
    LE_Put32(live, kSaveLevelCodeBits, 1);
    LE_Put32(live, kSaveLevelCodeBits + 4, 0);
    LE_Put16(live, kSavePlayerCharacter, 0);
    LE_Put16(live, kSaveNextChapter, 0);
    COLLECT_ResetLevelCounters();
    GAMEVAR_Set(GV_STATISTICS_LEVEL, 0.0f, true);
    LE_Put16(live, kSaveLevel, uint16_t(-1));
    if (g_savedMemoryMirror) LE_Put16(g_savedMemoryMirror, kSaveLevel, uint16_t(-1));
    GAMEVAR_ResetChapterValues();
    CHAPTER_ClearProgress();
    GAMEVAR_Set(GV_COUNTDOWN, 0.0f, true);
    memset(live + kSaveItems, 0, kSaveItemsSize);
    // This byte lies inside the carried items (456 to 507), so it must be set after they are
    // cleared above, or the 0xFF would be lost.
    LE_Put8(live, kCarriedWeapon, 0xFF);
    LE_Put8(live, kSaveAmmoChapters, 0xFF);
    PLAYER_ClearCheckpointWord();
    LE_Put32(live, kSaveValue692, 0);

    // Without a selected first chapter, the restart unit becomes the unit the tracker is in, if it
    // has a name.
    if (selectFirst && g_generalGameData) {
        CHAPTER_Select(0, 1);
    } else if (tracker.unitName[0]) {
        LE_Put32(live, kSaveRestartPoint, 0);
        char* name = reinterpret_cast<char*>(live + kSaveRestartUnit);
        memset(name, 0, kSaveRestartUnitSize);
        // At most 19 characters go into the 20-byte field, so the zeroed last byte always ends the
        // name.
        memcpy(name, tracker.unitName, strnlen(tracker.unitName, kSaveRestartUnitSize - 1));
    }

    GAMEVAR_Set(kChapterVariable, 0.0f, true);
    // Copied once the fields are set, sentinel included, so that a restart before the first
    // checkpoint finds a committed state.
    if (g_savedMemoryMirror) memcpy(g_savedMemoryMirror, live, kSavedMemorySize);
    ClearChapterStart();
}

void SAVE_SnapshotGameState(int32_t skipCommit) {
    TRACE_NoteCall("SAVE_SnapshotGameState");
    if (!g_savedMemoryLive || !g_savedMemoryMirror) return;
    // Despite its name, skipCommit leaves out just the gathering of records, header and options;
    // the copy to the mirror below happens either way. The records must be written before it,
    // because Commit measures how far they reach.
    if (!skipCommit) {
        HUD_TriggerFadeGroup(11);
        SAVE_WriteAllRecords();
        SAVE_PrepareHeader();
        PROFILE_UpdateFromOptions();
    }
    Commit();
    // In the separate mode a checkpoint keeps the level state the chapter
    // started with; the mirror's own is parked for a restore.
    if (InSeparateMode()) {
        Take(&s_parked, g_savedMemoryMirror);
        Give(s_chapterStart, g_savedMemoryMirror);
    }
}

bool SAVE_RestoreGameState(int32_t keepLevelState) {
    TRACE_NoteCall("SAVE_RestoreGameState");
    uint8_t* live = g_savedMemoryLive;
    if (!live || !g_savedMemoryMirror) return false;
    // Set before the checks below, so it stays set when the restore is refused.
    g_gameTracker.gameFlags2 |= kTrackerRestoredFlag;
    memcpy(live, g_savedMemoryMirror, kSavedMemorySize);
    SAVE_ClearBufferedRecords();
    const bool separate = InSeparateMode();
    // The mirror's level state is the chapter's start in this mode, so the parked one replaces it
    // after the copy. With keepLevelState the live image stays as the mirror had it.
    if (!keepLevelState && separate) Give(s_parked, live);
    if (!keepLevelState && (separate || MENU_GetConditionCallback(kConditionInHub)(0))) PROFILE_ApplyCollectedIntros();
    COLLECT_RefreshRewardUnlocks(GENERAL_GetRewardList());
    if (LE_Get32(live, kSaveSentinel) != kSaveSentinelValue) {
        // The record end keeps to whole records of what was copied.
        SAVE_TakeRecordArea(SAVE_GetRecordEnd());
        return false;
    }

    // The mirror may come from a save file: a record area that does not end
    // where its header says, or whose records do not chain up to there, is
    // refused; the whole records before the damage stay.
    const uint32_t used = LE_Get32(live, kSaveRecordBytes);
    // The area holds 84232 bytes up to the sentinel. A count of 200 gives the end 13244; a count
    // of 84232 or more gives 0, which lies before the area and cannot be the end of one.
    const uint32_t end = used < kSaveSentinel - kSaveRecordArea ? kSaveRecordArea + used : 0;
    if (SAVE_TakeRecordArea(end) != end) {
        char text[128];
        snprintf(text, sizeof text, "WARNING: the saved game's record area is damaged (%u bytes in use); not restored\n",
                 unsigned(used));
        HOST_DebugOutput(text);
        return false;
    }
    SAVE_ApplyHeader(keepLevelState);
    GAMEVAR_Set(kChapterVariable, float(LE_GetS16(live, kSaveChapter)), true);
    return true;
}

void SAVE_PurgeUnitRecords(int32_t prefixCount, const char* const* prefixes) {
    uint8_t* live = g_savedMemoryLive;
    if (!live || !g_savedMemoryMirror) return;
    const int32_t rows = OBJECT_GetUnitObjectListRowCount();
    // Records of kinds 2 and 5 have a zero unit word and therefore stay. A unit id beyond the
    // object list's rows has no name to test, and its record is removed.
    for (uint8_t* r = SAVE_FirstRecord(); r;) {
        const int32_t unitId = LE_Get16(r, kRecordUnitId);
        const bool kept = unitId == 0 || (unitId < rows && IsKeptUnit(OBJECT_GetUnitObjectListName(unitId),
                                                                        prefixCount, prefixes));
        if (kept) {
            r = SAVE_NextRecord(r);
            continue;
        }
        // The records behind move into this one's place.
        const uint32_t at = uint32_t(r - live);
        SAVE_RemoveRecord(r);
        // When the removed record was the last one, its offset is no longer below the new end and
        // the walk stops; otherwise the same offset now holds the next record to test.
        r = at < SAVE_GetRecordEnd() ? live + at : nullptr;
    }
    memset(live + kSaveMusicName, 0, kSaveMusicNameSize);
    Commit();
    // Commit has just overwritten the mirror's level state with the live one, so the chapter's
    // start goes back in.
    if (InSeparateMode()) Give(s_chapterStart, g_savedMemoryMirror);
}

void SAVE_ClearLevelState(int32_t chapter, int32_t keepCopies) {
    uint8_t* live = g_savedMemoryLive;
    if (!live || !g_savedMemoryMirror) return;
    // The counters of the chapter's levels, by the levels' ids.
    for (int32_t l = 0; l < kProfileLevelRowCount; ++l) {
        const uint8_t* row = GENERAL_GetLevelRow(l);
        if (!row || LE_GetS16(row, kLevelChapterOffset) != chapter) continue;
        const int32_t id = LE_GetS16(row, kLevelIdOffset);
        // Each level has 8 bytes in a block of 120, so ids 0 to 14 are cleared; a negative or
        // larger id would write outside the counters.
        if (id >= 0 && uint32_t(id) * 8 < kSaveLevelCountersSize)
            memset(live + kSaveLevelCounters + 8 * uint32_t(id), 0, 8);
    }
    GAMEVAR_Set(GV_LEVEL_DEATHS, 0.0f, true);
    GAMEVAR_Set(GV_LEVEL_PICKUPS, 0.0f, true);
    // The copy must be taken before the level state is cleared below. Its items chapter then comes
    // from the mirror instead of the live image, and later snapshots in the separate mode put all
    // three fields into the mirror.
    if (keepCopies) {
        Take(&s_chapterStart, live);
        s_chapterStart.itemsChapter = LE_GetS16(g_savedMemoryMirror, kSaveItemsChapter);
    }
    memset(live + kSaveLevelCodeArea, 0, kSaveLevelCodeAreaSize);
    memset(live + kSaveDeadIntros, 0, kSaveDeadIntrosSize);
    LE_Put16(live, kSaveItemsChapter, uint16_t(-1));
    SAVE_ClearBufferedRecords();
    GAMEVAR_Set(GV_STATISTICS_LEVEL, 0.0f, true);
    LE_Put16(live, kSaveLevel, uint16_t(-1));
    LE_Put16(g_savedMemoryMirror, kSaveLevel, uint16_t(-1));
    LE_Put32(live, kSaveRestartPoint, 0);
    if (uint8_t* row = PROFILE_GetChapterRow(chapter)) LE_Put32(row, kChapterRowSeparateElapsed, 0);
    PROFILE_ApplyCollectedIntros();
}

uint8_t* SAVE_GetMirrorImage() {
    return g_savedMemoryMirror;
}

uint32_t SAVE_GetImageSize() {
    return kSavedMemorySize;
}

int32_t SAVE_GetCurrentChapter() {
    return g_savedMemoryLive ? LE_GetS16(g_savedMemoryLive, kSaveChapter) : 0;
}

uint8_t* SAVE_GetCounters() {
    return g_savedMemoryLive ? g_savedMemoryLive + kSaveCounters : nullptr;
}

uint16_t SAVE_GetVersion() {
    if (g_pcSkuIndex == 1) return kSaveVersionEdition1;
    if (g_pcSkuIndex == 2) return kSaveVersionEdition2;
    return kSaveVersionDefault;
}

bool SAVE_IsVersionCurrent() {
    // The version word depends on the edition, so an image from another edition (4113 against
    // 3113, say) does not count as current.
    return g_savedMemoryLive && LE_Get16(g_savedMemoryLive, kSaveVersion) == SAVE_GetVersion();
}

bool PROFILE_IsVersionCurrent() {
    return g_profileData && LE_Get16(g_profileData, kProfileVersion) == SAVE_GetVersion();
}

// --- Dead intros ------------------------------------------------------------------------

bool SAVE_IsIntroDead(int32_t introId) {
    if (!g_savedMemoryLive || !IsIntroIdCounted(introId)) return false;
    // Id 21, for example, is byte 2 and bit 5, mask 0x20.
    return LE_Get8(g_savedMemoryLive, kSaveDeadIntros + uint32_t(introId) / 8) & (1u << (introId & 7));
}

void SAVE_SetIntroDead(int32_t introId, int32_t dead) {
    if (!g_savedMemoryLive || !IsIntroIdCounted(introId)) return;
    uint8_t& bits = g_savedMemoryLive[kSaveDeadIntros + uint32_t(introId) / 8];
    const uint8_t bit = uint8_t(1u << (introId & 7));
    bits = dead ? uint8_t(bits | bit) : uint8_t(bits & ~bit);
}

bool SAVE_IsInstanceIntroDead(const Intro* intro) {
    return intro && SAVE_IsIntroDead(intro->introId);
}

void SAVE_ClearInstanceIntroDead(const Instance* instance) {
    if (instance) SAVE_SetIntroDead(instance->introId, 0);
}

void SAVE_MarkDeathPersistent(Instance* instance) {
    instance->flags |= INSTANCE_FLAG_RECORD_DEATH;
}

// Ids from 0x4000 up, given to instances born by code, lie outside the bitmap, so for them just
// the record's removal has an effect. The instance must not be null.
void SAVE_RecordInstanceDeath(Instance* instance) {
    SAVE_RemoveInstanceRecord(instance);
    SAVE_SetIntroDead(instance->introId, 1);
}

int32_t SAVE_TakeDynamicIntroId() {
    static uint16_t s_withoutImage = kFirstDynamicIntroId;
    uint8_t* live = g_savedMemoryLive;
    // The counter is part of the live image, so a restore also sets it back to the committed
    // value. It is read unsigned: after 0x7FFF is handed out the stored 0x8000 reads as 32768 and
    // trips the limit below, where a signed read would turn negative and start again from the
    // first id.
    uint16_t next = live ? LE_Get16(live, kSaveNextIntroId) : s_withoutImage;
    // An image that was never reset holds 0 here.
    if (next < kFirstDynamicIntroId) next = kFirstDynamicIntroId;
    if (next > kLastDynamicIntroId)
        PC_FatalError("Ran out of intro ids for instances born by code: the last one (%d) is taken\n",
                      kLastDynamicIntroId);
    if (live)
        LE_Put16(live, kSaveNextIntroId, next + 1u);
    else
        s_withoutImage = uint16_t(next + 1u);
    return next;
}

uint8_t* SAVE_GetRecordBuffer(SaveRecordBuffer* buffer, uint32_t n) {
    // A request for 100 bytes needs a capacity of 116: 16 in front, then the data. Growing frees
    // the old block without copying it, so earlier contents and pointers into it are gone; a
    // smaller request reuses the block and leaves its old data in place.
    if (buffer->capacity < n + 16) {
        MEM_Free(buffer->block);
        buffer->block = static_cast<uint8_t*>(MEM_Alloc(n + 16));
        if (!buffer->block) PC_FatalError("ERROR: Out of memory requesting %u bytes for a saved record\n", n + 16);
        buffer->capacity = n + 16;
    }
    memcpy(buffer->block, &n, 4);
    const uint32_t data = PTR32_Address(buffer->block + 16);
    memcpy(buffer->block + 4, &data, 4);
    return buffer->block;
}
