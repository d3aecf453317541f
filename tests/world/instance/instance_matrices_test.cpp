// The per-frame matrices of instances: placement from position, rotation
// and scale, the parent or the intro; double buffering and the shortcut for
// instances that did not move; attachment; camera-facing segments; the
// follow-ups for physics and markup.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera.h"
#include "core/math/euler.h"
#include "physics/character_proxy.h"
#include "tests/anim/anim_test_kit.h"
#include "world/instance/attachment.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/model_queries.h"

namespace {

using namespace animtest;
using namespace instancetest;

constexpr int32_t kPostId = 1, kArmId = 2, kBeamId = 3, kRackId = 4;

// Each test bears instances of the four objects below, changes their fields and runs Pass. A
// change of matrixBufferIndex across one pass is the sign that an instance was recomputed; an
// unchanged index means its matrices were kept.
class MatrixTest : public AnimWorldTest {
public:
    MatrixTest() {
        ObjectDesc post = worldtest::Object("post", kPostId);
        post.flags2 = kObjectNoAnimations;
        AnimEntryDesc still;
        still.anims = {0};
        ObjectDesc arm = Animated("arm", kArmId, 4, {Still(4, 4, 100)}, {still});
        arm.extraSegments = 1;
        // Blends segments 1 and 3 by 0.25. For an arm born at (10, 20, 30) these lie at y 30 and
        // 50, so the extra segment gets y = 30 + 0.25 x 20 = 35 and z = 30 + 0.25 x 8 = 32.
        arm.extraSegmentRecords = {{{1, 3}, 0.25f, {0.0f, 0.0f, 8.0f}}};
        ObjectDesc beam = worldtest::Object("beam", kBeamId);
        beam.flags2 = kObjectNoAnimations;
        beam.segments = 2;
        beam.segmentRecords.resize(2);
        beam.segmentRecords[0].flags = 0x1;  // faces the camera fully
        beam.segmentRecords[1].flags = 0x2;  // by yaw and pitch
        ObjectDesc rack = worldtest::Object("rack", kRackId);
        rack.flags2 = kObjectNoAnimations;
        // No segment records are given, so all three segments are expected exactly at the
        // instance's own placement.
        rack.segments = 3;
        kit.objects = {post, arm, beam, rack};
        Open();
        posts = Load(kPostId);
        arms = Load(kArmId);
        beams = Load(kBeamId);
        racks = Load(kRackId);
    }

    // Runs over the whole active list, so a parent and its child are both brought up to date by
    // one call.
    void Pass() { INSTANCE_UpdateAllMatrices(g_instanceActiveList); }
    // The process pass remembers where an instance stood.
    static void Settle(Instance* i) {
        // The shortcut compares against these copies. Call this after the pass that should count
        // as the last frame and before the change under test, or the change goes unnoticed.
        i->previousPosition = i->position;
        i->previousRotation = i->rotation;
    }

    ObjectData* posts = nullptr;
    ObjectData* arms = nullptr;
    ObjectData* beams = nullptr;
    ObjectData* racks = nullptr;
};

TEST_F(MatrixTest, FirstMatricesPlaceTheRootTheSegmentsAndTheExtraSegmentsInBothBuffers) {
    Instance* arm = Born(arms, Vector(10.0f, 20.0f, 30.0f));
    // The root's placement sits one element before segment 0, at index -1; the extra segment
    // follows the four ordinary ones at index 4.
    const Matrix* m = arm->matrices;
    ASSERT_NE(arm->previousMatrices, nullptr);
    ExpectNear(At(m[-1]), Vector(10.0f, 20.0f, 30.0f));
    // Each segment is its parent's translation plus its offset (10 along y).
    for (int s = 0; s < 4; ++s) ExpectNear(At(m[s]), Vector(10.0f, 20.0f + 10.0f * float(s), 30.0f));
    // The extra segment lies a quarter of the way from segment 1 to 3, moved
    // by a quarter of its offset.
    ExpectNear(At(m[4]), Vector(10.0f, 35.0f, 32.0f));
    // Five matrices: four segments and the extra one. A newborn has no earlier frame, so its
    // previous buffer must already match the current one.
    for (int s = 0; s < 5; ++s) ExpectNear(arm->previousMatrices[s], m[s]);
}

// A rigid object of three segments that never moves is never recomputed:
// its first matrices place every segment, in both buffers.
TEST_F(MatrixTest, AStillRigidObjectHasEverySegmentPlacedFromBirth) {
    Instance* rack = Born(racks, Vector(10.0f, 20.0f, 30.0f));
    // An instance without this flag is recomputed even when it stands still, which would hide a
    // segment left unplaced at birth.
    rack->flags |= INSTANCE_FLAG_NO_SPLINE;
    Settle(rack);
    const uint8_t buffer = rack->matrixBufferIndex;
    Pass();
    // An unchanged index proves that the matrices checked below date from birth and were not
    // filled in by the pass.
    ASSERT_EQ(rack->matrixBufferIndex, buffer);
    Matrix placed = MATH_IdentityMatrix;
    placed.SetTranslation(Vector(10.0f, 20.0f, 30.0f));
    for (const Matrix* m : {rack->matrices, rack->previousMatrices}) {
        ASSERT_NE(m, nullptr);
        for (int s = 0; s < 3; ++s) {
            SCOPED_TRACE(s);
            ExpectNear(m[s], placed);
        }
    }
}

TEST_F(MatrixTest, TheShortcutSkipsOnlyInstancesThatDidNotMove) {
    struct Case {
        const char* what;
        // Applied after the post has settled, so this one change alone decides whether the next
        // pass recomputes.
        void (*change)(Instance*);
        bool recomputed;
    };
    const Case cases[] = {
        {"still and off its spline", [](Instance*) {}, false},
        {"moved", [](Instance* i) { i->position.x += 1.0f; }, true},
        {"turned", [](Instance* i) { i->rotation.z += 0.5f; }, true},
        {"a moved w does not count", [](Instance* i) { i->position.w = 7.0f; }, false},
        {"on a spline", [](Instance* i) { i->flags &= ~INSTANCE_FLAG_NO_SPLINE; }, true},
        {"with active soft parts", [](Instance* i) { i->flags3 |= INSTANCE_FLAG3_SOFT_PARTS_ACTIVE; }, true},
        {"kept although moved", [](Instance* i) { i->position.x += 1.0f; i->flags3 |= INSTANCE_FLAG3_MATRICES_KEPT; },
         false},
        {"asleep although moved",
         [](Instance* i) { i->position.x += 1.0f; i->flags2 |= INSTANCE_FLAG2_ASLEEP; }, false},
        {"not processed, still", [](Instance* i) { i->flags |= INSTANCE_FLAG_NO_PROCESS; }, true},
        {"frozen and off", [](Instance* i) {
             // The move would normally force a recompute; that the buffer stays shows the two
             // flags winning over it, not mere stillness.
             i->position.x += 1.0f;
             i->flags2 |= INSTANCE_FLAG2_FROZEN | INSTANCE_FLAG2_POST_MOVE_OFF;
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance* post = Born(posts, Vector(1.0f, 2.0f, 3.0f));
        post->flags |= INSTANCE_FLAG_NO_SPLINE;
        Pass();  // both buffers hold the placement now
        Settle(post);
        const uint8_t buffer = post->matrixBufferIndex;
        c.change(post);
        Pass();
        // Compared after exactly one pass: with two buffers taking turns, a second recompute would
        // bring the index back and look like none.
        EXPECT_EQ(post->matrixBufferIndex != buffer, c.recomputed);
        if (c.recomputed) ExpectNear(At(post->matrices[0]), post->position);
        INSTANCE_Remove(post, 0, 1);
    }
}

TEST_F(MatrixTest, AnimatingObjectsAreRecomputedUnlessTheirObjectKeepsThemStill) {
    Instance* arm = instance = Born(arms);
    arm->flags |= INSTANCE_FLAG_NO_SPLINE;
    Pass();
    Settle(arm);
    uint8_t buffer = arm->matrixBufferIndex;
    // With both pose bits clear and no movement nothing asks for new matrices. Further down,
    // kSectionPoseChangedLast alone is enough to bring the recompute back.
    Section().flags &= ~(kSectionPoseChanged | kSectionPoseChangedLast);
    Pass();
    EXPECT_EQ(arm->matrixBufferIndex, buffer);
    Section().flags |= kSectionPoseChangedLast;
    Pass();
    EXPECT_NE(arm->matrixBufferIndex, buffer);
    buffer = arm->matrixBufferIndex;
    arms->flags2 |= 0x800000;
    // Set again so that a pose change is certainly pending; the skip that follows is then due to
    // the object's flag.
    Section().flags |= kSectionPoseChangedLast;
    Pass();
    EXPECT_EQ(arm->matrixBufferIndex, buffer);
    // The flag belongs to the object data, which all instances of the arm share, so it is taken
    // back after use.
    arms->flags2 &= ~0x800000u;
}

TEST_F(MatrixTest, AChildAtAPointKeepsItsPlaceThenFollowsItsParent) {
    Instance* parent = Born(arms, Vector(100.0f, 0.0f, 0.0f));
    // Parent and child are both turned, so keeping the placement only works if the parent's
    // rotation is properly undone when the child's local placement is worked out.
    parent->rotation = Vector(0.0f, 0.0f, 0.7f);
    Pass();
    Instance* child = Born(posts, Vector(130.0f, 40.0f, 5.0f));
    child->rotation = Vector(0.1f, 0.2f, 0.3f);
    Pass();
    // Copied by value, because later passes write new matrices into the buffers.
    const Matrix before = child->matrices[0];
    INSTANCE_AttachKeepPlacement(child, parent, 2);
    Pass();
    ExpectNear(child->matrices[0], before);
    ExpectNear(child->position, Vector(130.0f, 40.0f, 5.0f));

    // The parent moves by (0, 50, 10) without turning, so the child moves by the same amount: 40 +
    // 50 = 90 in y, 5 + 10 = 15 in z. The previous buffer still shows the place before the move.
    parent->position = Vector(100.0f, 50.0f, 10.0f);
    Pass();
    ExpectNear(child->position, Vector(130.0f, 90.0f, 15.0f));
    ExpectNear(At(child->previousMatrices[0]), Vector(130.0f, 40.0f, 5.0f));
}

TEST_F(MatrixTest, DetachingRestoresTheScaleAChildHadBeforeItsParentsScale) {
    Instance* parent = Born(arms);
    parent->scale = Vector(2.0f, 2.0f, 2.0f);
    Instance* child = Born(posts, Vector(0.0f, 0.0f, 0.0f));
    child->scale = Vector(3.0f, 1.0f, 1.0f);
    INSTANCE_Attach(child, parent, 1);
    // Attaching divides the child's scale by the parent's: 3 / 2 = 1.5 and 1 / 2 = 0.5. Detaching
    // must give back the full (3, 1, 1).
    ExpectNear(child->scale, Vector(1.5f, 0.5f, 0.5f));
    Pass();
    ExpectNear(child->position, At(parent->matrices[1]));
    INSTANCE_Detach(child);
    ExpectNear(child->scale, Vector(3.0f, 1.0f, 1.0f));
}

TEST_F(MatrixTest, APointTheParentLacksFallsBackToItsFirstSegmentAndIsForgotten) {
    Instance* parent = Born(arms, Vector(0.0f, 0.0f, 50.0f));
    Instance* child = Born(arms);
    INSTANCE_AttachAtPoint(child, parent, 42);
    Pass();
    // The unknown point id is replaced by -1, and the child hangs on the parent's segment 0
    // instead.
    EXPECT_EQ(child->attachPoint, -1);
    ExpectNear(child->position, At(parent->matrices[0]));
}

TEST_F(MatrixTest, HungBySegmentItsFourthSegmentTakesThePlaceOfTheFirst) {
    Instance* parent = Born(arms, Vector(0.0f, 0.0f, 50.0f));
    Instance* child = Born(arms);
    INSTANCE_Attach(child, parent, 2);
    Pass();
    // The hook is at (0, 20, 50). The child's segment 3 goes there, and as it lies 30 along y from
    // segment 0, segment 0 ends up at y = 20 - 30 = -10. The child's position is written back from
    // segment 0, not from the hook.
    const Vector hook = At(parent->matrices[2]);
    ExpectNear(At(child->matrices[3]), hook);
    ExpectNear(At(child->matrices[0]), Vector(hook.x, hook.y - 30.0f, hook.z));
    ExpectNear(child->position, At(child->matrices[0]));
}

TEST_F(MatrixTest, ANoMotionRequestLeavesBothBuffersAlike) {
    Instance* post = Born(posts);
    Pass();
    post->position = Vector(5.0f, 0.0f, 0.0f);
    // Asks for one frame without apparent motion: the previous buffer gets the new placement too,
    // instead of keeping the old one. The pass clears the request, so the move to 9 afterwards
    // again leaves 5 in the previous buffer.
    post->flags2 |= INSTANCE_FLAG2_NO_MOTION_NEXT;
    Pass();
    ExpectNear(post->previousMatrices[0], post->matrices[0]);
    EXPECT_EQ(post->flags2 & INSTANCE_FLAG2_NO_MOTION_NEXT, 0u);
    post->position = Vector(9.0f, 0.0f, 0.0f);
    Pass();
    ExpectNear(At(post->previousMatrices[0]), Vector(5.0f, 0.0f, 0.0f));
}

TEST_F(MatrixTest, ARootTurnOfAtMostAHundredthLeavesTheRotation) {
    struct Case {
        float parentYaw;
        float childYaw;
    };
    // The limit itself still counts as no turn: 0.01 leaves the child's yaw at 0, while 0.02 is
    // taken over in full.
    const Case cases[] = {{0.005f, 0.0f}, {0.01f, 0.0f}, {0.02f, 0.02f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parentYaw);
        Instance* parent = Born(posts);
        parent->rotation = Vector(0.0f, 0.0f, c.parentYaw);
        Instance* child = Born(arms);
        InstanceBodyParts parts{};
        child->bodyParts = &parts;
        INSTANCE_Attach(child, parent, 0);
        Pass();
        EXPECT_NEAR(child->rotation.z, c.childYaw, 1e-5f);
        // The parts live on the stack of this loop turn, so the pointer is cleared before the
        // child is removed.
        child->bodyParts = nullptr;
        INSTANCE_Remove(child, 0, 1);
        INSTANCE_Remove(parent, 0, 1);
    }
}

TEST_F(MatrixTest, ASleeperKeepsItsMatricesButItsProxyFollowsEveryPass) {
    Instance* post = Born(posts);
    Pass();
    Settle(post);
    post->flags2 |= INSTANCE_FLAG2_ASLEEP;
    // A proxy without a body: the pass hands it the yaw and the base, and
    // its update puts the target there.
    CharacterProxy proxy{};
    PHYS_InitCharacterProxy(&proxy);
    proxy.velocityScale = 1.0f;
    proxy.requestedOrientation = proxy.orientation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    post->characterProxy = &proxy;
    post->position.x = 40.0f;
    post->rotation.z = 0.5f;
    const uint8_t buffer = post->matrixBufferIndex;
    Pass();
    // The sleeper was moved and turned, yet its matrices stay; only the proxy receives the new
    // values.
    EXPECT_EQ(post->matrixBufferIndex, buffer);
    EXPECT_FLOAT_EQ(proxy.yaw, 0.5f);
    // Kept by value, as the next pass overwrites the base. Only the difference is checked, 90 - 40
    // = 50, so the test need not know how the base is offset from the position.
    const Vector base = proxy.base;
    EXPECT_FLOAT_EQ(proxy.target.x, base.x);
    post->position.x = 90.0f;
    Pass();
    EXPECT_FLOAT_EQ(proxy.base.x - base.x, 50.0f) << "the base follows every pass";
    EXPECT_FLOAT_EQ(proxy.target.x, proxy.base.x);
    // The proxy is a local variable; the instance outlives it and must not keep pointing at it.
    post->characterProxy = nullptr;
}

// Needs a vector of nonzero length, since it divides by the length without a check.
Vector Unit(const Vector& v) {
    const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector(v.x / length, v.y / length, v.z / length);
}

float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A camera-facing segment turns its -y axis to the camera: by yaw and pitch
// straight at it; fully, about the instance's own z axis, toward the
// camera's bearing across that axis. Checked from cameras all round,
// above and below.
TEST_F(MatrixTest, CameraFacingSegmentsTurnTheirMinusYAxisToTheCamera) {
    // Offsets from the beam, not world positions. The one at (0.001, 0, 100) is almost on the
    // unturned beam's z axis, but keeps a tiny x so that a bearing across the axis still exists.
    const Vector cameras[] = {
        Vector(100.0f, 0.0f, 0.0f),   Vector(0.0f, 100.0f, 0.0f),   Vector(-100.0f, 0.0f, 0.0f),
        Vector(30.0f, -80.0f, 0.0f),  Vector(50.0f, 50.0f, 70.0f),  Vector(-20.0f, 40.0f, -90.0f),
        Vector(0.001f, 0.0f, 100.0f), Vector(-60.0f, -10.0f, 5.0f),
    };
    // Unturned, the instance's z axis is the world's; the second rotation tilts it, so a segment
    // turning about the wrong one of the two fails.
    const Vector rotations[] = {Vector(0.0f, 0.0f, 0.0f), Vector(0.4f, -0.3f, 1.1f)};
    Instance* beam = Born(beams, Vector(5.0f, -7.0f, 3.0f));
    for (const Vector& rotation : rotations) {
        beam->rotation = rotation;
        Matrix placement;
        placement.FromEulerZYX(rotation);
        const Vector axis = placement.Row(2);
        for (const Vector& c : cameras) {
            SCOPED_TRACE(testing::Message()
                         << "camera " << c.x << ", " << c.y << ", " << c.z << ", turn " << rotation.z);
            g_camera.position = Vector(beam->position.x + c.x, beam->position.y + c.y, beam->position.z + c.z);
            beam->flags2 |= INSTANCE_FLAG2_NO_MOTION_NEXT;  // recomputed although it has not moved
            Pass();
            const Matrix& yawPitch = beam->matrices[1];
            const Vector toCamera = Unit(c);
            const Vector facing = yawPitch.Row(1);
            // Row 1 is the segment's y axis in world space, so its negative is what has to point
            // at the camera.
            ExpectNear(Vector(-facing.x, -facing.y, -facing.z), toCamera, 1e-4f);
            ExpectNear(At(yawPitch), beam->position);

            const Matrix& full = beam->matrices[0];
            ExpectNear(full.Row(2), axis, 1e-4f);
            // Removes the part of the camera offset that runs along the axis, which has unit
            // length. For (50, 50, 70) and the world's z axis, along is 70 and (50, 50, 0) remains
            // to be normalised.
            const float along = Dot(c, axis);
            const Vector across = Unit(Vector(c.x - along * axis.x, c.y - along * axis.y, c.z - along * axis.z));
            const Vector fullFacing = full.Row(1);
            ExpectNear(Vector(-fullFacing.x, -fullFacing.y, -fullFacing.z), across, 1e-4f);
        }
    }
}

}  // namespace
