// The enemy's tactical module in a loaded unit: zones placed at markers,
// stations and routes from markers and from the enemy's attack wave, the
// remembered pairs and goals, the activity steps and the meter.
#include <cmath>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "world/instance/instance_messages.h"
#include "ai/enemy/stations.h"
#include "ai/jobs/ai_scheduler.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "tests/world/markers/wave_test_kit.h"
#include "world/save/profile_data.h"

namespace {

using namespace wavetest;
using namespace worldtest;

constexpr int32_t kCircleMarker = 10;
constexpr int32_t kSecondMarker = 11;
constexpr int32_t kBoxMarker = 12;
constexpr int32_t kMissingMarker = 99;
constexpr int32_t kWaveId = 100;

class TacticalWorldTest : public WaveTest {
public:
    TacticalWorldTest() {
        AI_CreateScheduler();
        UnitDesc a = Unit("alpha", 1, {0.0f, 0.0f, 0.0f});
        a.markers = {Marker(kCircleMarker, {1000.0f, 0.0f, 0.0f}), Marker(kSecondMarker, {1000.0f, 400.0f, 0.0f}),
                     Marker(kBoxMarker, {0.0f, 2000.0f, 0.0f})};
        // The box turned a quarter to the left: its width lies along y.
        a.markers[2].rotation = {0.0f, 0.0f, float(M_PI / 2)};
        a.markers[1].kindIndex = 7;
        a.waves = {Wave(kWaveId, 4, 3)};
        LoadUnits({a});
        object = ObjectData{};
        object.flags2 = kObjectNoAnimations | kObjectEnemy;
        object.classIndex = -1;
        object.dataBlock = reinterpret_cast<uint8_t*>(&kit.data);
        enemy = Bare(1, Vector(1000.0f, -500.0f, 0.0f), &object);
        record = new EnemyRecord(enemy);
        enemy->classData = record;
        m = &record->tactical;
    }
    ~TacticalWorldTest() override {
        delete record;
        enemy->classData = nullptr;
        AI_DestroyScheduler();
    }

    enemytest::EnemyDataKit kit;
    ObjectData object;
    Instance* enemy;
    EnemyRecord* record;
    TacticalModule* m;
};

TEST_F(TacticalWorldTest, ACircleWidensToItsOuterRadiusOnceTheReferenceIsInside) {
    const Vector far(5000.0f, 0.0f, 0.0f);
    EXPECT_TRUE(m->IsPointInZone(far, far));  // no zone: everywhere
    m->AddZoneCircle(kCircleMarker, 1, 200, 400);
    m->AddZoneCircle(kMissingMarker, 1, 200, 400);  // cannot be placed
    ASSERT_EQ(m->circleCount, 1);
    struct Case {
        Vector candidate, reference;
        bool inside;
    } cases[] = {
        {Vector(1300, 0, 0), far, false},             // 300 out, beyond the inner 200
        {Vector(1300, 0, 0), Vector(1350, 0, 0), true},  // the reference is inside 400
        {Vector(1150, 0, 0), far, true},
        {Vector(1150, 0, 319), far, true},
        {Vector(1150, 0, 320), Vector(1000, 0, 0), false},  // too high above the marker
        {Vector(1150, 0, -330), far, false},
        {Vector(1300, 0, 0), Vector(1100, 0, 5000), true},  // the reference has no height limit
        {Vector(1000, 399, 0), Vector(1000, 399, 0), true},
        {Vector(1000, 401, 0), Vector(1000, 399, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m->IsPointInZone(c.candidate, c.reference), c.inside)
            << "(" << c.candidate.x << ", " << c.candidate.y << ", " << c.candidate.z << ") from ("
            << c.reference.x << ", " << c.reference.y << ", " << c.reference.z << ")";
    // A second radius below the inner one leaves one radius.
    m->AddZoneCircle(kSecondMarker, 1, 300, 100);
    EXPECT_TRUE(m->IsPointInZone(Vector(1000, 699, 0), far));
    EXPECT_FALSE(m->IsPointInZone(Vector(1000, 701, 0), Vector(1000, 650, 0)));
}

TEST_F(TacticalWorldTest, ABoxTestsAlongItsOwnTurnedAxes) {
    m->AddZoneBox(kBoxMarker, 1, 200, 100, 400, 300);
    ASSERT_EQ(m->boxCount, 1);
    const Vector far(5000.0f, 0.0f, 0.0f);
    // Turned a quarter to the left, world y is the box's width (half 100,
    // outer 200) and world x its depth (half 50, outer 150).
    EXPECT_TRUE(m->IsPointInZone(Vector(0, 2090, 0), far));
    EXPECT_FALSE(m->IsPointInZone(Vector(0, 2110, 0), far));
    EXPECT_FALSE(m->IsPointInZone(Vector(90, 2000, 0), far));
    const Vector insideOuter(0.0f, 2150.0f, 0.0f);
    EXPECT_TRUE(m->IsPointInZone(Vector(90, 2000, 0), insideOuter));
    EXPECT_TRUE(m->IsPointInZone(Vector(0, 2190, 0), insideOuter));
    EXPECT_FALSE(m->IsPointInZone(Vector(0, 2190, 320), insideOuter));
    EXPECT_FALSE(m->IsPointInZone(Vector(160, 2000, 0), insideOuter));
}

TEST_F(TacticalWorldTest, AHalfPlaneExcludesCirclesAndBoxesAndFacesTheEnemy) {
    m->AddZoneCircle(kCircleMarker, 1, 200, 400);
    m->SetZoneHalfPlane(enemy, kCircleMarker, 1);
    EXPECT_EQ(m->halfPlaneCount, 0);
    m->ClearZone();
    // The enemy stands south of the marker (-y): that side is inside.
    m->SetZoneHalfPlane(enemy, kCircleMarker, 1);
    ASSERT_EQ(m->halfPlaneCount, 1);
    const Vector here = enemy->position;
    EXPECT_TRUE(m->IsPointInZone(Vector(0, -10, 900), here));
    EXPECT_FALSE(m->IsPointInZone(Vector(3000, 10, 0), here));
    m->AddZoneCircle(kCircleMarker, 1, 200, 400);
    m->AddZoneBox(kBoxMarker, 1, 200, 100, 400, 300);
    EXPECT_EQ(m->circleCount + m->boxCount, 0);
    // From the north side the same marker keeps the north.
    m->ClearZone();
    enemy->position = Vector(1000.0f, 500.0f, 0.0f);
    m->SetZoneHalfPlane(enemy, kCircleMarker, 1);
    EXPECT_TRUE(m->IsPointInZone(Vector(0, 10, 0), enemy->position));
    EXPECT_FALSE(m->IsPointInZone(Vector(0, -10, 0), enemy->position));
}

TEST_F(TacticalWorldTest, StationsFromMarkersNeedTheirFirstMarkerAndALookPointIsOptional) {
    StationList& s = record->stations;
    struct Case {
        StationMarkerSpec markers;
        bool added;
        bool usable;
    } cases[] = {
        {{kCircleMarker, 1, kSecondMarker, 1, 3, 8, 2}, true, true},
        {{kCircleMarker, 1, -1, 1, 3, 8, 2}, true, false},
        {{kCircleMarker, 1, kSecondMarker, 0, 3, 8, 2}, true, false},  // no unit for the look point
        {{kCircleMarker, 1, kMissingMarker, 1, 3, 8, 2}, true, false},
        {{kMissingMarker, 1, kSecondMarker, 1, 3, 8, 2}, false, false},
    };
    for (const Case& c : cases) {
        const int32_t before = s.count;
        EXPECT_EQ(s.AddFromMarkers(c.markers), c.added) << c.markers.firstMarker << " " << c.markers.secondMarker;
        if (!c.added) {
            EXPECT_EQ(s.count, before);
            continue;
        }
        StationEntry e;
        ASSERT_TRUE(s.GetEntry(&e, before));
        instancetest::ExpectNear(e.first, Vector(1000.0f, 0.0f, 0.0f), 0.0f);
        EXPECT_EQ(e.usable != 0, c.usable);
        instancetest::ExpectNear(e.second, c.usable ? Vector(1000.0f, 400.0f, 0.0f) : Vector(), 0.0f);
        EXPECT_EQ(e.duration, 3);
        EXPECT_EQ(e.animation, 8);
        EXPECT_EQ(e.animationMode, 2);
    }
}

TEST_F(TacticalWorldTest, WithoutAnOwnRouteTheWaveMembersAnswer) {
    const int32_t index = ATTACKWAVE_IndexOf(Data(1), kWaveId);
    record->markerList = index;
    record->markerListContext = 5;
    const int32_t posts[][5] = {{kSecondMarker, 1, 7, 11, 22}, {kBoxMarker, 1, 2, 33, 44}};
    for (const auto& p : posts) ATTACKWAVE_AddPost(kWaveId, 1, p);
    ASSERT_EQ(ENEMY_GetWaveMemberCount(enemy), 2);
    struct Case {
        int32_t index;
        int32_t kind, id, param;
        bool point;
        Vector at;
    } cases[] = {
        {0, 1, 11, 22, true, Vector(1000, 400, 0)},  // member id 7 counts as kind 1
        {1, 2, 33, 44, true, Vector(0, 2000, 0)},
        {2, 0, -1, 0, false, Vector()},  // past the members
    };
    for (const Case& c : cases) {
        m->routeIndex = c.index;
        EXPECT_EQ(ENEMY_GetRouteKind(enemy), c.kind) << c.index;
        EXPECT_EQ(ENEMY_GetRouteId(enemy), c.id) << c.index;
        EXPECT_EQ(ENEMY_GetRouteParam(enemy, true), c.param) << c.index;
        EXPECT_EQ(ENEMY_GetRouteParam(enemy, false), 150);
        Vector at;
        int32_t unit = 0;
        EXPECT_EQ(ENEMY_GetRoutePoint(&at, &unit, enemy), c.point) << c.index;
        if (c.point) {
            instancetest::ExpectNear(at, c.at, 0.0f);
            EXPECT_EQ(unit, 1);
        }
    }
    // An own route takes over: kind 7 counts as 1, an index past it gives 0.
    m->AddRoutePoint(kCircleMarker, 1, 7, 5, 6);
    m->AddRoutePoint(kMissingMarker, 1, 2, 5, 6);
    ASSERT_EQ(m->routeCount, 1);
    m->routeIndex = 0;
    EXPECT_EQ(ENEMY_GetRouteKind(enemy), 1);
    EXPECT_EQ(ENEMY_GetRouteId(enemy), 5);
    EXPECT_EQ(ENEMY_GetRouteParam(enemy, true), 6);
    m->routeIndex = 1;
    EXPECT_EQ(ENEMY_GetRouteKind(enemy), 0);
    EXPECT_EQ(ENEMY_GetRouteId(enemy), -1);
    EXPECT_EQ(ENEMY_GetRouteParam(enemy, true), 0);
}

TEST_F(TacticalWorldTest, LeavingTheWaveFreesTheMemberSlotAndForgetsTheWave) {
    AttackWave* wave = WaveOf(1, kWaveId);
    enemy->introId = 321;
    Seat(wave, 1, enemy);
    record->markerList = ATTACKWAVE_IndexOf(Data(1), kWaveId);
    record->markerListContext = 5;
    ENEMY_LeaveWave(enemy);
    EXPECT_EQ(WAVE_Members(wave)[1].member, kWaveSlotFree);
    EXPECT_EQ(record->markerList, -1);
    EXPECT_EQ(int32_t(record->markerListContext), -1);
    EXPECT_EQ(ENEMY_GetWaveMemberCount(enemy), 0);
    // Without a wave the area test passes everything.
    EXPECT_TRUE(ENEMY_TestWaveArea(enemy, Vector(1e6f, 0, 0), enemy->position));
}

// The kind byte of a marker of the enemy's unit; none for a marker without
// one, a missing marker, or -1 with no marker toward a target.
TEST_F(TacticalWorldTest, AMarkersKindByteIsFoundByIdInTheEnemysUnit) {
    EXPECT_EQ(ENEMY_GetMarkerByte46(kSecondMarker, enemy), 7);
    EXPECT_EQ(ENEMY_GetMarkerByte46(kCircleMarker, enemy), 255);
    EXPECT_EQ(ENEMY_GetMarkerByte46(kMissingMarker, enemy), 255);
    EXPECT_EQ(ENEMY_GetMarkerByte46(-1, enemy), 255);
}

// Off the mesh no target is reachable by path; an enemy still counts it
// reachable with a weighted path-free attack, with flag 0x1, or with flag
// 0x2 while it stands in water.
TEST_F(TacticalWorldTest, AnEnemyOffTheMeshReachesOnlyByItsAttacksOrFlags) {
    struct Case {
        const char* name;
        int32_t attackSlot;  // 0 none
        int16_t weight;
        uint32_t flags;
        uint8_t submerged;
        bool reaches;
    } cases[] = {
        {"nothing", 0, 0, 0, 0, false},
        {"path-free attack", 132, 1, 0, 0, true},
        {"path-free attack without weight", 88, 0, 0, 0, false},
        {"chosen attack only", 100, 5, 0, 0, false},
        {"anything", 0, 0, 0x1, 0, true},
        {"in water, standing in it", 0, 0, 0x2, 1, true},
        {"in water, standing dry", 0, 0, 0x2, 0, false},
    };
    for (const Case& c : cases) {
        TuningRecord* base = kit.Record(0);
        kit.List({base}, base);
        if (c.attackSlot) {
            EnemyAttackRecord a{};
            a.weight = c.weight;
            kit.Sub(base, c.attackSlot, a);
        }
        if (c.flags) kit.Sub(base, 236, TuningBehaviourFlags{c.flags, {}, 0});
        record->chain.current = base;
        record->membership.submerged = c.submerged;
        EXPECT_EQ(ENEMY_CanReachBestTarget(enemy), c.reaches) << c.name;
    }
    record->membership.submerged = 0;
}

// With the behaviour flag that lets it reach anything, engaging turns on
// where the target stands: inside the zone and the wave's area.
TEST_F(TacticalWorldTest, AnEnemyEngagesOnlyATargetInsideItsZone) {
    TuningRecord* base = kit.Record(0);
    kit.List({base}, base);
    record->chain.current = base;
    Instance* target = Bare(1, Vector(1100.0f, 0.0f, 0.0f));
    EXPECT_FALSE(ENEMY_CanReachBestTarget(enemy));
    EXPECT_FALSE(ENEMY_CanEngageBestTarget(enemy, 0.0f));  // no target, no mesh
    kit.Sub(base, 236, TuningBehaviourFlags{1, {}, 0});
    EXPECT_TRUE(ENEMY_CanReachBestTarget(enemy));
    EXPECT_FALSE(ENEMY_CanEngageBestTarget(enemy, 0.0f));  // still no target
    PerceptionTarget& seen = record->perception.slots[3];
    seen.flags = kTargetSeen | kTargetSensed | kTargetHostile;
    INSTANCE_RefSet(&seen.target, target);
    seen.point = target->position;
    seen.lastSeen = AI_Clock;
    EXPECT_TRUE(ENEMY_CanEngageBestTarget(enemy, 0.0f));
    m->AddZoneCircle(kCircleMarker, 1, 200, 400);
    EXPECT_TRUE(ENEMY_CanEngageBestTarget(enemy, 0.0f));
    target->position = Vector(1300.0f, 0.0f, 0.0f);
    EXPECT_FALSE(ENEMY_CanEngageBestTarget(enemy, 0.0f));
    // The enemy inside the outer radius widens the zone for it.
    enemy->position = Vector(1000.0f, -350.0f, 0.0f);
    EXPECT_TRUE(ENEMY_CanEngageBestTarget(enemy, 0.0f));
    // A target only heard is not engaged.
    record->perception.slots[3].flags = 0x80;
    EXPECT_FALSE(ENEMY_CanEngageBestTarget(enemy, 0.0f));
}

// --- The module's lists and clocks, without a world ---------------------------------------

class TacticalModuleTest : public enemytest::EnemyFixture {
protected:
    TacticalModuleTest() {
        AI_ResetClocks();
        enemy = Enemy();
        r = Record(enemy);
        m = &r->tactical;
    }
    Instance* enemy;
    EnemyRecord* r;
    TacticalModule* m;
};

TEST_F(TacticalModuleTest, PairListsRefuseDoublesAndStopAtSixteen) {
    m->AddPairP(1, 2);
    m->AddPairP(1, 2);
    m->AddPairP(2, 1);
    EXPECT_EQ(m->pairPCount, 2);
    EXPECT_TRUE(m->HasPairP(2, 1));
    // A struck-out pair no longer counts and may be added again.
    m->pairPMask |= 0x1;
    EXPECT_FALSE(m->HasPairP(1, 2));
    m->AddPairP(1, 2);
    EXPECT_TRUE(m->HasPairP(1, 2));
    EXPECT_EQ(m->pairPCount, 3);
    for (int32_t i = 0; i < 20; ++i) m->AddPairP(10 + i, 0);
    EXPECT_EQ(m->pairPCount, 16);
    EXPECT_TRUE(m->HasPairP(22, 0));
    EXPECT_FALSE(m->HasPairP(23, 0));
}

TEST_F(TacticalModuleTest, PairListQForgetsAnInstanceWhoseSlotWasReused) {
    Instance* other = Enemy();
    m->AddPairQ(other, 4);
    m->AddPairQ(other, 4);
    EXPECT_EQ(m->pairQCount, 1);
    EXPECT_TRUE(m->HasPairQ(other, 4));
    EXPECT_FALSE(m->HasPairQ(other, 5));
    EXPECT_FALSE(m->HasPairQ(nullptr, 4));
    // The same slot born again is another instance.
    other->serial += 1;
    EXPECT_FALSE(m->HasPairQ(other, 4));
    m->AddPairQ(other, 4);
    EXPECT_EQ(m->pairQCount, 2);
}

TEST_F(TacticalModuleTest, RecentGoalsAreFoundBackwardsFromTheNewest) {
    EXPECT_EQ(m->FindRecentGoal(Vector(0, 0, 0), 1.0f), -1);
    for (int32_t i = 0; i < 10; ++i) m->PushRecentGoal(Vector(float(100 * i), 0.0f, 0.0f));
    // Ten pushed into eight: 200 to 900 are kept, 900 the newest.
    EXPECT_EQ(m->FindRecentGoal(Vector(900, 0, 0), 1.0f), 0);
    EXPECT_EQ(m->FindRecentGoal(Vector(899.5f, 0, 0.5f), 1.0f), 0);
    EXPECT_EQ(m->FindRecentGoal(Vector(899, 0, 0), 1.0f), -1);  // the tolerance is strict
    EXPECT_EQ(m->FindRecentGoal(Vector(200, 0, 0), 1.0f), 7);
    EXPECT_EQ(m->FindRecentGoal(Vector(100, 0, 0), 1.0f), -1);
    m->ResetRecentGoals();
    EXPECT_EQ(m->FindRecentGoal(Vector(900, 0, 0), 1.0f), -1);
}

TEST_F(TacticalModuleTest, ActivityStepsKeepWhenTwoActivitiesCameCloseTogether) {
    const AiClock start = AI_Clock;
    m->StampActivity(start, false);
    struct Case {
        int32_t secondsAfterLast;
        int32_t firstStamped;  // -1: none
    } cases[] = {{3, 0}, {12, 2}, {59, 11}, {60, -1}, {4, 0}};
    AiClock t = start;
    for (const Case& c : cases) {
        AiClock before[12];
        for (int32_t i = 0; i < 12; ++i) before[i] = m->activitySteps[i];
        t.AddSeconds(c.secondsAfterLast);
        m->StampActivity(t, true);
        for (int32_t i = 0; i < 12; ++i) {
            const bool stamped = c.firstStamped >= 0 && i >= c.firstStamped;
            EXPECT_EQ(m->activitySteps[i], stamped ? t : before[i]) << c.secondsAfterLast << " s, step " << i;
        }
        EXPECT_EQ(m->lastActivity, t);
        EXPECT_EQ(m->lastFlaggedActivity, t);
    }
    EXPECT_EQ(m->GetActivityStamp(14), &m->activitySteps[2]);
    EXPECT_EQ(m->GetActivityStamp(60), nullptr);
}

TEST_F(TacticalModuleTest, AGoalIsKeptOnlyWhileItsTargetIsTheSameInstance) {
    Instance* target = Enemy();
    target->unitId = 7;
    const uint32_t serial = target->serial;
    ENEMY_RequestMoveGoal(enemy, Vector(1, 2, 3), 4, -1, target, serial + 1, 9);
    EXPECT_EQ(m->newGoal.target, nullptr);
    EXPECT_EQ(m->FindRecentGoal(Vector(1, 2, 3), 0.5f), -1);
    EXPECT_EQ(m->goalRequestStamp, AI_Clock);
    ENEMY_RequestMoveGoal(enemy, Vector(1, 2, 3), 4, -1, target, serial, 9);
    EXPECT_EQ(m->newGoal.target, target);
    EXPECT_EQ(m->newGoal.indexA, 7);  // the target's unit
    EXPECT_EQ(m->newGoal.indexB, -1);
    EXPECT_EQ(m->FindRecentGoal(Vector(1, 2, 3), 0.5f), 0);
    // Without a target an index B keeps the goal.
    ENEMY_RequestMoveGoal(enemy, Vector(5, 5, 5), 4, 6, nullptr, 0, 9);
    EXPECT_EQ(m->newGoal.indexA, 4);
    EXPECT_EQ(m->newGoal.indexB, 6);
    // Committing a goal remembers it in the pair list of its kind.
    m->currentGoal = m->newGoal;
    ENEMY_CommitMoveGoal(enemy);
    EXPECT_TRUE(m->HasPairP(6, 4));
    m->currentGoal.target = target;
    m->currentGoal.serial = serial;
    m->currentGoal.indexA = 7;
    ENEMY_CommitMoveGoal(enemy);
    EXPECT_TRUE(m->HasPairQ(target, 7));
}

TEST_F(TacticalModuleTest, TheTunedRectTakesItsBoundsInEitherOrder) {
    uint8_t record[132] = {};
    const float inOrder[4] = {-10, 10, 0, 5};
    const float reversed[4] = {10, -10, 5, 0};
    for (const float* bounds : {inOrder, reversed}) {
        memcpy(record + 116, bounds, sizeof inOrder);
        EXPECT_TRUE(AI_PointInTunedRect(record, Vector(-10, 5, 0)));
        EXPECT_TRUE(AI_PointInTunedRect(record, Vector(0, 2, 100)));
        EXPECT_FALSE(AI_PointInTunedRect(record, Vector(10.5f, 2, 0)));
        EXPECT_FALSE(AI_PointInTunedRect(record, Vector(0, -0.5f, 0)));
    }
}

// The meter over seconds of frames: it falls at +12 a second, or with the
// rising flag rises at +16 a second until past twice its limit.
TEST_F(TacticalModuleTest, TheMeterFallsRisesAndStopsPastTwiceItsLimit) {
    TuningRecord* base = kit.Record(0);
    TuningRolledCount meter{};
    meter.meterFallRate = 0.5f;
    meter.meterRiseRate = 0.25f;
    kit.Sub(base, 256, meter);
    kit.List({base}, base);
    r->chain.current = base;
    std::vector<uint8_t> profile(kProfileDataSize);
    uint8_t* const oldProfile = g_profileData;
    g_profileData = profile.data();

    m->meter = 1.0f;
    m->meterLimit = 1.0f;
    m->meterStamp = AI_Clock;
    AI_AdvanceClocks(30.0f);  // one second
    BT_UpdateMeter(r);
    EXPECT_FLOAT_EQ(m->meter, 0.5f);
    AI_AdvanceClocks(60.0f);
    BT_UpdateMeter(r);
    EXPECT_EQ(m->meter, 0.0f);  // never below 0

    m->SetMeterRising(true);
    EXPECT_EQ(profile[kProfileLevelCodeBits], kSavedEventMeterRising);
    m->countdown = 3.0f;
    AI_AdvanceClocks(30.0f * 8);  // 2.0: at twice the limit, not past it
    BT_UpdateMeter(r);
    EXPECT_FLOAT_EQ(m->meter, 2.0f);
    EXPECT_EQ(m->meterRising, 1);
    AI_AdvanceClocks(30.0f);
    BT_UpdateMeter(r);
    EXPECT_EQ(m->meter, 0.0f);
    EXPECT_EQ(m->meterRising, 0);
    EXPECT_EQ(m->countdown, 0.0f);
    // Without the tuning nothing moves.
    r->chain.current = nullptr;
    m->meter = 0.75f;
    AI_AdvanceClocks(30.0f);
    BT_UpdateMeter(r);
    EXPECT_EQ(m->meter, 0.75f);
    g_profileData = oldProfile;
}

TEST_F(TacticalModuleTest, TimeWindowsAndTheGlobalClocks) {
    const AiClock now = AI_Clock;
    AI_SetTimeWindow(m, now, 3, 4, -1, true, 6);
    AiClock expected;
    EXPECT_EQ(m->windowEnd, now.PlusSeconds(&expected, 4));
    EXPECT_EQ(m->windowSecondEnd, m->windowEnd);
    EXPECT_EQ(AI_GlobalHoldUntil, now.PlusSeconds(&expected, 6));
    EXPECT_EQ(AI_GlobalCategoryClocks[3], now.PlusSeconds(&expected, 4));
    const AiClock kept = AI_GlobalCategoryClocks[3];
    AI_SetTimeWindow(m, now, 16, 1, 9, false, 6);
    EXPECT_EQ(m->windowSecondEnd, now.PlusSeconds(&expected, 9));
    EXPECT_EQ(AI_GlobalHoldUntil, now.PlusSeconds(&expected, 6));
    EXPECT_EQ(AI_GlobalCategoryClocks[3], kept);
    EXPECT_EQ(AI_GetGlobalHoldUntil(), &AI_GlobalHoldUntil);
}

}  // namespace
