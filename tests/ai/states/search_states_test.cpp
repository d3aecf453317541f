// The wander, search and signal states: how long they last, drawn from their
// records, and that ranges of 0 neither divide by zero nor stretch the time.
#include <cstring>
#include <vector>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/states/classes/common_states.h"
#include "ai/states/classes/search_states.h"
#include "ai/states/services/move_services.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {

// Records laid out as the node data holds them, written byte by byte so
// the test does not share the state code's views.
struct RecordBytes {
    std::vector<uint8_t> bytes;
    explicit RecordBytes(size_t n) : bytes(n, 0) {}
    template <class T>
    RecordBytes& Put(size_t offset, T value) {
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        return *this;
    }
    void* Data() { return bytes.data(); }
};

class SearchStatesTest : public enemytest::EnemyFixture {
protected:
    SearchStatesTest() {
        AI_ResetClocks();
        g_gameTracker.timeMult = 1.0f;
        GiveAnimations();
        base = kit.Record(0);
        kit.List({base}, base);
        enemy = Enemy();
        r = Record(enemy);
        r->chain.current = base;
    }
    void Frame() {
        r->stateMachine.UpdateJob();
        r->stateMachine.AnimJob();
        AI_AdvanceClocks(1.0f);
    }
    void Start(int32_t row, void* request, int32_t kind) {
        const StateParams p{request, kind};
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        ASSERT_TRUE(r->stateMachine.Request(0, row, &p));
    }
    // Frames until the test holds, counted from the frame the state
    // entered (frame 0); -1 when it does not within the limit.
    template <class Done>
    int32_t FramesUntil(Done done, int32_t limit) {
        for (int32_t frame = 0; frame < limit; ++frame) {
            Frame();
            if (frame == 0) r->tree.flags = 0;
            if (done()) return frame;
        }
        return -1;
    }
    bool Ended() const {
        const EnemyStateChannel& c = r->stateMachine.channels[0];
        return (c.flags & kChannelAcceptAny) || c.current != rowUnderTest;
    }
    TuningRecord* base;
    Instance* enemy;
    EnemyRecord* r;
    int32_t rowUnderTest = -1;
};

// The wander lasts maximum - rand15 % (maximum - minimum) ticks, exactly
// its time when both are equal or the maximum is the smaller; it ends by
// interrupting the tree.
TEST_F(SearchStatesTest, WanderLastsItsDrawnTime) {
    struct Case {
        int16_t minimum, maximum;
        uint32_t seed;
    };
    const Case cases[] = {{20, 20, 3}, {10, 30, 4}, {10, 30, 9}, {25, 12, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum);
        RecordBytes wander(36);
        wander.Put<int32_t>(8, Anim(2)).Put<int16_t>(12, c.minimum).Put<int16_t>(14, c.maximum);
        wander.Put<int16_t>(16, 4).Put<int16_t>(18, 4).Put<int16_t>(20, 10).Put<int16_t>(22, 30);
        g_randSeed = c.seed;
        enemytest::RandModel model{c.seed};
        const int32_t expected = c.minimum < c.maximum ? c.maximum - model.Next() % (c.maximum - c.minimum)
                                                       : c.maximum;
        rowUnderTest = kStateRowWander;
        WanderRequest request{static_cast<const uint8_t*>(wander.Data())};
        Start(kStateRowWander, &request, kRequestWander);
        const int32_t frames =
            FramesUntil([&] { return (r->tree.flags & kBTInterrupted) != 0; }, 100);
        EXPECT_EQ(frames, expected);
        EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowWander);
    }
}

// A search lasts its minimum plus rand15 % its range; a range (and a
// heading-change range and maximum change) of 0 or less counts as 1, so the
// search and the pause last exactly their minimum.
TEST_F(SearchStatesTest, SearchWithoutRangeLastsItsMinimum) {
    struct Case {
        int32_t row;
        int16_t range;
    };
    const Case cases[] = {{kStateRowSearch, 0}, {kStateRowSearch, -4}, {36, 0}, {36, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " range " << c.range);
        RecordBytes search(132);
        search.Put<int32_t>(0, Anim(3)).Put<int32_t>(36, Anim(4)).Put<float>(80, 6.0f);
        search.Put<int16_t>(84, 15).Put<int16_t>(86, c.range);
        search.Put<int16_t>(88, 2).Put<int16_t>(90, c.range).Put<int16_t>(92, 0);
        rowUnderTest = c.row;
        AlertRequest request{search.Data(), 0.0f, 0};
        Start(c.row, &request, 16);
        EXPECT_EQ(FramesUntil([&] { return Ended(); }, 100), 15);
    }
}

// A search with a range lasts minimum + rand15 % range: the draw is the
// first for the search and the second (after the delay) for the pause.
TEST_F(SearchStatesTest, SearchTimesFollowTheGenerator) {
    for (const int32_t row : {kStateRowSearch, 36}) {
        SCOPED_TRACE(row);
        RecordBytes search(132);
        search.Put<int16_t>(84, 10).Put<int16_t>(86, 40).Put<int16_t>(88, 50).Put<int16_t>(90, 1);
        search.Put<int16_t>(92, 1);
        g_randSeed = 11;
        enemytest::RandModel model{11};
        if (row != kStateRowSearch) model.Next();
        const int32_t expected = 10 + model.Next() % 40;
        rowUnderTest = row;
        AlertRequest request{search.Data(), 0.0f, 0};
        Start(row, &request, 16);
        EXPECT_EQ(FramesUntil([&] { return Ended(); }, 100), expected);
    }
}

// A signal ends at its mode's duration; one without a deadline (a mode
// outside 1 to 4, or no record) lasts until another request replaces it.
TEST_F(SearchStatesTest, SignalEndsAtItsDeadlineOrOnlyWhenReplaced) {
    struct Case {
        int32_t mode;
        bool record;
        int32_t frames;
    };
    const Case cases[] = {{1, true, 12}, {3, true, 7}, {4, true, 7}, {5, true, -1}, {0, true, -1}, {1, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.record ? "" : " without record"));
        RecordBytes signal(17);
        signal.Put<int32_t>(0, Anim(5)).Put<int32_t>(4, Anim(6)).Put<int32_t>(8, Anim(7));
        signal.Put<int16_t>(12, 7).Put<int16_t>(14, 12);
        rowUnderTest = kStateRowSignal;
        SignalRequest request{c.record ? signal.Data() : nullptr, {nullptr, 0}, c.mode};
        Start(kStateRowSignal, &request, 18);
        EXPECT_EQ(FramesUntil([&] { return Ended(); }, 100), c.frames);
        if (c.frames < 0) {
            // Another request of its priority takes over.
            WaitRequest wait{0, -1, 0};
            const StateParams p{&wait, kRequestWait};
            EXPECT_TRUE(r->stateMachine.Request(0, kStateRowTimedHold, &p));
            Frame();
            EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowTimedHold);
        }
    }
}

// The side reaction faces the request's heading and plays its side's
// animation; at the animation's end a side that falls gets up, another
// ends the state.
TEST_F(SearchStatesTest, ASideReactionGetsUpOnlyOnASideThatFalls) {
    struct Case {
        int32_t side;
        uint8_t falls;
        int32_t animation;
        bool getsUp;
    };
    const Case cases[] = {{0, 1, 8, true}, {1, 0, 9, false}, {-1, 1, 10, true}, {-1, 0, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " falls " << int(c.falls));
        RecordBytes alert(132);
        alert.Put<int32_t>(20, Anim(8)).Put<int32_t>(24, Anim(9)).Put<int32_t>(28, Anim(10));
        alert.Put<uint8_t>(102 + (c.side == 0 ? 0 : c.side == 1 ? 1 : 2), c.falls);
        rowUnderTest = 37;
        AlertRequest request{alert.Data(), 1.25f, c.side};
        Start(37, &request, 16);
        r->anim.current[0] = nullptr;
        Frame();
        EXPECT_FLOAT_EQ(enemy->rotation.z, 1.25f);
        EXPECT_EQ(ENEMY_GetPlayingAnim(enemy, kAnimSectionBody), Anim(c.animation));
        const uint32_t ended[2] = {kMsgAnimEnd, 0};
        r->stateMachine.DispatchMessage(enemy, ended);
        Frame();
        if (c.getsUp)
            EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowGetUp);
        else
            EXPECT_TRUE(Ended());
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        ASSERT_TRUE(r->stateMachine.Request(0, kStateRowIdle, nullptr));
        Frame();
    }
}

}  // namespace
