// Layers: their clocks and loops, frame events and markers, the phase of
// following layers, root motion (mirrored too), and blends from snapshots
// with their curves and root modes.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/anim_pose.h"
#include "tests/anim/anim_test_kit.h"

namespace {

using namespace animtest;

// A value byte per event, so that each shows which fired.
std::vector<AnimEventDesc> EventsAt(std::vector<std::pair<int16_t, uint8_t>> frames) {
    std::vector<AnimEventDesc> out;
    for (auto [frame, value] : frames) {
        AnimEventDesc e;
        e.frame = frame;
        e.value = value;
        out.push_back(e);
    }
    return out;
}

std::vector<int> FrameEventValues(const std::vector<AnimWorldTest::Event>& events) {
    std::vector<int> out;
    for (const auto& e : events)
        if (e.code == ANIMEVENT_FRAME) out.push_back(int((e.a >> 24) & 0xFF));
    return out;
}

int Count(const std::vector<int32_t>& codes, int32_t code) {
    return int(std::count(codes.begin(), codes.end(), code));
}

// One segment over 100 frames of one tick: times and frames are the same.
class LayerClockTest : public AnimWorldTest {
public:
    LayerClockTest() {
        ObjectDesc o = Animated("clock", 1, 1, {Still(1, 100, 1)}, {{{0}}});
        std::vector<AnimEventDesc> events = EventsAt({{94, 94}, {95, 95}, {99, 99}, {0, 100}, {4, 104}, {5, 105}});
        AnimEventDesc disabled;
        disabled.frame = 3;
        disabled.value = 3;
        disabled.disabled = true;
        AnimEventDesc onWrap;
        onWrap.frame = 2;
        onWrap.value = 2;
        onWrap.skipOnWrap = true;
        events.push_back(disabled);
        events.push_back(onWrap);
        o.eventLists = {ANIMKIT_BuildEvents(events)};
        kit.objects = {o};
        Start();
        Listen();
    }
};

TEST_F(LayerClockTest, ALoopingLayerWrapsOnceAndFiresTheEventsOfBothSides) {
    ASSERT_TRUE(Layer().flags & kLayerLoop);  // the default class loops row 0
    Layer().SetTime(95.0f);
    Section().AdvanceBy(10.0f);
    EXPECT_FLOAT_EQ(Layer().time, 5.0f);
    EXPECT_EQ(Count(Codes(), ANIMEVENT_LOOPED), 1);
    EXPECT_EQ(FrameEventValues(events), (std::vector<int>{95, 99, 100, 104}));  // not 94 or 5; 2 skipped on the wrap
    EXPECT_TRUE(Layer().eventFlags & kLayerEventWrapped);

    // A pass without a wrap fires the skip-on-wrap event; the disabled one never fires.
    events.clear();
    Layer().SetTime(1.0f);
    Section().AdvanceBy(2.0f);
    EXPECT_EQ(FrameEventValues(events), (std::vector<int>{2}));
    EXPECT_FALSE(Layer().eventFlags & kLayerEventWrapped);
}

TEST_F(LayerClockTest, ALayerThatDoesNotLoopStopsOnItsLastTickAndReportsTheOvershootOnce) {
    INSTANCE_SetAnimMode(instance, 0, 1);
    Layer().SetTime(95.0f);
    Section().AdvanceBy(10.0f);
    EXPECT_FLOAT_EQ(Layer().time, 99.0f);
    ASSERT_EQ(Count(Codes(), ANIMEVENT_ENDED), 1);
    const auto ended = std::find_if(events.begin(), events.end(), [](const Event& e) { return e.code == 1; });
    EXPECT_EQ(ended->a, 99);
    EXPECT_EQ(ended->b, 5);
    events.clear();
    Section().AdvanceBy(10.0f);  // it holds
    EXPECT_FLOAT_EQ(Layer().time, 99.0f);
    EXPECT_TRUE(events.empty());
}

TEST_F(LayerClockTest, AMarkerAtTheStartTimeFiresRightAfterAStart) {
    const float markers[] = {0.0f, 40.0f, -1.0f};
    INSTANCE_PlayAnim(instance, 0, 0, 0, 0);  // restarts: the time runs from 0 again
    Layer().anim = nullptr;                    // a different animation resets the decoded time
    Layer().Start(OBJECT_GetAnimEntry(object, 0), 0, 0.0f, object, nullptr);
    Layer().markers = markers;
    events.clear();
    Section().AdvanceBy(10.0f);
    ASSERT_EQ(Count(Codes(), ANIMEVENT_MARKER), 1);
    EXPECT_TRUE(Layer().eventFlags & kLayerEventMarker);
    events.clear();
    Section().AdvanceBy(35.0f);  // 10 to 45 passes 40
    EXPECT_EQ(Count(Codes(), ANIMEVENT_MARKER), 1);
}

// Two animations of different lengths on two layers, a root that moves 10
// units along x per frame, and rows that blend into it.
class LayerMotionTest : public AnimWorldTest {
public:
    static AnimBlockDesc Walk() {
        return Block(2, 10, 10, [](int32_t s, int k, int f, float* v) {
            if (s != 0 || k != ANIMCH_MOVE_X) return false;
            *v = 10.0f * float(f);
            return true;
        });
    }
    static AnimBlockDesc Reach(float x) {
        return Block(2, 4, 10, [x](int32_t s, int k, int, float* v) {
            if (s != 1 || k != ANIMCH_MOVE_X) return false;
            *v = x;
            return true;
        });
    }

    // Segment 1 (not the layer's last) turned about z.
    static AnimBlockDesc Turned(float z) {
        return Block(2, 4, 10, [z](int32_t s, int k, int, float* v) {
            if (s != 1 || k != ANIMCH_ROT_Z) return false;
            *v = z;
            return true;
        });
    }

    LayerMotionTest() {
        AnimEntryDesc still{{0}};
        AnimEntryDesc twoLayers{{0, 1}};
        AnimEntryDesc walk{{2}};
        AnimEntryDesc curved{{3}};
        curved.blendFrames = 3;
        curved.blendCurve = 1;
        AnimEntryDesc turnedOne{{4}};
        AnimEntryDesc turnedBack{{5}};
        turnedBack.blendFrames = 2;
        kit.objects = {Animated("walker", 2, 3,
                                {Still(2, 10, 10), Still(2, 20, 10), Walk(), Reach(90.0f), Turned(3.0f), Turned(-3.0f)},
                                {still, twoLayers, walk, walk, curved, turnedOne, turnedBack})};
        Start();
    }
};

TEST_F(LayerMotionTest, AFollowingLayerKeepsTheFirstLayersPhase) {
    Section().PlayAnimEntry(OBJECT_GetAnimTableRow(object, 1), 0);
    ASSERT_EQ(Section().layerCount, 2);
    EXPECT_FLOAT_EQ(Layer(1).rate, 2.0f);  // 20 frames against 10
    Section().AdvanceBy(30.0f);
    EXPECT_FLOAT_EQ(Layer(0).time, 30.0f);
    EXPECT_FLOAT_EQ(Layer(1).time, 60.0f);
    Section().AdvanceBy(80.0f);  // layer 0 wraps to 10
    EXPECT_FLOAT_EQ(Layer(0).time, 10.0f);
    EXPECT_FLOAT_EQ(Layer(1).time, 20.0f);
}

TEST_F(LayerMotionTest, RootMotionIsMirroredWithItsSection) {
    for (bool mirrored : {false, true}) {
        // A play takes the mirror request over when it is done.
        Section().SetFlag20(mirrored);
        Section().PlayAnimEntry(OBJECT_GetAnimTableRow(object, 2), 0);
        EXPECT_EQ((Section().flags & kSectionMirrored) != 0, mirrored);
        Layer().rootTranslation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        Section().AdvanceBy(20.0f);
        // The root at 20 ticks is the frame before: 10 units.
        EXPECT_FLOAT_EQ(Layer().rootTranslation.x, mirrored ? -10.0f : 10.0f);
    }
}

TEST_F(LayerMotionTest, CurveRowOneWeighsTheBlendAtOneAndTwoThirds) {
    Section().PlayAnimEntry(OBJECT_GetAnimTableRow(object, 4), 0);
    ASSERT_TRUE(Layer().IsBlending());
    EXPECT_FLOAT_EQ(Layer().time, -30.0f);
    const float expected[] = {90.0f * 0.0625f, 90.0f * 0.25f, 90.0f};
    for (float x : expected) {
        Section().AdvanceBy(10.0f);
        Section().BuildPose();
        EXPECT_NEAR(ANIM_GetPoseBuffer()[1].translation.x, x, 1e-3f) << "at " << Layer().time;
    }
    EXPECT_FALSE(Layer().IsBlending());  // over at its end: the snapshots went back
    EXPECT_EQ(ANIM_FreeSnapshotBlocks(), kAnimSnapshotPoolSize);
}

// The owner's blend flags go to the blend the first layer leads; a layer
// without a blend node has nowhere to keep them.
TEST_F(LayerMotionTest, BlendFlagsLiveInTheBlendTheLayerLeads) {
    Section().PlayAnimEntry(OBJECT_GetAnimTableRow(object, 4), 0);
    ASSERT_TRUE(Layer().IsBlending());
    Layer().SetBlendFlags(0x5);
    EXPECT_EQ(Section().blend.flags, 0x5u);
    Layer().SetBlendFlags(0);
    EXPECT_EQ(Section().blend.flags, 0u);
    Layer().SetBlendFlags(0x5);
    Layer().flags = uint16_t(Layer().flags & ~kLayerMayBlend);
    Layer().SetBlendFlags(0x9);
    EXPECT_EQ(Section().blend.flags, 0x5u);
    Layer().flags = uint16_t(Layer().flags | kLayerMayBlend);
    Section().CancelBlend();
}

// A blend between rotations on either side of half a turn goes the short
// way on every segment, not only on the layer's last one.
TEST_F(LayerMotionTest, EverySegmentBlendsTheShortWayRound) {
    Section().PlayAnimEntry(OBJECT_GetAnimTableRow(object, 5), 0);
    Section().PlayAnimEntry(OBJECT_GetAnimTableRow(object, 6), 0);
    ASSERT_TRUE(Layer().IsBlending());
    Section().AdvanceBy(10.0f);  // halfway through 20 ticks
    Section().BuildPose();
    EXPECT_NEAR(fabsf(ANIM_GetPoseBuffer()[1].rotation.z), 3.14159265f, 1e-3f);
}

// Snapshots taken before the pools were emptied (a new level) are not the
// section's any more: it neither reads them nor gives them back.
TEST_F(LayerMotionTest, ABlendOutlivingThePoolsLeavesThemWhole) {
    Section().PlayAnimEntry(OBJECT_GetAnimTableRow(object, 4), 0);
    ASSERT_TRUE(Layer().IsBlending());
    ANIM_ResetControllerPools();
    EXPECT_FALSE(Layer().IsBlending());
    Section().PlayAnimEntry(OBJECT_GetAnimTableRow(object, 4), 0);  // takes blocks of the new pool
    EXPECT_TRUE(Layer().IsBlending());
    Section().CancelBlend();
    EXPECT_EQ(ANIM_FreeSnapshotBlocks(), kAnimSnapshotPoolSize);
}

// The root motion a blend carries, by the row's root mode, from a still
// animation into the walk started at frame 3 with a blend of 3 frames.
TEST_F(LayerMotionTest, EachRootModeCarriesItsOwnMotionThroughABlend) {
    const struct {
        int32_t mode;
        Vector total;
    } cases[] = {
        {0, Vector(20.0f, 0.0f, 0.0f)},  // the new animation's root from s - b to s
        {1, Vector(15.0f, 0.0f, 0.0f)},  // speeds 0 to 1 per tick along the move direction
        {2, Vector(15.0f, 0.0f, 0.0f)},  // velocities (0, 0, 0) to (1, 0, 0) per tick
        {3, Vector(0.0f, 60.0f, 0.0f)},  // the reference points
    };
    const int16_t walk[] = {2, -1};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "root mode " << c.mode);
        Section().PlayAnimEntry(OBJECT_GetAnimTableRow(object, 0), 0);
        Section().AdvanceBy(10.0f);
        ANIM_SetBlendMoveDirection(Vector(1.0f, 0.0f, 0.0f));
        ANIM_SetReferencePoints(&Section(), Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector(0.0f, 60.0f, 0.0f));
        Layer().rootMode = c.mode;
        Section().PlayAnimEx(object, walk, 3, 3, ANIM_PLAY_LOOP, 0, nullptr, false);
        ASSERT_TRUE(Layer().IsBlending());
        EXPECT_FLOAT_EQ(Layer().time, 0.0f);
        Layer().rootTranslation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        for (int step = 0; step < 3; ++step) Section().AdvanceBy(10.0f);
        EXPECT_FALSE(Layer().IsBlending());
        EXPECT_NEAR(Layer().rootTranslation.x, c.total.x, 1e-3f);
        EXPECT_NEAR(Layer().rootTranslation.y, c.total.y, 1e-3f);
        EXPECT_NEAR(Layer().rootTranslation.z, c.total.z, 1e-3f);
    }
}

}  // namespace
