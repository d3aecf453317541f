// The player's markup geometry: points and directions along a path, the
// closest point, the look-ahead with its corners, ends and crossing edges,
// the order of its events, and the rule search.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/general_data.h"
#include "core/math/angles.h"
#include "player/markup/markup_search.h"
#include "player/markup/path_geometry.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "player/blend/interpo_blend.h"
#include "player/player_routines.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_tuning.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"

namespace {

using namespace instancetest;
using namespace worldtest;
using markuptest::Records;

constexpr float kPi = 3.14159265f;
constexpr uint32_t kLedge = 0x40000;
constexpr uint32_t kCrossing = 0x40000000;

class PathGeometryTest : public InstanceTest {
public:
    PathGeometryTest() {
        general.assign(kGeneralGameDataSize, 0);
        savedGeneral = g_generalGameData;
        g_generalGameData = general.data();
        const float margins[3] = {10.0f, 20.0f, 10.0f};  // the default row: below, above, around
        memcpy(general.data() + 228, margins, sizeof margins);
        manager = MARKUP_Create(2, 200);
        savedTimeMult = g_gameTracker.timeMult;
        g_gameTracker.timeMult = 1.0f;
        gPlayer = &data;
    }
    ~PathGeometryTest() override {
        MARKUP_Destroy(manager);
        g_gameTracker.timeMult = savedTimeMult;
        g_generalGameData = savedGeneral;
        gPlayer = nullptr;
        gMarkupSearchHolder = InstanceRef{};
    }
    MarkupLink* Add(Records& r, MarkupRecord& record, Instance* holder = nullptr) {
        const size_t before = UsedLinks();
        MARKUP_AddRecords(manager, &record, 1, kMarkupAllKinds, holder);
        EXPECT_EQ(UsedLinks(), before + 1);
        (void)r;
        return manager->usedList.previous;
    }
    size_t UsedLinks() const {
        size_t n = 0;
        for (MarkupLink* l = manager->usedList.next; l != &manager->usedList; l = l->next) ++n;
        return n;
    }
    uint32_t IdOf(const MarkupLink* link, int32_t edge) const {
        return uint32_t(link - manager->links) | (uint32_t(edge) << 16);
    }
    int32_t Scan(MarkupLink* link, float parameter, float distance, uint32_t mask) {
        cursor = PathCursor{};
        cursor.link = link;
        cursor.parameter = parameter;
        PLAYER_GetPathPointAt(link, parameter, &cursor.position);
        query = PathQuery{};
        query.cursor = &cursor;
        query.distance = distance;
        query.kindMask = mask;
        return PLAYER_ScanPathAhead(&query);
    }

    std::vector<uint8_t> general;
    uint8_t* savedGeneral = nullptr;
    float savedTimeMult = 1.0f;
    MarkupManager* manager = nullptr;
    PlayerData data{};
    PathCursor cursor{};
    PathQuery query{};
};

void ExpectVector(const Vector& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
    EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

TEST_F(PathGeometryTest, PointsAtPathParameters) {
    Records r;
    MarkupLink* path = Add(r, r.Line(kLedge, {Vector(0, 0, 0), Vector(100, 0, 0), Vector(100, 100, 10)}));
    ASSERT_EQ(path->edgeCount, 2);
    struct Case {
        float s;
        bool found;
        Vector point;
    } cases[] = {
        {0.25f, true, Vector(25, 0, 0)},   {1.5f, true, Vector(100, 50, 5)}, {2.0f, true, Vector(100, 100, 10)},
        {2.5f, false, Vector()},           {3.0f, false, Vector()},          {1e9f, false, Vector()},
        {-1.0f, true, Vector(0, 0, 0)},  // before the start: the start, not a point extrapolated behind it
    };
    for (const Case& c : cases) {
        Vector out(-7.0f, -7.0f, -7.0f);
        EXPECT_EQ(PLAYER_GetPathPointAt(path, c.s, &out), c.found) << c.s;
        if (c.found)
            ExpectVector(out, c.point.x, c.point.y, c.point.z, "point");
        else
            EXPECT_EQ(out.x, -7.0f) << "out untouched when past the end";
    }
}

TEST_F(PathGeometryTest, SegmentDirections) {
    Records r;
    MarkupLink* path = Add(r, r.Line(kLedge, {Vector(0, 0, 0), Vector(100, 0, 0), Vector(100, 50, 0)}));
    Vector d;
    ExpectVector(*PLAYER_GetPathSegmentDirection(&d, path, 0, 0.0f), 1, 0, 0, "first");
    ExpectVector(*PLAYER_GetPathSegmentDirection(&d, path, 9, 0.0f), 0, 1, 0, "past the end: the last");
    ExpectVector(*PLAYER_GetPathSegmentDirection(&d, path, -3, 0.0f), 1, 0, 0, "before the start: the first");
    ExpectVector(*PLAYER_GetPathSegmentDirection(&d, path, 0, kPi / 2.0f), 0, 1, 0, "turned a quarter");
}

TEST_F(PathGeometryTest, ClosestPointOfAPath) {
    Records r;
    MarkupRecord& record = r.Line(kLedge, {Vector(0, 0, 0), Vector(100, 0, 0), Vector(100, 100, 0)});
    const MarkupPolyline* points = record.polyline.Get();
    // query → point, parameter, heading (the segment's heading less a
    // quarter turn: along +x that is 0, along +y π/2).
    struct Case {
        Vector q, point;
        float parameter, heading;
    } cases[] = {
        {Vector(50, 10, 0), Vector(50, 0, 0), 0.5f, 0.0f},
        {Vector(110, 50, 0), Vector(100, 50, 0), 1.5f, kPi / 2.0f},
        {Vector(300, 300, 0), Vector(100, 100, 0), 1.999f, kPi / 2.0f},  // beyond the last point
        {Vector(-50, 0, 0), Vector(0, 0, 0), 0.0f, 0.0f},                // before the first
        {Vector(60, 40, 0), Vector(60, 0, 0), 0.6f, 0.0f},               // two segments 40 away: the first
    };
    for (const Case& c : cases) {
        Vector out;
        float parameter = -1.0f, heading = -1.0f;
        PLAYER_FindClosestPathPoint(&out, points, c.q, &parameter, &heading, nullptr);
        ExpectVector(out, c.point.x, c.point.y, c.point.z, "closest");
        EXPECT_NEAR(parameter, c.parameter, 1e-4f) << c.q.x << "," << c.q.y;
        EXPECT_NEAR(heading, c.heading, 1e-4f) << c.q.x << "," << c.q.y;
    }
    // Points carried by a segment matrix.
    Matrix m = MATH_IdentityMatrix;
    m.SetTranslation(Vector(1000, 0, 0));
    Vector out;
    float parameter, heading;
    PLAYER_FindClosestPathPoint(&out, points, Vector(1050, 10, 0), &parameter, &heading, &m);
    ExpectVector(out, 1050, 0, 0, "carried");
    EXPECT_NEAR(parameter, 0.5f, 1e-5f);
    // The runner-up: the other segment's nearest point.
    Vector second;
    float parameter2, heading2;
    PLAYER_FindTwoClosestPathPoints(&out, points, Vector(60, 40, 0), &parameter, &heading, &parameter2, &heading2,
                                    &second, nullptr);
    ExpectVector(out, 60, 0, 0, "best");
    ExpectVector(second, 100, 40, 0, "second");
    EXPECT_NEAR(parameter2, 1.4f, 1e-4f);
    EXPECT_NEAR(heading2, kPi / 2.0f, 1e-4f);
    // A lone point is its own closest point.
    MarkupRecord& lone = r.Line(kLedge, {Vector(5, 6, 7)});
    PLAYER_FindClosestPathPoint(&out, lone.polyline.Get(), Vector(0, 0, 0), &parameter, &heading, nullptr);
    ExpectVector(out, 5, 6, 7, "lone");
    EXPECT_EQ(parameter, 0.0f);
}

TEST_F(PathGeometryTest, ScanAheadFindsCornersAndEnds) {
    Records r;
    MarkupLink* path = Add(r, r.Line(kLedge, {Vector(0, 0, 0), Vector(100, 0, 0), Vector(100, 100, 0)}));
    // Within the segment: nothing.
    EXPECT_EQ(Scan(path, 0.5f, 30.0f, kCrossing), 0);
    // Past the corner with turns asked for: a left turn at the corner, 50 on.
    ASSERT_EQ(Scan(path, 0.5f, 100.0f, kCrossing), 1);
    const PathEvent& turn = query.events[0];
    EXPECT_EQ(turn.kind, kPathEventTurnLeft);
    EXPECT_EQ(turn.parameter, 1.0f);
    EXPECT_FLOAT_EQ(turn.distance, 50.0f);
    ExpectVector(turn.position, 100, 0, 0, "corner");
    ExpectVector(turn.direction, -1, 0, 0, "the next segment turned +90 degrees");
    // Without turns asked for, the corner is passed and the end is met.
    ASSERT_EQ(Scan(path, 0.5f, 500.0f, kLedge), 1);
    EXPECT_EQ(query.events[0].kind, kPathEventEnd);
    EXPECT_EQ(query.events[0].parameter, 1.0f);
    EXPECT_FLOAT_EQ(query.events[0].distance, 150.0f);
    ExpectVector(query.events[0].position, 100, 100, 0, "end");
    // Backward from 1.5: the start, 150 behind.
    ASSERT_EQ(Scan(path, 1.5f, -500.0f, kLedge), 1);
    EXPECT_EQ(query.events[0].kind, kPathEventEnd);
    EXPECT_EQ(query.events[0].parameter, 0.0f);
    EXPECT_FLOAT_EQ(query.events[0].distance, -150.0f);
    ExpectVector(query.events[0].position, 0, 0, 0, "start");
    // Queries that look at nothing.
    EXPECT_EQ(Scan(path, 0.5f, 0.0f, kCrossing), 0);
    EXPECT_EQ(Scan(path, 0.5f, 100.0f, 0), 0);
    EXPECT_EQ(Scan(path, 2.0f, 100.0f, kCrossing), 0) << "a parameter past the last segment";
    query.cursor = nullptr;
    EXPECT_EQ(PLAYER_ScanPathAhead(&query), 0);
}

TEST_F(PathGeometryTest, ClosedPathsWrapAndNeverEnd) {
    Records r;
    MarkupLink* square = Add(r, r.Line(kLedge, {Vector(0, 0, 0), Vector(100, 0, 0), Vector(100, 100, 0),
                                                Vector(0, 100, 0), Vector(0, 0, 0)}));
    ASSERT_TRUE(square->flags & kPathClosed);
    EXPECT_EQ(Scan(square, 0.5f, 1000.0f, kLedge), 0) << "round and round without an end";
    EXPECT_EQ(Scan(square, 0.5f, -1000.0f, kLedge), 0);
    // From the last segment forward the next one is segment 0.
    ASSERT_EQ(Scan(square, 3.5f, 100.0f, kCrossing), 1);
    EXPECT_EQ(query.events[0].kind, kPathEventTurnLeft);
    EXPECT_EQ(query.events[0].parameter, 0.0f);
    ExpectVector(query.events[0].position, 0, 0, 0, "wrapped corner");
    // From segment 0 backward the next one is the last.
    ASSERT_EQ(Scan(square, 0.5f, -100.0f, kCrossing), 1);
    EXPECT_EQ(query.events[0].parameter, 3.0f);
}

TEST_F(PathGeometryTest, ShallowCornersAreSilent) {
    // A corner's turn value is the sine of its angle: 29 degrees stays under
    // the 0.5 threshold, 31 degrees passes it.
    for (float degrees : {29.0f, 31.0f}) {
        Records r;
        const float a = degrees * kPi / 180.0f;
        MarkupLink* path =
            Add(r, r.Line(kLedge, {Vector(0, 0, 0), Vector(100, 0, 0), Vector(100 + 100 * cosf(a), 100 * sinf(a), 0)}));
        const int32_t events = Scan(path, 0.5f, 100.0f, kCrossing);
        EXPECT_EQ(events, degrees < 30.0f ? 0 : 1) << degrees;
        MARKUP_FreeLink(manager, path);
    }
}

TEST_F(PathGeometryTest, CrossingEdgesAhead) {
    Records r;
    MarkupLink* path = Add(r, r.Line(kLedge, {Vector(0, 0, 0), Vector(400, 0, 0)}));
    // An edge starting 5 beside the walk at x = 200, running off to +y.
    MarkupLink* side = Add(r, r.Line(kCrossing, {Vector(200, 5, 0), Vector(200, 200, 0)}));
    ASSERT_EQ(Scan(path, 0.0f, 300.0f, kCrossing), 1);
    const PathEvent& e = query.events[0];
    EXPECT_EQ(e.link, side);
    EXPECT_EQ(e.kind, kPathEventCrossLeft);
    EXPECT_FLOAT_EQ(e.distance, 200.0f);
    ExpectVector(e.position, 200, 0, 0, "where the walk meets it");
    ExpectVector(e.direction, 1, 0, 0, "its horizontal normal");
    // Walking backward an edge is met by its second end: the one ending 5
    // beside the walk, not the one starting there.
    MarkupLink* other = Add(r, r.Line(kCrossing, {Vector(200, -200, 0), Vector(200, -5, 0)}));
    ASSERT_EQ(Scan(path, 0.75f, -300.0f, kCrossing), 1);
    EXPECT_EQ(query.events[0].link, other);
    EXPECT_EQ(query.events[0].kind, kPathEventCrossRight);
    EXPECT_FLOAT_EQ(query.events[0].distance, -100.0f);
    ExpectVector(query.events[0].position, 200, 0, 0, "met backward");
    ASSERT_EQ(Scan(path, 0.0f, 300.0f, kCrossing), 1);
    EXPECT_EQ(query.events[0].link, side) << "and forward only the first";
    // The link she holds is never a crossing of her own scan.
    data.markupTarget = side;
    EXPECT_EQ(Scan(path, 0.0f, 300.0f, kCrossing), 0);
    data.markupTarget = nullptr;
    // A kind mask that misses the edge's kinds.
    EXPECT_EQ(Scan(path, 0.0f, 300.0f, kLedge), 0);
    MARKUP_FreeLink(manager, side);
    MARKUP_FreeLink(manager, other);
    // An edge in line with the walk, starting 5 past the look-ahead's end.
    MarkupLink* inLine = Add(r, r.Line(kCrossing, {Vector(305, 0, 0), Vector(390, 0, 0)}));
    ASSERT_EQ(Scan(path, 0.0f, 300.0f, kCrossing), 1);
    EXPECT_EQ(query.events[0].link, inLine);
    EXPECT_EQ(query.events[0].kind, kPathEventInLine);
    EXPECT_FLOAT_EQ(query.events[0].distance, 300.0f);
    MARKUP_FreeLink(manager, inLine);
    // An edge 100 above the walk is out of reach.
    Add(r, r.Line(kCrossing, {Vector(200, 5, 100), Vector(200, 200, 100)}));
    EXPECT_EQ(Scan(path, 0.0f, 300.0f, kCrossing), 0);
}

TEST_F(PathGeometryTest, EdgeCandidatesAndExclusions) {
    Records r;
    MarkupLink* link = Add(r, r.Line(kCrossing, {Vector(0, 0, 0), Vector(10, 0, 0), Vector(20, 0, 0)}));
    EdgeCandidate c{};
    ExclusionList none{};
    ASSERT_TRUE(PLAYER_BuildEdgeCandidate(&c, IdOf(link, 1), &none));
    EXPECT_EQ(c.valid, 1);
    EXPECT_EQ(c.edge, 1);
    ExpectVector(c.endA, 10, 0, 0, "A");
    ExpectVector(c.endB, 20, 0, 0, "B");
    // Excluded: the whole link, or the same edge; another edge of it stays.
    struct Case {
        int32_t excludedEdge, edge;
        bool built;
    } cases[] = {{-1, 1, false}, {1, 1, false}, {0, 1, true}};
    for (const Case& k : cases) {
        ExclusionList list{};
        list.entries[0] = {link, k.excludedEdge};
        list.count = 1;
        EXPECT_EQ(PLAYER_BuildEdgeCandidate(&c, IdOf(link, k.edge), &list), k.built) << k.excludedEdge;
    }
    EXPECT_FALSE(PLAYER_BuildEdgeCandidate(&c, 0xFFFFu & uint32_t(manager->capacity + 5), &none)) << "no such link";
}

TEST(PathEvents, OrderByDistanceThenKind) {
    auto event = [](float distance, int32_t kind) {
        PathEvent e{};
        e.distance = distance;
        e.kind = kind;
        return e;
    };
    // Within 3 units the larger kind comes first; 3 or more apart, the nearer.
    EXPECT_TRUE(PLAYER_PathEventBefore(event(102.9f, 5), event(100.0f, 1)));
    EXPECT_FALSE(PLAYER_PathEventBefore(event(100.0f, 1), event(102.9f, 5)));
    EXPECT_TRUE(PLAYER_PathEventBefore(event(100.0f, 1), event(103.0f, 5)));
    EXPECT_TRUE(PLAYER_PathEventBefore(event(-100.0f, 1), event(-103.5f, 5))) << "by magnitude";
    EXPECT_EQ(PLAYER_ComparePathEvents(event(10.0f, 2), event(11.0f, 2)), 0);
    // A chain of ties that is not an order: 0, 2.5 and 5 apart. The sort
    // keeps every event and stays within the array.
    std::vector<PathEvent> events = {event(5.0f, 1), event(2.5f, 6), event(0.0f, 1), event(50.0f, 3),
                                     event(-1.0f, 2)};
    PLAYER_SortPathEvents(events.data(), events.data() + events.size());
    int32_t kinds = 0;
    for (const PathEvent& e : events) kinds += e.kind;
    EXPECT_EQ(kinds, 13);
    EXPECT_EQ(events.back().distance, 50.0f);
    for (size_t i = 0; i + 1 < events.size(); ++i)
        EXPECT_FALSE(PLAYER_PathEventBefore(events[i + 1], events[i])) << "no neighbour out of order at " << i;
}

// The rule search over the links of the holder near her.
class RuleSearchTest : public PathGeometryTest {
public:
    RuleSearchTest() {
        holder = Bare(1, Vector(0, 0, 0));
        subject = Bare(1, Vector(0, 0, 0));
    }
    // A rule of one group of the given conditions over links of `kinds`.
    MarkupRule* Rule(uint32_t excluded, uint32_t required, uint32_t groupKinds,
                     std::vector<MarkupRuleCondition> conditions) {
        storage.assign(512, 0);
        uint8_t* p = storage.data();
        MarkupRule* rule = reinterpret_cast<MarkupRule*>(p);
        rule->excludedKinds = excluded;
        rule->requiredKinds = required;
        rule->groupCount = 1;
        MarkupRuleGroup* group = reinterpret_cast<MarkupRuleGroup*>(p + 64);
        const_cast<Ptr32<MarkupRuleGroup>*>(rule->Groups())[0] = group;
        group->kindMask = groupKinds;
        group->conditionCount = int32_t(conditions.size());
        MarkupRuleCondition* c = reinterpret_cast<MarkupRuleCondition*>(p + 256);
        for (size_t i = 0; i < conditions.size(); ++i) {
            c[i] = conditions[i];
            const_cast<Ptr32<MarkupRuleCondition>*>(group->Conditions())[i] = &c[i];
        }
        return rule;
    }

    Instance* holder = nullptr;
    Instance* subject = nullptr;
    std::vector<uint8_t> storage;
};

TEST_F(RuleSearchTest, ConditionTests) {
    Records r;
    MarkupRecord& record = r.Line(kLedge, {Vector(100, 0, 0), Vector(100, 100, 0)});
    record.position[0] = 100.0f;
    record.boxOffsets[2] = -50;  // the link's reach below and above its height
    record.boxOffsets[5] = 30;
    MarkupLink* link = Add(r, record);
    subject->position = Vector(0, 50, 10);
    // test, A, B, threshold → passes. The subject is 100 from the closest
    // point (100, 50, 0) in the plane and 100.5 in space.
    struct Case {
        MarkupRuleCondition c;
        bool passes;
    } cases[] = {
        {{0, kRulePointSubject, kRulePointClosest, 100.6f}, true},
        {{0, kRulePointSubject, kRulePointClosest, 100.4f}, false},
        {{1, kRulePointSubject, kRulePointClosest, 100.01f}, true},
        {{1, kRulePointSubject, kRulePointClosest, 100.0f}, false},  // strict
        {{1, kRulePointFirst, kRulePointLast, 100.01f}, true},
        {{3, kRulePointSubject, kRulePointFirst, 0.0f}, true},    // 10 within −50..30
        {{3, kRulePointSubject, kRulePointFirst, -25.0f}, false}, // the band shrunk to −25..5
        {{7, kRulePointSubject, kRulePointFirst, 1e9f}, false},   // no such test
    };
    for (const Case& k : cases)
        EXPECT_EQ(PLAYER_TestRuleCondition(&k.c, link, subject), k.passes)
            << "test " << k.c.test << " threshold " << k.c.threshold;
}

TEST_F(RuleSearchTest, TheSearchWalksTheHoldersLinksByKindAndGroup) {
    Records r;
    MarkupLink* far = Add(r, r.Line(kLedge, {Vector(500, 0, 0), Vector(600, 0, 0)}), holder);
    MarkupLink* nearLink = Add(r, r.Line(kLedge, {Vector(50, 0, 0), Vector(60, 0, 0)}), holder);
    MarkupLink* pole = Add(r, r.Line(0x2000000, {Vector(10, 0, 0), Vector(10, 0, 100)}), holder);
    Add(r, r.Line(kLedge, {Vector(1, 0, 0), Vector(2, 0, 0)}));  // not the holder's
    const MarkupRule* within100 = Rule(0, kLedge, kLedge, {{0, kRulePointSubject, kRulePointClosest, 100.0f}});
    EXPECT_EQ(PLAYER_FindMarkupByRule(within100, subject), nullptr) << "no holder, no candidates";
    INSTANCE_RefSet(&gMarkupSearchHolder, holder);
    EXPECT_EQ(PLAYER_FindMarkupByRule(within100, subject), nearLink);
    // The group's kinds must meet the link's.
    EXPECT_EQ(PLAYER_FindMarkupByRule(Rule(0, kLedge, 0x2000000, {{0, 0, 4, 100.0f}}), subject), nullptr);
    // Required and excluded kinds choose the candidates.
    EXPECT_EQ(PLAYER_FindMarkupByRule(Rule(0, 0x2000000, 0x2000000, {{0, 0, 4, 100.0f}}), subject), pole);
    EXPECT_EQ(PLAYER_FindMarkupByRule(Rule(0x2000000, kLedge | 0x2000000, kLedge | 0x2000000, {{0, 0, 4, 100.0f}}),
                                      subject),
              nearLink);
    // A group without conditions never passes; a failing condition stops it.
    EXPECT_EQ(PLAYER_FindMarkupByRule(Rule(0, kLedge, kLedge, {}), subject), nullptr);
    EXPECT_EQ(PLAYER_FindMarkupByRule(Rule(0, kLedge, kLedge, {{0, 0, 4, 1000.0f}, {9, 0, 0, 0.0f}}), subject),
              nullptr);
    // The first passing candidate in list order wins.
    EXPECT_EQ(PLAYER_FindMarkupByRule(Rule(0, kLedge, kLedge, {{0, 0, 4, 1000.0f}}), subject), far);
    // A disabled link is never a candidate.
    far->flags |= kPathNeverSearched;
    EXPECT_EQ(PLAYER_FindMarkupByRule(Rule(0, kLedge, kLedge, {{0, 0, 4, 1000.0f}}), subject), nearLink);
}

// A landing looks for the nearest hang link of the markup near her, once
// the step-up probe finds ground before her. She stands at the origin facing
// -y; a ledge 100 up faces her 80 away.
TEST_F(RuleSearchTest, ALandingFindsTheNearestHangLinkWhereItFindsGround) {
    const std::vector<uint8_t> tuning = playertest::TuningBytes();
    const PlayerTuning savedTuning = g_playerTuningBlock;
    g_playerTuningBlock = PlayerTuning{tuning.data()};
    g_gameTracker.playerInstance = subject;
    PHYS_CreateGameWorld();
    CollisionMeshDesc ledge;
    KIT_AddQuadFaces(&ledge, {200, -80, 0}, {-200, -80, 0}, {-200, -80, 100}, {200, -80, 100});
    KIT_AddQuadFaces(&ledge, {-200, -400, 100}, {200, -400, 100}, {200, -80, 100}, {-200, -80, 100});
    KitMesh mesh(ledge, true);

    Records r;
    Add(r, r.Line(kCrossing, {Vector(-100, -300, 100), Vector(100, -300, 100)}), holder);
    MarkupLink* nearHang = Add(r, r.Line(kCrossing, {Vector(-100, -90, 100), Vector(100, -90, 100)}), holder);
    Add(r, r.Line(kLedge, {Vector(-100, -10, 0), Vector(100, -10, 0)}), holder);  // nearer, not a hang
    Add(r, r.Line(kCrossing, {Vector(-100, -20, 0), Vector(100, -20, 0)}));        // not the holder's
    INSTANCE_RefSet(&gMarkupSearchHolder, holder);

    NearLedgeResult found{};
    EXPECT_FALSE(PLAYER_FindLandingMarkup(nullptr, &found)) << "no ground before her";
    CollisionMesh* meshes[] = {mesh.mesh};
    PHYS_SetMeshList(g_gameWorld, 0, meshes, 1);
    gPlayerLandingSearchOff = 1;
    EXPECT_FALSE(PLAYER_FindLandingMarkup(nullptr, &found)) << "the search switched off";
    EXPECT_EQ(found.link, nullptr);
    gPlayerLandingSearchOff = 0;
    ASSERT_TRUE(PLAYER_FindLandingMarkup(nullptr, &found));
    EXPECT_EQ(found.link, nearHang);
    ExpectVector(found.point, 0.0f, -90.0f, 100.0f, "the nearest point of the link");
    EXPECT_NEAR(found.position, 0.5f, 1e-4f);
    ExpectVector(found.edgeDirection, 1.0f, 0.0f, 0.0f, "along its edge");
    EXPECT_TRUE(found.flags & kCrossing) << "the link's kinds";

    PHYS_DestroyGameWorld();
    g_gameTracker.playerInstance = nullptr;
    g_playerTuningBlock = savedTuning;
}

}  // namespace
