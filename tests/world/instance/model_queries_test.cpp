// Questions asked of an instance's model: model points and attachment
// points by id across the object's models, the table of points code adds,
// collision primitives switched on and off, matrices moved with the world,
// and the triangles of collision meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "physics/collision_mesh.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/model_queries.h"

namespace {

using namespace instancetest;
using namespace worldtest;

// Puts the queries to one crate with two models of three segments, whose point ids, offsets and
// segment matrices are set by hand so that each expected position can be added up. The crate's
// message handler writes what it hears into the two statics here, which outlive a test and are
// compared or cleared between steps. Ids are looked up in the current model first, and points
// added by code extend that model's own table. The mesh test at the end needs no world and stands
// outside the fixture.
std::vector<uint32_t> s_heard;
Vector s_delta;

// For code 0x100020 the payload is the address of a vector, copied during the call so that the
// test can compare it afterwards.
uint64_t Listen(Instance*, uint32_t code, uint32_t payload) {
    s_heard.push_back(code);
    if (code == 0x100020) memcpy(&s_delta, reinterpret_cast<const void*>(uintptr_t(payload)), sizeof s_delta);
    return 0;
}

class ModelQueryTest : public InstanceTest {
public:
    ModelQueryTest() {
        // Two models of three segments; segment 1 carries two model points,
        // segment 2 one, each model's own.
        ObjectDesc crate = Object("crate", 1);
        crate.flags2 = kObjectNoAnimations;
        crate.modelCount = 2;
        crate.segments = 3;
        crate.collision = {{1, 0, 0, 0}, {0, 0, 2, 0}, {0, 0, 1, 0}};
        kit.objects = {crate};
        Open();
        instance = Born(Load(1), Vector(100.0f, 0.0f, 0.0f));
        instance->messageHandler = Listen;
        s_heard.clear();
        // Model 0: points 3 and 7 on segment 1, 5 on segment 2; model 1:
        // points 3 and 9 on segment 1, 11 on segment 2.
        const int32_t ids[2][3] = {{3, 7, 5}, {3, 9, 11}};
        for (int m = 0; m < 2; ++m) {
            int k = 0;
            const CollisionListHeader& header = instance->collisionLists[m];
            for (int32_t i = 0; i < header.count; ++i) {
                if (header.entries[i].kind != kItemModelPoint) continue;
                ModelPointRecord* record = reinterpret_cast<ModelPointRecord*>(header.entries[i].shape.Get());
                // k counts model points only, in list order, and reaches 3 per model. A crate with
                // more points needs longer rows in the id table.
                record->id = ids[m][k++];
                // Model 0's points sit 10 along x and model 1's 20, so a position tells whose
                // point answered.
                record->offset[0] = float(10 * (m + 1));
                record->rotation[2] = float(M_PI_2);
            }
        }
        // Segments 0, 1, 2 stand 0, 100 and 200 along y from the instance.
        for (int s = 0; s < 3; ++s) {
            instance->matrices[s] = MATH_IdentityMatrix;
            instance->matrices[s].SetTranslation(Vector(100.0f, float(100 * s), 0.0f));
        }
    }
    Instance* instance = nullptr;
};

TEST_F(ModelQueryTest, PointsAreFoundInTheCurrentModelFirstThenTheOthers) {
    struct Case {
        int8_t model;
        int32_t id;
        int32_t found;
        Vector at;
    };
    // Id 5 asked with model 1 current falls back to model 0: segment 2 at (100, 200, 0) plus 10
    // along x gives (110, 200, 0).
    const Case cases[] = {
        {0, 3, 1, Vector(110.0f, 100.0f, 0.0f)},  // model 0's own point 3
        {1, 3, 1, Vector(120.0f, 100.0f, 0.0f)},  // model 1's point 3 comes first
        {1, 5, 1, Vector(110.0f, 200.0f, 0.0f)},  // only model 0 has 5
        {0, 11, 1, Vector(120.0f, 200.0f, 0.0f)},
        {0, 42, 0, Vector(0.0f, 0.0f, 0.0f)},  // nobody has 42
        {1, 42, 0, Vector(0.0f, 0.0f, 0.0f)},
        {0, 100, 0, Vector(0.0f, 0.0f, 0.0f)},  // no world points yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << int(c.model) << " id " << c.id);
        instance->model = c.model;
        Matrix out;
        // A stray value, so that the identity expected for an unknown id must have been written by
        // the call.
        out.m[0][0] = 5.0f;
        EXPECT_EQ(INSTANCE_GetSegmentMatrix(instance, c.id, &out, 0), c.found);
        ExpectNear(At(out), c.at);
        if (c.found) {
            // The point's turn about z comes first: its x axis is the y axis.
            EXPECT_NEAR(out.m[0][1], 1.0f, 1e-5f);
        } else {
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k) EXPECT_EQ(out.m[r][k], r == k ? 1.0f : 0.0f);
        }
    }
}

TEST_F(ModelQueryTest, AddedPointsTakeIdsAboveTheModelPointsAndWorldPointsCountInOrder) {
    // A new id is one above the highest of the current model: 7 gives 8. Model 1's 9 and 11 do not
    // count, so both numbers can be handed out here as well.
    EXPECT_EQ(INSTANCE_AddWorldPoint(instance, Vector(1.0f, 0.0f, 0.0f)), 8);  // above 3 and 7
    EXPECT_EQ(INSTANCE_AddAttachPoint(instance, AttachPoint{2, 0, {0, 5, 0}, {0, 0, 0}}), 9);
    int32_t ids[2];
    EXPECT_EQ(INSTANCE_AddWorldPoints(ids, 2, instance, Vector(2.0f, 0.0f, 0.0f)), 2);
    EXPECT_EQ(ids[0], 10);
    EXPECT_EQ(ids[1], 11);
    EXPECT_TRUE(INSTANCE_SetModelPointPosition(instance, 11, Vector(3.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(INSTANCE_SetModelPointPosition(instance, 9, Vector(3.0f, 0.0f, 0.0f)));  // not a world point

    Matrix out;
    ASSERT_EQ(INSTANCE_GetSegmentMatrix(instance, 9, &out, 0), 1);
    ExpectNear(At(out), Vector(100.0f, 205.0f, 0.0f));
    const float worlds[] = {1.0f, 2.0f, 3.0f};
    // World points count from kFirstWorldPointId in table order, skipping attachment point 9: ids
    // 8, 10 and 11 stand at x 1, 2 and 3.
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(INSTANCE_GetSegmentMatrix(instance, kFirstWorldPointId + n, &out, 0), 1);
        EXPECT_FLOAT_EQ(At(out).x, worlds[n]);
    }
    // The result matches all four table entries, ids 8 to 11, though only three of them are world
    // points.
    EXPECT_EQ(INSTANCE_ShiftWorldPoints(instance, Vector(10.0f, 0.0f, 0.0f)), 4);
    EXPECT_EQ(INSTANCE_RemoveAttachPoint(instance, 10), 1);  // the middle world point
    EXPECT_EQ(INSTANCE_RemoveAttachPoint(instance, 10), 0);
    ASSERT_EQ(INSTANCE_GetSegmentMatrix(instance, kFirstWorldPointId + 1, &out, 0), 1);
    EXPECT_FLOAT_EQ(At(out).x, 13.0f);  // world point 2 became world point 1
    EXPECT_EQ(INSTANCE_GetSegmentMatrix(instance, kFirstWorldPointId + 2, &out, 0), 0);
    // The table still ends at id 11, so the freed id 10 is not used again.
    EXPECT_EQ(INSTANCE_AddWorldPoint(instance, MATH_VectorZero), 12);  // one above the last

    EXPECT_EQ(INSTANCE_FreeModelPoints(instance), 1);
    EXPECT_EQ(instance->collisionLists[0].pointCount, 0);
    EXPECT_EQ(INSTANCE_RemoveAttachPoint(instance, 8), 1);  // an empty table
    EXPECT_EQ(INSTANCE_AddWorldPoint(instance, MATH_VectorZero), 8);
    instance->model = 1;
    EXPECT_EQ(INSTANCE_AddWorldPoint(instance, MATH_VectorZero), 12);  // model 1's own table
}

TEST_F(ModelQueryTest, TheLastPrimitiveSwitchedOffMarksTheInstanceWithoutCollision) {
    // The mark is absent after the first clear and present after the third; -1 then switches
    // everything on and takes it away.
    INSTANCE_ClearFaceGroupFlag(instance, 1);
    EXPECT_EQ(instance->flags2 & INSTANCE_FLAG2_NO_COLLISION_LISTS, 0u);
    INSTANCE_ClearFaceGroupFlag(instance, 0);
    INSTANCE_ClearFaceGroupFlag(instance, 2);
    EXPECT_NE(instance->flags2 & INSTANCE_FLAG2_NO_COLLISION_LISTS, 0u);
    INSTANCE_SetFaceGroupFlag(instance, -1);
    EXPECT_EQ(instance->flags2 & INSTANCE_FLAG2_NO_COLLISION_LISTS, 0u);
    const CollisionListHeader& header = instance->collisionLists[0];
    for (int32_t i = 0; i < header.count; ++i) EXPECT_NE(header.entries[i].enable & kItemEnabled, 0);
    // The first mask is taken out of the enable bits, the second out of the role.
    INSTANCE_ClearCollisionEntryBits(instance, 0x80, 0xFF);
    for (int32_t i = 0; i < header.count; ++i) {
        EXPECT_EQ(header.entries[i].enable & 0x80, 0);
        EXPECT_EQ(header.entries[i].role, 0);
    }
}

TEST_F(ModelQueryTest, TranslatingMovesEveryMatrixAndTellsOnlyFullInstances) {
    instance->matrices[1].m[3][3] = 7.0f;
    // The delta carries a w of 9; adding it too would turn the 7 into 16.
    INSTANCE_TranslateSegments(instance, Vector(1.0f, 2.0f, 3.0f, 9.0f));
    ExpectNear(At(instance->matrices[2]), Vector(101.0f, 202.0f, 3.0f));
    EXPECT_EQ(instance->matrices[1].m[3][3], 7.0f);  // w is kept
    EXPECT_EQ(s_heard, std::vector<uint32_t>{0x100020});
    ExpectNear(s_delta, Vector(1.0f, 2.0f, 3.0f));

    s_heard.clear();
    instance->flags |= INSTANCE_FLAG_LITE;
    INSTANCE_TranslateSegments(instance, Vector(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(s_heard.empty());
    // The flag goes off first, so the silence checked at the end belongs to
    // INSTANCE_ShiftPreviousMatrices and not to a light-weight instance.
    instance->flags &= ~INSTANCE_FLAG_LITE;

    // One infinite value is enough to throw away the whole matrix, its old translation included.
    instance->previousMatrices[0].m[1][1] = std::numeric_limits<float>::infinity();
    instance->previousMatrices[1] = instance->matrices[1];
    INSTANCE_ShiftPreviousMatrices(instance, Vector(0.0f, 0.0f, 5.0f));
    ExpectNear(At(instance->previousMatrices[0]), Vector(0.0f, 0.0f, 5.0f));  // reset, then moved
    EXPECT_EQ(instance->previousMatrices[0].m[1][1], 1.0f);
    // From (100, 100, 0), the two moves above gave (102, 102, 3) before the copy; the shift adds 5
    // to z.
    ExpectNear(At(instance->previousMatrices[1]), Vector(102.0f, 102.0f, 8.0f));
    EXPECT_TRUE(s_heard.empty());
}

TEST(MeshTriangleTest, PackedAndFloatVerticesGiveTheSameTriangleAndNormal) {
    static int16_t packed[4][3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
    static Vector floats[4] = {Vector(0, 0, 0), Vector(10, 0, 0), Vector(0, 10, 0), Vector(0, 0, 10)};
    // Corners come out in the face's order 3, 1, 2. The edges from the first, (10, 0, -10) and (0,
    // 10, -10), cross to (100, 100, 100), so the normal has three equal positive parts; swapping
    // two corners would flip it.
    static CollisionFace face{{3, 1, 2}, 0, 1, 0};
    for (int format = 0; format < 2; ++format) {
        SCOPED_TRACE(format);
        CollisionMesh mesh{};
        mesh.vertexFormat = uint16_t(format);
        mesh.vertices = format ? reinterpret_cast<uint8_t*>(floats) : reinterpret_cast<uint8_t*>(packed);
        Vector points[3];
        INSTANCE_GetMeshTriangle(&mesh, points, &face);
        ExpectNear(points[0], Vector(0, 0, 10));
        ExpectNear(points[2], Vector(0, 10, 0));
        Vector normal;
        MATH_TriangleNormal(points, &normal);
        const float third = 1.0f / sqrtf(3.0f);
        ExpectNear(normal, Vector(third, third, third));
    }
}

}  // namespace
