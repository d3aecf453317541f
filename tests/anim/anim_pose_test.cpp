// Segment matrices from poses: a small skeleton against a hand computation,
// root motion moving the instance by its mode, a ragdoll's pose, and the
// prediction of a segment's place.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/anim_pose.h"
#include "physics/physics_world.h"
#include "physics/ragdoll.h"
#include "physics/rigid_body.h"
#include "tests/anim/anim_test_kit.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_passes.h"

namespace {

using namespace animtest;

Vector Rotate(const Vector& rotationVector, const Vector& v) {
    Quaternion q;
    q.FromRotationVector(rotationVector);
    Vector out;
    q.RotateVector(&out, v);
    return out;
}

Vector TranslationOf(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

void ExpectNear(const Vector& a, const Vector& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

// Segment 1 turns about z by 0.1 a frame, segment 2 about x by 0.2 a frame;
// each stands 10 along y from its parent.
AnimBlockDesc Wave() {
    return Block(3, 4, 10, [](int32_t s, int k, int f, float* v) {
        if (s == 1 && k == ANIMCH_ROT_Z) return *v = 0.1f * float(f), true;
        if (s == 2 && k == ANIMCH_ROT_X) return *v = 0.2f * float(f), true;
        return false;
    });
}

class PoseTest : public AnimWorldTest {
public:
    PoseTest() {
        kit.objects = {Animated("wave", 8, 3, {Wave()}, {{{0}}})};
        Start();
    }
};

TEST_F(PoseTest, ThreeSegmentsLoopingMatchAHandComputation) {
    instance->position = Vector(100.0f, 200.0f, 300.0f);
    // Frame f shows the values of frame f - 1 (of the last frame at frame 0).
    int32_t played = 0;
    for (int32_t frame : {0, 1, 3, 4, 6}) {
        SCOPED_TRACE(testing::Message() << "after " << frame << " frames");
        Section().AdvanceBy(10.0f * float(frame - played));
        played = frame;
        Section().ClearMotionFlags();
        Build();
        const int32_t shown = (frame + 3) % 4;
        const Vector r1(0.0f, 0.0f, 0.1f * float(shown)), r2(0.2f * float(shown), 0.0f, 0.0f);
        const Vector root(100.0f, 200.0f, 300.0f);
        const Vector at1(root.x, root.y + 10.0f, root.z);
        const Vector along = Rotate(r1, Vector(0.0f, 10.0f, 0.0f));
        const Vector at2(at1.x + along.x, at1.y + along.y, at1.z + along.z);
        ExpectNear(TranslationOf(instance->matrices[0]), root, "segment 0");
        ExpectNear(TranslationOf(instance->matrices[1]), at1, "segment 1");
        ExpectNear(TranslationOf(instance->matrices[2]), at2, "segment 2");
        // Segment 2's x axis: turned by segment 1 only (its own turn is about x).
        const Vector axis = Rotate(r1, Vector(1.0f, 0.0f, 0.0f));
        ExpectNear(instance->matrices[2].Row(0), axis, "segment 2's x axis");
        // Its z axis carries both turns.
        Quaternion q1, q2, both;
        q1.FromRotationVector(r1);
        q2.FromRotationVector(r2);
        MATH_QuaternionMultiply(&both, q1, q2);
        Vector z;
        both.RotateVector(&z, Vector(0.0f, 0.0f, 1.0f));
        ExpectNear(instance->matrices[2].Row(2), z, "segment 2's z axis");
    }
}

// The root moves 10 along x and turns 0.1 about z a frame.
class RootMotionTest : public AnimWorldTest {
public:
    RootMotionTest() {
        const AnimBlockDesc walk = Block(2, 8, 10, [](int32_t s, int k, int f, float* v) {
            if (s == 0 && k == ANIMCH_MOVE_X) return *v = 10.0f * float(f), true;
            if (s == 0 && k == ANIMCH_ROT_Z) return *v = 0.1f * float(f), true;
            return false;
        });
        kit.objects = {Animated("walker", 9, 2, {walk}, {{{0}}})};
        Start();
    }
};

TEST_F(RootMotionTest, RootMotionMovesTheInstanceAsTheFirstLayerAllows) {
    const struct {
        uint16_t flags;
        Vector position;
        float turn;
    } cases[] = {
        {0, Vector(10.0f, 0.0f, 0.0f), 0.1f},                       // moves and turns
        {kLayerNoRootRotation, Vector(10.0f, 0.0f, 0.0f), 0.0f},    // moves without turning
        {kLayerNoRootTranslation, Vector(0.0f, 0.0f, 0.0f), 0.0f},  // stays; the root segment turns
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        instance->position = Vector(0.0f, 0.0f, 0.0f);
        instance->rotation = Vector(0.0f, 0.0f, 0.0f);
        INSTANCE_PlayAnim(instance, 0, 0, 0, 0);
        Layer().flags = uint16_t((Layer().flags & ~(kLayerNoRootRotation | kLayerNoRootTranslation)) | c.flags);
        Layer().rootTranslation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        Layer().rootRotation.SetIdentity();
        Section().AdvanceBy(20.0f);  // the root at 20 ticks shows frame 1
        Section().ClearMotionFlags();
        INSTANCE_UpdateAllMatrices(instance);
        ExpectNear(instance->position, c.position, "position");
        const Matrix& root = instance->matrices[-1];
        EXPECT_NEAR(atan2f(root.m[0][1], root.m[0][0]), c.turn, 1e-4f);
        if (c.flags == kLayerNoRootTranslation) {
            EXPECT_NEAR(atan2f(instance->matrices[0].m[0][1], instance->matrices[0].m[0][0]), 0.1f, 1e-4f);
        }
        EXPECT_EQ((Section().flags & kSectionRootMoved) != 0, c.flags != kLayerNoRootTranslation);
        Section().flags &= ~(kSectionRootMoved | kSectionRootTurned);
    }
}

TEST_F(PoseTest, ARagdollPosesTheSkeletonFromItsBodies) {
    PhysicsWorld* world = PHYS_CreateWorld(PhysicsLimits{2, 0, 0, 0, 0, 0, 0});
    RigidBody* bodies[2] = {PHYS_CreateBody(world), PHYS_CreateBody(world)};
    PHYS_SetBodyPosition(bodies[0], Vector(5.0f, 6.0f, 7.0f));
    Quaternion turned;
    turned.FromRotationVector(Vector(0.5f, 0.0f, 0.0f));
    PHYS_SetBodyQuaternion(bodies[1], turned);
    RagdollBone bones[2] = {{bodies[0], -1, 0}, {bodies[1], 0, 1}};
    Ragdoll ragdoll{2, bones, Vector(1.0f, 1.0f, 1.0f)};
    InstanceBodyParts parts{&ragdoll, nullptr, 2};
    instance->bodyParts = &parts;
    Build();
    instance->bodyParts = nullptr;
    ExpectNear(TranslationOf(instance->matrices[-1]), Vector(4.0f, 5.0f, 6.0f), "root");
    ExpectNear(TranslationOf(instance->matrices[1]), Vector(4.0f, 15.0f, 6.0f), "segment 1");
    ExpectNear(instance->matrices[1].Row(1), Rotate(Vector(0.5f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f)), "its y axis");
    ExpectNear(instance->matrices[2].Row(1), instance->matrices[1].Row(1), "segment 2 follows");
    PHYS_DestroyWorld(world);
}

// A prediction of row 0 for a segment at a time, against the matrices built
// at the time the prediction uses: the segment's place and its x axis.
void ExpectPredictionMatches(AnimWorldTest& t, int32_t segment, float asked, float used) {
    AnimRequest request;
    request.entry = 0;
    Vector position;
    Quaternion rotation;
    ANIM_PredictSegmentPosition(&t.Section(), request, segment, asked, true, &position, &rotation);
    INSTANCE_PlayAnim(t.instance, 0, 0, 0, 0);
    t.Section().SetTimeAll(used);
    t.Section().ClearMotionFlags();
    t.Build();
    ExpectNear(position, TranslationOf(t.instance->matrices[segment]), "the segment's place");
    Vector x;
    rotation.RotateVector(&x, Vector(1.0f, 0.0f, 0.0f));
    ExpectNear(x, t.instance->matrices[segment].Row(0), "its x axis");
}

// A branching skeleton: segments 1 and 2 hang on the root, 3 on 2.
class PredictionTest : public AnimWorldTest {
public:
    PredictionTest() {
        const AnimBlockDesc sway = Block(4, 20, 10, [](int32_t s, int k, int f, float* v) {
            if (s == 1 && k == ANIMCH_ROT_Y) return *v = 0.3f, true;
            if (s == 2 && k == ANIMCH_ROT_Z) return *v = 0.05f * float(f), true;
            if (s == 3 && k == ANIMCH_MOVE_X) return *v = float(f), true;
            return false;
        });
        ObjectDesc o = Animated("tree", 10, 4, {sway}, {{{0}}});
        o.segmentRecords[2].parent = 0;
        o.segmentRecords[3].parent = 2;
        kit.objects = {o};
        Start();
    }
};

TEST_F(PredictionTest, APredictedSegmentStandsWhereTheMatricesPutIt) {
    // 250 ticks wrap to 50 in the 200-tick loop, and are made at least 100.
    ExpectPredictionMatches(*this, 3, 250.0f, 100.0f);
}

// Segment s hangs on segment s - 2: the chain of segment 41 alternates with
// segments outside it, more ranges than any fixed mask would hold.
class LongChainTest : public AnimWorldTest {
public:
    LongChainTest() {
        const AnimBlockDesc bend = Block(42, 10, 10, [](int32_t s, int k, int f, float* v) {
            if (s > 0 && k == ANIMCH_ROT_X) return *v = 0.02f * float(f + s), true;  // the root's turn is root motion
            return false;
        });
        ObjectDesc o = Animated("chain", 13, 42, {bend}, {{{0}}});
        for (int32_t s = 2; s < 42; ++s) o.segmentRecords[size_t(s)].parent = s - 2;
        kit.objects = {o};
        Start();
    }
};

TEST_F(LongChainTest, APredictionAlongALongChainMatchesTheMatrices) {
    ExpectPredictionMatches(*this, 41, 70.0f, 100.0f);  // made at least 100
}

}  // namespace
