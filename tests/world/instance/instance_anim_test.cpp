// The instance-level animation wrappers: which layers a play starts, the
// modes and their bits, rows of another instance's list, frame questions,
// layers added for events, and the small helpers beside them.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/angles.h"
#include "player/player_object.h"
#include "tests/anim/anim_test_kit.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_matrices.h"

namespace {

using namespace animtest;

constexpr int32_t kDoorId = 1, kLeverId = 2;

class WrapperTest : public AnimWorldTest {
public:
    WrapperTest() {
        AnimEntryDesc first;
        first.anims = {0};
        // Animation 0: 8 frames of 100 ticks; 1: 6 frames of 50 ticks.
        kit.objects = {Animated("door", kDoorId, 3, {Still(3, 8, 100), Still(3, 6, 50)}, {first}),
                       Animated("lever", kLeverId, 3, {Still(3, 12, 25)}, {first})};
        Start();
        lever = Born(Load(kLeverId));
        INSTANCE_SetAnimSectionCount(instance, 3);
    }
    Instance* lever = nullptr;
};

TEST_F(WrapperTest, APlayWithoutBlendRestartsEveryLayerAndOneWithBlendOnlyItsOwn) {
    ASSERT_EQ(Section().layerCount, 3);
    for (int l = 0; l < 3; ++l) Layer(l).eventFlags |= 0x200;
    Layer(1).flags |= kLayerStartCleared;

    EXPECT_EQ(INSTANCE_PlayAnim(instance, 1, 1, 2, 3), 0);
    EXPECT_EQ(Layer(1).animIndex, 1);
    EXPECT_NE(Layer(0).animIndex, 1);
    EXPECT_NE(Layer(2).animIndex, 1);
    EXPECT_EQ(Layer(1).flags & kLayerStartCleared, 0);
    EXPECT_EQ(INSTANCE_IsAnimLayerBitClear(instance, 1), 1);
    EXPECT_EQ(INSTANCE_IsAnimLayerBitClear(instance, 2), 0);

    const int32_t flags = INSTANCE_PlayAnim(instance, 2, 1, 4, 0);
    EXPECT_EQ(flags, Section().flags);
    for (int l = 0; l < 3; ++l) EXPECT_EQ(Layer(l).animIndex, 1) << l;
    EXPECT_EQ(INSTANCE_GetAnimFrame(instance, 0), 4);
    EXPECT_EQ(INSTANCE_IsAnimLayerBitClear(instance, 2), 1);
    INSTANCE_ClearAnimLayerBit(instance, 0);
    EXPECT_EQ(INSTANCE_IsAnimLayerBitClear(instance, 0), 1);
}

TEST_F(WrapperTest, ModesSetAndReadTheFrozenAndEndBits) {
    struct Case {
        int32_t mode;
        int32_t read;
        bool frozen, toEnd;
    };
    const Case cases[] = {{0, 0, true, false}, {1, 1, false, false}, {2, 2, false, true}, {1, 1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        INSTANCE_SetAnimMode(instance, 1, c.mode);
        EXPECT_EQ(INSTANCE_GetAnimLayerMode(instance, 1), c.read);
        EXPECT_EQ((Layer(1).flags & kLayerFrozen) != 0, c.frozen);
        EXPECT_EQ((Layer(1).flags & kLayerLoop) != 0, c.toEnd);
    }
    INSTANCE_PlayAnimWithMode(instance, 1, 0, 0, 0);
    EXPECT_EQ(INSTANCE_GetAnimLayerMode(instance, 0), 0);
    INSTANCE_PlayOtherAnim(instance, lever, 0, 0, 0, 2);
    EXPECT_EQ(INSTANCE_GetAnimLayerMode(instance, 0), 2);
    EXPECT_NE(Layer(0).flags & kLayerStartCleared, 0);  // the layer borrows the lever's row
    EXPECT_EQ(Layer(0).objectData, lever->object);
}

TEST_F(WrapperTest, AnotherInstancesRowPlaysOnEveryLayer) {
    Section().stateResult = 1;
    Layer(0).eventFlags |= 0x200;
    INSTANCE_PlayAnimOfOther(instance, lever, 0, 3, 0, 0);
    for (int l = 0; l < 3; ++l) {
        EXPECT_EQ(Layer(l).objectData, lever->object) << l;
        EXPECT_NE(Layer(l).flags & kLayerFrozen, 0) << l;
    }
    EXPECT_NE(Layer(0).flags & kLayerStartCleared, 0);
    EXPECT_EQ(INSTANCE_IsAnimLayerBitClear(instance, 0), 1);
    EXPECT_EQ(Section().stateResult, 0);
    EXPECT_EQ(INSTANCE_GetAnimFrame(instance, 2), 3);

    const AnimPlayRequest request{instance, lever, 0, 1, 0, 2, 2};
    INSTANCE_ApplyAnimRequest(&request);
    for (int l = 0; l < 3; ++l) EXPECT_NE(Layer(l).flags & kLayerLoop, 0) << l;
}

// The blended form plays the other's row on the first section alone, from
// the start given, at the speed given (the lever's frames are 25 ticks: a
// speed of 1 moves 4 frames in a frame of play). Modes 1 and 2 mirror it and
// have the pose evaluated afresh; mode 2 also ends a blend under way.
TEST_F(WrapperTest, AnotherInstancesRowPlaysBlendedOnTheFirstSectionAlone) {
    const struct {
        int32_t mode;
        bool mirrored;
        bool blendKept;
    } cases[] = {{0, false, true}, {1, true, true}, {2, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        INSTANCE_PlayAnim(instance, 0, 1, 0, 0);
        INSTANCE_PlayAnim(instance, 0, 0, 0, 4);
        ASSERT_GT(Section().blend.duration, 0.0f);
        Section().SetFlag20(false);
        Section().flags |= kSectionPoseEvaluated;
        INSTANCE_PlayAnimOfOtherBlended(instance, lever, 0, 3, 2.0f, c.mode);
        EXPECT_EQ(Layer(0).objectData, lever->object);
        EXPECT_EQ(INSTANCE_GetAnimFrame(instance, 0), 3);
        EXPECT_EQ((Section().flags & kSectionMirrorRequested) != 0, c.mirrored);
        EXPECT_EQ((Section().flags & kSectionPoseEvaluated) == 0, c.mirrored);
        EXPECT_EQ(Section().blend.duration > 0.0f, c.blendKept);
        EXPECT_EQ(Section().GetAnimId(), 0);
        const float before = INSTANCE_GetAnimTime(instance, 0);
        INSTANCE_UpdateAnimation(instance);
        EXPECT_NEAR(INSTANCE_GetAnimTime(instance, 0) - before, 8.0f, 1e-3f);
    }
    // A row the other's table does not have plays nothing.
    INSTANCE_PlayAnim(instance, 0, 1, 0, 0);
    INSTANCE_PlayAnimOfOtherBlended(instance, lever, 5, 0, 1.0f, 0);
    EXPECT_NE(Layer(0).objectData, lever->object);
}

// A request's user word is the rate of section 0's first layer, a whole
// number: the frames it moves in one frame of play.
TEST_F(WrapperTest, ARequestsUserWordIsTheRateOfItsFirstLayer) {
    const struct {
        uint32_t word;
        float frames;  // moved by the lever's first layer in one frame (its frames are 25 ticks)
    } cases[] = {{1, 4.0f}, {2, 8.0f}, {0, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const AnimPlayRequest request{instance, lever, 0, 1, 0, c.word, 1};
        INSTANCE_ApplyAnimRequest(&request);
        const float before = INSTANCE_GetAnimTime(instance, 0);
        INSTANCE_UpdateAnimation(instance);
        EXPECT_NEAR(INSTANCE_GetAnimTime(instance, 0) - before, c.frames, 1e-3f);
    }
}

TEST_F(WrapperTest, FrameCountsAndThePlayAtTheEnd) {
    // (F × (k + 1) − 1) / k: 8 frames of 100 ticks count 8, 6 of 50 count 6.
    INSTANCE_PlayAnim(instance, 0, 1, 0, 0);
    EXPECT_EQ(INSTANCE_GetAnimFrameCount(instance, 0), 6);
    INSTANCE_PlayAnimAtEnd(instance, 0);
    EXPECT_EQ(INSTANCE_GetAnimFrameCount(instance, 0), 8);
    for (int l = 0; l < 3; ++l) EXPECT_EQ(INSTANCE_GetAnimFrame(instance, l), 7) << l;
    EXPECT_EQ(INSTANCE_GetAnimPlayerState(instance), 7);
    EXPECT_FLOAT_EQ(INSTANCE_GetAnimTime(instance, 0), 7.0f);
}

TEST_F(WrapperTest, LayersAreOnlyAddedAndTheirEventsGoToTheInstance) {
    INSTANCE_SetAnimSectionCount(instance, 2);
    EXPECT_EQ(Section().layerCount, 3);
    INSTANCE_SetAnimSectionCount(instance, 5);
    EXPECT_EQ(Section().layerCount, 5);
    for (int l = 0; l < 5; ++l) {
        EXPECT_EQ(Layer(l).callback, INSTANCE_AnimEventCallback);
        EXPECT_EQ(Layer(l).callbackData, instance);
    }
    INSTANCE_SetAnimFrameRange(instance, 4, 1, 2);
    EXPECT_EQ(Layer(4).firstSegment, 1);
    EXPECT_EQ(Layer(4).segmentCount, 2);
}

TEST_F(WrapperTest, TheOwnerFormsActForTheMachinesInstance) {
    PlayerObject context;
    context.instance = instance;
    context.animRequestRow = 5;
    context.animRequestData = &context;
    INSTANCE_PlayOwnerAnim(&context, -3, 2, 0);  // a negative row plays row 0
    EXPECT_EQ(Layer(0).animIndex, 0);
    EXPECT_EQ(INSTANCE_GetOwnerAnimFrame(&context, 0), 2);
    EXPECT_EQ(context.animRequestRow, -1);
    EXPECT_EQ(context.animRequestData, nullptr);
    INSTANCE_SetOwnerAnimMode(&context, 0, 0);
    EXPECT_EQ(INSTANCE_GetAnimLayerMode(instance, 0), 0);
    MSG_DestroyQueue(&context.pending);
    MSG_DestroyQueue(&context.deferred);
}

TEST_F(WrapperTest, ChildrenAreFoundBySegmentOrPointAndHeadingsAreRelative) {
    Instance* a = Born(object);
    Instance* b = Born(lever->object);
    INSTANCE_Attach(a, instance, 2);
    INSTANCE_AttachAtPoint(b, instance, 4);
    EXPECT_EQ(INSTANCE_FindAttachedChild(instance, 2, kDoorId), a);
    EXPECT_EQ(INSTANCE_FindAttachedChild(instance, -4, kLeverId), b);
    EXPECT_EQ(INSTANCE_FindAttachedChild(instance, 2, kLeverId), nullptr);
    EXPECT_EQ(INSTANCE_FindAttachedChild(instance, -2, kDoorId), nullptr);

    lever->position = Vector(100.0f, 0.0f, 0.0f);
    lever->rotation.z = 0.5f;
    instance->position = Vector(0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(INSTANCE_RelativeHeading(instance, lever), MATH_HeadingBetweenPoints(instance->position, lever->position) - 0.5f,
                1e-6f);
}

// A guard (an enemy: two sections) of three segments whose row 0 turns
// segment 1 by 0.5 radians about z, and whose row 1 stands still.
class BornAnimationTest : public AnimWorldTest {
public:
    BornAnimationTest() {
        const AnimBlockDesc turned = Turned(3, 1, 0.5f);
        AnimEntryDesc first, second;
        first.anims = {0};
        second.anims = {1};
        ObjectDesc guard = Animated("guard", 7, 3, {turned, Still(3, 10, 10)}, {first, second});
        guard.flags2 |= kObjectEnemy;
        guard.modelCount = 2;
        kit.objects = {guard};
        Start();
    }
    float SegmentTurn(int32_t segment) const {
        const Matrix& m = instance->matrices[segment];
        return atan2f(m.m[0][1], m.m[0][0]);
    }
};

// Born, an animated instance stands in its row 0 with its events going to
// it: section 0 poses the body at full weight, the enemy's upper-body
// section waits at weight 0 behind its mask.
TEST_F(BornAnimationTest, ANewInstanceStandsInItsFirstRow) {
    ASSERT_EQ(instance->anim->count, 2);
    const AnimData* row0 = OBJECT_GetAnimEntry(object, 0);
    ASSERT_NE(row0, nullptr);
    for (int32_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        AnimSection& section = Section(n);
        ASSERT_GT(section.layerCount, 0);
        EXPECT_EQ(section.layers[0].anim, row0);
        EXPECT_EQ(section.layers[0].segmentCount, 3);
        EXPECT_EQ(section.layers[0].callback, INSTANCE_AnimEventCallback);
        EXPECT_EQ(section.layers[0].callbackData, instance);
    }
    EXPECT_EQ(Section(0).weight, 1.0f);
    EXPECT_EQ(Section(0).boneMask, nullptr);
    EXPECT_EQ(Section(1).weight, 0.0f);
    ASSERT_NE(Section(1).boneMask, nullptr);
    // The mask leaves the root to the body.
    EXPECT_EQ(Section(1).boneMask[0].weight, 0.0f);
    EXPECT_EQ(Section(1).boneMask[0].first, 0);
    // The first matrix pass shows row 0's pose.
    instance->flags2 |= INSTANCE_FLAG2_NO_MOTION_NEXT;
    INSTANCE_UpdateAllMatrices(g_instanceActiveList);
    EXPECT_NEAR(fabsf(SegmentTurn(1)), 0.5f, 1e-4f);
    EXPECT_NEAR(SegmentTurn(2), SegmentTurn(1), 1e-4f);  // carried by its parent
}

// A model of another size gives section 0 that model and starts it again on
// row 0, its events still going where they went.
TEST_F(BornAnimationTest, AModelOfAnotherSizeRestartsTheFirstSection) {
    INSTANCE_PlayAnim(instance, 0, 1, 0, 0);
    ASSERT_NE(Layer(0).anim, OBJECT_GetAnimEntry(object, 0));
    Listen();
    const_cast<ObjectModel*>(object->models[1].Get())->segmentCount = 2;
    INSTANCE_SetModel(instance, 1);
    EXPECT_EQ(Section().model, object->models[1].Get());
    EXPECT_EQ(Layer(0).anim, OBJECT_GetAnimEntry(object, 0));
    EXPECT_EQ(Layer(0).segmentCount, 2);
    EXPECT_EQ(Layer(0).callback, &AnimWorldTest::Collect);
    EXPECT_EQ(Section().matrices, instance->matrices);
    EXPECT_EQ(Section(1).matrices, instance->matrices);
}

}  // namespace
