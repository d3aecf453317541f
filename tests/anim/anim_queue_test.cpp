// The request queue: continuing a motion, skipped requests, repeats, the end
// of the queue, its limits, and the built-in states that fill it.
#include <gtest/gtest.h>

#include "player/player.h"
#include "tests/anim/anim_test_kit.h"

namespace {

using namespace animtest;

class QueueTest : public AnimWorldTest {
public:
    QueueTest() {
        AnimEntryDesc step{{0}};  // 10 frames of 10 ticks, played once
        step.playMode = ANIM_PLAY_ONCE;
        AnimEntryDesc stride{{1}};  // 20 frames
        stride.playMode = ANIM_PLAY_ONCE;
        AnimEntryDesc hop{{2}};  // 5 frames
        hop.playMode = ANIM_PLAY_ONCE;
        AnimEntryDesc loop{{0}};
        kit.objects = {Animated("queue", 11, 2, {Still(2, 10, 10), Still(2, 20, 10), Still(2, 5, 10)},
                                {step, stride, hop, loop})};
        Start();
        Section().PlayAnimEntry(OBJECT_GetAnimTableRow(object, 3), 0);
        Listen();
    }
    static AnimRequest Request(int16_t entry, uint16_t flags = 0, int16_t repeat = 1) {
        AnimRequest r;
        r.entry = entry;
        r.flags = flags;
        r.repeat = repeat;
        return r;
    }
    // Runs frames (advance, then the state update) and notes each row started.
    std::vector<int32_t> RunFrames(int frames) {
        std::vector<int32_t> rows;
        int32_t last = -2;
        for (int i = 0; i < frames; ++i) {
            if (Section().animId != last || Section().stateResult) rows.push_back(Section().animId);
            last = Section().animId;
            Section().stateResult = 0;
            Section().AdvanceBy(10.0f);
            Section().UpdateState();
        }
        return rows;
    }
};

TEST_F(QueueTest, AModeOneRequestContinuesTheCurrentMotion) {
    Section().AdvanceBy(30.0f);  // 30 ticks into 10 frames of 10 ticks
    Section().SubmitRequest(Request(1, 1));
    // Row 1's 20 frames of 10 ticks: round(30 × 200 / 100 / 10) = 6.
    EXPECT_EQ(Section().animId, 1);
    EXPECT_FLOAT_EQ(Layer().time, 60.0f);
    EXPECT_EQ(Section().stateResult, 1);
}

TEST_F(QueueTest, ASkippedRequestWithMotionFillsTheMotionRecordAndDropsTheNext) {
    AnimRequest motion = Request(-1, kRequestMotion);
    motion.motionVector = Vector(1.0f, 2.0f, 3.0f);
    motion.motionValue = 9;
    Section().SubmitRequest(Request(3));  // a loop keeps the queue busy while the rest waits
    Section().SubmitRequest(motion);
    Section().SubmitRequest(Request(0));
    Section().SubmitRequest(Request(2));
    EXPECT_EQ(Section().UnreadRequests(), 3);
    Section().StartNextRequest();  // as when the loop's animation ends
    EXPECT_EQ(Section().motion.filled, 1);
    EXPECT_EQ(Section().motion.value, 9);
    EXPECT_FLOAT_EQ(Section().motion.vector.z, 3.0f);
    EXPECT_EQ(Section().animId, 2);  // row 0 went with the skipped request
}

TEST_F(QueueTest, ARepeatedRequestPlaysItsRowThatOftenThenTheQueueEndsWithCodeEight) {
    const AnimEventCallback own = Layer().callback;
    Section().SubmitRequest(Request(2, 1, 3));
    Section().SubmitRequest(Request(0));
    EXPECT_NE(Layer().callback, own);  // the queue has the first layer's events
    const std::vector<int32_t> rows = RunFrames(40);
    EXPECT_EQ(rows, (std::vector<int32_t>{2, 2, 2, 0}));
    const std::vector<int32_t> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), ANIMEVENT_QUEUE_EMPTY), 1);
    EXPECT_EQ(Layer().callback, own);
    EXPECT_FALSE(Section().requestQueueActive);
    EXPECT_EQ(Section().motion.filled, 0);
}

TEST_F(QueueTest, TheRingAndTheListsRefuseWhatTheyCannotHold) {
    Section().SubmitRequest(Request(3));  // starts at once: read
    for (int i = 0; i < kAnimRequestRing - 1; ++i) Section().SubmitRequest(Request(0));
    EXPECT_EQ(Section().UnreadRequests(), 15);
    testing::internal::CaptureStderr();
    Section().SubmitRequest(Request(1));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("15 requests wait unread"), std::string::npos);
    EXPECT_EQ(Section().UnreadRequests(), 15);

    AnimRequestList list;
    for (int i = 0; i < kAnimRequestListSize; ++i) EXPECT_TRUE(list.Add(Request(int16_t(i))));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(list.Add(Request(4)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("another is refused"), std::string::npos);
    EXPECT_EQ(list.count, kAnimRequestListSize);
}

TEST_F(QueueTest, TheTimedMoveFitsItsRowToTheDistance) {
    PlayerObjectTuning tuning{};
    tuning.timedMoveRows[0] = 0;
    tuning.timedMoveRows[1] = 1;
    g_playerTuning = &tuning;
    const struct {
        Vector velocity;
        float rate;
        bool warns;
    } cases[] = {
        // speed 5, distance 100 × 5 - 150 = 350: 100 ticks over 350 / 5 frames.
        {Vector(3.0f, 4.0f, 0.0f), 100.0f / 7000.0f, false},
        {Vector(0.0f, 0.0f, 9.0f), 1.0f, true},  // no speed: rate 1 instead of 0
    };
    for (const auto& c : cases) {
        instance->velocity = c.velocity;
        Section().motionValues[0] = 100.0f;
        testing::internal::CaptureStderr();
        Section().ChangeState(0x10000, 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("without speed") != std::string::npos, c.warns);
        EXPECT_EQ(Section().animId, 0);
        EXPECT_NEAR(Layer().rate, c.rate, 1e-6f);
        EXPECT_EQ(Section().stateResult, 1);
    }
    g_playerTuning = nullptr;
}

TEST_F(QueueTest, TheTwoPhaseMoveIsRewoundWhenAProbeFails) {
    PlayerObjectTuning tuning{};
    tuning.moveRows[0] = 2;
    tuning.moveRows[1] = 0;
    tuning.moveRows[2] = 2;
    tuning.reachRows[0] = 1;
    tuning.reachRows[1] = 2;
    g_playerTuning = &tuning;
    static bool reachable;
    g_playerMoveProbes = {nullptr, [](float) { return reachable; }};
    for (bool reach : {false, true}) {
        reachable = reach;
        Section().ChangeState(0x10002, 0);
        // Played: the first move row; waiting: the other two, a pause, and
        // (when the reach is possible) two reach rows and a resume.
        EXPECT_EQ(Section().animId, 2);
        EXPECT_EQ(Section().UnreadRequests(), reach ? 6 : 0) << "reach " << reach;
    }
    g_playerMoveProbes = {};
    g_playerTuning = nullptr;
}

}  // namespace
