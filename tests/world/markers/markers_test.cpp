// Markers and virtual markers across the loaded units, and the tables'
// checks when a unit loads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/pc/fatal_error.h"
#include "tests/world/markers/wave_test_kit.h"

namespace {

using namespace wavetest;
using namespace worldtest;

// Three units loaded side by side, with ids repeated on purpose: marker 5 is in alpha and beta,
// marker 8 and virtual marker 20 are in beta and gamma. The expected positions and indices in the
// tests rest on these offsets and on the order of the entries, so a change here moves them too.
class MarkersTest : public WaveTest {
public:
    MarkersTest() {
        UnitDesc a = Unit("alpha", 1, {100.0f, 0.0f, 0.0f});
        a.markers = {Marker(5, {1.0f, 2.0f, 3.0f})};
        // The third value is the starting state turned round: 10 with false begins enabled, 11
        // with true begins disabled.
        a.virtualMarkers = {{10, 0, false, {}}, {11, 0, true, {}}};
        UnitDesc b = Unit("beta", 2, {0.0f, 500.0f, 0.0f});
        b.markers = {Marker(5, {9.0f, 9.0f, 9.0f}), Marker(6, {4.0f, 0.0f, 0.0f}), Marker(8, {0.0f, 0.0f, 0.0f})};
        b.virtualMarkers = {{20, 0, false, {}}};
        UnitDesc c = Unit("gamma", 3);
        c.markers = {Marker(8, {7.0f, 0.0f, 0.0f})};
        c.virtualMarkers = {{20, 0, false, {}}};
        // The order matters: units are requested one after another, which puts beta in a lower
        // slot than gamma.
        LoadUnits({a, b, c});
    }
};

// A marker is found in the unit asked first, then in the lowest loaded slot,
// and placed with the world offset of the unit that holds it.
TEST_F(MarkersTest, MarkersAreFoundInTheUnitFirstThenInSlotOrder) {
    struct Case {
        int32_t marker, unit;
        bool found;
        Vector at;
    };
    // Marker 5 asked of alpha gives 1 + 100 = 101 in x. Alpha has no 8, so the search reaches beta
    // before gamma and gives (0, 500, 0), while gamma asked first gives its own at x 7. Unit 99 is
    // not loaded, yet the search still goes on to the slots and finds 6 in beta.
    const Case cases[] = {
        {5, 1, true, Vector(101.0f, 2.0f, 3.0f)},  {5, 2, true, Vector(9.0f, 509.0f, 9.0f)},
        {6, 1, true, Vector(4.0f, 500.0f, 0.0f)},  {8, 3, true, Vector(7.0f, 0.0f, 0.0f)},
        {8, 1, true, Vector(0.0f, 500.0f, 0.0f)},  {7, 1, false, Vector()},
        {0, 1, false, Vector()},                   {6, 99, true, Vector(4.0f, 500.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.marker << " in " << c.unit);
        // No expected position holds -1, so a call that reports success without writing the
        // position fails the comparison.
        Vector at(-1.0f, -1.0f, -1.0f);
        ASSERT_EQ(MARKER_GetWorldPosition(&at, c.marker, c.unit), c.found);
        if (!c.found) continue;
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
        EXPECT_EQ(at.z, c.at.z);
    }
    // The index counts from 0 in the unit's own table: 8 is beta's third marker.
    EXPECT_EQ(MARKER_IndexOf(Data(2), 8), 2);
    // Unlike the world position query, this lookup stays in the unit it is given, so beta's marker
    // 6 is not found through alpha.
    EXPECT_EQ(MARKER_Find(Data(1), 6, nullptr), nullptr);
}

// A marker's box as an obstacle takes it: looked for in the one unit only,
// placed with that unit's offset, its rotation as stored.
TEST_F(MarkersTest, TheBoxOfAMarkerIsReadFromItsOwnUnit) {
    Vector lo, hi, at, turn;
    ASSERT_TRUE(MARKER_GetBox(&lo, &hi, &at, &turn, 6, Data(2)));
    EXPECT_EQ(at.x, 4.0f);
    EXPECT_EQ(at.y, 500.0f);
    // The corners stay relative to the marker: with its position added, lo.x would be -46.
    EXPECT_EQ(lo.x, -50.0f);
    EXPECT_EQ(hi.z, 100.0f);
    EXPECT_EQ(turn.x, 0.0f);
    EXPECT_FALSE(MARKER_GetBox(&lo, &hi, &at, &turn, 6, Data(1)));
    EXPECT_FALSE(MARKER_GetBox(&lo, &hi, &at, &turn, 6, nullptr));
}

TEST_F(MarkersTest, VirtualMarkersSwitchInTheUnitThatHoldsThem) {
    EXPECT_TRUE(VMARKER_IsEnabled(Data(1), 10));
    EXPECT_FALSE(VMARKER_IsEnabled(Data(1), 11));
    VMARKER_Disable(Data(1), 20);  // found in beta, the lower slot
    // This form takes an index instead of an id and does not search, which lets the test tell
    // beta's 20 from gamma's.
    EXPECT_FALSE(VMARKER_IsEnabledAt(Data(2), 0));
    EXPECT_TRUE(VMARKER_IsEnabledAt(Data(3), 0));
    // Gamma holds a 20 of its own, so that one is switched and beta's stays off, as checked below.
    VMARKER_Enable(Data(3), 20);
    VMARKER_Enable(Data(1), 11);
    EXPECT_TRUE(VMARKER_IsEnabled(Data(1), 11));
    EXPECT_FALSE(VMARKER_IsEnabled(Data(2), 20));
    // An id that no loaded unit holds ends the program instead of answering false; the death test
    // runs the call in a child process.
    EXPECT_EXIT(VMARKER_IsEnabled(Data(1), 99), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "Vmarker 99 does not exist in current or adjacent unit!");
}

// A marker turned a quarter about z: its box (x -10..10, y -20..20, z 0..5)
// lies across the world's x axis.
TEST(MarkerBoxTest, TheBoxTurnsWithTheMarker) {
    UnitMarker m{};
    m.position[0] = 100.0f;
    m.rotation[2] = float(M_PI / 2);
    m.boxMin[0] = -10, m.boxMin[1] = -20, m.boxMin[2] = 0;
    m.boxMax[0] = 10, m.boxMax[1] = 20, m.boxMax[2] = 5;
    struct Case {
        Vector point;
        bool inside;
    };
    // After the turn, world x runs along the box's 20-unit half length and world y along its
    // 10-unit one. So 119 is 19 out and inside, 121 is 21 out and outside; likewise 9 and 11 in y.
    // The point at z 5 lies on the top face, which counts as inside.
    const Case cases[] = {{Vector(100.0f, 0.0f, 0.0f), true},   {Vector(119.0f, 0.0f, 5.0f), true},
                          {Vector(121.0f, 0.0f, 2.0f), false},  {Vector(100.0f, 9.0f, 2.0f), true},
                          {Vector(100.0f, 11.0f, 2.0f), false}, {Vector(100.0f, 0.0f, 6.0f), false}};
    for (const Case& c : cases) EXPECT_EQ(MARKER_ContainsPoint(c.point, nullptr, &m), c.inside) << c.point.x << " " << c.point.y;
    Vector low, high;
    MARKER_GetWorldBox(&low, &high, &m, Vector(0.0f, 0.0f, 10.0f));
    // The turn swaps the extents to 100 ± 20 in x and 0 ± 10 in y, and the offset lifts z from
    // 0..5 to 10..15. A float quarter turn is not exact, hence the tolerance.
    EXPECT_NEAR(low.x, 80.0f, 1e-4f);
    EXPECT_NEAR(high.x, 120.0f, 1e-4f);
    EXPECT_NEAR(low.y, -10.0f, 1e-4f);
    EXPECT_NEAR(high.y, 10.0f, 1e-4f);
    EXPECT_NEAR(low.z, 10.0f, 1e-4f);
    EXPECT_NEAR(high.z, 15.0f, 1e-4f);
}

TEST_F(MarkersTest, OccupiedMarksLastOneFrame) {
    MARKER_MarkIfContains(Vector(4.0f, 500.0f, 50.0f), MARKER_IndexOf(Data(2), 6), 2);
    // Marker 8 stands at y 500 in the world, so this point misses it by 500, though it is close to
    // the marker's position as stored.
    MARKER_MarkIfContains(Vector(4.0f, 0.0f, 50.0f), MARKER_IndexOf(Data(2), 8), 2);  // outside
    EXPECT_TRUE(MARKER_IsOccupied(Data(2), 6));
    EXPECT_FALSE(MARKER_IsOccupied(Data(2), 8));
    // Marks stay until this call, so a frame's queries have to come before it.
    MARKER_ClearOccupied();
    EXPECT_FALSE(MARKER_IsOccupied(Data(2), 6));
}

// Sector 0 begins at a heading of pi/2 (facing +x); 32 sectors a turn.
TEST(MarkerSectorTest, HeadingsFallInTheirSectors) {
    struct Case {
        Vector direction;
        uint32_t masks[2];
        bool admitted;
    };
    // A sector spans pi/16, so -x, half a turn from +x, is the border between sectors 15 and 16,
    // and the small y picks the side. The last case offers only bit 15 to a heading in sector 16
    // and is refused.
    const Case cases[] = {
        {Vector(1.0f, 0.01f, 0.0f), {1u, 0u}, true},         // just past pi/2
        {Vector(1.0f, -0.01f, 0.0f), {0u, 1u << 31}, true},  // just before: the last sector
        {Vector(-1.0f, 0.01f, 0.0f), {1u << 15, 0u}, true},  // just before 3pi/2
        {Vector(-1.0f, -0.01f, 0.0f), {1u << 16, 0u}, true},
        {Vector(-1.0f, -0.01f, 0.0f), {1u << 15, 0u}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(MARKER_HeadingInSectors(c.direction, c.masks), c.admitted);
}

// Damaged marker and wave tables end the load with a message naming the unit.
TEST_F(WaveTest, DamagedTablesEndWithAMessageNamingTheUnit) {
    const auto word = [](UnitFile& f, uint32_t at, uint32_t value) { f.Section().PutWord(at, value); };
    // Each case describes a sound unit, then overwrites one word of the built file. The relation
    // moved by 4 still points into a real wave record, so it takes an exact match with a record's
    // start to catch it; the spawn type moved by 2 breaks alignment.
    const BadUnitCase cases[] = {
        {"marker count", [](UnitDesc* u) { u->markers = {Marker(1, {})}; },
         [&](UnitFile& f) { word(f, f.markers, 100000); }, "Bad data in unit bad: marker table lies outside"},
        {"wave relation", [](UnitDesc* u) { u->waves = {Wave(1, 1, 1), Wave(2, 1, 1)}; u->waves[0].children = {1}; },
         [&](UnitFile& f) { word(f, f.waveRecords[0] + sizeof(AttackWave), f.waveRecords[0] + 4); },
         "Bad data in unit bad: attack-wave relation is not one of the unit's waves"},
        {"wave named twice",
         [](UnitDesc* u) {
             u->signals = {Signal(1)};
             // Two waves are needed so that the table has a second entry to redirect to the first
             // record.
             u->waves = {Wave(1, 1, 1), Wave(2, 1, 1)};
             u->waves[0].signals[0] = 0;
             u->waves[1].signals[0] = 0;
         },
         [&](UnitFile& f) { word(f, f.waves + sizeof(MarkerTableHead) + 4 + 4, f.waveRecords[0]); },
         "Bad data in unit bad: attack wave is named twice in the wave table"},
        {"wave signal",
         [](UnitDesc* u) {
             u->signals = {Signal(1)};
             u->waves = {Wave(1, 1, 1)};
             // The second signal is filled because the damage lands 4 bytes into the signals, on
             // that same entry.
             u->waves[0].signals[1] = 0;
         },
         [&](UnitFile& f) { word(f, f.waveDefinitions[0] + offsetof(WaveDefinition, signals) + 4, f.signals + 8); },
         "Bad data in unit bad: attack-wave signal is not one of the unit's signals"},
        {"circles", [](UnitDesc* u) { u->waves = {Wave(1, 1, 1)}; },
         [&](UnitFile& f) { word(f, f.waveRecords[0] + offsetof(AttackWave, circleCount), 7); },
         "Bad data in unit bad: attack wave has more zones"},
        {"spawn type", [](UnitDesc* u) { u->waves = {Wave(1, 1, 1, {SpawnType(kEnemy, {1})})}; },
         [&](UnitFile& f) { word(f, f.waveDefinitions[0] + sizeof(WaveDefinition), f.waveDefinitions[0] + 2); },
         "Bad data in unit bad: attack-wave spawn type is misaligned"},
    };
    for (const BadUnitCase& c : cases) ExpectLoadFails(c);
}

}  // namespace
