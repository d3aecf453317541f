// The jump sweep over markup in the real markup manager: which ledge, bar or
// box a flight catches, with the heroine's reach record and the level's
// margins as the data sets them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "core/general_data.h"
#include "player/ledge_sweep.h"
#include "player/markup/markup_search.h"
#include "player/player_object.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/markup/markup.h"

namespace {

using markuptest::Records;
using namespace playertest;

constexpr uint32_t kLedge = 0x40000000;
constexpr uint32_t kBarBox = 0x40000;   // grabbed at a point, from inside its box straight up
constexpr uint32_t kPointBox = 0x20000000;
constexpr uint32_t kDefaultReachSlot = 1464;  // the reach record of a ledge
// The margins of a ledge (the default row), of a bar and of the other point kind.
constexpr uint32_t kLevelRows[] = {228, 264, 252};
constexpr float kGravity = -5.72443f;

// The flight every case launches: from the origin along −y (heading 0) at 10
// per frame, rising at 25. At t = 6 it is at y = −60, z = 150 − 2.862215·36
// = 46.96; its apex is at t = 4.367, z = 54.59.
constexpr float kHeightAtSix = 150.0f - 2.862215f * 36.0f;

struct Reach {
    float smallest = 0, reference = 0, apexMargin = 0;
    bool fixed = true;
    int16_t heightLow = -20, heightHigh = 20;
};

class LedgeSweepTest : public PlayerTest {
public:
    ~LedgeSweepTest() override {
        if (player && player->objectBlock) memcpy(player->objectBlock + kDefaultReachSlot, &savedSlot, 4);
        if (gPlayer) gPlayer->grabSearch = 0;
        gMarkupSearchHolder = InstanceRef{};
        if (made && made == g_markupManager) MARKUP_Destroy(made);
        g_generalGameData = savedGeneral;
    }
    // Margins of every kind here: 30 below and above, a reach of 20 around.
    void Start(const Reach& r = {}) {
        Birth();
        holder = Born(Load(kCrate), Vector(0.0f, 0.0f, 0.0f));  // its frame is the world's
        memcpy(&savedSlot, player->objectBlock + kDefaultReachSlot, 4);
        savedGeneral = g_generalGameData;
        general.assign(512, 0);
        const float margins[3] = {30.0f, 30.0f, 20.0f};
        for (uint32_t row : kLevelRows) memcpy(general.data() + row, margins, sizeof margins);
        g_generalGameData = general.data();
        SetReach(r);
    }
    void SetReach(const Reach& r) {
        memset(reach, 0, sizeof reach);
        memcpy(reach + 40, &r.smallest, 4);
        memcpy(reach + 44, &r.reference, 4);
        memcpy(reach + 48, &r.apexMargin, 4);
        reach[53] = r.fixed ? 0x80 : 0;
        memcpy(reach + 56, &r.heightLow, 2);
        memcpy(reach + 62, &r.heightHigh, 2);
        const uint32_t address = uint32_t(uintptr_t(reach));
        memcpy(player->objectBlock + kDefaultReachSlot, &address, 4);
    }
    MarkupLink* AddLine(uint32_t flags, std::vector<Vector> points) {
        if (!g_markupManager) made = MARKUP_Create(2, 200);
        MARKUP_AddRecords(g_markupManager, &records.Line(flags, std::move(points)), 1, kMarkupAllKinds, nullptr);
        return g_markupManager->usedList.previous;
    }
    MarkupLink* AddBox(uint32_t flags, const Vector& at, const int16_t (&offsets)[6]) {
        if (!g_markupManager) made = MARKUP_Create(2, 200);
        boxes.push_back(MarkupRecord{});
        MarkupRecord& r = boxes.back();
        r.flags = flags;
        r.position[0] = at.x;
        r.position[1] = at.y;
        r.position[2] = at.z;
        memcpy(r.boxOffsets, offsets, sizeof offsets);
        MARKUP_AddRecords(g_markupManager, &r, 1, kMarkupAllKinds, nullptr);
        return g_markupManager->usedList.previous;
    }
    static void Fill(LedgeSweepQuery* query, int16_t kind = 1) {
        LedgeSweepQuery& q = *query;
        q.start = Vector(0, 0, 0);
        q.launchVelocity = Vector(0, -10, 25);
        q.extraVelocity = Vector(0, 0, 0);
        q.gravity = kGravity;
        q.launchHeading = 0.0f;
        q.minimumTime = 0.0f;
        q.minimumDistance = 20.0f;
        q.coneAngle = 0.5f;
        q.jumpKind = kind;
    }

    Records records;
    std::vector<MarkupRecord> boxes = std::vector<MarkupRecord>();  // one link at a time holds one
    MarkupManager* made = nullptr;
    Instance* holder = nullptr;
    uint32_t savedSlot = 0;
    uint8_t* savedGeneral = nullptr;
    std::vector<uint8_t> general;
    alignas(16) uint8_t reach[72];
};

TEST_F(LedgeSweepTest, CatchesALedgeAcrossTheFlight) {
    Start();
    // A ledge is caught from the side its direction turned left points to:
    // this one runs toward −x, so she meets it coming along −y.
    MarkupLink* ledge = AddLine(kLedge, {Vector(100, -60, 45), Vector(-100, -60, 45)});
    LedgeSweepQuery q{};
    Fill(&q);
    LedgeSweepHit hit{};
    ASSERT_TRUE(PLAYER_LedgeSweep(q, &hit));
    EXPECT_EQ(ledge, hit.link);
    EXPECT_EQ(0, hit.edge);
    EXPECT_NEAR(6.0f, hit.contactTime, 0.25f);
    EXPECT_NEAR(0.0f, hit.grabPoint.x, 0.01f);
    EXPECT_NEAR(-60.0f, hit.grabPoint.y, 0.01f);
    EXPECT_NEAR(45.0f, hit.grabPoint.z, 0.01f);
    EXPECT_NEAR(0.5f, hit.edgePosition, 1e-4f);  // halfway along its one edge
    // Where it crosses the ledge's upright plane (t = 6) it is 1.96 above it.
    EXPECT_NEAR(kHeightAtSix - 45.0f, hit.heightOverEdge, 0.01f);
    EXPECT_NEAR(0.0f, std::remainder(hit.grabHeading, 6.2831855f), 1e-4f);
    EXPECT_EQ(0, hit.rising);
    EXPECT_EQ(30.0f, hit.flight.timeLimit);
    EXPECT_EQ(-10.0f, hit.flight.velocity.y);
}

TEST_F(LedgeSweepTest, RefusesWhatTheTestsRefuse) {
    struct Case {
        const char* name;
        Vector from, to;
        Reach reach;
        int16_t kind;
        float minimumTime, minimumDistance;
        bool grabSearch, exclude;
        bool hit;
    };
    const Vector a(100, -60, 45), b(-100, -60, 45);
    const Reach fixed;
    Reach narrow;
    narrow.heightLow = 5;
    Reach growing;  // tolerance 20 × max(min(60, 100), 5/20 × 100) / 100 = 12 against a miss of about 0.2
    growing.fixed = false;
    growing.smallest = 5;
    growing.reference = 100;
    Reach noReference = growing;
    noReference.reference = 0;
    const Case cases[] = {
        {"the ledge as it stands", a, b, fixed, 1, 0, 20, false, false, true},
        {"approached from its inside", b, a, fixed, 1, 0, 20, false, false, false},
        {"above the apex and the band", Vector(100, -60, 90), Vector(-100, -60, 90), fixed, 1, 0, 20, false, false, false},
        {"above the height window over the edge", a, b, narrow, 1, 0, 20, false, false, false},
        {"reach growing with the jump's length", a, b, growing, 1, 0, 20, false, false, true},
        {"a reach record without its reference length", a, b, noReference, 1, 0, 20, false, false, false},
        {"met before the minimum time", a, b, fixed, 1, 7, 20, false, false, false},
        {"the minimum time while searching for a grab", a, b, fixed, 1, 7, 20, true, false, true},
        {"nearer than the minimum distance", a, b, fixed, 1, 0, 70, false, false, false},
        {"a standing jump has no minimum distance", a, b, fixed, 2, 0, 70, false, false, true},
        {"the link just left", a, b, fixed, 1, 0, 20, false, true, false},
        {"the link just left while searching for a grab", a, b, fixed, 1, 0, 20, true, true, true},
        {"a drop-down jump rising past it", Vector(100, -30, 40), Vector(-100, -30, 40), fixed, 10, 0, 20, false, false, false},
    };
    Start();
    for (const Case& c : cases) {
        SetReach(c.reach);
        MarkupLink* link = AddLine(kLedge, {c.from, c.to});
        LedgeSweepQuery q{};
        Fill(&q, c.kind);
        q.minimumTime = c.minimumTime;
        q.minimumDistance = c.minimumDistance;
        if (c.exclude) {
            q.exclusions.Resize(1, SweepExclusion{link, -1});
        }
        gPlayer->grabSearch = c.grabSearch;
        LedgeSweepHit hit{};
        EXPECT_EQ(c.hit, PLAYER_LedgeSweep(q, &hit)) << c.name;
        MARKUP_FreeLink(g_markupManager, link);
    }
}

TEST_F(LedgeSweepTest, EarliestWinsExceptForStandingJumpsWhichTakeTheHighest) {
    Start();
    // Near: met rising-over at t ≈ 4 (flight at 54.2), 14 above its edge.
    // Far: met at t ≈ 6 (flight at 46.96), 2 above its edge, higher itself.
    MarkupLink* near = AddLine(kLedge, {Vector(100, -40, 40), Vector(-100, -40, 40)});
    MarkupLink* far = AddLine(kLedge, {Vector(100, -60, 45), Vector(-100, -60, 45)});
    LedgeSweepQuery running{}, standing{};
    Fill(&running, 1);
    Fill(&standing, 2);
    LedgeSweepHit hit{};
    ASSERT_TRUE(PLAYER_LedgeSweep(running, &hit));
    EXPECT_EQ(near, hit.link);
    ASSERT_TRUE(PLAYER_LedgeSweep(standing, &hit));
    EXPECT_EQ(far, hit.link);
}

TEST_F(LedgeSweepTest, FromInsideABoxOnlyAStraightJumpUpCatchesABar) {
    struct Case {
        const char* name;
        uint32_t kind;
        Vector launch;
        bool hit;
    };
    const Case cases[] = {
        {"bar, straight up", kBarBox, Vector(0, 0, 25), true},
        {"bar, forward", kBarBox, Vector(0, -10, 25), false},
        {"other point kind, straight up", kPointBox, Vector(0, 0, 25), false},
    };
    Start();
    for (const Case& c : cases) {
        // A box from 40 to 200 high around her standing at 50: its grab point is
        // the centre of its bottom face, 10 below her.
        MarkupLink* box = AddBox(c.kind, Vector(0, 0, 0), {-20, -20, 40, 20, 20, 200});
        LedgeSweepQuery q{};
        Fill(&q);
        q.start = Vector(0, 0, 50);
        q.launchVelocity = c.launch;
        LedgeSweepHit hit{};
        ASSERT_EQ(c.hit, PLAYER_LedgeSweep(q, &hit)) << c.name;
        if (c.hit) {
            EXPECT_EQ(box, hit.link);
            // She rises away from it and falls back to it: 10 + 25t − 2.862215t² = 0.
            const float back = (25.0f + std::sqrt(625.0f + 4.0f * 2.862215f * 10.0f)) / (2.0f * 2.862215f);
            EXPECT_NEAR(back, hit.contactTime, 1e-3f);
            EXPECT_NEAR(40.0f, hit.grabPoint.z, 1e-4f);
        }
        MARKUP_FreeLink(g_markupManager, box);
    }
}

TEST_F(LedgeSweepTest, NothingToCatchAndNothingInTheWay) {
    Start();
    LedgeSweepQuery q{};
    Fill(&q);
    LedgeSweepHit hit{};
    EXPECT_FALSE(PLAYER_LedgeSweep(q, &hit));
    // A flight of no time is never blocked.
    EXPECT_FALSE(PLAYER_TrajectoryBlocked({Vector(0, 0, 0), Vector(0, -10, 25), kGravity, 0.0f}));
}

}  // namespace
