// The saved game's images: the header and record area as stored, the limits
// of the record area, the buffered-record list, dead intros, restores of
// damaged mirrors and the separate mode's level state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/game_variables.h"
#include "core/general_data.h"
#include "platform/pc/fatal_error.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/units/world_test_kit.h"
#include "world/eventcode/sound_services.h"
#include "world/game_tracker.h"
#include "world/save/game_progress.h"
#include "world/save/saved_memory.h"
#include "world/save/saved_records.h"

namespace {

using slotcall::InGameMemory;

using worldtest::WorldTest;

class SavedMemoryTest : public testing::Test {
protected:
    void SetUp() override {
        g_generalGameData = nullptr;
        memset(g_gameTracker.unitName, 0, sizeof g_gameTracker.unitName);
        g_gameTracker.gameTimeMs = 0;
        g_gameTracker.playerCharacterId = 0;
        g_gameTracker.playerInstance = nullptr;
        SAVE_InitSavedMemory();
        GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, true);
    }
    void TearDown() override {
        EVENT_SetMusic(InGameMemory(""));
        GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, true);
        SAVE_ResetGameState(0);
    }

    // A compact record whose second flags may say it can be dropped.
    static uint8_t* Compact(int32_t introId, bool droppable) {
        uint8_t* r = SAVE_AllocRecord(SAVEREC_COMPACT, 16);
        LE_Put32(r, kCompactRecordKey, uint32_t(introId) << kCompactKeyIntroShift);
        LE_Put32(r, kCompactRecordFlags2, droppable ? kRecordDroppable : 0);
        return r;
    }
    static uint32_t Offset(const uint8_t* record) { return uint32_t(record - g_savedMemoryLive); }
};

// A checkpoint of a fresh game with one record: the mirror holds exactly
// these bytes, little-endian at their offsets.
TEST_F(SavedMemoryTest, TheCommittedImageIsKnownByteForByte) {
    snprintf(g_gameTracker.unitName, sizeof g_gameTracker.unitName, "demo_hall");
    SAVE_ResetGameState(0);
    g_gameTracker.gameTimeMs = 0x01020304;
    g_gameTracker.playerCharacterId = 7;
    EVENT_SetMusic(InGameMemory("theme"));
    uint8_t* record = SAVE_AllocRecord(SAVEREC_DATA, 10);
    LE_Put16(record, kDataRecordIntroId, 0x1234);
    record[8] = 0xAB;
    record[9] = 0xCD;
    SAVE_SnapshotGameState(0);

    std::vector<uint8_t> expected(kSavedMemorySize, 0);
    const auto put = [&](uint32_t at, std::vector<uint8_t> bytes) {
        memcpy(expected.data() + at, bytes.data(), bytes.size());
    };
    put(2, {0x29, 0x0C});                // version 3113
    put(4, {12, 0, 0, 0});               // record bytes in use
    put(12, {0xFF, 0xFF});               // no level
    put(16, {'d', 'e', 'm', 'o', '_', 'h', 'a', 'l', 'l'});
    put(40, {0x04, 0x03, 0x02, 0x01});   // game time
    put(50, {0xFF, 0xFF});               // no carried-items chapter
    put(52, {7, 0});                     // the player character
    put(56, {0x00, 0x40});               // the next dynamic intro id
    put(368, {1, 0, 0, 0});              // level-code bits
    put(376, {'t', 'h', 'e', 'm', 'e'});
    put(458, {0xFF});                    // no weapon selected
    put(568, {0xFF});                    // every chapter's ammunition due
    put(13044, {0x32, 0x00, 0, 0, 0x34, 0x12, 0, 0, 0xAB, 0xCD, 0, 0});
    put(97276, {0xEF, 0xBE, 0xAD, 0xDE});
    const uint8_t* mirror = SAVE_GetMirrorImage();
    for (uint32_t i = 0; i < kSavedMemorySize; ++i)
        ASSERT_EQ(mirror[i], expected[i]) << "byte " << i;
}

// A new game's image carries the version before any checkpoint: a save
// built from the mirror then is one this edition loads back.
TEST_F(SavedMemoryTest, ANewGameCarriesTheVersionBeforeItsFirstCheckpoint) {
    SAVE_ResetGameState(0);
    const uint8_t* mirror = SAVE_GetMirrorImage();
    EXPECT_EQ(mirror[2] | mirror[3] << 8, 3113) << "the mirror";
    EXPECT_EQ(g_savedMemoryLive[2] | g_savedMemoryLive[3] << 8, 3113) << "the live image";
    EXPECT_TRUE(SAVE_IsVersionCurrent());
}

TEST_F(SavedMemoryTest, RecordsAreSizedInWordsUpToTheLargest) {
    uint8_t* largest = SAVE_AllocRecord(SAVEREC_DATA, kSaveRecordMaxSize);
    EXPECT_EQ(SAVE_RecordSize(largest), kSaveRecordMaxSize);
    EXPECT_EQ(SAVE_RecordKind(largest), uint32_t(SAVEREC_DATA));
    uint8_t* rounded = SAVE_AllocRecord(SAVEREC_SPLINE, 13);
    EXPECT_EQ(SAVE_RecordSize(rounded), 16u);
    EXPECT_EQ(SAVE_GetRecordEnd(), kSaveRecordArea + kSaveRecordMaxSize + 16);
    EXPECT_EXIT(SAVE_AllocRecord(SAVEREC_DATA, kSaveRecordMaxSize + 1), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "save 16384 is too big! \\(type 2\\)");
    EXPECT_EXIT(SAVE_AllocRecord(7, 8), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "illegal save type 7");
}

// The area ends one byte before the sentinel: a record that would reach it
// first drops a droppable record, and is fatal when none is left.
TEST_F(SavedMemoryTest, AFullAreaDropsWhatMayBeDroppedThenStops) {
    const uint8_t* droppable = Compact(5, true);
    Compact(6, false);
    while (kSaveSentinel - SAVE_GetRecordEnd() > kSaveRecordMaxSize)
        SAVE_AllocRecord(SAVEREC_DATA, kSaveRecordMaxSize);
    const uint32_t free = kSaveSentinel - SAVE_GetRecordEnd();
    ASSERT_EQ(Offset(droppable), kSaveRecordArea);

    SAVE_AllocRecord(SAVEREC_DATA, free);
    EXPECT_EQ(SAVE_FindInstanceRecord(5), nullptr);
    EXPECT_NE(SAVE_FindInstanceRecord(6), nullptr);
    EXPECT_EQ(SAVE_GetRecordEnd(), kSaveSentinel - 16);
    EXPECT_EQ(LE_Get32(g_savedMemoryLive, kSaveSentinel), kSaveSentinelValue);
    EXPECT_EXIT(SAVE_AllocRecord(SAVEREC_SPLINE, 16), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "ran out of saved memory. needed 16, free 16.\nincrease from 97280");
}

TEST_F(SavedMemoryTest, RemovingARecordKeepsTheBufferedListOnItsRecords) {
    uint8_t* first = Compact(1, false);
    uint8_t* second = Compact(2, false);
    uint8_t* third = Compact(3, false);
    SAVE_BufferIntroRecord(third);
    SAVE_BufferIntroRecord(second);
    SAVE_BufferIntroRecord(second);  // once only
    ASSERT_EQ(SAVE_GetBufferedCount(), 2);
    EXPECT_EQ(SAVE_GetBufferedRecord(kMaxBufferedIntros - 1), third);
    EXPECT_EQ(SAVE_GetBufferedRecord(kMaxBufferedIntros - 2), second);

    SAVE_RemoveRecord(second);
    EXPECT_EQ(SAVE_GetBufferedCount(), 1);
    EXPECT_EQ(SAVE_GetBufferedRecord(kMaxBufferedIntros - 2), nullptr);
    uint8_t* moved = SAVE_GetBufferedRecord(kMaxBufferedIntros - 1);
    EXPECT_EQ(moved, second);  // the third record now lies where the second was
    EXPECT_EQ(SAVE_CompactIntroId(moved), 3);
    SAVE_RemoveRecord(first);
    EXPECT_EQ(SAVE_CompactIntroId(SAVE_GetBufferedRecord(kMaxBufferedIntros - 1)), 3);
}

// Level code hands the record to remove as a bare word: only the start of
// one of the area's records removes anything; a pointer into a record, a
// copy of one, one past the records and a low address leave the area as it
// is.
TEST_F(SavedMemoryTest, OnlyARecordOfTheAreaIsRemoved) {
    uint8_t* first = Compact(1, false);
    uint8_t* second = Compact(2, false);
    const uint32_t end = SAVE_GetRecordEnd();
    std::vector<uint8_t> copy(second, second + SAVE_RecordSize(second));
    for (uint8_t* bad : {second + 4, copy.data(), g_savedMemoryLive + end, reinterpret_cast<uint8_t*>(0x1000)}) {
        EXPECT_FALSE(SAVE_IsRecord(bad));
        SAVE_RemoveRecord(bad);
        EXPECT_EQ(SAVE_GetRecordEnd(), end);
    }
    EXPECT_TRUE(SAVE_IsRecord(first));
    EXPECT_TRUE(SAVE_IsRecord(second));
    SAVE_RemoveRecord(second);
    EXPECT_EQ(SAVE_GetRecordEnd(), Offset(second));
    EXPECT_EQ(SAVE_FindInstanceRecord(2), nullptr);
    EXPECT_FALSE(SAVE_IsRecord(second));  // now past the last record
    EXPECT_EQ(SAVE_FindInstanceRecord(1), first);
}

// A restore that fails hands its record back even while the list is full;
// only a new record past the list's end is fatal.
TEST_F(SavedMemoryTest, AFullBufferedListTakesBackItsOwnRecords) {
    std::vector<uint8_t*> records;
    for (int32_t i = 0; i < kMaxBufferedIntros + 1; ++i) records.push_back(Compact(100 + i, false));
    for (int32_t i = 0; i < kMaxBufferedIntros; ++i) SAVE_BufferIntroRecord(records[size_t(i)]);
    SAVE_BufferIntroRecord(records[7]);
    EXPECT_EQ(SAVE_GetBufferedCount(), kMaxBufferedIntros);
    EXPECT_EXIT(SAVE_BufferIntroRecord(records.back()), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "Ran out of buffered intros. Increase MAX_BUFFERED_INTROS = 416");
}

TEST_F(SavedMemoryTest, OnlyIdsTheBitmapHoldsCanBeDead) {
    struct Case {
        int32_t id;
        bool counts;
    };
    const Case cases[] = {{0, true}, {1, true}, {9183, true}, {9184, false}, {0x3FFF, false},
                          {0x4000, false}, {-1, false}, {70000, false}};
    for (const Case& c : cases) {
        SAVE_SetIntroDead(c.id, 1);
        EXPECT_EQ(SAVE_IsIntroDead(c.id), c.counts) << c.id;
        SAVE_SetIntroDead(c.id, 0);
        EXPECT_FALSE(SAVE_IsIntroDead(c.id)) << c.id;
    }
    SAVE_SetIntroDead(9183, 1);
    EXPECT_EQ(g_savedMemoryLive[kSaveDeadIntros + 1147], 0x80);
}

// A mirror is refused when its sentinel is missing or its record area does
// not chain up to the length its header gives.
TEST_F(SavedMemoryTest, DamagedMirrorsAreNotRestored) {
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
        int width;
    };
    const Case cases[] = {
        {"sentinel", kSaveSentinel, 0xDEADBEEE, 4},
        {"length past the area", kSaveRecordBytes, kSaveSentinel, 4},
        {"length inside a record", kSaveRecordBytes, 20, 4},
        {"record of no size", kSaveRecordArea + 16, kSaveRecordArea, 2},
        {"unit record whose groups run past it", kSaveRecordArea + 16 + 8, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SAVE_ResetGameState(0);
        Compact(1, false);
        uint8_t* unit = SAVE_AllocRecord(SAVEREC_UNIT, 12);
        LE_Put16(unit, kUnitRecordUnitId, 9);
        SAVE_SnapshotGameState(0);
        uint8_t* mirror = SAVE_GetMirrorImage();
        if (c.width == 4) LE_Put32(mirror, c.at, c.value);
        if (c.width == 2) LE_Put16(mirror, c.at, 0);
        if (c.width == 1) LE_Put8(mirror, c.at, c.value);
        EXPECT_FALSE(SAVE_RestoreGameState(0));
        EXPECT_LE(SAVE_GetRecordEnd(), kSaveRecordArea + 28);
        for (uint8_t* r = SAVE_FirstRecord(); r; r = SAVE_NextRecord(r)) EXPECT_GE(SAVE_RecordSize(r), 12u);
    }
    SAVE_ResetGameState(0);
    Compact(4, false);
    SAVE_SnapshotGameState(0);
    Compact(5, false);
    EXPECT_TRUE(SAVE_RestoreGameState(0));
    EXPECT_NE(SAVE_FindInstanceRecord(4), nullptr);
    EXPECT_EQ(SAVE_FindInstanceRecord(5), nullptr);
    EXPECT_EQ(SAVE_GetRecordEnd(), kSaveRecordArea + 16);
}

// A copy to the mirror without a commit (the character switch takes one)
// still notes how much of the record area it copied: a restart keeps the
// records written since the last commit.
TEST_F(SavedMemoryTest, ACopyWithoutCommitStillDescribesItsRecords) {
    Compact(1, false);
    SAVE_SnapshotGameState(0);
    Compact(2, false);
    SAVE_SnapshotGameState(1);
    Compact(3, false);
    ASSERT_TRUE(SAVE_RestoreGameState(0));
    EXPECT_NE(SAVE_FindInstanceRecord(1), nullptr);
    EXPECT_NE(SAVE_FindInstanceRecord(2), nullptr);
    EXPECT_EQ(SAVE_FindInstanceRecord(3), nullptr);
    EXPECT_EQ(SAVE_GetRecordEnd(), kSaveRecordArea + 32);
}

// Instances born by code take ids from 0x4000 up to the last one a record
// key holds; the one after is fatal.
TEST_F(SavedMemoryTest, DynamicIntroIdsStopAtTheLastAKeyHolds) {
    EXPECT_EQ(SAVE_TakeDynamicIntroId(), 0x4000);
    EXPECT_EQ(SAVE_TakeDynamicIntroId(), 0x4001);
    LE_Put16(g_savedMemoryLive, kSaveNextIntroId, 0x7FFF);
    EXPECT_EQ(SAVE_TakeDynamicIntroId(), 0x7FFF);
    EXPECT_EXIT(SAVE_TakeDynamicIntroId(), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "Ran out of intro ids for instances born by code: the last one \\(32767\\) is taken");
}

// The level music keeps as many characters as the saved game's field: a
// longer name is cut, with a warning, when the level asks for it.
TEST_F(SavedMemoryTest, TheMusicNameIsCutToItsField) {
    const std::string name(100, 'm');
    testing::internal::CaptureStderr();
    EVENT_SetMusic(slotcall::InGameMemory(name.c_str()));
    SAVE_PrepareHeader();
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_savedMemoryLive + kSaveMusicName)), std::string(63, 'm'));
    EXPECT_NE(warning.find("longer than 63 characters"), std::string::npos) << warning;
    EVENT_SetMusic(slotcall::InGameMemory(std::string(63, 'n').c_str()));
    testing::internal::CaptureStderr();
    SAVE_PrepareHeader();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_savedMemoryLive + kSaveMusicName)), std::string(63, 'n'));
}

// In the separate mode a checkpoint commits the level state the chapter
// started with, and a restart brings back the level state of the play.
TEST_F(SavedMemoryTest, TheSeparateModeKeepsTheChaptersLevelState) {
    g_savedMemoryLive[kSaveLevelCodeArea] = 11;
    SAVE_SetIntroDead(3, 1);
    SAVE_ClearLevelState(0, 1);
    EXPECT_EQ(g_savedMemoryLive[kSaveLevelCodeArea], 0);
    EXPECT_FALSE(SAVE_IsIntroDead(3));
    GAMEVAR_Set(GV_SEPARATE_MODE, 1.0f, true);

    g_savedMemoryLive[kSaveLevelCodeArea] = 22;
    SAVE_SetIntroDead(4, 1);
    SAVE_SnapshotGameState(0);
    EXPECT_EQ(SAVE_GetMirrorImage()[kSaveLevelCodeArea], 11);
    g_savedMemoryLive[kSaveLevelCodeArea] = 33;
    ASSERT_TRUE(SAVE_RestoreGameState(0));
    EXPECT_EQ(g_savedMemoryLive[kSaveLevelCodeArea], 22);
    EXPECT_TRUE(SAVE_IsIntroDead(4));
    EXPECT_FALSE(SAVE_IsIntroDead(3));
    // Keeping the level state restores the committed image as it is.
    ASSERT_TRUE(SAVE_RestoreGameState(1));
    EXPECT_EQ(g_savedMemoryLive[kSaveLevelCodeArea], 11);
    EXPECT_TRUE(SAVE_IsIntroDead(3));
}

// Unit records of the "mansion" units, of the prefixes asked for and of unit
// 0 survive a purge; data and spline records (which name no unit) too, even
// where an older record left a unit id in their bytes.
class PurgeTest : public WorldTest {
protected:
    void SetUp() override {
        for (const char* name : {"", "mansion1", "mansion", "pu2", "gr1", "grotto", "mansionX"})
            kit.rows.push_back(ObjectListDesc{name, {}});
        Open();
        SAVE_InitSavedMemory();
    }
    static void UnitRecord(int32_t id) {
        LE_Put16(SAVE_AllocRecord(SAVEREC_UNIT, 12), kUnitRecordUnitId, uint32_t(id));
    }
};

TEST_F(PurgeTest, KeepsTheMansionThePrefixesAndRecordsWithoutAUnit) {
    UnitRecord(3);
    SAVE_RemoveRecord(SAVE_FindUnitRecord(3));  // its bytes stay behind the end
    LE_Put16(SAVE_AllocRecord(SAVEREC_DATA, 12), kDataRecordIntroId, 40);
    for (int32_t id = 0; id <= 7; ++id) UnitRecord(id);
    LE_Put16(SAVE_AllocRecord(SAVEREC_SPLINE, 16), kSplineRecordIntroId, 41);
    snprintf(reinterpret_cast<char*>(g_savedMemoryLive + kSaveMusicName), kSaveMusicNameSize, "theme");

    const char* prefixes[] = {"gr"};
    SAVE_PurgeUnitRecords(1, prefixes);
    std::vector<int32_t> units;
    int32_t data = 0, splines = 0;
    for (uint8_t* r = SAVE_FirstRecord(); r; r = SAVE_NextRecord(r)) {
        if (SAVE_RecordKind(r) == SAVEREC_UNIT) units.push_back(LE_Get16(r, kUnitRecordUnitId));
        data += SAVE_RecordKind(r) == SAVEREC_DATA;
        splines += SAVE_RecordKind(r) == SAVEREC_SPLINE;
    }
    EXPECT_EQ(units, (std::vector<int32_t>{0, 1, 4}));
    EXPECT_EQ(data, 1);
    EXPECT_EQ(splines, 1);
    EXPECT_EQ(g_savedMemoryLive[kSaveMusicName], 0);
    EXPECT_EQ(memcmp(g_savedMemoryLive, SAVE_GetMirrorImage(), kSavedMemorySize), 0);
    EXPECT_EQ(LE_Get32(SAVE_GetMirrorImage(), kSaveRecordBytes), SAVE_GetRecordEnd() - kSaveRecordArea);
}

}  // namespace
