// The shared services of the enemy states: turn and move-mode choices,
// target prediction, throws, clamps, mode headings and random picks.
#include <cmath>
#include <vector>

#include "ai/enemy/enemy_anim_controller.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/states/classes/common_states.h"
#include "ai/states/perception.h"
#include "ai/states/classes/flight_states.h"
#include "ai/states/services/attack_services.h"
#include "ai/states/services/move_services.h"
#include "ai/states/services/voice_death.h"
#include "core/math/angles.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"

namespace {

constexpr float kDeg = kMathPi / 180.0f;

class EnemyServicesTest : public enemytest::EnemyFixture {
protected:
    EnemyServicesTest() {
        AI_ResetClocks();
        g_gameTracker.timeMult = 1.0f;
        GiveAnimations({kStill});
        enemy = Enemy();
        r = Record(enemy);
    }
    ~EnemyServicesTest() override { g_gameTracker.playerInstance = nullptr; }
    // A row whose animation does not move the root: the enemy cannot play it.
    static constexpr int32_t kStill = 9;
    Instance* enemy;
    EnemyRecord* r;
};

// Entries 1 to 6 (rows of the animation table) stand for +45, -45, +90,
// -90, +180, -180; an entry naming the still row is one the enemy cannot
// play, and the choice passes over it.
TEST_F(EnemyServicesTest, TurnAnimationsArePreferredBySizeOnTheAnglesSide) {
    struct Case {
        float degrees;
        std::vector<int32_t> present;  // entries of the set
        int32_t entry;
        float covered;  // degrees
    };
    const Case cases[] = {
        {135.0f, {1, 2, 3, 4, 5, 6}, 3, 90.0f},
        {136.0f, {1, 2, 3, 4, 5, 6}, 5, 180.0f},
        {-136.0f, {1, 2, 3, 4, 5, 6}, 6, -180.0f},
        {0.0f, {1, 2, 3, 4, 5, 6}, 2, -45.0f},
        {67.5f, {1, 2, 3, 4, 5, 6}, 1, 45.0f},
        {68.0f, {1, 2, 3, 4, 5, 6}, 3, 90.0f},
        {100.0f, {1, 5}, 5, 180.0f},
        {100.0f, {1}, 1, 45.0f},
        {-30.0f, {1, 3, 5}, 0, 0.0f},
        {-100.0f, {2, 4, 6}, 4, -90.0f},
        {-100.0f, {2, -4, 6}, 6, -180.0f},
        {170.0f, {-5, 3}, 3, 90.0f},
        {10.0f, {-1}, 0, 0.0f},
    };
    for (const Case& c : cases) {
        TurnSet set{};
        // A negative entry names the still row in that place.
        for (int32_t e : c.present) set.entries[std::abs(e) - 1].SetRaw(uint32_t(Anim(e > 0 ? e : kStill)));
        int32_t entry = -1;
        r->anim.pending[0] = nullptr;
        const float covered = ENEMY_ChooseTurnAnim(enemy, &set, c.degrees * kDeg, &entry);
        EXPECT_EQ(entry, c.entry ? Anim(c.entry) : 0) << c.degrees;
        EXPECT_NEAR(covered, c.covered * kDeg, 1e-6f) << c.degrees;
        EXPECT_EQ(r->anim.pending[0], c.entry ? &animRows[c.entry] : nullptr) << c.degrees;
        if (c.entry) {
            EXPECT_NE(r->anim.flags & kAnimRestart0, 0u) << "a turn always starts over";
        }
    }
}

// A forward mover keeps its mode until the movement leaves the widened
// sector: 45 + 11.25 degrees.
TEST_F(EnemyServicesTest, MoveModesHoldUntilTheWidenedSectorIsLeft) {
    const int32_t anims[4] = {Anim(11), Anim(12), Anim(13), Anim(14)};  // forward, backward, left, right
    struct Step {
        float degrees;
        int32_t mode;
    };
    const Step steps[] = {{0.0f, 1}, {40.0f, 1}, {50.0f, 1}, {56.0f, 1}, {57.0f, 3}, {35.0f, 3},
                          {30.0f, 1}, {-60.0f, 4}, {-140.0f, 4}, {-150.0f, 2}, {170.0f, 2}};
    r->moveMode = 0;
    for (const Step& s : steps) {
        EXPECT_TRUE(ENEMY_SelectMoveMode(enemy, 0.0f, anims, s.degrees * kDeg, false));
        EXPECT_EQ(r->moveMode, s.mode) << s.degrees;
        EXPECT_EQ(ENEMY_GetRequestedAnim(enemy, kAnimSectionBody), anims[s.mode - 1]) << s.degrees;
    }
    const int32_t none[4] = {Anim(11), 0, 0, 0};
    r->moveMode = 1;
    EXPECT_FALSE(ENEMY_SelectMoveMode(enemy, 0.0f, none, kMathPi, false));
}

// A request becomes the section's pending entry with its restart bit set or
// cleared; a word that names no row of the animation table is refused and
// leaves the section as it was.
TEST_F(EnemyServicesTest, RequestsNameRowsOfTheAnimationTable) {
    struct Case {
        const char* what;
        int32_t entry;
        int32_t section;
        bool restart;
        const AnimEntry* pending;  // the section's pending entry after it
        uint32_t restartBits;
    };
    const int32_t last = Anim(kAnimRows - 1);
    const Case cases[] = {
        {"a body row with restart", Anim(3), kAnimSectionBody, true, &animRows[3], kAnimRestart0},
        {"an upper row keeps a running loop", Anim(5), kAnimSectionUpper, false, &animRows[5], 0},
        {"an upper row with restart", Anim(5), kAnimSectionUpper, true, &animRows[5], kAnimRestart1},
        {"the last row", last, kAnimSectionBody, false, &animRows[kAnimRows - 1], 0},
        {"null only answers the module", 0, kAnimSectionBody, false, &animRows[2], kAnimRestart0},
        {"inside a row", Anim(3) + 4, kAnimSectionBody, false, &animRows[2], kAnimRestart0},
        {"one row past the table", last + int32_t(sizeof(AnimEntry)), kAnimSectionBody, false, &animRows[2],
         kAnimRestart0},
        {"before the table", Anim(0) - int32_t(sizeof(AnimEntry)), kAnimSectionBody, false, &animRows[2],
         kAnimRestart0},
        {"a small number", 211, kAnimSectionBody, false, &animRows[2], kAnimRestart0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r->anim.pending[0] = r->anim.pending[1] = &animRows[2];
        r->anim.flags = kAnimRestart0 | kAnimRestart1;
        EXPECT_EQ(ENEMY_SetRequestedAnim(enemy, c.entry, c.section, c.restart), &r->anim);
        EXPECT_EQ(r->anim.pending[c.section], c.pending);
        EXPECT_EQ(r->anim.pending[1 - c.section], &animRows[2]) << "the other section is left alone";
        const uint32_t bit = c.section == kAnimSectionBody ? kAnimRestart0 : kAnimRestart1;
        EXPECT_EQ(r->anim.flags & bit, c.restartBits);
        EXPECT_NE(r->anim.flags & (kAnimRestart0 | kAnimRestart1) & ~bit, 0u);
    }
    object.animTable = nullptr;
    object.animCount = 0;
    r->anim.pending[0] = nullptr;
    ENEMY_SetRequestedAnim(enemy, Anim(3), kAnimSectionBody, true);
    EXPECT_EQ(r->anim.pending[0], nullptr) << "an object without a table plays nothing";

    // Clearing leaves nothing pending and sets the restart bit, so that the
    // next update stops the section.
    r->anim.pending[1] = &animRows[4];
    r->anim.flags = 0;
    ENEMY_ClearRequestedAnim(enemy, kAnimSectionUpper);
    EXPECT_EQ(r->anim.pending[1], nullptr);
    EXPECT_EQ(r->anim.flags, kAnimRestart1);
}

// A standing player is where she is (plus what little she moves); one who
// runs a circle is predicted on that circle.
TEST_F(EnemyServicesTest, PredictionFollowsTheCircleThePlayerRuns) {
    Instance* player = Enemy();
    g_gameTracker.playerInstance = player;
    player->position = Vector(1000.0f, 0.0f, 50.0f, 1.0f);
    Vector out;

    r->playerVelocity = Vector(0.5f, 0.5f, 0.0f);
    r->playerTurnRate = 0.0f;
    ENEMY_PredictTargetPosition(enemy, player, &out, 10.0f);
    EXPECT_NEAR(out.x, 1005.0f, 1e-3f);
    EXPECT_NEAR(out.y, 5.0f, 1e-3f);

    // Radius 500 about the origin, speed 10 a tick counterclockwise: after
    // t ticks she stands at the angle 10 t / 500.
    const float radius = 500.0f, speed = 10.0f;
    player->position = Vector(radius, 0.0f, 50.0f, 1.0f);
    r->playerVelocity = Vector(0.0f, speed, 0.0f);
    r->playerTurnRate = speed / radius;
    for (float t : {5.0f, 30.0f, 60.0f}) {
        ENEMY_PredictTargetPosition(enemy, player, &out, t);
        const float a = speed * t / radius;
        EXPECT_NEAR(out.x, radius * std::cos(a), 0.5f) << t;
        EXPECT_NEAR(out.y, radius * std::sin(a), 0.5f) << t;
        EXPECT_EQ(out.z, 50.0f);
    }
    // Clockwise the same.
    r->playerVelocity = Vector(0.0f, -speed, 0.0f);
    r->playerTurnRate = -speed / radius;
    ENEMY_PredictTargetPosition(enemy, player, &out, 30.0f);
    EXPECT_NEAR(out.x, radius * std::cos(0.6f), 0.5f);
    EXPECT_NEAR(out.y, -radius * std::sin(0.6f), 0.5f);
    // Not the player, or less than a tick ahead: where the target is.
    ENEMY_PredictTargetPosition(enemy, player, &out, 0.5f);
    EXPECT_EQ(out.x, radius);
    ENEMY_PredictTargetPosition(enemy, enemy, &out, 30.0f);
    EXPECT_EQ(out.x, enemy->position.x);
}

// Far throws meet the tuned speed without climbing steeper than 45 degrees;
// a near point cannot be reached that flat and takes the shortest flight of
// 30 ticks.
TEST_F(EnemyServicesTest, ThrowsKeepTheSpeedAndStayFlatWhereTheyCan) {
    struct Case {
        Vector to;
        float speed;
    };
    // Far enough that a 45-degree flight of 30 ticks or more exists.
    const Case cases[] = {{Vector(2500.0f, 1000.0f, 0.0f), 100.0f},
                          {Vector(0.0f, -3000.0f, 200.0f), 60.0f},
                          {Vector(2000.0f, 0.0f, 0.0f), 30.0f}};
    for (const Case& c : cases) {
        const Vector v = ENEMY_ThrowVelocity(Vector(0, 0, 0), c.to, c.speed);
        EXPECT_NEAR(v.Length(), c.speed, 1e-2f);
        const float flat = std::sqrt(v.x * v.x + v.y * v.y);
        // Within what ten halvings of the time can tell apart.
        EXPECT_LE(v.z, flat * 1.01f) << c.to.x;
        EXPECT_NEAR(v.x * c.to.y - v.y * c.to.x, 0.0f, 1e-3f * c.speed * c.to.Length());
    }
    // 10 units away every flight is steep, so the time falls to 30 ticks:
    // the launch is (10 / t, 0, 1.5 t) scaled to the speed, t = 30 + 90 / 1024.
    const Vector v = ENEMY_ThrowVelocity(Vector(0, 0, 0), Vector(10, 0, 0), 60.0f);
    const float t = 30.0f + 90.0f / 1024.0f;
    EXPECT_NEAR(v.x / v.z, (10.0f / t) / (1.5f * t), 1e-5f);
    EXPECT_NEAR(v.Length(), 60.0f, 1e-2f);
}

TEST_F(EnemyServicesTest, RangesClampOnlyBetweenDifferentBounds) {
    struct Case {
        float limits[4];
        float in[2];
        float out[2];
    };
    const Case cases[] = {
        {{0, 10, 5, -5}, {12, -7}, {10, -5}},
        {{10, 0, -5, 5}, {-1, 6}, {0, 5}},
        {{3, 3, 2, 2}, {12, -7}, {12, -7}},
        {{0, 10, -5, 5}, {4, 1}, {4, 1}},
    };
    for (const Case& c : cases) {
        float pair[2] = {c.in[0], c.in[1]};
        ENEMY_ClampToRanges(c.limits, pair);
        EXPECT_EQ(pair[0], c.out[0]);
        EXPECT_EQ(pair[1], c.out[1]);
    }
}

TEST_F(EnemyServicesTest, ModeHeadingsTurnAndTurnBack) {
    struct Case {
        int32_t mode;
        float heading, expected;
    };
    const Case cases[] = {{3, 0.0f, 1.5f * kMathPi}, {4, 0.0f, 0.5f * kMathPi}, {2, 0.5f, 0.5f + kMathPi},
                          {1, 1.0f, 1.0f}, {2, 4.0f, 4.0f - kMathPi}};
    for (const Case& c : cases) {
        const float turned = ENEMY_HeadingOffsetForMode(c.mode, c.heading);
        EXPECT_NEAR(turned, c.expected, 1e-5f) << c.mode;
        EXPECT_NEAR(MATH_AngleDifference(ENEMY_HeadingRemoveModeOffset(c.mode, turned), c.heading), 0.0f, 1e-5f)
            << c.mode;
    }
}

// The pick draws once: 0 is the default, r the list's entry r - 1; an empty
// list always gives the default.
TEST_F(EnemyServicesTest, RandomPicksIncludeTheDefault) {
    const int32_t list[3] = {21, 22, 23};
    enemytest::RandModel model{1234u};
    g_randSeed = 1234u;
    for (int32_t i = 0; i < 40; ++i) {
        int32_t out = 0;
        RANDOM_PickOrDefault(&out, 20, list, 3);
        const int32_t draw = model.Next() % 4;
        EXPECT_EQ(out, draw == 0 ? 20 : list[draw - 1]);
    }
    for (int32_t i = 0; i < 10; ++i) {
        int32_t out = 0;
        RANDOM_PickOrDefault(&out, 20, nullptr, 0);
        EXPECT_EQ(out, 20);
    }
}

// Both layouts of a reaction's animations choose alike: the side one when
// the hit came more from the side or the enemy is fast (a missing side
// animation falls through), a random pick of the front ones from ahead
// (noted in the pick byte), the back one from behind.
TEST_F(EnemyServicesTest, BothReactionLayoutsChooseAlike) {
    enum Pick { kSidePositive, kSideNegative, kFront, kBack };
    struct Case {
        float side, forward;
        bool force, noNegativeSide;
        Pick pick;
    } cases[] = {
        {1.0f, 0.5f, false, false, kSidePositive},  {-1.0f, 0.5f, false, false, kSideNegative},
        {0.2f, 1.0f, false, false, kFront},         {0.2f, -1.0f, false, false, kBack},
        {0.0f, 1.0f, true, false, kSideNegative},   {-1.0f, 0.5f, false, true, kFront},
        {-1.0f, -0.5f, false, true, kBack},
    };
    struct ListWithFronts {
        ReactionList list;
        int32_t fronts[2];
    };
    for (const Case& c : cases) {
        for (bool alt : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.side << ", " << c.forward << (alt ? " list" : " entry"));
            const int32_t negative = c.noNegativeSide ? 0 : 14;
            ReactionEntry entry{};
            entry.front = 10;
            entry.back = 11;
            entry.sidePositive = 13;
            entry.sideNegative = negative;
            entry.frontCount = 2;
            entry.frontList[0] = 15;
            entry.frontList[1] = 16;
            ListWithFronts l{};
            l.list.front = 10;
            l.list.back = 11;
            l.list.sidePositive = 13;
            l.list.sideNegative = negative;
            l.list.frontCount = 2;
            l.fronts[0] = 15;
            l.fronts[1] = 16;
            g_randSeed = 77u;
            enemytest::RandModel model{77u};
            int32_t out = -1;
            uint8_t picked = 0;
            if (alt)
                ENEMY_ChooseMoveAnimAlt(&out, &picked, &l.list, c.side, c.forward, c.force);
            else
                ENEMY_ChooseMoveAnim(&out, &picked, &entry, c.side, c.forward, c.force);
            const int32_t fronts[3] = {10, 15, 16};
            const int32_t expected[4] = {13, 14, fronts[model.Next() % 3], 11};
            EXPECT_EQ(out, expected[c.pick]);
            EXPECT_EQ(picked, c.pick == kFront ? 1 : 0);
        }
    }
}

// A window holds the clock and the clock n whole ticks on, the fraction
// kept; the one at byte 16 leaves the first window as it was.
TEST_F(EnemyServicesTest, TimeWindowsSpanWholeTicksFromTheClock) {
    const AiClock clock{0x12345, 1000};
    const AiClock untouched{7, 7};
    struct Case {
        bool second;
        int32_t n;
        uint32_t endWhole;
    } cases[] = {{false, 45, 1045}, {true, 45, 1045}, {true, 0, 1000}, {false, 30, 1030}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.second ? "at 16, " : "at 0, ") << c.n);
        AiClock windows[4] = {untouched, untouched, untouched, untouched};
        if (c.second)
            AI_InitTimeWindowAt16(windows, clock, c.n);
        else
            AI_InitTimeWindow(windows, clock, c.n);
        const AiClock* window = reinterpret_cast<const AiClock*>(reinterpret_cast<const uint8_t*>(windows) +
                                                                 (c.second ? 16 : 0));
        EXPECT_EQ(window[0], clock);
        EXPECT_EQ(window[1], (AiClock{0x12345, c.endWhole}));
        const AiClock* other = c.second ? windows : windows + 2;
        EXPECT_EQ(other[0], untouched);
        EXPECT_EQ(other[1], untouched);
    }
}

// The event record is packed as written: value at 0, four -1 words from 2,
// the word at 18 and the eleven bytes from 20 (little-endian).
TEST_F(EnemyServicesTest, EventRecordsArePackedInOrder) {
    const uint8_t bytes[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    PhysObEventRecord record;
    memset(&record, 0x55, sizeof record);
    PHYSOB_InitEventRecord(&record, int16_t(0x1234), int16_t(-2), bytes);
    uint8_t expected[31];
    expected[0] = 0x34;
    expected[1] = 0x12;
    memset(expected + 2, 0xFF, 16);
    expected[18] = 0xFE;
    expected[19] = 0xFF;
    memcpy(expected + 20, bytes, 11);
    EXPECT_EQ(memcmp(&record, expected, sizeof expected), 0);
}

// A fall from the safe height does nothing; 100 above it with factor 1
// costs 100 / 640.
TEST_F(EnemyServicesTest, FallDamageCountsTheHeightAboveTheSafeOne) {
    struct Case {
        float height, safe, factor, damage;
    };
    const Case cases[] = {{300.0f, 300.0f, 1.0f, 0.0f}, {400.0f, 300.0f, 1.0f, 0.15625f},
                          {400.0f, 300.0f, 2.0f, 0.3125f}, {100.0f, 300.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        const float speed = -std::sqrt(6.0f * c.height);  // falling from that height under gravity 3
        EXPECT_NEAR(ENEMY_FallDamage(speed, c.safe, c.factor), c.damage, 1e-5f) << c.height;
    }
}

// The partner sequence walks start, loop and end by what the body plays;
// a set without a loop goes from start to end, and one without a start
// begins with what it has.
TEST_F(EnemyServicesTest, SequencesStepFromStartThroughLoopToEnd) {
    TuningRecord* base = kit.Record(0);
    kit.List({base}, base);
    r->chain.current = base;
    struct Case {
        const char* what;
        int32_t start, loop, end;  // rows, 0 none
        int32_t playing;           // row, -1 nothing
        int32_t next;              // row, 0 none
    };
    const Case cases[] = {
        {"nothing playing starts", 1, 2, 3, -1, 1},
        {"another animation starts", 1, 2, 3, 7, 1},
        {"the start goes on to the loop", 1, 2, 3, 1, 2},
        {"the loop goes on to the end", 1, 2, 3, 2, 3},
        {"the end ends it", 1, 2, 3, 3, 0},
        {"without a loop the start goes to the end", 1, 0, 3, 1, 3},
        {"without a start the loop begins", 0, 2, 3, -1, 2},
        {"only an end", 0, 0, 3, 7, 3},
        {"an empty set", 0, 0, 0, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto row = [this](int32_t i) { return i ? Anim(i) : 0; };
        TuningPartner partner{};
        partner.sets[1] = PartnerReactionSet{row(c.start), row(c.loop), row(c.end), {}, 12, -1, 0, 0};
        kit.Sub(base, 76, partner);
        r->anim.current[0] = c.playing >= 0 ? &animRows[c.playing] : nullptr;
        EXPECT_EQ(ENEMY_NextSequenceAnim(enemy, true), row(c.next));
        EXPECT_EQ(ENEMY_NextSequenceAnim(enemy, false), 0) << "the first set is empty";
    }
}

// Playing the end arms the hold; running out finishes the channel and asks
// the tree again.
TEST_F(EnemyServicesTest, TheSequencesEndHoldsAndItsAbsenceFinishes) {
    TuningRecord* base = kit.Record(0);
    kit.List({base}, base);
    r->chain.current = base;
    TuningPartner partner{};
    partner.sets[0] = PartnerReactionSet{Anim(1), 0, Anim(3), {}, 12, -1, 0, 0};
    kit.Sub(base, 76, partner);
    AiClock timer{0, 0};
    r->anim.current[0] = &animRows[1];
    ENEMY_PlayNextSequenceAnim(enemy, 1, false, &timer);
    EXPECT_EQ(r->anim.pending[0], &animRows[3]);
    EXPECT_NE(r->anim.flags & kAnimRestart0, 0u);
    AiClock due = AI_Clock;
    due.AddTicks(12);
    EXPECT_EQ(timer, due);
    EXPECT_FALSE(r->stateMachine.channels[1].flags & kChannelAcceptAny);

    r->anim.current[0] = &animRows[3];
    timer = AiClock{0, 0};
    ENEMY_PlayNextSequenceAnim(enemy, 1, false, &timer);
    EXPECT_TRUE(r->stateMachine.channels[1].flags & kChannelAcceptAny);
    EXPECT_TRUE(r->tree.flags & kBTInterrupted);
    EXPECT_TRUE(r->tree.flags & kBTInterruptFlag) << "channel 1 asks with the flag";
    EXPECT_EQ(timer, (AiClock{0, 0})) << "no end was played";
}

// The side step's target lies inside the line, never within 200 of where
// the enemy stands, and the step goes toward it.
TEST_F(EnemyServicesTest, SideStepsKeepAwayFromTheCurrentPlace) {
    const int32_t anims[4] = {Anim(11), Anim(12), Anim(13), Anim(14)};
    float target = -1.0f;
    EXPECT_FALSE(ENEMY_PickSideStep(enemy, anims, 0.0f, 400.0f, 0.0f, &target)) << "no room";
    EXPECT_EQ(target, -1.0f);
    struct Line {
        float current, upper, lower;
    };
    const Line lines[] = {{0.0f, 1000.0f, -1000.0f}, {-900.0f, 1000.0f, -1000.0f}, {950.0f, 1000.0f, -1000.0f},
                          {100.0f, 600.0f, 0.0f}};
    for (const Line& l : lines) {
        for (uint32_t seed = 1; seed < 200; seed += 7) {
            g_randSeed = seed;
            r->moveMode = 0;
            ASSERT_TRUE(ENEMY_PickSideStep(enemy, anims, l.current, l.upper, l.lower, &target));
            EXPECT_GE(target, l.lower);
            EXPECT_LE(target, l.upper);
            EXPECT_FALSE(target > l.current - 200.0f && target <= l.current + 200.0f) << target;
            EXPECT_EQ(r->moveMode, target < l.current ? 4 : 3);
        }
    }
    const int32_t leftOnly[4] = {Anim(11), 0, Anim(13), 0};
    g_randSeed = 5;
    target = -1.0f;
    // From the line's upper end every target lies to the right.
    EXPECT_FALSE(ENEMY_PickSideStep(enemy, leftOnly, 1000.0f, 1000.0f, -1000.0f, &target))
        << "a step to the right without its animation does not happen";
    EXPECT_EQ(target, -1.0f);
}

// A pick-up needs the carry tuning, a live object and, where the record
// tests them, the height and the reach beyond the hands' approach offset.
TEST_F(EnemyServicesTest, PickUpsNeedTheObjectWithinReach) {
    TuningRecord* base = kit.Record(0);
    kit.List({base}, base);
    r->chain.current = base;
    TuningTactics tactics{};
    tactics.approachOffset[0] = 30.0f;
    tactics.approachOffset[1] = 40.0f;  // 50 from the body
    kit.Sub(base, 144, tactics);
    Instance* object = Enemy();
    Instance* thrower = Enemy();
    enemy->position = Vector(0, 0, 0);
    struct Case {
        const char* what;
        Vector at;
        float reach, height;
        bool taken;
    };
    const Case cases[] = {
        {"at the hands", Vector(0, 50, 0), 10.0f, 0.0f, true},
        {"just inside the reach", Vector(59, 0, 0), 10.0f, 0.0f, true},
        {"at the reach", Vector(60, 0, 0), 10.0f, 0.0f, false},
        {"too close", Vector(30, 0, 0), 10.0f, 0.0f, false},
        {"reach not tested", Vector(500, 0, 0), -1.0f, -5.0f, true},
        {"too high", Vector(50, 0, 20), 10.0f, 0.0f, false},
        {"height not tested", Vector(50, 0, 20), 10.0f, -1.0f, true},
    };
    TuningCarry carry{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit.Sub(base, 224, carry);
        object->position = c.at;
        r->stateMachine.channels[1].pending = -1;
        r->stateMachine.channels[1].pendingPriority = -1;
        const InstanceRef ref{object, object->serial};
        const InstanceRef aim{thrower, thrower->serial};
        EXPECT_EQ(ENEMY_TryPickUp(enemy, ref, aim, 1.5f, c.reach, c.height, 1), c.taken);
        EXPECT_EQ(r->stateMachine.channels[1].pending, c.taken ? kStateRowPickUp : -1);
        if (c.taken) {
            const auto* request = static_cast<const CarryRequest*>(r->stateMachine.channels[1].pendingBlock.Data());
            EXPECT_EQ(request->object.instance, object);
            EXPECT_EQ(request->throwTarget.instance, thrower);
            EXPECT_EQ(request->heading, 1.5f);
        }
    }
    const InstanceRef stale{object, object->serial + 1};
    EXPECT_FALSE(ENEMY_TryPickUp(enemy, stale, InstanceRef{nullptr, 0}, 0.0f, -1.0f, -5.0f, 1));
    base->slots[TUNING_Slot(224)] = nullptr;
    EXPECT_FALSE(ENEMY_TryPickUp(enemy, InstanceRef{object, object->serial}, InstanceRef{nullptr, 0}, 0.0f, -1.0f,
                                 -5.0f, 1))
        << "no carry tuning";
}

namespace pushes {
uint32_t code;
ReactionPayload payload;
uint64_t Record(Instance*, uint32_t c, uint32_t word) {
    code = c;
    Ptr32<ReactionPayload> p;
    p.SetRaw(word);
    payload = *p.Get();
    return 0;
}
uint32_t letGoCode;
uint32_t letGoData;
uint64_t LetGo(Instance*, uint32_t c, uint32_t word) {
    letGoCode = c;
    letGoData = word;
    return 0;
}
uint64_t AimPoint(Instance*, uint32_t c) {
    return c == 14 ? MSG_Word(MSG_PushVector(Vector(1.0f, 2.0f, 3.0f))) : 0;
}
}  // namespace pushes

// A push goes to the target as a reaction of strength 200 in the heading
// from the enemy to it; releasing a reference lets its instance go once.
TEST_F(EnemyServicesTest, PushesAndReleasesReachTheirInstance) {
    Instance* target = Enemy();
    enemy->position = Vector(0, 0, 0);
    target->position = Vector(100, 0, 0);  // heading pi/2 faces +x
    target->messageHandler = pushes::Record;
    uint8_t pushed = 0;
    ENEMY_PushTarget(enemy, target, &pushed);
    EXPECT_EQ(pushed, 1);
    EXPECT_EQ(pushes::code, 0x200007u);
    EXPECT_EQ(pushes::payload.strength, 200.0f);
    EXPECT_NEAR(pushes::payload.heading, kMathHalfPi, 1e-6f);
    EXPECT_EQ(pushes::payload.source.Get(), enemy);

    target->messageHandler = pushes::LetGo;
    InstanceRef ref{target, target->serial};
    pushes::letGoCode = 0;
    pushes::letGoData = 7;
    ENEMY_ReleaseReference(&ref);
    EXPECT_EQ(pushes::letGoCode, 0x800134u);
    EXPECT_EQ(pushes::letGoData, 0u);
    EXPECT_EQ(ref.instance, nullptr);
    pushes::letGoCode = 0;
    InstanceRef stale{target, target->serial + 1};
    ENEMY_ReleaseReference(&stale);
    EXPECT_EQ(pushes::letGoCode, 0u) << "an instance that is gone hears nothing";
    EXPECT_EQ(stale.instance, nullptr);
}

// The aim point is the target's answer, else the default.
TEST_F(EnemyServicesTest, TheAimPointIsTheTargetsAnswer) {
    Instance* target = Enemy();
    Vector out;
    EXPECT_FALSE(ENEMY_GetTargetAimOffset(&out, target, Vector(7, 8, 9)));
    EXPECT_EQ(out.x, 7.0f);
    EXPECT_EQ(out.z, 9.0f);
    target->queryHandler = pushes::AimPoint;
    EXPECT_TRUE(ENEMY_GetTargetAimOffset(&out, target, Vector(7, 8, 9)));
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 2.0f);
    EXPECT_EQ(out.z, 3.0f);
    EXPECT_FALSE(ENEMY_GetTargetAimOffset(&out, nullptr, Vector(7, 8, 9)));
}

// Throwing without a carry tuning only lets the object go; the reference
// is cleared either way.
TEST_F(EnemyServicesTest, AThrowAlwaysLetsGo) {
    Instance* object = Enemy();
    Instance* target = Enemy();
    InstanceRef ref{object, object->serial};
    ENEMY_ThrowCarried(enemy, &ref, target, 10.0f);
    EXPECT_EQ(ref.instance, nullptr);
    EXPECT_EQ(object->velocity.x, 0.0f);
}

TEST_F(EnemyServicesTest, SideProbeFlagsAndWaterVariants) {
    struct Case {
        uint32_t flags;
        bool allClear, innerBlocked;
    };
    const uint32_t inner = 0x1000 | 0x2000 | 0x4000;
    const Case cases[] = {
        {0, false, true},
        {inner, false, false},
        {inner | 0x10000 | 0x20000, true, false},
        {0x2000 | 0x4000 | 0x10000 | 0x20000, false, true},
        {inner | 0x10000, false, false},
    };
    PerceptionTarget slot;
    for (const Case& c : cases) {
        slot.flags = c.flags;
        EXPECT_EQ(slot.AllSidesClear(), c.allClear) << std::hex << c.flags;
        EXPECT_EQ(slot.InnerSidesBlocked(), c.innerBlocked) << std::hex << c.flags;
    }
    const int32_t both[3] = {0, 11, 12};
    const int32_t dryOnly[3] = {0, 11, 0};
    r->membership.submerged = 0;
    EXPECT_EQ(ENEMY_PickWaterVariant(enemy, both), 11);
    r->membership.submerged = 1;
    EXPECT_EQ(ENEMY_PickWaterVariant(enemy, both), 12);
    EXPECT_EQ(ENEMY_PickWaterVariant(enemy, dryOnly), 11);
}

// Without a best target no direction can be faced, so every pick falls
// back to the default (the in-water one in water); mounted, the mounted
// animation plays as direction 0.
TEST_F(EnemyServicesTest, DirectionalReactionsFallBackWithoutATarget) {
    const DirectionalAnims anims{Anim(1), Anim(2), Anim(3), {Anim(4), Anim(5), Anim(6), Anim(7)}};
    for (int32_t mode = 1; mode <= 4; ++mode) EXPECT_FALSE(ENEMY_CanFaceMode(enemy, mode));
    EXPECT_TRUE(ENEMY_CanFaceMode(enemy, 0));
    int32_t direction = 3;
    ENEMY_PlayDirectionalReaction(enemy, anims, &direction, 1);
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(ENEMY_GetRequestedAnim(enemy, kAnimSectionBody), Anim(1));
    r->membership.submerged = 1;
    ENEMY_PlayDirectionalReaction(enemy, anims, &direction, 2);
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(ENEMY_GetRequestedAnim(enemy, kAnimSectionBody), Anim(2));
    r->mounted = 1;
    direction = 2;
    ENEMY_PlayDirectionalReaction(enemy, anims, &direction, 0);
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(ENEMY_GetRequestedAnim(enemy, kAnimSectionBody), Anim(3));
}

// With a target, only the directions whose point 200 ahead lies in the
// tactical zone can be faced: the zone is a circle of 150 about the origin
// and the enemy stands 100 along +x facing -y, so only the turn to -x (mode
// 4, heading - pi/2) leads into it.
TEST_F(EnemyServicesTest, DirectionalReactionsFaceOnlyPlacesTheEnemyMayGoTo) {
    Instance* target = Enemy();
    target->position = Vector(0, 50, 0);
    PerceptionTarget& slot = r->perception.slots[0];
    slot.target = InstanceRef{target, target->serial};
    slot.flags = 0x1 | 0x2 | 0x4;
    slot.position = slot.point = target->position;
    slot.lastSeen = AI_Clock;
    r->tactical.circleCount = 1;
    r->tactical.circles[0] = Vector(0, 0, 0);
    r->tactical.circleInner[0] = r->tactical.circleOuter[0] = 150;
    enemy->position = Vector(100, 0, 0);
    enemy->rotation.z = 0.0f;
    for (int32_t mode = 1; mode <= 4; ++mode) EXPECT_EQ(ENEMY_CanFaceMode(enemy, mode), mode == 4) << mode;

    const DirectionalAnims anims{Anim(1), Anim(2), Anim(3), {Anim(4), Anim(5), Anim(6), Anim(7)}};
    struct Case {
        int32_t from, how, to, anim;
    };
    const Case cases[] = {
        {3, 1, 4, 7},  // the opposite of 3
        {4, 1, 0, 1},  // 3 cannot be faced: the default
        {3, 2, 4, 7},  // the next after 3
        {2, 2, 0, 1},
        {4, 2, 0, 1},  // the next after 4 is 0
    };
    for (const Case& c : cases) {
        int32_t direction = c.from;
        ENEMY_PlayDirectionalReaction(enemy, anims, &direction, c.how);
        EXPECT_EQ(direction, c.to) << c.from << " how " << c.how;
        EXPECT_EQ(ENEMY_GetRequestedAnim(enemy, kAnimSectionBody), Anim(c.anim)) << c.from << " how " << c.how;
    }
    r->tactical.circleCount = 0;
}

}  // namespace
