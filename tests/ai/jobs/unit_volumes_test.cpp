// The unit volumes and an enemy's membership on a loaded kit unit: six
// points along x, two area boxes (one only 300 high), the candidates'
// random start and wrap, the claims, the water test and the dump.
#include "ai/jobs/unit_volumes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ai/enemy/enemy_record.h"
#include "ai/jobs/ai_scheduler.h"
#include "ai/jobs/proximity_membership.h"
#include "ai/jobs/proximity_set.h"
#include "core/util/random.h"
#include "objects/families/water.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "tests/world/markers/wave_test_kit.h"
#include "tools/objects/physob_kit.h"
#include "world/markers/marker_format.h"
#include "world/markers/unit_markers.h"
#include "world/units/stream_units.h"

namespace {

using namespace wavetest;
using namespace worldtest;

constexpr int32_t kPoints = 6;
constexpr float kSpacing = 100.0f;

class UnitVolumesTest : public WaveTest {
public:
    UnitVolumesTest() {
        AI_CreateScheduler();
        AI_CreateProximitySet();
        AI_CreateUnitVolumes();
        UnitDesc a = Unit("alpha", 1);
        for (int32_t i = 0; i < kPoints; ++i) {
            UnitVirtualMarkerDesc p;
            p.id = uint16_t(20 + i);
            p.position = {kSpacing * float(i), 0.0f, 0.0f};
            p.navRegion = 10 + i;
            a.virtualMarkers.push_back(p);
        }
        // A 400 cube about the origin, and a box 300 high that is no place.
        a.markers = {Marker(1, {0.0f, 0.0f, 0.0f}), Marker(2, {2000.0f, 0.0f, 0.0f})};
        for (int k = 0; k < 3; ++k) {
            a.markers[0].boxMin[k] = -200;
            a.markers[0].boxMax[k] = 200;
            a.markers[1].boxMin[k] = -200;
            a.markers[1].boxMax[k] = 200;
        }
        a.markers[1].boxMin[2] = 0;
        a.markers[1].boxMax[2] = 300;
        LoadUnits({a});
        unit = STREAM_GetUnitData(1);
        object = ObjectData{};
        object.flags2 = kObjectNoAnimations | kObjectEnemy;
        object.classIndex = -1;
        object.dataBlock = reinterpret_cast<uint8_t*>(&kit.data);
        kit.data.sensingRadius = 1000;
    }
    ~UnitVolumesTest() override {
        for (auto& [record, instance] : enemies) {
            record->membership.Leave();
            instance->classData = nullptr;
        }
        enemies.clear();
        AI_DestroyUnitVolumes();
        AI_DestroyProximitySet();
        AI_DestroyScheduler();
    }

    EnemyRecord* Enemy(Vector at) {
        Instance* e = Bare(1, at, &object);
        enemies.emplace_back(std::make_unique<EnemyRecord>(e), e);
        e->classData = enemies.back().first.get();
        enemies.back().first->membership.Join();
        return enemies.back().first.get();
    }

    // The point indexes the candidates come in, with their crowd counts.
    static std::vector<int32_t> Candidates(ProximityMembership& m, std::vector<int32_t>* crowds = nullptr,
                                           int32_t capacity = 0) {
        std::vector<int32_t> order;
        m.BeginCandidates();
        CandidatePoint c;
        Instance* claimants[8];
        while (m.NextCandidate(&c, claimants, capacity, 1e9f)) {
            order.push_back(c.pointIndex);
            if (crowds) crowds->push_back(c.crowdCount);
            EXPECT_EQ(c.position.x, kSpacing * float(c.pointIndex));
            EXPECT_EQ(c.navRegion, 10 + c.pointIndex);
            EXPECT_EQ(c.area, 1);
            if (order.size() > 20) break;
        }
        return order;
    }

    StreamUnitData* unit = nullptr;
    enemytest::EnemyDataKit kit;
    ObjectData object;
    std::vector<std::pair<std::unique_ptr<EnemyRecord>, Instance*>> enemies;
};

TEST_F(UnitVolumesTest, TheLoadedUnitRegistersItsPointsAndLargeAreaBoxesOnly) {
    UnitVolume* entry = g_unitVolumes->EntryById(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->pointCount, kPoints);
    EXPECT_EQ(entry->areaCount, 1);
    EXPECT_EQ(entry->areas[0].place, &entry->areaBoxes[0]);
}

// Every point once, whatever the start: the random start draws r from the
// overlaps and the walk wraps round to where it began.
TEST_F(UnitVolumesTest, CandidatesVisitEveryPointOnceFromTheRandomStart) {
    EnemyRecord* r = Enemy(Vector(250.0f, 0.0f, 0.0f));
    ASSERT_TRUE(r->membership.active);
    std::vector<int32_t> plain;
    g_unitVolumes->BeginPairs(r->membership.owner, kVolumeSensing, false);
    UnitVolume* u;
    while (VolumeRecord* v = g_unitVolumes->NextPair(r->membership.owner, &u, kVolumeSensing))
        if (v->kind == kVolumePoint)
            plain.push_back(int32_t((static_cast<const uint8_t*>(v->place) - u->points) / sizeof(VirtualMarker)));
    std::vector<int32_t> sorted = plain;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    int32_t rotated = 0;
    for (uint32_t seed = 0; seed < 12; ++seed) {
        g_randSeed = seed * 7919u;
        const std::vector<int32_t> order = Candidates(r->membership);
        ASSERT_EQ(order.size(), plain.size()) << seed;
        // A rotation of the plain order.
        const auto start = std::find(plain.begin(), plain.end(), order[0]);
        std::vector<int32_t> expected(start, plain.end());
        expected.insert(expected.end(), plain.begin(), start);
        EXPECT_EQ(order, expected) << seed;
        if (start != plain.begin()) ++rotated;
    }
    EXPECT_GT(rotated, 0) << "no seed moved the start";
}

// Seven enemies on the same spot: the points within 200 hold six claims,
// the seventh is not recorded, and nobody counts himself.
TEST_F(UnitVolumesTest, ASeventhClaimantIsNotRecorded) {
    std::vector<EnemyRecord*> crowd;
    for (int32_t i = 0; i < 7; ++i) crowd.push_back(Enemy(Vector(0.0f, 0.0f, 0.0f)));
    struct Case {
        int32_t who, capacity, crowdAtPoint0;
    };
    const Case cases[] = {{6, 8, 6}, {0, 8, 5}, {6, 3, 3}, {6, 0, 0}};
    for (const Case& c : cases) {
        std::vector<int32_t> crowds;
        const std::vector<int32_t> order = Candidates(crowd[size_t(c.who)]->membership, &crowds, c.capacity);
        const size_t at = size_t(std::find(order.begin(), order.end(), 0) - order.begin());
        ASSERT_LT(at, order.size());
        EXPECT_EQ(crowds[at], c.crowdAtPoint0) << c.who << " " << c.capacity;
        // Point 3 lies 300 away: nobody's own box reaches it.
        const size_t far = size_t(std::find(order.begin(), order.end(), 3) - order.begin());
        EXPECT_EQ(crowds[far], 0);
    }
}

// The goal claim moves with the second ClaimPoint: the points around the
// old goal are free of it again.
TEST_F(UnitVolumesTest, ASecondClaimReleasesTheOldOne) {
    EnemyRecord* r = Enemy(Vector(-3000.0f, 0.0f, 0.0f));
    EnemyRecord* other = Enemy(Vector(-3000.0f, 0.0f, 0.0f));
    UnitVolume* entry = g_unitVolumes->EntryById(1);
    auto goalClaims = [&](int32_t point) {
        int32_t n = 0;
        for (int32_t k = 0; k < kVolumeClaims; ++k)
            n += entry->pointRecords[point].claimVolume[k] != kVolumeClaimFree &&
                 entry->pointRecords[point].claimCategory[k] == kVolumeGoalClaim;
        return n;
    };
    ASSERT_TRUE(r->membership.ClaimPoint(Vector(500.0f, 0.0f, 0.0f)));
    ASSERT_TRUE(other->membership.ClaimPoint(Vector(500.0f, 0.0f, 0.0f)));
    // Points at 300, 400 and 500 lie within 200 (their boxes are 1 wide).
    for (int32_t p = 0; p < kPoints; ++p) EXPECT_EQ(goalClaims(p), p >= 3 ? 2 : 0) << p;
    ASSERT_TRUE(r->membership.ClaimPoint(Vector(0.0f, 0.0f, 0.0f)));
    for (int32_t p = 0; p < kPoints; ++p) EXPECT_EQ(goalClaims(p), 1) << p;
    other->membership.Leave();
    for (int32_t p = 0; p < kPoints; ++p) EXPECT_EQ(goalClaims(p), p <= 2 ? 1 : 0) << p;
}

// After the dump no volume keeps a box of the unit, and the candidates end
// at once.
TEST_F(UnitVolumesTest, ADumpedUnitLeavesNoHandle) {
    EnemyRecord* r = Enemy(Vector(0.0f, 0.0f, 0.0f));
    r->membership.BeginCandidates();
    CandidatePoint c;
    ASSERT_TRUE(r->membership.NextCandidate(&c, nullptr, 0, 0.0f));
    g_unitVolumes->RemoveUnit(unit);
    for (const QueryVolume& v : g_unitVolumes->volumes)
        for (const auto& unitBoxes : v.boxes)
            for (const SapBox* box : unitBoxes) EXPECT_EQ(box, nullptr);
    EXPECT_FALSE(r->membership.NextCandidate(&c, nullptr, 0, 0.0f));
    r->membership.BeginCandidates();
    EXPECT_FALSE(r->membership.NextCandidate(&c, nullptr, 0, 0.0f));
}

// A bare instance made a water volume: its block names family 33 and its
// class data is a water record whose level is the surface.
struct BareWater {
    std::vector<uint8_t> block = PHYSOBKIT_DataBlock(kPhysobWaterVolume);
    WaterRecord record{};
    void Make(Instance* water, float level) {
        water->objectBlock = block.data();
        record.level = level;
        water->classData = &record;
    }
};

// The water test looks 300 above the feet, below the member's surface; a
// water volume put away, or one without its record, holds nobody.
TEST_F(UnitVolumesTest, TheWaterTestReadsTheSurfaceOfEachVolume) {
    EnemyRecord* r = Enemy(Vector(0.0f, 0.0f, -250.0f));  // probes at z 50
    Instance* water = Bare(1, Vector(0.0f, 0.0f, 0.0f));
    BareWater pool;
    pool.Make(water, 100.0f);
    ASSERT_TRUE(AI_AddWaterVolume(water, Vector(-1000.0f, -1000.0f, -1000.0f), Vector(1000.0f, 1000.0f, 1000.0f)));
    r->membership.Run();
    struct Case {
        float surface;
        bool away, record, submerged;
    };
    const Case cases[] = {
        {100.0f, false, true, true},  {50.0f, false, true, false}, {50.5f, false, true, true},
        {100.0f, true, true, false},  {100.0f, false, false, false},
    };
    for (const Case& c : cases) {
        pool.record.level = c.surface;
        water->flags2 = c.away ? water->flags2 | INSTANCE_FLAG2_SUSPENDED : water->flags2 & ~INSTANCE_FLAG2_SUSPENDED;
        water->classData = c.record ? &pool.record : nullptr;
        EXPECT_EQ(r->membership.UpdateSubmerged(), c.submerged) << c.surface << c.away << c.record;
        EXPECT_EQ(r->membership.submerged, c.submerged);
        if (c.submerged) EXPECT_EQ(r->membership.surfaceHeight, c.surface);
    }
    water->classData = nullptr;
    AI_RemoveWaterVolume(water);
    pool.record.level = 100.0f;
    EXPECT_FALSE(r->membership.UpdateSubmerged());
    water->objectBlock = nullptr;
}

std::vector<uint32_t> s_waterHeard;
uint64_t HearWater(Instance*, const void* message) {
    s_waterHeard.push_back(static_cast<const uint32_t*>(message)[0]);
    return 1;
}

// Under water an enemy dies held, unless its tuning carries a +236
// sub-record (whatever it holds): such an enemy belongs in water.
TEST_F(UnitVolumesTest, AnEnemyWithBehaviourTuningNeverDrowns) {
    Instance* water = Bare(1, Vector(0.0f, 0.0f, 0.0f));
    BareWater pool;
    pool.Make(water, 1000.0f);
    ASSERT_TRUE(AI_AddWaterVolume(water, Vector(-1000.0f, -1000.0f, -1000.0f), Vector(1000.0f, 1000.0f, 1000.0f)));
    TuningRecord* plain = kit.Record(0);
    TuningRecord* swimmer = kit.Record(0);
    kit.Sub(swimmer, 236, TuningBehaviourFlags{});
    struct Case {
        const char* what;
        TuningRecord* tuning;
        bool dies;
    };
    const Case cases[] = {{"no tuning", nullptr, true}, {"tuning without +236", plain, true}, {"+236", swimmer, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnemyRecord* r = Enemy(Vector(0.0f, 0.0f, -250.0f));
        r->chain.current = c.tuning;
        r->messageCallback = HearWater;
        r->membership.Run();
        s_waterHeard.clear();
        ENEMY_CheckWaterDeath(r->membership.owner);
        EXPECT_EQ(s_waterHeard, c.dies ? std::vector<uint32_t>{0x2000011u} : std::vector<uint32_t>{});
        EXPECT_EQ(r->membership.submerged, 1);
    }
    water->classData = nullptr;
    water->objectBlock = nullptr;
    AI_RemoveWaterVolume(water);
}

// The area marking flags the large box the probe stands in.
TEST_F(UnitVolumesTest, MarkAreasFlagsTheBoxHoldingTheProbe) {
    EnemyRecord* r = Enemy(Vector(0.0f, 0.0f, -250.0f));
    UnitMarker* box = &MARKER_TableRecords(unit->markers.Get())[0];
    box->flags &= ~0x20;
    r->membership.MarkAreas();
    EXPECT_TRUE(box->flags & 0x20);
}

}  // namespace
