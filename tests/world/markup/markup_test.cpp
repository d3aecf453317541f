// Markup: records of units and instances become links with boxes in the
// broad phase, answer the player's probe box, edges, normals, orientation
// and nearest-link questions, follow moving instances and leave cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/general_data.h"
#include "physics/rope_proxy.h"
#include "physics/sweep_and_prune.h"
#include "player/player.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/markup/markup.h"
#include "world/units/unit_format.h"

namespace {

using namespace instancetest;
using namespace worldtest;

// A record with a polyline of points, or a box-only record.
struct Records {
    std::vector<MarkupRecord> records;
    std::vector<std::vector<uint8_t>> lines;

    MarkupRecord& Line(uint32_t flags, std::vector<Vector> points) {
        std::vector<uint8_t> bytes(16 + 16 * points.size() + 16);
        uint8_t* base = reinterpret_cast<uint8_t*>((uintptr_t(bytes.data()) + 15) & ~uintptr_t(15));
        MarkupPolyline* line = reinterpret_cast<MarkupPolyline*>(base);
        line->count = uint32_t(points.size());
        memcpy(MARKUP_PolylinePoints(line), points.data(), 16 * points.size());
        lines.push_back(std::move(bytes));
        MarkupRecord r{};
        r.flags = flags;
        r.polyline = line;
        records.push_back(r);
        return records.back();
    }
    MarkupRecord& Box(uint32_t flags, Vector at, std::array<int16_t, 6> offsets) {
        MarkupRecord r{};
        r.flags = flags;
        r.position[0] = at.x;
        r.position[1] = at.y;
        r.position[2] = at.z;
        memcpy(r.boxOffsets, offsets.data(), sizeof r.boxOffsets);
        records.push_back(r);
        return records.back();
    }
};

constexpr uint32_t kLedge = 0x40000;  // margins at 264 of the general data
constexpr uint32_t kWall = 0x400000;
constexpr uint32_t kPole = 0x800000;

class MarkupTest : public InstanceTest {
public:
    MarkupTest() {
        general.assign(kGeneralGameDataSize, 0);
        saved = g_generalGameData;
        g_generalGameData = general.data();
        Margins(228, 10.0f, 20.0f, 5.0f);  // the default row
        Margins(264, -4.0f, 30.0f, 2.0f);  // ledges
        manager = MARKUP_Create(2, 200);
        savedTimeMult = g_gameTracker.timeMult;
        g_gameTracker.timeMult = 1.0f;
    }
    ~MarkupTest() override {
        MARKUP_Destroy(manager);
        g_gameTracker.timeMult = savedTimeMult;
        g_generalGameData = saved;
        gPlayer = nullptr;
    }
    void Margins(uint32_t offset, float below, float above, float around) {
        const float v[3] = {below, above, around};
        memcpy(general.data() + offset, v, sizeof v);
    }
    int32_t UsedLinks() const {
        int32_t n = 0;
        for (MarkupLink* l = manager->usedList.next; l != &manager->usedList; l = l->next) ++n;
        return n;
    }
    MarkupLink* LinkOf(const MarkupRecord& r) const {
        for (MarkupLink* l = manager->usedList.next; l != &manager->usedList; l = l->next)
            if (l->record == &r) return l;
        return nullptr;
    }
    void AddAll(Records& r, Instance* instance = nullptr, uint32_t kinds = kMarkupAllKinds) {
        MARKUP_AddRecords(manager, r.records.data(), int32_t(r.records.size()), kinds, instance);
    }

    std::vector<uint8_t> general;
    uint8_t* saved = nullptr;
    float savedTimeMult = 1.0f;
    MarkupManager* manager = nullptr;
};

TEST_F(MarkupTest, PolylinesBecomeLinksWithAnEdgeBoxEachGrownByTheirKindsMargins) {
    Records r;
    r.records.reserve(8);
    MarkupRecord& ledge = r.Line(kLedge, {Vector(0, 0, 0), Vector(100, 0, 0), Vector(100, 50, 0)});
    MarkupRecord& single = r.Line(kLedge, {Vector(0, 0, 0)});  // one point: no edge, no flags
    MarkupRecord& ring = r.Line(kPole, {Vector(0, 0, 0), Vector(10, 0, 0), Vector(0, 10, 0), Vector(0, 0, 0)});
    // A wall counts one edge fewer: two points give none, and with no third
    // point its start is not moved.
    MarkupRecord& shortWall = r.Line(kWall, {Vector(0, 0, 0), Vector(10, 0, 0)});
    AddAll(r);
    EXPECT_EQ(UsedLinks(), 2);
    EXPECT_EQ(LinkOf(single), nullptr);
    EXPECT_EQ(LinkOf(shortWall), nullptr);
    EXPECT_EQ(MARKUP_PolylinePoints(shortWall.polyline.Get())[0].x, 0.0f);
    MarkupLink* link = LinkOf(ledge);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->edgeCount, 2);
    EXPECT_EQ(link->flags, kLedge | kMarkupHasPolyline);
    EXPECT_EQ(LinkOf(ring)->flags & kMarkupClosed, kMarkupClosed);
    // Ledge margins times the square root of 2: around 2.83 on both sides,
    // 42.43 above; the negative below is clamped to 0.
    const SapBox* box = link->firstBox;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(uintptr_t(box->userData), uintptr_t(link - manager->links));
    ExpectNear(box->min, Vector(-2.828428f, -2.828428f, 0.0f));
    ExpectNear(box->max, Vector(102.828428f, 2.828428f, 42.42642f));
    ASSERT_NE(box->next, nullptr);
    EXPECT_EQ(uintptr_t(box->next->userData) >> 16, 1u);
    EXPECT_EQ(box->next->next, nullptr);
}

TEST_F(MarkupTest, OnlyRecordsOfTheKindsAskedForRegister) {
    Records r;
    r.Line(kLedge, {Vector(0, 0, 0), Vector(1, 0, 0)});
    r.Line(kPole, {Vector(0, 0, 0), Vector(1, 0, 0)});
    AddAll(r, nullptr, kPole);
    EXPECT_EQ(UsedLinks(), 1);
    EXPECT_NE(LinkOf(r.records[1]), nullptr);
}

TEST_F(MarkupTest, TheProbeBoxFindsUsableLinksOfTheKindsAskedFor) {
    Records r;
    r.records.reserve(4);
    r.Line(kLedge, {Vector(0, 0, 0), Vector(100, 0, 0)});
    r.Line(kPole, {Vector(50, 0, 0), Vector(50, 0, 100)});
    r.Box(kWall, Vector(50, 0, 0), {-5, -5, -5, 5, 5, 5});
    r.Line(kLedge, {Vector(1000, 0, 0), Vector(1100, 0, 0)});
    AddAll(r);
    MarkupLink* probe = MARKUP_AddProbeLink(manager, Vector(50, 0, 0), Vector(10, 10, 10));
    ASSERT_NE(probe, nullptr);
    int32_t count = 0;
    MarkupLink** found = MARKUP_FindOverlapping(manager, probe, &count, 0, kLedge | kPole | kWall);
    ASSERT_EQ(count, 3);
    std::vector<const MarkupRecord*> records;
    for (int32_t i = 0; i < count; ++i) records.push_back(found[i]->record);
    EXPECT_EQ(std::count(records.begin(), records.end(), &r.records[3]), 0);
    EXPECT_EQ(MARKUP_FindOverlapping(manager, probe, &count, kPole | kWall, kLedge | kPole)[0]->record, &r.records[0]);
    EXPECT_EQ(count, 1);
    MARKUP_FreeLink(manager, LinkOf(r.records[0]));
    EXPECT_EQ(MARKUP_FindOverlapping(manager, probe, &count, 0, kLedge), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(MARKUP_TestSegment(manager, probe, Vector(500, 500, 500), Vector(1, 1, 1)));
    EXPECT_TRUE(MARKUP_TestSegment(manager, probe, Vector(1050, 0, 0), Vector(1, 1, 1)));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(MARKUP_TestSegment(manager, probe, Vector(50, 0, 0), Vector(1, 1, 1)));  // several at once
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(MARKUP_TestSegment(manager, nullptr, Vector(), Vector()));
    MARKUP_ShiftAll(manager, Vector(-1000, 0, 0));
    EXPECT_FALSE(MARKUP_TestSegment(manager, probe, Vector(1050, 0, 0), Vector(1, 1, 1)));
}

// Both tables pick a row by the exact kind value: no kind, several kinds or
// a kind without a row of its own take the default row.
TEST_F(MarkupTest, MarginsAndReachComeFromTheRowOfTheKind) {
    Margins(192, 1.0f, 2.0f, 3.0f);
    std::vector<uint8_t> block(1504, 0);
    for (int32_t at = 1464; at <= 1500; at += 4) {  // each reach value tells where it lies
        const int32_t value = at - 1400;
        memcpy(block.data() + at, &value, 4);
    }
    Instance player{};
    player.objectBlock = block.data();
    Instance* savedPlayer = g_gameTracker.playerInstance;
    g_gameTracker.playerInstance = &player;
    struct Case {
        uint32_t flags;
        float below;
        int32_t reach;
    };
    const Case cases[] = {
        {kWall, 1.0f, 80},              // 1480
        {kWall | 0x1 | 0x4, 1.0f, 80},  // other bits do not count
        {kLedge, -4.0f, 100},           // 1500
        {kPole, 0.0f, 64},              // margins at 276, reach of the default row
        {kLedge | kWall, 10.0f, 64},    // two kinds
        {0, 10.0f, 64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MARKUP_GetLevelParams(c.flags)[0], c.below) << std::hex << c.flags;
        EXPECT_EQ(MARKUP_GetPlayerReach(c.flags), c.reach) << std::hex << c.flags;
    }
    g_gameTracker.playerInstance = nullptr;
    EXPECT_EQ(MARKUP_GetPlayerReach(kLedge), 0);
    g_gameTracker.playerInstance = savedPlayer;
}

TEST_F(MarkupTest, EdgesNormalsAndOrientation) {
    Records r;
    r.records.reserve(8);
    // A wall: its normal lies flat, so its pitch is 0.
    MarkupRecord& wall = r.Line(kWall | 0x4000, {Vector(0, 0, 100), Vector(0, 0, 0), Vector(100, 0, 0)});
    MarkupRecord& steep = r.Line(kPole, {Vector(0, 0, 0), Vector(100, 0, 10)});   // 5.7 degrees
    MarkupRecord& tilted = r.Line(kPole, {Vector(0, 0, 0), Vector(100, 0, 40)});  // 21.8 degrees
    MarkupRecord& two = r.Line(0x2000, {Vector(0, 0, 0), Vector(10, 0, 0), Vector(20, 0, 0)});
    AddAll(r);
    // A wall counts one edge fewer, and its first edge moved half way along
    // its second.
    EXPECT_EQ(LinkOf(wall)->edgeCount, 1);
    Vector p;
    ExpectNear(*MARKUP_GetLinkPoint(LinkOf(wall), &p, 0), Vector(50, 0, 100));
    ExpectNear(*MARKUP_GetLinkPoint(LinkOf(wall), &p, 1), Vector(50, 0, 0));
    Vector normal;
    MARKUP_GetLinkNormal(LinkOf(wall), &normal);
    ExpectNear(normal, Vector(0, -1, 0));
    EXPECT_TRUE(MARKUP_IsOrientationValid(LinkOf(wall), 0));
    EXPECT_TRUE(MARKUP_IsOrientationValid(LinkOf(steep), 0));
    EXPECT_FALSE(MARKUP_IsOrientationValid(LinkOf(tilted), 0));
    EXPECT_TRUE(MARKUP_IsOrientationValid(LinkOf(two), 5));
    Vector a, b;
    ASSERT_TRUE(MARKUP_GetEdgeEnds(LinkOf(two), 2, &a, &b));  // the edge count: the last edge
    ExpectNear(a, Vector(10, 0, 0));
    ExpectNear(b, Vector(20, 0, 0));
    ASSERT_TRUE(MARKUP_GetEdgeEnds(LinkOf(two), -3, &a, &b));  // before the first: the first
    ExpectNear(a, Vector(0, 0, 0));
    // Two points make no face: no normal.
    MARKUP_GetLinkNormal(LinkOf(steep), &normal);
    ExpectNear(normal, Vector(0, 0, 0));
    LinkOf(two)->flags |= kMarkupReleased;
    EXPECT_FALSE(MARKUP_IsOrientationValid(LinkOf(two), 0));
}

TEST_F(MarkupTest, FindingByKeyAndByNearness) {
    Records r;
    r.records.reserve(4);
    MarkupRecord& near = r.Line(kLedge, {Vector(10, 0, 0), Vector(20, 0, 0)});
    MarkupRecord& far = r.Line(kLedge, {Vector(100, 0, 0), Vector(120, 0, 0)});
    far.markupId = 9;
    far.ownerIntroId = 33;
    AddAll(r);
    EXPECT_EQ(MARKUP_FindNearest(manager, kLedge, 0, Vector(0, 0, 0), -1.0f), nullptr);
    EXPECT_EQ(MARKUP_FindNearest(manager, kLedge, 0, Vector(0, 0, 0), 1000.0f)->record, &near);
    EXPECT_EQ(MARKUP_FindNearest(manager, kLedge, 0, Vector(0, 0, 0), 5.0f), nullptr);
    EXPECT_EQ(MARKUP_FindNearest(manager, kLedge, 33, Vector(0, 0, 0), -1.0f)->record, &far);
    EXPECT_EQ(MARKUP_FindNearest(manager, kLedge | kPole, 33, Vector(0, 0, 0), -1.0f), nullptr);
    EXPECT_EQ(MARKUP_FindLink(9, 0)->record, &far);
    EXPECT_EQ(MARKUP_FindLink(9, 33), nullptr);  // no live instance with that intro
    // Level code may ask about what its search did not find.
    EXPECT_TRUE(MARKUP_GetLinkFlags(MARKUP_FindLink(9, 0)));
    EXPECT_FALSE(MARKUP_GetLinkFlags(MARKUP_FindLink(77, 0)));
}

TEST_F(MarkupTest, UnitsRegisterAndLeaveWithThePlayersTarget) {
    Records r;
    r.Line(kLedge, {Vector(0, 0, 0), Vector(10, 0, 0)});
    r.Box(kWall, Vector(0, 0, 0), {0, 0, 0, 1, 1, 1});
    StreamUnitData unit{};
    unit.markup = r.records.data();
    unit.markupCount = 2;
    MARKUP_AddUnit(manager, &unit, kMarkupAllKinds);
    EXPECT_EQ(UsedLinks(), 2);
    PlayerData player{};
    gPlayer = &player;
    player.markupTarget = LinkOf(r.records[1]);
    MarkupLink* held = LinkOf(r.records[0]);
    held->holder = &held;
    MARKUP_RemoveUnit(manager, &unit);
    EXPECT_EQ(UsedLinks(), 0);
    EXPECT_EQ(player.markupTarget, nullptr);
    EXPECT_EQ(held, nullptr);  // the holder was cleared
    EXPECT_EQ(manager->broadPhase->BoxesInUse(), 0);
}

TEST_F(MarkupTest, LoadedUnitsRegisterTheirMarkupAndDumpedOnesTakeItAway) {
    UnitDesc first = Unit("u1", 1), second = Unit("u2", 2);
    first.markupRecords = 2;  // polylines of two points: one edge box each
    second.markupRecords = 3;
    kit.units = {first, second};
    Open();
    LoadStart("u1");
    STREAM_RequestUnit("u2");
    PumpUntilIdle();
    EXPECT_EQ(UsedLinks(), 5);
    STREAM_DumpAllExcept(1, true);
    EXPECT_EQ(UsedLinks(), 2);
    EXPECT_EQ(manager->broadPhase->BoxesInUse(), 2);
    STREAM_FlushPendingReleases();
}

// Records a unit gives in full keep their kinds, owner, box and polyline
// through the loader: a closed ledge of four points and a box-only record.
TEST_F(MarkupTest, AUnitsOwnMarkupArrivesAsWritten) {
    UnitDesc unit = Unit("u1", 1);
    UnitMarkupDesc rim;
    rim.flags = kLedge | 0x4;
    rim.ownerIntroId = 9;
    rim.points = {{500, -150, 0}, {800, -150, 0}, {800, 150, 0}, {500, 150, 0}};
    UnitMarkupDesc box;
    box.flags = 0x100000;
    box.ownerIntroId = 9;
    box.markupId = 3;
    box.position = {650, 0, -300};
    const int16_t offsets[6] = {-150, -150, 0, 150, 150, 300};
    std::memcpy(box.box, offsets, sizeof offsets);
    unit.markup = {rim, box};
    kit.units = {unit};
    Open();
    LoadStart("u1");
    ASSERT_EQ(UsedLinks(), 2);
    const MarkupLink* ledge = manager->usedList.next;
    const MarkupLink* water = ledge->next;
    ASSERT_TRUE(ledge->record && water->record);
    EXPECT_EQ(ledge->record->flags, kLedge | 0x4);
    EXPECT_EQ(ledge->record->ownerIntroId, 9);
    const MarkupPolyline* line = ledge->record->polyline.Get();
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->count, 4u);
    const Vector& corner = MARKUP_PolylinePoints(line)[2];
    EXPECT_EQ(corner.x, 800.0f);
    EXPECT_EQ(corner.y, 150.0f);
    EXPECT_EQ(water->record->polyline.Get(), nullptr);
    EXPECT_EQ(water->record->markupId, 3);
    EXPECT_EQ(water->record->position[2], -300.0f);
    EXPECT_EQ(std::memcmp(water->record->boxOffsets, offsets, sizeof offsets), 0);
}

TEST_F(MarkupTest, AFullPoolOfLinksOrBoxesRefusesTheRecordWithAWarning) {
    manager = MARKUP_Create(-497, 200);  // three links and three boxes
    Records r;
    r.records.reserve(5);
    r.Line(kLedge, {Vector(0, 0, 0), Vector(1, 0, 0)});
    r.Line(kLedge, {Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0), Vector(3, 0, 0)});  // three edges
    r.Line(kLedge, {Vector(0, 0, 0), Vector(1, 0, 0)});
    r.Line(kLedge, {Vector(0, 0, 0), Vector(1, 0, 0)});
    r.Line(kLedge, {Vector(0, 0, 0), Vector(1, 0, 0)});
    testing::internal::CaptureStderr();
    AddAll(r);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no room for its boxes"), std::string::npos);
    EXPECT_NE(said.find("no room for another link"), std::string::npos);
    EXPECT_EQ(LinkOf(r.records[1]), nullptr);  // its boxes did not fit: refused whole
    EXPECT_NE(LinkOf(r.records[2]), nullptr);
    EXPECT_EQ(UsedLinks(), 3);
    EXPECT_EQ(manager->broadPhase->BoxesInUse(), 3);
}

class InstanceMarkupTest : public MarkupTest {
public:
    InstanceMarkupTest() {
        ObjectDesc hook = Object("hook", 1);
        hook.flags2 = kObjectNoAnimations;
        hook.segments = 2;
        kit.objects = {hook};
        Open();
        hooks = Load(1);
        r.records.reserve(2);
        r.Line(kLedge, {Vector(0, 0, 0), Vector(10, 0, 0)});
        r.Box(kWall, Vector(0, 0, 0), {-1, -1, -1, 1, 1, 1});
        markup = ModelMarkup{2, r.records.data()};
        hooks->models[0]->markup = &markup;
    }
    ~InstanceMarkupTest() override {
        while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
        hooks->models[0]->markup = nullptr;
    }
    Records r;
    ModelMarkup markup{};
    ObjectData* hooks = nullptr;
};

TEST_F(InstanceMarkupTest, InstancesRegisterTheirModelsMarkupBoundToThemAndFollowTheirMatrices) {
    Instance* a = Born(hooks, Vector(100, 0, 0));
    EXPECT_EQ(UsedLinks(), 2);
    MarkupLink* line = LinkOf(r.records[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(MARKUP_IsLinkActive(line));
    Vector p;
    ExpectNear(*MARKUP_GetLinkPoint(line, &p, 1), Vector(110, 0, 0));
    // Moved by 3 along y in one frame: the boxes sweep 30 frames ahead.
    a->previousMatrices[0] = a->matrices[0];
    a->matrices[0].m[3][1] += 3.0f;
    MARKUP_RefreshInstance(manager, a);
    ExpectNear(line->velocity, Vector(0, 3, 0));
    EXPECT_NEAR(line->firstBox->max.y, 93.0f + 2.828428f, 1e-3f);
    const SapBox* box = LinkOf(r.records[1])->firstBox;
    EXPECT_NEAR(box->min.y, 2.0f, 1e-3f);  // the record's box carried by segment 0
    EXPECT_NEAR(box->max.y, 4.0f, 1e-3f);  // box-only links take no velocity of their own
    // Hidden, the instance's own markup is not usable.
    a->flags |= INSTANCE_FLAG_HIDDEN;
    EXPECT_FALSE(MARKUP_GetLinkFlags(line));
    a->flags &= ~INSTANCE_FLAG_HIDDEN;
    a->flags2 |= 0x2;
    EXPECT_FALSE(MARKUP_GetLinkFlags(line));
}

TEST_F(InstanceMarkupTest, RemovingARecordReleasesOnlyItsFirstLinkAndAnInstanceOnlyItsOwn) {
    Instance* a = Born(hooks);
    Instance* b = Born(hooks);
    EXPECT_EQ(UsedLinks(), 4);
    MARKUP_RemoveRecords(manager, r.records.data(), 1, nullptr);
    EXPECT_EQ(UsedLinks(), 3);
    // The first link of the record went (the first instance's); the second
    // instance's link of it stays.
    ASSERT_NE(LinkOf(r.records[0]), nullptr);
    EXPECT_EQ(LinkOf(r.records[0])->instance.instance, b);
    INSTANCE_Remove(b, 0, 1);
    EXPECT_EQ(UsedLinks(), 1);
    for (MarkupLink* l = manager->usedList.next; l != &manager->usedList; l = l->next)
        EXPECT_EQ(l->instance.instance, a);
}

TEST_F(InstanceMarkupTest, UnitRecordsBindToTheInstanceOfTheirIntroAndAreReleasedByTheirHolder) {
    Records unitRecords;
    MarkupRecord& owned = unitRecords.Line(kLedge | kMarkupReleased, {Vector(0, 0, 0), Vector(5, 0, 0)});
    owned.ownerIntroId = 70;
    AddAll(unitRecords);
    Instance* a = Born(hooks);
    a->introId = 70;
    Instance* b = Born(hooks);
    b->introId = 0;
    MarkupLink* holder = nullptr;
    // Without an intro id an instance binds nothing (the static markup and
    // the models' own records name no owner).
    MARKUP_BindToInstance(manager, b, &holder);
    EXPECT_EQ(holder, nullptr);
    MARKUP_BindToInstance(manager, a, &holder);
    ASSERT_EQ(holder, LinkOf(owned));
    EXPECT_EQ(holder->instance.instance, a);
    EXPECT_EQ(holder->flags, kLedge);           // the record's flags without bit 31
    EXPECT_FALSE(MARKUP_IsLinkActive(holder));  // unit records do not move with the instance
    EXPECT_EQ(MARKUP_FindLink(0, 70), holder);
    MarkupLink* link = holder;
    MARKUP_ReleaseHolder(manager, a, link);
    EXPECT_EQ(holder, nullptr);
    EXPECT_FALSE(MARKUP_GetLinkFlags(link));
}

// An owner of two records holds the last it bound; released, it lets go of
// both, so that removing the records later leaves its holder alone.
TEST_F(InstanceMarkupTest, AHolderOfSeveralRecordsReleasesThemAll) {
    Records unitRecords;
    unitRecords.records.reserve(2);
    MarkupRecord& rim = unitRecords.Line(kLedge | kMarkupReleased, {Vector(0, 0, 0), Vector(5, 0, 0)});
    MarkupRecord& box = unitRecords.Box(kWall | kMarkupReleased, Vector(0, 0, 0), {-1, -1, -1, 1, 1, 1});
    rim.ownerIntroId = box.ownerIntroId = 71;
    AddAll(unitRecords);
    Instance* a = Born(hooks);
    a->introId = 71;
    MarkupLink* holder = nullptr;
    MARKUP_BindToInstance(manager, a, &holder);
    ASSERT_NE(holder, nullptr);
    MarkupLink* rimLink = LinkOf(rim);
    MarkupLink* boxLink = LinkOf(box);
    MARKUP_ReleaseHolder(manager, a, holder);
    EXPECT_EQ(holder, nullptr);
    for (MarkupLink* link : {rimLink, boxLink}) {
        EXPECT_EQ(link->holder, nullptr);
        EXPECT_FALSE(MARKUP_GetLinkFlags(link));
    }
    MarkupLink sentinel{};
    holder = &sentinel;
    MARKUP_RemoveRecords(manager, unitRecords.records.data(), 2, nullptr);
    EXPECT_EQ(holder, &sentinel);
}

// A rope's edge is where the rope hangs now: its class answers its rope,
// whose two ends come out higher one first.
TEST_F(InstanceMarkupTest, ARopesEdgeEndsComeFromTheRopeHigherEndFirst) {
    static RopeProxy proxy;
    ROPE_ConstructProxy(&proxy);
    RopeDescription d{};
    d.endA = Vector(0, 0, 10);
    d.endB = Vector(5, 0, 50);
    d.fixedA = d.fixedB = true;
    ASSERT_TRUE(ROPE_InitProxy(&proxy, d));
    Records ropes;
    MarkupRecord& rope = ropes.Line(kMarkupRope, {Vector(0, 0, 0), Vector(0, 0, 100)});
    Instance* a = Born(hooks);
    AddAll(ropes, a);
    a->queryHandler = [](Instance*, uint32_t code) -> uint64_t { return code == 219 ? uint64_t(uintptr_t(&proxy)) : 0; };
    Vector top, bottom;
    EXPECT_TRUE(MARKUP_GetEdgeEnds(LinkOf(rope), 0, &top, &bottom));
    ExpectNear(top, d.endB);
    ExpectNear(bottom, d.endA);
    a->queryHandler = [](Instance*, uint32_t) -> uint64_t { return 0; };
    EXPECT_FALSE(MARKUP_GetEdgeEnds(LinkOf(rope), 0, &top, &bottom));  // no rope to ask
    ROPE_DestroyProxy(&proxy);
}

}  // namespace
