// The player's markup slots: the kind a link is taken as, attaching and
// releasing the path markup and the markup target, which slot answers for
// the current markup, the clamp onto a segment, the rungs of a ladder and the
// history of the previous target.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/markup/path_geometry.h"
#include "player/markup_slots.h"
#include "world/messages/message_records.h"
#include "player/player_probes.h"
#include "core/resources/dtp_data.h"
#include "world/markup/markup_camera.h"
#include "player/states/slope_slide.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"

namespace {

using markuptest::Records;
using markuptest::TuningPatch;
using namespace playertest;

class MarkupSlotsTest : public PlayerTest {
public:
    ~MarkupSlotsTest() override {
        if (made && made == g_markupManager) MARKUP_Destroy(made);
    }
    // Adds to the world's manager (one of the test's own when the world has
    // none): the routines search the one manager.
    MarkupLink* Add(MarkupRecord& record, Instance* holder = nullptr) {
        if (!g_markupManager) made = MARKUP_Create(2, 200);
        MarkupManager* manager = g_markupManager;
        MARKUP_AddRecords(manager, &record, 1, kMarkupAllKinds, holder);
        return manager->usedList.previous;
    }

    Records records;
    MarkupManager* made = nullptr;
};

TEST(MarkupKindTest, TheFirstKindByPriorityWins) {
    struct Case {
        uint32_t flags;
        uint32_t kind;
    } cases[] = {
        {0x4000000 | 0x40000, 0x4000000},   // the first of the order over the last
        {0x40000000 | 0x8000000, 0x8000000},
        {0x40000000 | 0x400000, 0x400000},  // a bar before a ledge
        {0x80000 | 0x40000, 0x80000},
        {0x2000000 | 0x1000000, 0x2000000},
        {0x40000 | 0x4, 0x40000},           // the closed bit is no kind
        {0x2000 | 0x4, 0},                  // neither is 0x2000 for this choice
        {0, 0},
    };
    for (const Case& c : cases) {
        MarkupLink link{};
        link.flags = c.flags;
        EXPECT_EQ(PLAYER_GetMarkupKind(&link), c.kind) << std::hex << c.flags;
    }
    EXPECT_EQ(PLAYER_GetMarkupKind(nullptr), 0u);
}

TEST(MarkupKindTest, ReachByKind) {
    TuningPatch tuning;
    tuning.Set(kTuningHangReach, 150.0f);
    tuning.Set(kTuningProbeHeightB, int16_t(90));
    struct Case {
        uint32_t kind;
        float reach;
    } cases[] = {
        {0x40000, 150.0f}, {0x1000000, 150.0f}, {0x2000000, 150.0f}, {0x40000000, 90.0f},
        {0x400000, 0.0f},  {0x4000000, 0.0f},   {0x2000, 0.0f},      {0x40000 | 0x4, 150.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(PLAYER_GetMarkupReach(c.kind), c.reach) << std::hex << c.kind;
}

TEST(MarkupSegmentTest, FractionClampsOntoTheSegmentEnds) {
    const Vector a(100.0f, 0.0f, 50.0f), b(300.0f, 0.0f, 50.0f);
    struct Case {
        Vector point;
        float fraction;
        Vector after;  // the point as the clamp leaves it
    } cases[] = {
        {Vector(150.0f, 40.0f, 0.0f), 0.25f, Vector(150.0f, 40.0f, 0.0f)},   // inside: the point stays
        {Vector(60.0f, 10.0f, 50.0f), 0.0f, a},                               // behind the start
        {Vector(300.0f, -5.0f, 50.0f), 0.999999f, b},                         // exactly at the end
        {Vector(900.0f, 0.0f, 50.0f), 0.999999f, b},                          // past it
    };
    for (const Case& c : cases) {
        Vector p = c.point;
        EXPECT_FLOAT_EQ(PLAYER_ClampSegmentFraction(&p, a, b, Vector()), c.fraction) << c.point.x;
        EXPECT_FLOAT_EQ(p.x, c.after.x);
        EXPECT_FLOAT_EQ(p.y, c.after.y);
        EXPECT_FLOAT_EQ(p.z, c.after.z);
    }
}

TEST_F(MarkupSlotsTest, StepsFollowTheLinkEndsHeightOverTheClimbStep) {
    Birth();
    TuningPatch tuning;
    // A ladder from 40 up to 290 with a kink below its top: only the ends
    // count, 250 over steps of 100 gives two whole rungs.
    MarkupLink* ladder =
        Add(records.Line(0x2000000, {Vector(0, 0, 40), Vector(0, 0, 400), Vector(0, 10, 290)}));
    struct Case {
        int16_t step;
        int32_t rungs;
    } cases[] = {{100, 2}, {125, 2}, {126, 1}, {251, 0}, {0, 0}, {-50, 0}};
    for (const Case& c : cases) {
        tuning.Set(kTuningClimbStep, c.step);
        EXPECT_EQ(PLAYER_CountVerticalSteps(ladder), c.rungs) << c.step;
    }
    EXPECT_FLOAT_EQ(MARKUP_GetLinkTopHeight(ladder), 290.0f);
    EXPECT_FLOAT_EQ(MARKUP_GetLinkBottomHeight(ladder), 40.0f);
}

TEST_F(MarkupSlotsTest, ReleasingTheTargetRecordsTheStateItWasLetGoIn) {
    Birth();
    MarkupLink* ledge = Add(records.Line(0x40000000, {Vector(0, 0, 100), Vector(200, 0, 100)}));
    Base(54);
    Base(56);
    PlayerData& d = object->data;
    d.markupTarget = ledge;
    d.markupTargetParam = 0.5f;
    PLAYER_ReleaseMarkupTarget(-1);
    EXPECT_EQ(d.markupTarget, nullptr);
    EXPECT_EQ(d.prevMarkupLink, ledge);
    EXPECT_FLOAT_EQ(d.prevMarkupParam, 0.5f);
    EXPECT_EQ(d.prevMarkupState, 54) << "-1 names the base state the last change replaced";

    d.markupTarget = ledge;
    PLAYER_ReleaseMarkupTarget(7);
    EXPECT_EQ(d.prevMarkupState, 7);

    // Nothing held: the previous target is forgotten.
    PLAYER_ReleaseMarkupTarget(-1);
    EXPECT_EQ(d.prevMarkupLink, nullptr);
    EXPECT_EQ(d.prevMarkupState, -1);
}

TEST_F(MarkupSlotsTest, CurrentMarkupTakesTheFirstFilledSlot) {
    Birth();
    Instance* crate = Born(Load(kCrate), Vector(500.0f, 0.0f, 0.0f));
    MarkupLink* target = Add(records.Line(0x40000000, {Vector(0, 0, 100), Vector(200, 0, 100)}), crate);
    MarkupLink* path = Add(records.Line(0x2000000, {Vector(0, 0, 0), Vector(0, 0, 300)}), crate);
    MarkupLink* previous = Add(records.Line(0x40000, {Vector(0, 0, 50), Vector(50, 0, 50)}), crate);
    PlayerData& d = object->data;
    d.markupTarget = target;
    d.markupTargetParam = 0.25f;
    d.grabMarkup = path;
    d.grabEdgeParam = 0.5f;
    d.prevMarkupLink = previous;
    d.prevMarkupParam = 0.75f;
    struct Step {
        MarkupLink* current;
        float parameter;
    } expected[] = {{target, 0.25f}, {path, 0.5f}, {previous, 0.75f}, {nullptr, -1.0f}};
    for (const Step& e : expected) {
        EXPECT_EQ(PLAYER_GetCurrentMarkup(), e.current);
        EXPECT_FLOAT_EQ(PLAYER_GetCurrentMarkupParameter(), e.parameter);
        // Empty the slot that answered; the next one answers.
        if (d.markupTarget)
            d.markupTarget = nullptr;
        else if (d.grabMarkup)
            d.grabMarkup = nullptr;
        else
            d.prevMarkupLink = nullptr;
    }
    // A link whose owner has gone has no parameter.
    d.grabMarkup = path;
    INSTANCE_Remove(crate, 0, 1);
    EXPECT_FLOAT_EQ(PLAYER_GetCurrentMarkupParameter(), -1.0f);
}

TEST_F(MarkupSlotsTest, PathMarkupAttachesFromAContactAndReleasesToThePreviousSlot) {
    Birth();
    Instance* crate = Born(Load(kCrate), Vector(0.0f, 0.0f, 0.0f));
    // The crate's edge 120 above its base, along x.
    Add(records.Line(0x40000000, {Vector(-100, 100, 120), Vector(100, 100, 120)}), crate);
    TuningPatch tuning;
    tuning.Set(kTuningHandHeight, 100.0f);
    PlayerData& d = object->data;
    player->position = Vector(30.0f, 160.0f, 0.0f);

    GroundProbeRequest contact{};  // the ground probe's record of the crate under her
    contact.groundInstance = crate;
    struct Case {
        float ledgeHeight;  // the highest she climbs onto
        uint32_t answer;
    } cases[] = {{220.0f, 0x40000000}, {219.0f, 0}};  // hands 100 + edge 120 above the crate
    for (const Case& c : cases) {
        tuning.Set(kTuningLedgeClimbHeight, c.ledgeHeight);
        d.grabMarkup = nullptr;
        EXPECT_EQ(PLAYER_AttachPathMarkup(&contact), c.answer) << c.ledgeHeight;
        ASSERT_NE(d.grabMarkup, nullptr);
        EXPECT_EQ(d.grabKind, 0x40000000u);
        // Her nearest point on the edge: straight across from her.
        EXPECT_NEAR(d.grabPoint.x, 30.0f, 1e-3f);
        EXPECT_NEAR(d.grabPoint.y, 100.0f, 1e-3f);
        EXPECT_NEAR(d.grabEdgeParam, 0.65f, 1e-4f);
    }
    MarkupLink* taken = d.grabMarkup;
    PLAYER_ReleasePathMarkup();
    EXPECT_EQ(d.grabMarkup, nullptr);
    EXPECT_EQ(d.grabKind, 0u);
    EXPECT_EQ(d.prevGrabMarkup, taken);
    EXPECT_EQ(d.prevGrabKind, 0x40000000u);
    EXPECT_TRUE(PLAYER_HasOnlyPreviousTarget() == (d.prevMarkupLink != nullptr));

    // A contact naming no instance of the pool, or one without markup.
    GroundProbeRequest none{};
    EXPECT_EQ(PLAYER_AttachPathMarkup(&none), 0u);
    contact.groundInstance = player;
    EXPECT_EQ(PLAYER_AttachPathMarkup(&contact), 0u);
    EXPECT_EQ(d.grabMarkup, nullptr);
}

TEST_F(MarkupSlotsTest, PreviousTargetHistoryAlternatesItsEntries) {
    Birth();
    MarkupLink* a = Add(records.Line(0x40000000, {Vector(0, 0, 100), Vector(200, 0, 100)}));
    MarkupLink* b = Add(records.Line(0x40000000, {Vector(0, 50, 100), Vector(200, 50, 100)}));
    PlayerData& d = object->data;
    d.stateTimers[8] = 0.0f;
    // Each call compares with the entry written two calls before: the first
    // two calls with a both record it, the third finds it there.
    d.prevMarkupLink = a;
    PLAYER_TrackPreviousTarget(2.0f);
    EXPECT_EQ(d.targetHistoryChanges, 1);
    EXPECT_FLOAT_EQ(d.stateTimers[8], 60.0f);
    PLAYER_TrackPreviousTarget(1.0f);
    EXPECT_EQ(d.targetHistoryChanges, 2);
    PLAYER_TrackPreviousTarget(1.0f);
    EXPECT_EQ(d.targetHistoryChanges, 2);
    d.prevMarkupLink = b;
    PLAYER_TrackPreviousTarget(0.5f);
    EXPECT_EQ(d.targetHistoryChanges, 3);
    EXPECT_FLOAT_EQ(d.stateTimers[8], 15.0f);
    // Without a previous target the entry due is cleared.
    d.prevMarkupLink = nullptr;
    PLAYER_TrackPreviousTarget(0.5f);
    EXPECT_EQ(d.targetHistory[0] == nullptr || d.targetHistory[1] == nullptr, true);
    EXPECT_EQ(d.targetHistoryChanges, 3);
}

// A referenced instance without a body moves by its root: 30 along x and
// -15 along z over a frame of time 1.5 is (20, 0, -10) a frame unit. A frame
// of no time gives none; a missing or dying instance leaves out alone.
TEST_F(MarkupSlotsTest, AReferencedInstanceMovesByItsRootOverTheFrameTime) {
    Birth();
    Instance* crate = Born(Load(kCrate), Vector(100.0f, 0.0f, 0.0f));
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(crate->matrices, nullptr);
    ASSERT_NE(crate->previousMatrices, nullptr);
    ASSERT_EQ(crate->physicsBody, nullptr);
    crate->previousMatrices[0].m[3][0] = 100.0f;
    crate->previousMatrices[0].m[3][2] = 15.0f;
    crate->matrices[0].m[3][0] = 130.0f;
    crate->matrices[0].m[3][2] = 0.0f;
    crate->previousMatrices[0].m[3][1] = crate->matrices[0].m[3][1] = 0.0f;
    InstanceRef ref{};
    INSTANCE_RefSet(&ref, crate);
    const Vector untouched(7.0f, 7.0f, 7.0f);
    struct Case {
        const char* what;
        float timeMult;
        bool dying;
        const InstanceRef* reference;
        Vector expected;
    } cases[] = {
        {"a frame of 1.5", 1.5f, false, &ref, Vector(20.0f, 0.0f, -10.0f)},
        {"a frame of no time", 0.0f, false, &ref, Vector(0.0f, 0.0f, 0.0f)},
        {"a dying instance", 1.5f, true, &ref, untouched},
        {"no reference", 1.5f, false, nullptr, untouched},
    };
    const float savedTime = g_gameTracker.timeMult;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_gameTracker.timeMult = c.timeMult;
        crate->flags = c.dying ? (crate->flags | INSTANCE_FLAG_DEAD) : (crate->flags & ~INSTANCE_FLAG_DEAD);
        Vector out = untouched;
        PLAYER_GetReferencedVelocity(&out, c.reference);
        EXPECT_FLOAT_EQ(out.x, c.expected.x);
        EXPECT_FLOAT_EQ(out.y, c.expected.y);
        EXPECT_FLOAT_EQ(out.z, c.expected.z);
    }
    crate->flags &= ~INSTANCE_FLAG_DEAD;
    g_gameTracker.timeMult = savedTime;
}

// Link data as the loader hands it over: a word, the camera entries' count
// at byte 4, the entries from byte 8; `size` cuts the record short.
class MarkupCameraTest : public MarkupSlotsTest {
public:
    ~MarkupCameraTest() override {
        for (uint32_t id : loaded) SECTION_GetResolver(SECTIONTYPE_DTPDATA)->Release(id);
    }
    uint32_t LinkData(int32_t count, const std::vector<MarkupCameraEntry>& entries, int64_t size = -1) {
        std::vector<uint8_t> bytes(8 + 12 * entries.size());
        memcpy(bytes.data() + 4, &count, 4);
        if (!entries.empty()) memcpy(bytes.data() + 8, entries.data(), 12 * entries.size());
        if (size >= 0) bytes.resize(size_t(size));
        const uint32_t id = 900 + uint32_t(loaded.size());
        SectionResolver* dtp = SECTION_GetResolver(SECTIONTYPE_DTPDATA);
        bool already = false;
        const uint32_t handle = dtp->Begin(id, 0, uint32_t(bytes.size()), &already);
        dtp->Receive(handle, bytes.data(), uint32_t(bytes.size()), 0);
        dtp->Finished(handle, SectionHeader{});
        loaded.push_back(id);
        return id;
    }
    std::vector<uint32_t> loaded;
};

// The count must fit the record's bytes: 12 a entry after the first 8.
TEST_F(MarkupCameraTest, EntriesBeyondTheRecordsBytesAreBadData) {
    const MarkupCameraEntry e{5, 0, -1, 0, -1, 1, 0};
    struct Case {
        const char* what;
        int32_t count;
        int32_t entries;
        int64_t size;  // -1: whole
        bool bad;
        int32_t read;  // entries the reader gives
    } cases[] = {
        {"two whole entries", 2, 2, -1, false, 2},
        {"fewer counted than held", 1, 2, -1, false, 1},
        {"no entries", 0, 0, -1, false, 0},
        {"one byte short of the second", 2, 2, 31, true, 0},
        {"a count past the bytes", 1000, 1, -1, true, 0},
        {"a negative count", -1, 1, -1, true, 0},
        {"too short for the count", 0, 0, 6, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkupRecord r{};
        r.linkDataId = LinkData(c.count, std::vector<MarkupCameraEntry>(size_t(c.entries), e), c.size);
        EXPECT_EQ(MARKUP_HasBadCameraEntries(&r), c.bad);
        int32_t count = -7;
        const MarkupCameraEntry* entries = MARKUP_GetCameraEntries(&r, &count);
        EXPECT_EQ(count, c.read);
        EXPECT_EQ(entries != nullptr, !c.bad);
    }
    MarkupRecord none{};
    EXPECT_FALSE(MARKUP_HasBadCameraEntries(&none));
}

// The entry whose stretch of the link holds her parameter (segment n and
// hundredth m of p = n + m / 100) and whose condition holds answers; value
// 0 is skipped.
TEST_F(MarkupCameraTest, TheFirstEntryWhoseStretchAndConditionHoldAnswers) {
    Birth();
    Instance* crate = Born(Load(kCrate), Vector(500.0f, 0.0f, 0.0f));
    MarkupRecord& record =
        records.Line(0x40000, {Vector(0, 0, 100), Vector(100, 0, 100), Vector(200, 0, 100), Vector(300, 0, 100)});
    record.markupId = 17;
    record.linkDataId = LinkData(4, {
                                        {0, 0, -1, 0, -1, 1, 0},      // value 0: never
                                        {11, 1, 2, 50, 30, 1, 0},     // 1.50 to 2.30 while she holds it to hang
                                        {22, 0, -1, 0, -1, 9, 0},     // anywhere in hold mode 1
                                        {33, 0, 0, 0, -1, 11, 0},     // segment 0 whole, kind 1 or 2
                                    });
    MarkupLink* link = Add(record, crate);
    PlayerData& d = object->data;
    d.markupTarget = link;
    struct Case {
        float p;
        int32_t holdMode;
        int32_t value;  // 0: the link alone
    } cases[] = {
        {1.75f, 0, 11}, {1.5f, 0, 11}, {1.25f, 0, 0},  {2.3f, 0, 11},  {2.35f, 0, 0},
        {2.5f, 1, 22},  {0.5f, 0, 33}, {1.75f, 1, 22}, {0.99f, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p * 100 + c.holdMode);
        d.markupTargetParam = c.p;
        d.holdMode = c.holdMode;
        PlayerMarkupCamera camera{};
        ASSERT_TRUE(PLAYER_GetMarkupCameraEntry(&camera));
        EXPECT_EQ(camera.link, link);
        EXPECT_EQ(camera.linkId, 17);
        EXPECT_EQ(camera.value, c.value);
        EXPECT_EQ(camera.entry != nullptr, c.value != 0);
    }
    d.holdMode = 0;
    // A negative parameter answers nothing.
    d.markupTargetParam = -0.5f;
    PlayerMarkupCamera camera{};
    EXPECT_FALSE(PLAYER_GetMarkupCameraEntry(&camera));
    d.markupTarget = nullptr;
}

}  // namespace
