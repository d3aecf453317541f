// Sections: anim-graph states by id, play modes, the nine-layer cap, layer
// weights and rates by entry kind, the pose cache, the section weight and
// mirroring.
#include <gtest/gtest.h>

#include "anim/anim_natives.h"
#include "anim/anim_pose.h"
#include "anim/anim_vm.h"
#include "platform/pc/fatal_error.h"
#include "tests/anim/anim_test_kit.h"

namespace {

using namespace animtest;

// Segment s's channels carry s in their rotation y and translation x, so
// that mirroring shows which record went where.
AnimBlockDesc Marked(uint16_t frames) {
    return Block(3, frames, 10, [](int32_t s, int k, int, float* v) {
        if (k == ANIMCH_ROT_Y) return *v = 0.1f * float(s), true;
        if (k == ANIMCH_MOVE_X) return *v = 100.0f + float(s), true;
        return false;
    });
}

class SectionTest : public AnimWorldTest {
public:
    SectionTest() {
        AnimEntryDesc loop{{0}};
        AnimEntryDesc once{{0}};
        once.playMode = ANIM_PLAY_ONCE;
        AnimEntryDesc frozen{{0}};
        frozen.playMode = ANIM_PLAY_FROZEN;
        AnimEntryDesc blended{{1, 2}};
        blended.entryKind = 2;
        ObjectDesc o = Animated("section", 3, 3, {Marked(10), Still(3, 30, 10), Still(3, 10, 10)},
                                {loop, once, frozen, blended});
        o.mirror = {{1, 2, 1}};
        o.programs = {Program("@enter push 1 native 16 return"),
                      Program("@enter push 7 native 16 return\n@exit push 9 native 16 return")};
        kit.objects = {o};
        Start();
        Listen();
    }
    const AnimEntry* Row(int32_t r) const { return OBJECT_GetAnimTableRow(object, r); }
};

TEST_F(SectionTest, StateIdsChooseABuiltInStateOrAProgramOfTheObject) {
    AnimSection& section = Section();
    section.ChangeState(0x20001, 0);
    EXPECT_FALSE(section.builtInState);
    EXPECT_EQ(section.stateIndex, 1);
    ASSERT_NE(section.vm, nullptr);
    EXPECT_EQ(section.vm->Natives()->value, 7);  // program 1's entry 0 ran

    section.ChangeState(0x10001, 1);  // leaving runs program 1's entry 2
    EXPECT_EQ(section.vm->Natives()->value, 9);
    EXPECT_TRUE(section.builtInState);
    EXPECT_EQ(section.stateIndex, 1);
    EXPECT_EQ(section.stateId, 0x10001);
    EXPECT_TRUE(section.IsMirrored());

    section.ExitState();
    EXPECT_EQ(section.stateId, -1);
    EXPECT_EQ(section.stateIndex, -1);
    section.ChangeState(0x20007, 0);  // a program the object does not have runs nothing
    EXPECT_EQ(section.vm->Natives()->value, 9);
}

TEST_F(SectionTest, PlayModesLoopHoldOrFreeze) {
    const struct {
        int32_t row;
        float after;  // time after 150 ticks of a 100-tick animation
        int ended, looped;
    } cases[] = {{0, 50.0f, 0, 1}, {1, 99.0f, 1, 0}, {2, 0.0f, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row);
        Section().PlayAnimEntry(Row(c.row), 0);
        events.clear();
        for (int i = 0; i < 15; ++i) Section().AdvanceBy(10.0f);
        EXPECT_FLOAT_EQ(Layer().time, c.after);
        const std::vector<int32_t> codes = Codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), ANIMEVENT_ENDED), c.ended);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), ANIMEVENT_LOOPED), c.looped);
    }
}

TEST_F(SectionTest, ARowOfMoreThanNineAnimationsPlaysTheFirstNine) {
    AnimEntry row = ANIMKIT_Entry({{0, 0, 0, 0, 0, 0, 0, 0, 0}});
    row.anims[9] = 0;  // a tenth with no end marker after it
    Section().PlayAnim(object, &row, 0);
    EXPECT_EQ(Section().layerCount, 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Section().layers[i].animIndex, 0);
}

TEST_F(SectionTest, EntryKindsWeighTheLayersAndSetTheirRates) {
    Section().PlayAnimEntry(Row(3), 0);  // layers of 30 and 10 frames
    AnimSection& section = Section();
    section.EnsureLayers(9);
    struct Case {
        uint8_t kind;
        float x, y;
        std::vector<float> weights;
    };
    const Case cases[] = {
        {2, 0.25f, 0.0f, {0.75f, 0.25f}},
        {3, 0.5f, 0.5f, {0.25f, 0.25f, 0.5f}},
        {6, -0.25f, 0.0f, {0.25f, 0.75f, 0.0f}},
        {7, 0.5f, 0.0f, {0.5f, 0.0f, 0.5f}},
        {9, 0.25f, 0.0f, {0.75f, 0.25f}},
        {11, -0.5f, 0.25f, {0.25f, 0.25f, 0.0f, 0.25f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {12, -0.5f, 0.25f, {0.75f, 0.0f, 0.0f, 0.25f}},
        {12, 0.25f, 0.0f, {0.5f, 0.5f, 0.0f, 0.0f}},
        {13, 0.5f, 0.0f, {0.0f, 0.499f, 0.501f, 0.0f}},
        {0, 0.3f, 0.3f, {1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind));
        section.entryKind = c.kind;
        section.weightParams[0] = c.x;
        section.weightParams[1] = c.y;
        float w[255];
        ANIM_LayerWeights(&section, w);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(w[i], i < int(c.weights.size()) ? c.weights[size_t(i)] : 0.0f, 1e-3f) << "layer " << i;
    }
    // Kind 2 keeps the two layers in step: 30 / (30 · 0.75 + 10 · 0.25) and 10 / 25.
    section.entryKind = 2;
    section.weightParams[0] = 0.25f;
    float w[255];
    ANIM_LayerWeights(&section, w);
    EXPECT_FLOAT_EQ(section.layers[0].rate, 1.2f);
    EXPECT_FLOAT_EQ(section.layers[1].rate, 0.4f);
}

TEST_F(SectionTest, ASectionIsDecodedOncePerFrameAndNotAtAllWithoutWeight) {
    Section().PlayAnimEntry(Row(0), 0);
    Build();
    PoseRecord* pose = ANIM_GetPoseBuffer();
    EXPECT_FLOAT_EQ(pose[1].translation.x, 101.0f);
    pose[1].translation.x = -1.0f;  // a second evaluation in the frame would write it again
    instance->anim->EvaluatePoses();
    EXPECT_FLOAT_EQ(pose[1].translation.x, -1.0f);
    Section().ClearMotionFlags();  // the next frame
    instance->anim->EvaluatePoses();
    EXPECT_FLOAT_EQ(pose[1].translation.x, 101.0f);

    Section().weight = 0.0f;
    pose[1].translation.x = -2.0f;
    Section().BuildPose();
    EXPECT_FLOAT_EQ(pose[1].translation.x, -2.0f);
}

// Dropping the layers keeps their ranges: a row played again poses the
// whole model as before, with one layer or with two.
TEST_F(SectionTest, ARowPlayedAfterTheLayersWereDroppedPosesTheWholeModel) {
    for (int32_t row : {0, 3}) {
        SCOPED_TRACE(row);
        Section().PlayAnimEntry(Row(0), 0);
        instance->anim->ResetLayers();
        EXPECT_EQ(Section().layerCount, 0);
        Section().PlayAnimEntry(Row(row), 0);
        ASSERT_GT(Section().layerCount, 0);
        for (int32_t l = 0; l < Section().layerCount; ++l) {
            EXPECT_EQ(Layer(l).firstSegment, 0) << l;
            EXPECT_EQ(Layer(l).segmentCount, 3) << l;
        }
    }
    Section().PlayAnimEntry(Row(0), 0);
    instance->anim->ResetLayers();
    Section().PlayAnimEntry(Row(0), 0);
    Section().ClearMotionFlags();
    ANIM_GetPoseBuffer()[1].translation.x = -7.0f;  // written again only when the layer poses segment 1
    Section().BuildPose();
    EXPECT_FLOAT_EQ(ANIM_GetPoseBuffer()[1].translation.x, 101.0f);
}

TEST_F(SectionTest, AMirroredSectionSwapsItsLeftAndRightRanges) {
    Section().SetFlag20(true);
    Section().PlayAnimEntry(Row(0), 0);
    Section().BuildPose();
    const PoseRecord* pose = ANIM_GetPoseBuffer();
    // Segments 1 and 2 trade places, y and z rotations and x translations negated.
    EXPECT_FLOAT_EQ(pose[1].rotation.y, -0.2f);
    EXPECT_FLOAT_EQ(pose[2].rotation.y, -0.1f);
    EXPECT_FLOAT_EQ(pose[1].translation.x, -102.0f);
    EXPECT_FLOAT_EQ(pose[2].translation.x, -101.0f);
    EXPECT_FLOAT_EQ(pose[1].translation.y, 10.0f);  // the bind position's y stays
}

// The scratch pose block holds 180 segments: a bigger model is refused when
// a section takes it.
class GiantTest : public AnimWorldTest {};

TEST_F(GiantTest, AModelOfMoreThan180SegmentsEndsWithAMessageNamingTheObject) {
    EXPECT_EXIT(
        {
            kit.objects = {Animated("giant", 12, 181, {Still(2, 4, 10)}, {{{0}}})};
            Start();
        },
        testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "The model of giant has 181 segments");
}

}  // namespace
