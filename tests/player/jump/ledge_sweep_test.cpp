// The jump sweep over markup in the real markup manager: which ledge, bar or
// box a flight catches, with the heroine's reach record and the level's
// margins as the data sets them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "player/ledge_sweep.h"
#include "player/player_object.h"
#include "tests/player/jump/jump_markup_kit.h"
#include "world/markup/markup.h"

namespace {

using namespace jumptest;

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
