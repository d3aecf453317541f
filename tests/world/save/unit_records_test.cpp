// Instance and unit records: a checkpoint round trip through dumping and
// loading a unit again, the records each instance gets, and what a unit
// record keeps.
#include <gtest/gtest.h>

#include "core/loop/game_frame.h"
#include "platform/pc/fatal_error.h"
#include "tests/world/markers/wave_test_kit.h"
#include "world/instance/object_classes.h"
#include "world/markers/attack_wave_update.h"
#include "world/save/saved_records.h"
#include "world/save/unit_records.h"

namespace {

using namespace wavetest;
using namespace worldtest;

constexpr int32_t kGuard = 50;
constexpr int32_t kStatue = 51;

ObjectDesc Flagged(const char* name, int32_t id, uint32_t flags, uint32_t flags2) {
    ObjectDesc o = Object(name, id);
    o.flags = flags;
    o.flags2 = flags2;
    return o;
}

class UnitRecordsTest : public WaveTest {
public:
    UnitRecordsTest() {
        kit.objects.push_back(Flagged("guard", kGuard, 0, kObjectEnemy));
        kit.objects.push_back(Flagged("statue", kStatue, kObjectSavesFlags | kObjectPhysical, 0));
    }

    // The hall: a guard and a statue placed by intros, a group, 33 virtual
    // markers, and a wave of two grunts spawned at marker 1.
    static UnitDesc Hall() {
        UnitDesc u = Unit("hall", 1, {100.0f, 0.0f, 0.0f});
        u.objectIds = {kGuard, kStatue, kEnemy};
        u.intros = {{kGuard, 10, {10.0f, 0.0f, 0.0f}, 0}, {kStatue, 11, {20.0f, 0.0f, 0.0f}, 0}};
        u.groups = {{7, 0, {1.0f, 1.0f, 1.0f}, false}};
        for (uint16_t i = 0; i < 33; ++i)
            u.virtualMarkers.push_back({uint16_t(100 + i), kVirtualMarkerStartsOn, false, {}});
        u.virtualMarkers[5].flags |= kVirtualMarkerNotSaved;
        u.markers = {Marker(1, {50.0f, 0.0f, 0.0f})};
        u.waves = {Wave(9, 2, 2, {SpawnType(kEnemy, {1})})};
        return u;
    }

    static StreamUnit* Slot(int32_t unitId) { return STREAM_FindUnit(unitId); }
    static void Births() { GAMELOOP_UpdateUnitIntros(); }
    void Reload(const char* name) {
        LoadStart(name);
        PumpUntilIdle();
        Births();
    }
    static void DumpAll() {
        for (StreamUnit& slot : g_streamUnits)
            if (slot.state == UNITSTATE_LOADED) STREAM_DumpUnit(&slot, true);
        STREAM_FlushPendingReleases();
    }
};

// Move an intro's instance and a group, spawn a wave member, change markers,
// take a checkpoint, dump the unit and load it again.
TEST_F(UnitRecordsTest, ACheckpointSurvivesTheUnitBeingDumpedAndLoadedAgain) {
    LoadUnits({Hall()});
    Births();
    Instance* guard = INSTANCE_FindByIntroId(10);
    ASSERT_NE(guard, nullptr);
    INSTANCE_SetPosition(guard, Vector(130.0f, 5.0f, 6.0f));
    GeometryGroup& group = Slot(1)->data->geometry->groups[0];
    group.offset = Vector(2.0f, 3.0f, 4.0f, 0.0f);
    VMARKER_Disable(Data(1), 100);
    VMARKER_Disable(Data(1), 132);
    VMARKER_Disable(Data(1), 105);  // not saved: back on at the checkpoint
    Slot(1)->stateValue = -3;

    ATTACKWAVE_UpdateUnit(Slot(1));
    AttackWave* wave = WaveOf(1, 9);
    const int32_t memberId = WAVE_Members(wave)[0].member;
    Instance* member = INSTANCE_FindByIntroId(memberId);
    ASSERT_NE(member, nullptr);
    EXPECT_NE(member->flags2 & INSTANCE_FLAG2_NOT_SAVED, 0u);
    ATTACKWAVE_Hold(wave);  // changed: the live member counts as still to come

    SAVE_SnapshotGameState(0);
    EXPECT_EQ(SAVE_FindInstanceRecord(memberId), nullptr);
    const uint8_t* compact = SAVE_FindInstanceRecord(10);
    ASSERT_NE(compact, nullptr);
    EXPECT_EQ(SAVE_RecordKind(compact), uint32_t(SAVEREC_COMPACT));
    EXPECT_EQ(SAVE_RecordSize(compact), 28u);                         // moved, not turned
    EXPECT_EQ(SAVE_GetFloat3(compact, kCompactRecordBody).x, 30.0f);  // from the unit's world offset
    const uint8_t* unit = SAVE_FindUnitRecord(1);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(LE_Get8(unit, kUnitRecordGroupCount), 1u);
    EXPECT_EQ(LE_Get8(unit, kUnitRecordWaveCount), 1u);
    EXPECT_EQ(LE_Get8(unit, kUnitRecordWordCount), 2u);
    EXPECT_EQ(LE_Get8(unit, kUnitRecordBody + 16 + 5), 2u);

    DumpAll();
    EXPECT_EQ(SAVE_FindInstanceRecord(memberId), nullptr);
    ASSERT_EQ(g_instanceActiveList, nullptr);
    Reload("hall");

    guard = INSTANCE_FindByIntroId(10);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->position.x, 130.0f);
    EXPECT_EQ(guard->position.y, 5.0f);
    int32_t guards = 0;
    for (Instance* i = g_instanceActiveList; i; i = i->next) guards += i->introId == 10;
    EXPECT_EQ(guards, 1);
    const GeometryGroup& again = Slot(1)->data->geometry->groups[0];
    EXPECT_EQ(again.offset.y, 3.0f);
    EXPECT_EQ(again.position.x, 3.0f);  // the file's place plus the displacement
    EXPECT_FALSE(VMARKER_IsEnabled(Data(1), 100));
    EXPECT_FALSE(VMARKER_IsEnabled(Data(1), 132));
    EXPECT_TRUE(VMARKER_IsEnabled(Data(1), 105));
    EXPECT_TRUE(VMARKER_IsEnabled(Data(1), 101));
    EXPECT_EQ(Slot(1)->stateValue, -3);
    wave = WaveOf(1, 9);
    EXPECT_EQ(wave->remaining, 2);
    EXPECT_NE(wave->flags & kWaveOnHold, 0);
    ATTACKWAVE_Release(wave);
    ATTACKWAVE_UpdateUnit(Slot(1));
    EXPECT_EQ(ATTACKWAVE_CountLive(wave), 1);
}

// A statue pushed back to exactly where its intro placed it keeps no place
// in its record, only its flags and its data block.
TEST_F(UnitRecordsTest, AnInstanceBackAtItsIntroKeepsACompactRecord) {
    LoadUnits({Hall()});
    Births();
    Instance* statue = INSTANCE_FindByIntroId(11);
    ASSERT_NE(statue, nullptr);
    // The physical family answers its saved flags as plain instances do.
    statue->queryHandler = INSTANCE_DefaultQuery;
    EXPECT_EQ(SAVE_ChooseInstanceRecord(statue), SAVERECORD_COMPACT);
    const Vector home = statue->position;
    INSTANCE_SetPosition(statue, Vector(1.0f, 2.0f, 3.0f));
    INSTANCE_SetPosition(statue, home);
    SAVE_WriteInstanceRecord(statue);
    const uint8_t* r = SAVE_FindInstanceRecord(11);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(SAVE_RecordSize(r), 16u + 8u);
    EXPECT_EQ(LE_Get32(r, kCompactRecordKey), 11u << kCompactKeyIntroShift);
    EXPECT_EQ(LE_Get32(r, kCompactRecordFlags), statue->flags);
    EXPECT_EQ(LE_Get32(r, kCompactRecordBody), statue->flags);  // the block: its saved flags
    EXPECT_EQ(SAVE_FindDataRecord(statue), nullptr);            // the compact record replaced it
}

// An instance carried into the neighbouring unit is saved as a full record
// of that unit and comes back only with it.
TEST_F(UnitRecordsTest, AnInstanceInAnotherUnitComesBackWithThatUnit) {
    UnitDesc next = Unit("next", 2, {0.0f, 1000.0f, 0.0f});
    next.objectIds = {kGuard};
    LoadUnits({Hall(), next});
    Births();
    Instance* guard = INSTANCE_FindByIntroId(10);
    INSTANCE_SetUnit(guard, 2);
    INSTANCE_SetPosition(guard, Vector(0.0f, 1010.0f, 0.0f));
    EXPECT_EQ(SAVE_ChooseInstanceRecord(guard), SAVERECORD_FULL);
    SAVE_SnapshotGameState(0);
    const uint8_t* full = SAVE_FindInstanceRecord(10);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(LE_Get16(full, kFullRecordUnitId), 2u);
    EXPECT_EQ(LE_Get16(full, kFullRecordHomeUnitId), 1u);
    EXPECT_EQ(SAVE_GetFloat3(full, kFullRecordPosition).y, 10.0f);

    DumpAll();
    Reload("hall");
    EXPECT_EQ(INSTANCE_FindByIntroId(10), nullptr);
    STREAM_RequestUnit("next");
    PumpUntilIdle();
    Births();
    guard = INSTANCE_FindByIntroId(10);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->unitId, 2);
    EXPECT_EQ(guard->position.y, 1010.0f);
}

// A unit keeps a record only while something of it differs from its data,
// or its geometry says it has one.
TEST_F(UnitRecordsTest, AnUnchangedUnitKeepsNoRecord) {
    LoadUnits({Hall()});
    StreamUnit* slot = Slot(1);
    struct Case {
        const char* what;
        void (*change)(StreamUnit*);
        bool recorded;
    };
    const Case cases[] = {
        {"nothing", [](StreamUnit*) {}, false},
        {"a marker that is not saved", [](StreamUnit* s) { VMARKER_Disable(s->data, 105); }, false},
        {"a marker", [](StreamUnit* s) { VMARKER_Disable(s->data, 106); }, true},
        {"a wave on hold", [](StreamUnit* s) { ATTACKWAVE_Hold(ATTACKWAVE_Find(s->data, 9)); }, true},
        {"the geometry's flags", [](StreamUnit* s) { s->data->geometry->flags |= 0x2; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(slot);
        SAVE_WriteUnitRecord(1, slot->data);
        EXPECT_EQ(SAVE_FindUnitRecord(1) != nullptr, c.recorded);
        VMARKER_Enable(slot->data, 106);
        ATTACKWAVE_Find(slot->data, 9)->flags = 0;
        slot->data->geometry->flags = 0;
    }
}

// A record from a saved game may name groups and marker words the unit does
// not have: those are passed over, the rest applied.
TEST_F(UnitRecordsTest, ARecordLargerThanItsUnitIsAppliedWhereItFits) {
    LoadUnits({Hall()});
    uint8_t* r = SAVE_AllocRecord(SAVEREC_UNIT, kUnitRecordBody + 2 * kUnitRecordGroupSize + 3 * 4);
    LE_Put16(r, kUnitRecordUnitId, 1);
    LE_PutFloat(r, kUnitRecordHeight, 5.0f);
    LE_Put8(r, kUnitRecordGroupCount, 2);
    LE_Put8(r, kUnitRecordWordCount, 3);
    SAVE_PutFloat3(r, kUnitRecordBody, Vector(1.0f, 0.0f, 0.0f));
    LE_Put32(r, kUnitRecordBody + 12, 99);  // no such group
    SAVE_PutFloat3(r, kUnitRecordBody + 16, Vector(4.0f, 0.0f, 0.0f));
    LE_Put32(r, kUnitRecordBody + 28, 0);
    for (uint32_t w = 0; w < 3; ++w) LE_Put32(r, kUnitRecordBody + 32 + 4 * w, 0xFFFFFFFFu);
    StreamUnit* slot = Slot(1);
    SAVE_RestoreUnitRecord(slot);
    EXPECT_EQ(slot->data->geometry->groups[0].offset.x, 4.0f);
    EXPECT_EQ(slot->data->height, 5.0f);
    EXPECT_FALSE(VMARKER_IsEnabled(Data(1), 132));
    EXPECT_EQ(slot->data->geometry->flags & 3u, 3u);
}

// The counts of a unit record are signed bytes: a unit with more moved
// groups than that is a data fault, not a record that lies.
TEST_F(UnitRecordsTest, AUnitBeyondTheRecordsCountsIsFatal) {
    UnitDesc big = Unit("big", 3);
    for (int32_t g = 1; g <= 128; ++g) big.groups.push_back({g, 0, {}, false});
    LoadUnits({big});
    UnitGeometry* geometry = Slot(3)->data->geometry;
    geometry->flags |= 0x1;
    for (int32_t g = 0; g < 127; ++g) geometry->groups[g].offset.x = 1.0f;
    SAVE_WriteUnitRecord(3, Slot(3)->data);
    EXPECT_EQ(LE_Get8(SAVE_FindUnitRecord(3), kUnitRecordGroupCount), 127u);
    geometry->groups[127].offset.x = 1.0f;
    EXPECT_EXIT(SAVE_WriteUnitRecord(3, Slot(3)->data), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "Bad data in unit big: 128 moved geometry groups do not fit its saved record \\(at most 127\\)");
}

}  // namespace
