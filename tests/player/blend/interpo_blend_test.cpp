// The heroine's blend controller on small kit graphs: how buttons are seen
// over updates, which transitions match (exact and required bits, strict
// matching, ranges, the side rule, directions by speed band), deferred
// transitions, the fallback at an animation's end, and sets that ask the
// state machine for their state.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <optional>

#include "player/markup_slots.h"
#include "player/player_anim_events.h"
#include "player/world/water_level.h"
#include "tests/player/blend/blend_test_kit.h"

namespace {

using namespace blendtest;

constexpr float kHalfPi = 1.5707964f;

class InterpoBlendTest : public BlendTest {
public:
    // Starts set 1 and runs the frame that ends the blend-in (the first
    // update of a transition is skipped).
    // The machine enters the set's state, which starts the set; the frame
    // after it ends the blend-in.
    void StartStanding(int32_t set = 1) {
        EnterState(PLAYER_StatePairLocalState(set));
        ASSERT_NE(blend->current, nullptr);
        ASSERT_EQ(blend->currentSet, set);
        Frame();
        ASSERT_FALSE(blend->inTransition);
    }
    // Case i of a table plays in set i + 1: its records start at 3i, the
    // first the preferred one.
    static int16_t First(size_t i) { return int16_t(3 * i); }
    static int32_t SetOf(size_t i) { return int32_t(i) + 1; }
};

TEST_F(InterpoBlendTest, ButtonsReadPressedHeldReleasedAndUpOverUpdatesAndAPulseLastsOneUpdate) {
    Make({Rec(1, kRowIdle, kBlendPreferred | kBlendNoFallback)});
    StartStanding();
    struct Step {
        bool held;      // action 83 (button 0)
        bool landed;    // the landed message before the update (button 7)
        uint8_t button0, button7;
    };
    // Each byte as the update leaves it: its state, then 0x80 once marked.
    const Step steps[] = {
        {false, false, 0x81, 0xC0},  // 0 up; 7 not heard of yet, then marked
        {false, false, 0x81, 0x81},  // 7 up once its mark was not refreshed
        {true, true, 0x86, 0x86},    // pressed this update; the pulse is seen pressed
        {true, false, 0x82, 0x89},   // held; the pulse, not refreshed, is released
        {false, false, 0x89, 0x81},  // released this update
        {false, false, 0x81, 0x81},  // up again
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        Hold(s.held ? std::vector<int32_t>{83} : std::vector<int32_t>{});
        if (s.landed) blend->OnLanded();
        Frame();
        EXPECT_EQ(blend->buttons[0], s.button0);
        EXPECT_EQ(blend->buttons[7], s.button7);
    }
    // Position 19 has no source: it is up once its first update has passed.
    EXPECT_EQ(blend->buttons[19], 0x81);
}

TEST_F(InterpoBlendTest, OnlyAFreshPressOfTheFirstButtonTakesItsTransition) {
    KitBlendRecord stand = Rec(1, kRowIdle, kBlendPreferred | kBlendNoFallback);
    stand.transitions = {To(1, kCondButton0New)};
    Make({stand, Rec(1, kRowWalk, kBlendNoFallback)});
    StartStanding();
    // Held before its first update the button is undetermined, not pressed.
    Hold({83});
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(blend->current, Record(0));
    Hold({});
    Frame();
    EXPECT_EQ(blend->current, Record(0));
    Hold({83});
    Frame();
    EXPECT_EQ(blend->current, Record(1));
}

TEST_F(InterpoBlendTest, TransitionsMatchTheExactBitsAndNeedTheRequiredOnes) {
    struct Case {
        const char* what;
        uint32_t first;  // the first transition's conditions (to the case's second record)
        std::vector<int32_t> held;
        bool landed;
        int16_t expected;  // 0, 1 or 2: the case's record after one update
    };
    const Case cases[] = {
        {"exact bit present in both", kCondAction108, {108}, false, 1},
        {"exact bit the word has but the transition lacks", 0, {108}, false, 2},
        {"exact bit the transition has but the word lacks", kCondAction108, {}, false, 2},
        {"required bit present", kCondLanded, {}, true, 1},
        {"required bit missing: nothing matches", kCondLanded, {}, false, 0},
        {"required bit present, an exact bit besides", kCondLanded, {108}, true, 2},
    };
    KitBlendGraph graph;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        KitBlendRecord stand = Rec(SetOf(i), kRowIdle, kBlendPreferred | kBlendNoFallback);
        // The second transition puts 108 in the word when the first does
        // not, and takes the controller to the third record when its own
        // bits match exactly.
        stand.transitions = {To(First(i) + 1, c.first), To(First(i) + 2, c.first == kCondAction108 ? 0 : kCondAction108)};
        graph.push_back(stand);
        graph.push_back(Rec(SetOf(i), kRowWalk, kBlendNoFallback));
        graph.push_back(Rec(SetOf(i), kRowWalk, kBlendNoFallback));
    }
    Make(graph);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        Renew();
        StartStanding(SetOf(i));
        Hold(c.held);
        if (c.landed) blend->OnLanded();
        Frame();
        EXPECT_EQ(blend->currentIndex, First(i) + c.expected);
    }
}

TEST_F(InterpoBlendTest, StrictMatchingRefusesPatternsThatNameTheStrictButtons) {
    struct Case {
        const char* what;
        uint32_t flags;    // of the record
        int32_t position;  // the button the pattern names
        bool taken;
    };
    const Case cases[] = {
        {"not strict: a pressed button matches", 0, 0, true},
        {"strict during the blend-in: button 0 never matches", kBlendInStrict, 0, false},
        {"strict: button 16 never matches", kBlendInStrict, 16, false},
        {"strict: button 6 is not one of them", kBlendInStrict, 6, true},
    };
    KitBlendGraph graph;
    for (size_t i = 0; i < std::size(cases); ++i) {
        KitBlendTransition t = To(First(i) + 1);
        t.buttons[size_t(cases[i].position)] = kButtonPressed;
        KitBlendRecord stand = Rec(SetOf(i), kRowBlended, kBlendPreferred | kBlendNoFallback | cases[i].flags);
        stand.transitions = {t};
        graph.push_back(stand);
        graph.push_back(Rec(SetOf(i), kRowWalk, kBlendNoFallback));
        graph.push_back(std::nullopt);
    }
    Make(graph);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        Renew();
        EnterState(PLAYER_StatePairLocalState(SetOf(i)));
        // The first update of the blend-in is skipped; two more see every
        // button up, so that the press is a fresh one.
        for (int f = 0; f < 3; ++f) Frame();
        if (c.position == 0) Hold({83});
        if (c.position == 16) Hold({26});
        if (c.position == 6) blend->OnLostGround();
        ASSERT_TRUE(blend->inTransition);
        Frame();
        EXPECT_EQ(blend->current, Record(First(i) + (c.taken ? 1 : 0)));
    }
}

TEST(BlendRangeTest, AMaximumBelowTheMinimumLeavesTheRangeOpenAbove) {
    InterpoBlend blend(nullptr, nullptr, 0);
    struct Case {
        float minimum, maximum;
        int32_t value;
        bool accepted;
    };
    const Case cases[] = {
        {3, 1, 2, false}, {3, 1, 3, true}, {3, 1, 1000, true},
        {1, 3, 0, false}, {1, 3, 3, true}, {1, 3, 4, false},
    };
    for (const Case& c : cases) {
        BlendTransition t{};
        t.rangeKind = 5;  // the requested variant
        t.rangeMin = c.minimum;
        t.rangeMax = c.maximum;
        blend.requestedVariant = c.value;
        EXPECT_EQ(blend.RangeAccepts(&t), c.accepted) << c.minimum << ".." << c.maximum << " " << c.value;
    }
    BlendTransition none{};
    EXPECT_TRUE(blend.RangeAccepts(&none)) << "kind 0 tests nothing";
}

TEST_F(InterpoBlendTest, TheSideRuleReadsTheLeadSideSwappedWhenMirrored) {
    struct Case {
        int32_t side;
        bool mirrored;
        uint32_t bits;  // besides the side rule
        bool taken;
    };
    const Case cases[] = {
        {1, false, kTransSide1, true},  {1, false, kTransSide2, false}, {2, false, kTransSide2, true},
        {1, true, kTransSide2, true},   {2, true, kTransSide1, true},   {0, false, kTransSide1, false},
        {0, false, 0, true},            {3, false, kTransSide2, true},
    };
    KitBlendGraph graph;
    for (size_t i = 0; i < std::size(cases); ++i) {
        KitBlendRecord stand = Rec(SetOf(i), kRowIdle, kBlendPreferred | kBlendNoFallback);
        stand.transitions = {To(First(i) + 1, kTransSideRule | cases[i].bits)};
        graph.push_back(stand);
        graph.push_back(Rec(SetOf(i), kRowWalk, kBlendNoFallback));
        graph.push_back(std::nullopt);
    }
    Make(graph);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "side " << c.side << " mirrored " << c.mirrored << " bits " << c.bits);
        Renew();
        StartStanding(SetOf(i));
        blend->mirrored = c.mirrored;
        PLAYER_SetHeldItemHand(c.side);
        Frame();
        EXPECT_EQ(blend->current, Record(First(i) + (c.taken ? 1 : 0)));
    }
}

TEST_F(InterpoBlendTest, ATakenSideTransitionSetsAMissingLeadSideAndMirrorsForTheOtherSide) {
    struct Case {
        uint32_t bits;
        int32_t side;
        int32_t sideAfter;
        bool mirrored;
    };
    const Case cases[] = {
        {kTransSide1, 0, 1, false}, {kTransSide1, 2, 2, true}, {kTransSide1, 1, 1, false},
        {kTransSide2, 0, 2, false}, {kTransSide2, 1, 1, true}, {kTransSide1 | kTransFlipMirror, 2, 2, false},
    };
    Make({Rec(1, kRowIdle, kBlendPreferred | kBlendNoFallback), Rec(1, kRowWalk, kBlendNoFallback)});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " side " << c.side);
        Renew();
        StartStanding();
        PLAYER_SetHeldItemHand(c.side);
        BlendTransition t{};
        t.index = 1;
        t.animGraphState = -1;
        t.conditions = c.bits;
        blend->TakeTransition(&t);
        EXPECT_EQ(PLAYER_GetHeldItemHand(), c.sideAfter);
        EXPECT_EQ(blend->mirrored, c.mirrored);
        EXPECT_EQ(blend->current, Record(1));
    }
}

TEST_F(InterpoBlendTest, ADeferredTransitionWaitsForTheAnimationToBeAbleToEnd) {
    KitBlendRecord clip = Rec(1, kRowOnce, kBlendPreferred | kBlendNoFallback);
    clip.transitions = {To(1, kTransDeferred)};
    Make({clip, Rec(1, kRowWalk, kBlendNoFallback)});
    StartStanding();
    // The clip lasts five frames of 100 ticks; the first has run. The
    // transition matches from the next update on but waits.
    Frame();
    EXPECT_EQ(blend->deferred, Record(0)->Transitions()[0].Get());
    EXPECT_EQ(blend->current, Record(0));
    int frames = 2;
    while (blend->current == Record(0) && frames < 20) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(blend->current, Record(1));
    EXPECT_EQ(frames, 5) << "taken in the frame the clip ends";
}

TEST_F(InterpoBlendTest, AtTheEndOfAClipTheDefaultRecordTakesOverUnlessTheRecordStays) {
    // Sets 2 and 3 (locals 34 and 35): the ground move's stand-in would
    // start set 1 again once no set runs.
    Make({Rec(0, kRowWalk, kBlendPreferred | kBlendNoFallback), Rec(2, kRowOnce, kBlendPreferred),
          Rec(3, kRowOnce, kBlendPreferred | kBlendNoFallback)});
    for (const int32_t set : {2, 3}) {
        SCOPED_TRACE(set == 3 ? "flag 0x400" : "no flag");
        Renew();
        StartStanding(set);
        for (int i = 0; i < 10; ++i) Frame();
        EXPECT_EQ(blend->current, set == 3 ? Record(2) : Record(0));
        EXPECT_EQ(blend->defaultRecord, Record(0));
    }
}

TEST_F(InterpoBlendTest, ALoopingRecordWithoutATransitionStaysAndClearsItsHonouredBits) {
    Make({Rec(1, kRowIdle, kBlendPreferred), Rec(0, kRowWalk, kBlendPreferred)});
    StartStanding();
    for (int i = 0; i < 25; ++i) Frame();
    EXPECT_EQ(blend->current, Record(0)) << "a loop is not left for the default record";
}

TEST_F(InterpoBlendTest, SpeedBandsChooseWalkAndRunAndBandOneReturnsToStanding) {
    // Stand and run play in set 1 (local 33), walk in set 3 (local 35).
    const uint32_t kRun = kDirBand3 | kDirBand4;
    KitBlendRecord stand = Rec(1, kRowIdle, kBlendPreferred | kBlendNoFallback);
    stand.transitions = {To(1, 0, kDirBand2), To(2, 0, kRun)};
    KitBlendRecord walk = Rec(3, kRowWalk, kBlendPreferred | kBlendNoFallback);
    walk.transitions = {To(1, 0, kDirBand2), To(2, 0, kRun), To(0, 0, kDirAlways)};
    KitBlendRecord run = Rec(1, kRowWalk, kBlendNoFallback);
    run.transitions = {To(2, 0, kRun), To(1, 0, kDirBand2), To(0, 0, kDirAlways)};
    Make({stand, walk, run});
    StartStanding();
    EXPECT_EQ(Base(), 33);

    // The walk lies in another set: the transition asks the machine for its
    // state and goes no further; the next frame the machine enters it and
    // the set picks up the pending target.
    Band(2);
    Frame();
    EXPECT_EQ(blend->current, Record(0));
    EXPECT_EQ(Base(), 33);
    Frame();
    EXPECT_EQ(Base(), 35);
    EXPECT_EQ(blend->current, Record(1));
    EXPECT_EQ(blend->currentSet, 3);
    Frame();
    Frame();
    EXPECT_EQ(blend->current, Record(1)) << "walking on at band 2";

    Band(1);
    Frame();
    Frame();
    EXPECT_EQ(Base(), 33);
    EXPECT_EQ(blend->current, Record(0));

    Band(4);
    Frame();
    EXPECT_EQ(blend->current, Record(2)) << "running stays in set 1: taken at once";
    Frame();
    Frame();
    EXPECT_EQ(blend->current, Record(2));
    EXPECT_EQ(Base(), 33);
}

TEST_F(InterpoBlendTest, StartingTheCurrentSetAgainChangesNothing) {
    Make({Rec(1, kRowIdle, kBlendPreferred), Rec(1, kRowWalk, 0)});
    StartStanding();
    blend->ApplyRecord(Record(1), true);
    blend->StartSet(1, true);
    EXPECT_EQ(blend->current, Record(1));
}

TEST_F(InterpoBlendTest, ATimedTurnCoversTheAngleOverTheBlendFrames) {
    KitBlendRecord turn = Rec(1, kRowBlended, kBlendPreferred | kBlendNoFallback | kBlendTurnDuringBlend);
    turn.turnMode = 1;
    Make({turn});
    EnterState(33);
    ASSERT_TRUE(blend->inTransition);
    blend->SetTurn(kHalfPi, 1, false);
    blend->ApplyTurnMode();
    // A quarter turn over the entry's 4 blend frames less one: 1/12 of a
    // turn, 4096/12 units, each frame.
    EXPECT_NEAR(gPlayer->turnRate, 4096.0f / 12.0f, 0.01f);
    EXPECT_NEAR(gPlayer->turnTarget, kHalfPi, 1e-5f) << "the remaining turn";
    EXPECT_EQ(gPlayer->controlMode, 10);
    EXPECT_EQ(g_playerMaxTimedTurnRate, 1e13f);
}

TEST_F(InterpoBlendTest, ModesThatHoldTheHeadingTakeTheirRateFromTheTuningAndTheCap) {
    struct Case {
        int32_t mode;
        int16_t cap;
        float rate;
        int32_t controlMode;
    };
    // The tuning's default rate is 100.
    const Case cases[] = {
        {2, 0, 100.0f, 1}, {2, 60, 60.0f, 1}, {3, 500, 100.0f, 13}, {12, 0, 100.0f, 8},
        {13, 0, 100.0f, 2}, {14, 500, 0.0f, 14}, {15, 500, 0.0f, 15},
    };
    KitBlendGraph graph;
    for (size_t i = 0; i < std::size(cases); ++i) {
        KitBlendRecord r = Rec(SetOf(i), kRowIdle, kBlendPreferred | kBlendNoFallback | kBlendTurnDuringBlend);
        r.turnMode = cases[i].mode;
        r.turnRateCap = cases[i].cap;
        graph.push_back(r);
    }
    Make(graph);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.mode);
        Renew();
        instance->rotation.z = 0.75f;
        EnterState(PLAYER_StatePairLocalState(SetOf(i)));
        ASSERT_EQ(blend->currentSet, SetOf(i));
        EXPECT_EQ(gPlayer->turnRate, c.rate);
        EXPECT_EQ(gPlayer->controlMode, c.controlMode);
        EXPECT_EQ(gPlayer->turnTarget, 0.75f);
    }
}

TEST_F(InterpoBlendTest, ALatchedTurnKeepsItsTargetAndBandWhateverTheStickDoes) {
    Make({Rec(1, kRowIdle, kBlendPreferred | kBlendNoFallback)});
    StartStanding();
    blend->SetTurn(1.0f, 2, true);
    Band(4);
    StickAngle(3.0f);
    blend->SetTurn(0.0f, 0, false);
    EXPECT_EQ(blend->speedBand, 2);
    EXPECT_EQ(blend->targetHeading, 1.0f);
    // Unlatched at band 1, with no reference on the record, the target
    // stays where it was.
    blend->turnLatched = false;
    Band(1);
    blend->SetTurn(0.0f, 0, false);
    EXPECT_EQ(blend->targetHeading, 1.0f);
    Band(3);
    blend->SetTurn(0.0f, 0, false);
    EXPECT_NEAR(blend->targetHeading, 3.0f, 1e-5f) << "above band 1 the stick leads";
}

TEST_F(InterpoBlendTest, TheLeanFollowsTheTurnWithinTheRecordsLimitAtTheTuningsRate) {
    KitBlendRecord r = Rec(1, kRowIdle, kBlendPreferred | kBlendNoFallback);
    r.leanLimit = 10.0f;
    Make({r});
    StartStanding();
    blend->turnDelta = 1.0f;
    const float limit = 10.0f * 3.14159265f / 180.0f;
    blend->UpdateLean();
    EXPECT_NEAR(gPlayer->leanValue, 0.25f * limit, 1e-6f);
    blend->UpdateLean();
    EXPECT_NEAR(gPlayer->leanValue, 0.25f * limit + 0.75f * 0.25f * limit, 1e-6f);
    blend->turnDelta = -1.0f;
    for (int i = 0; i < 100; ++i) blend->UpdateLean();
    EXPECT_NEAR(gPlayer->leanValue, -limit, 1e-5f);
}

TEST_F(InterpoBlendTest, AHandRequestLostToASecondOneChangesNoSide) {
    Make({Rec(1, kRowIdle, kBlendPreferred)});
    PLAYER_SetHeldItemHand(2);
    blend->RequestSide(true, false);
    blend->RequestSide(false, false);
    EXPECT_EQ(blend->lookRequests & 0x3800000u, 0x2800000u);
    blend->ApplyLookRequests();
    EXPECT_EQ(PLAYER_GetHeldItemHand(), 2);
    EXPECT_EQ(blend->lookRequests & 0x3800000u, 0u);
}

TEST_F(InterpoBlendTest, WaterDepthClassIsTheDoublingsToReachTheDepthBits) {
    Make({Rec(1, kRowIdle, kBlendPreferred)});
    struct Case {
        uint32_t code;
        int32_t expected;
    };
    const Case cases[] = {{0x0, 0}, {0x10, 4}, {0x20, 5}, {0x400, 10}, {0x30, 6}, {0xf, 0}, {0x800, 11}};
    for (const Case& c : cases) {
        blend->SetWaterDepthClass(c.code);
        EXPECT_EQ(blend->waterDepthClass, c.expected) << c.code;
    }
}

}  // namespace

namespace {

TEST_F(InterpoBlendTest, AQueuedRequestNamingABlendRecordPlaysItsAnimationAndMakesItCurrent) {
    // Record 1 plays row 1; the request names the record, not the row.
    Make({Rec(1, kRowIdle, kBlendPreferred | kBlendNoFallback), Rec(1, kRowWalk, kBlendNoFallback),
          Rec(1, -1, kBlendNoFallback)});
    AnimSection& section = instance->anim->sections[0];
    AnimRequest request;
    request.entry = 1;
    request.flags = 1 | kRequestRemap;
    section.SubmitRequest(request);
    section.StartRequestQueue();
    EXPECT_EQ(section.GetAnimId(), kRowWalk);
    EXPECT_TRUE(blend->active) << "the controller starts with it";
    EXPECT_EQ(blend->current, Record(1));
    EXPECT_EQ(blend->currentSet, 1);
    EXPECT_EQ(blend->GetRecordAnimation(2), -1);
    EXPECT_EQ(blend->GetRecordAnimation(3), -1) << "past the graph";
}

}  // namespace

namespace {

TEST_F(InterpoBlendTest, TheControllersMessagesAreConsumedOrPassedOnWithTheirEffects) {
    Make({Rec(1, kRowIdle, kBlendPreferred | kBlendNoFallback)});
    StartStanding();
    PlayerWaterStatus water{};
    water.result = 0x40;  // a single depth bit: class 6
    struct Case {
        uint32_t code;
        uintptr_t data;
        bool consumed;
    };
    const Case cases[] = {
        {0x40093, 0x30, false},   {0x4000000, 0, false},   {0x4000001, 0, false},
        {0x4020000, reinterpret_cast<uintptr_t>(&water), false},
        {0x2002000, 0, false},    {0x10002a, 0, true},     {0x2000000, 0, true},
        {0x20000053, 0, true},    {0x80000058, 0, true},   {0x100025, 8, true},
        {0x20000054, 0, true},    {0x123, 0, false},
    };
    gPlayer->markupChangeCounter = 5;
    for (const Case& c : cases) EXPECT_EQ(blend->OnMessage(c.code, c.data), c.consumed) << std::hex << c.code;
    EXPECT_EQ(blend->impactWord, 0x30);
    EXPECT_EQ(blend->waterDepthClass, 6);
    EXPECT_EQ(blend->latchedConditions & (kCondLanded | kCondLostGround | kCondMarkupReleased),
              kCondLanded | kCondLostGround | kCondMarkupReleased);
    EXPECT_EQ(blend->buttons[7], kButtonDown) << "the landed pulse (undetermined before: no edge)";
    EXPECT_EQ(blend->buttons[9], kButtonDown) << "the released markup's pulse";
    EXPECT_EQ(gPlayer->markupChangeCounter, 0);
}

TEST_F(InterpoBlendTest, ApplyingARecordHandsOutItsProbePermissionsAndCountdown) {
    KitBlendRecord r = Rec(1, kRowIdle, kBlendPreferred | kBlendNoFallback | kBlendProbeA | kBlendProbeC);
    r.countdownStart = 12;
    Make({r, Rec(1, kRowWalk, kBlendNoFallback)});
    StartStanding();
    EXPECT_EQ(gPlayer->probePermission[0], 1);
    EXPECT_EQ(gPlayer->probePermission[1], 0);
    EXPECT_EQ(gPlayer->probePermission[2], 1);
    EXPECT_GT(blend->countdown, 10.0f) << "started at 12 frames, a frame or so gone";
    blend->ApplyRecord(Record(1), true);
    EXPECT_EQ(gPlayer->probePermission[0], 0);
    EXPECT_EQ(gPlayer->probePermission[2], 0);
    // A reset leaves the permissions of no record: A off, B and C on.
    blend->Reset(true);
    EXPECT_EQ(gPlayer->probePermission[0], 0);
    EXPECT_EQ(gPlayer->probePermission[1], 1);
    EXPECT_EQ(gPlayer->probePermission[2], 1);
    EXPECT_EQ(blend->current, nullptr);
    EXPECT_FALSE(blend->active);
}

}  // namespace

namespace {

// The codes waiting in her pending queue, oldest first.
std::vector<std::pair<uint32_t, uintptr_t>> PendingOf(const PlayerObject* owner) {
    std::vector<std::pair<uint32_t, uintptr_t>> out;
    for (const StateMessageNode* n = owner->pending.head->next; n != owner->pending.tail; n = n->next)
        out.emplace_back(n->message.code, n->message.data);
    return out;
}

// A transition into a set whose local state she is already in starts its
// record at once; into another state's set it asks the machine for that
// state and leaves the current record playing.
TEST_F(InterpoBlendTest, ATransitionIntoTheCurrentStatesSetStartsItsRecordDirectly) {
    // Record 0 in set 1 (local 33), record 1 in set 23 (local 54 under the
    // hang grab), record 2 in set 2 (local 34).
    Make({Rec(1, kRowIdle, kBlendPreferred | kBlendNoFallback), Rec(23, kRowWalk, kBlendNoFallback),
          Rec(2, kRowWalk, kBlendNoFallback)});
    struct Case {
        int16_t target;
        bool direct;
        uintptr_t asked;  // the local state asked for when not direct
    } cases[] = {{1, true, 0}, {2, false, 34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Renew();
        // Local 54 alone matches no enabled row: no set is current.
        EnterState(54);
        blend->Activate();
        MSG_QueuePurge(&owner->pending, 0);
        const BlendRecord* before = blend->current;
        BlendTransition t{};
        t.index = c.target;
        t.animGraphState = -1;
        blend->TakeTransition(&t);
        const auto pending = PendingOf(owner);
        if (c.direct) {
            EXPECT_EQ(blend->current, Record(c.target));
            EXPECT_TRUE(pending.empty());
        } else {
            EXPECT_EQ(blend->current, before);
            ASSERT_EQ(pending.size(), 1u);
            EXPECT_EQ(pending[0].first, 0x40091u);
            EXPECT_EQ(pending[0].second, c.asked);
        }
    }
}

}  // namespace

namespace {

// The flag byte (her ground contact): a transition that needs it is taken
// the moment it changes while the controller runs, not at the next frame;
// the same value again or a missing controller does nothing.
TEST_F(InterpoBlendTest, AChangedFlagByteMatchesTheTransitionsAtOnce) {
    KitBlendRecord stand = Rec(1, kRowIdle, kBlendPreferred | kBlendNoFallback);
    stand.transitions = {To(1, kCondFlagByte)};
    Make({stand, Rec(1, kRowWalk, kBlendNoFallback)});
    StartStanding();
    InterpoBlend::SetFlagByte(nullptr, true);
    InterpoBlend::SetFlagByte(blend, false);
    EXPECT_EQ(blend->current, Record(0));
    InterpoBlend::SetFlagByte(blend, true);
    EXPECT_TRUE(blend->flagByte);
    EXPECT_EQ(blend->current, Record(1)) << "taken within the call";

    // An inactive controller keeps the byte and waits.
    Renew();
    StartStanding();
    blend->active = false;
    InterpoBlend::SetFlagByte(blend, true);
    EXPECT_TRUE(blend->flagByte);
    EXPECT_EQ(blend->current, Record(0));
}

// An animation end handed to the controller: a transition waiting for its
// clip to be able to end goes at once, frames before the clip ends; an
// inactive controller is left alone.
TEST_F(InterpoBlendTest, AnAppliedBlendRequestLetsAWaitingTransitionGo) {
    KitBlendRecord clip = Rec(1, kRowOnce, kBlendPreferred | kBlendNoFallback);
    clip.transitions = {To(1, kTransDeferred)};
    Make({clip, Rec(1, kRowWalk, kBlendNoFallback)});
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        Renew();
        StartStanding();
        Frame();
        ASSERT_EQ(blend->current, Record(0));
        ASSERT_NE(blend->deferred, nullptr) << "matched, waiting for the clip";
        blend->active = active;
        PLAYER_ApplyBlendRequest();
        EXPECT_EQ(blend->current, active ? Record(1) : Record(0));
    }
}

// The controller is idle while it does not run or the section it drives
// carries no weight in her pose.
TEST_F(InterpoBlendTest, TheControllerIsIdleOnlyWhenStoppedOrWeightless) {
    Make({Rec(1, kRowIdle, kBlendPreferred | kBlendNoFallback)});
    StartStanding();
    AnimSection* section = blend->Section();
    ASSERT_NE(section, nullptr);
    struct Case {
        bool active;
        float weight;
        bool idle;
    } cases[] = {{true, 1.0f, false}, {true, 0.25f, false}, {true, 0.0f, true}, {false, 1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight + 10 * c.active);
        blend->active = c.active;
        section->weight = c.weight;
        EXPECT_EQ(PLAYER_IsBlendIdle(), c.idle);
    }
    blend->active = true;
    section->weight = 1.0f;
    gPlayer = nullptr;
    EXPECT_TRUE(PLAYER_IsBlendIdle()) << "no player, no controller";
    gPlayer = &owner->data;
}

}  // namespace
