// Attaching instances to each other: notices, scale, attachment points that
// keep a placement, and the placement queries.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/math/euler.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/eventcode/object_services.h"
#include "world/instance/attachment.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lite_instance.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace instancetest;
using namespace worldtest;

std::vector<uint32_t> s_notices;

uint64_t Count(Instance*, uint32_t code, uint32_t) {
    if (code == kMsgChildAttached || code == kMsgChildDetached) s_notices.push_back(code);
    return 0;
}

class AttachmentTest : public InstanceTest {
public:
    AttachmentTest() {
        ObjectDesc body = Object("body", 1);
        body.segments = 3;
        body.markers = {{2, {0.0f, 10.0f, 0.0f}, 77}};
        kit.objects = {body, Object("crate", 2)};
        Open();
        parent = Born(Load(1), Vector(100.0f, 0.0f, 0.0f));
        child = Born(Load(2), Vector(5.0f, 6.0f, 7.0f));
        parent->messageHandler = Count;
        s_notices.clear();
    }

    // An instance of the body object born from an intro of that id.
    Instance* WithIntro(int32_t introId) {
        Instance* instance = INSTANCE_Alloc();
        INSTANCE_InitFromObject(instance, Load(1), 0, introId);
        return instance;
    }

    Instance* parent = nullptr;
    Instance* child = nullptr;
};

TEST_F(AttachmentTest, ParentsHearAttachingAndDetaching) {
    INSTANCE_Attach(child, parent, -1);  // before a point is set: no notice
    EXPECT_TRUE(s_notices.empty());
    EXPECT_EQ(child->parent, parent);
    EXPECT_EQ(parent->firstChild, child);
    EXPECT_NE(child->flags2 & INSTANCE_FLAG2_ATTACHED, 0u);
    INSTANCE_Detach(child);
    EXPECT_EQ(s_notices, (std::vector<uint32_t>{kMsgChildDetached}));
    EXPECT_EQ(parent->firstChild, nullptr);

    s_notices.clear();
    INSTANCE_AttachAtPoint(child, parent, 3);
    EXPECT_EQ(child->attachPoint, 3);
    INSTANCE_Detach(child);
    INSTANCE_Detach(child);  // free: nothing
    INSTANCE_Attach(child, parent, 2);
    EXPECT_EQ(s_notices, (std::vector<uint32_t>{kMsgChildAttached, kMsgChildDetached, kMsgChildAttached}));

    // Moving a child from segment 2 to point 4.
    s_notices.clear();
    INSTANCE_MoveChild(parent, 2, -4);
    EXPECT_EQ(child->attachPoint, 4);
    EXPECT_EQ(child->parentSegment, -1);
    INSTANCE_MoveChild(parent, 9, 1);  // nothing hangs on segment 9
    EXPECT_EQ(s_notices, (std::vector<uint32_t>{kMsgChildDetached, kMsgChildAttached}));
}

TEST_F(AttachmentTest, TheChildsScaleIsKeptRelativeToItsParent) {
    struct Case {
        Vector parentScale;
        Vector attached;
        bool warns;
    };
    const Case cases[] = {
        {Vector(2.0f, 1.0f, 4.0f), Vector(1.0f, 2.0f, 0.5f), false},
        {Vector(2.0f, 0.0f, 4.0f), Vector(1.0f, 2.0f, 0.5f), true},  // 0 keeps the child's component
    };
    for (const Case& c : cases) {
        parent->scale = c.parentScale;
        child->scale = Vector(2.0f, 2.0f, 2.0f);
        testing::internal::CaptureStderr();
        INSTANCE_Attach(child, parent, 0);
        const std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::vector<float>({child->scale.x, child->scale.y, child->scale.z}),
                  std::vector<float>({c.attached.x, c.attached.y, c.attached.z}));
        EXPECT_EQ(warning.find("scale 0") != std::string::npos, c.warns) << warning;
        EXPECT_TRUE(std::isfinite(child->scale.y));
        INSTANCE_Detach(child);
        if (!c.warns) {
            EXPECT_EQ(std::vector<float>({child->scale.x, child->scale.y, child->scale.z}),
                      std::vector<float>({2.0f, 2.0f, 2.0f}));
        }
    }
}

// The point made for the child lies where the child is and turns as it is
// turned: the point's matrix reproduces the child's world placement.
TEST_F(AttachmentTest, AttachingInPlaceStoresTheLocalPlacementOfTheChild) {
    Matrix segment;
    segment.FromEulerZYX(Vector(0.3f, -0.2f, 1.1f));
    segment.SetTranslation(Vector(100.0f, 20.0f, -5.0f, 1.0f));
    parent->matrices[1] = segment;
    Matrix childRotation;
    childRotation.FromEulerZYX(Vector(-0.4f, 0.25f, 2.0f));
    childRotation.SetTranslation(child->position);
    child->matrices[0] = childRotation;

    INSTANCE_AttachKeepPlacement(child, parent, 1);
    EXPECT_EQ(s_notices, (std::vector<uint32_t>{kMsgChildAttached}));
    ASSERT_GT(child->attachPoint, 0);
    const CollisionListHeader& header = parent->collisionLists[parent->model];
    ASSERT_EQ(header.pointCount, 1);
    EXPECT_EQ(header.points[0].segment, 1);

    Matrix placed;
    ASSERT_EQ(INSTANCE_GetSegmentMatrix(parent, child->attachPoint, &placed, 0), 1);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(placed.m[r][c], childRotation.m[r][c], 1e-5f) << r << c;
    EXPECT_NEAR(placed.m[3][0], 5.0f, 1e-4f);
    EXPECT_NEAR(placed.m[3][1], 6.0f, 1e-4f);
    EXPECT_NEAR(placed.m[3][2], 7.0f, 1e-4f);

    // Detached, the child takes the orientation it hung on.
    INSTANCE_Detach(child);
    Matrix turned;
    turned.FromEulerZYX(child->rotation);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(turned.m[r][c], childRotation.m[r][c], 1e-5f) << r << c;
    EXPECT_EQ(child->previousRotation.z, child->rotation.z);
}

TEST_F(AttachmentTest, TreesShareARootAndGoTogether) {
    Instance* grandchild = Born(child->object);
    Instance* other = Born(child->object);
    INSTANCE_Attach(child, parent, 0);
    INSTANCE_Attach(grandchild, child, 0);
    EXPECT_TRUE(INSTANCE_HaveSameRoot(grandchild, parent));
    EXPECT_FALSE(INSTANCE_HaveSameRoot(parent, parent));
    EXPECT_FALSE(INSTANCE_HaveSameRoot(other, grandchild));
    // The parent's unit passes down.
    parent->unitId = 4;
    INSTANCE_Attach(other, parent, 0);
    EXPECT_EQ(grandchild->unitId, 4);

    INSTANCE_RemoveChildren(parent);
    EXPECT_EQ(parent->firstChild, nullptr);
    EXPECT_EQ(g_instanceActiveList, parent);
    EXPECT_EQ(parent->next, nullptr);
    EXPECT_EQ(g_instanceLiveCount, 1);
}

// Hanging an instance on itself or on one of its descendants is refused with
// a warning, in every form and from level code (its own intro id through
// the services): the tree stays as it was, no notice goes out, and nothing
// that walks the tree runs for ever.
TEST_F(AttachmentTest, AnInstanceIsNeverHungOnItselfOrOnItsDescendants) {
    Instance* top = WithIntro(501);
    Instance* middle = WithIntro(502);
    Instance* bottom = WithIntro(503);
    INSTANCE_Attach(middle, top, 0);
    INSTANCE_Attach(bottom, middle, 1);
    top->messageHandler = middle->messageHandler = bottom->messageHandler = Count;
    const Vector offset(1.0f, 2.0f, 3.0f);
    const struct {
        const char* what;
        std::function<void(Instance*, Instance*)> attach;
    } forms[] = {
        {"at a segment", [](Instance* c, Instance* p) { INSTANCE_Attach(c, p, 0); }},
        {"at a point", [](Instance* c, Instance* p) { INSTANCE_AttachAtPoint(c, p, 3); }},
        {"keeping its placement", [](Instance* c, Instance* p) { INSTANCE_AttachKeepPlacement(c, p, 0); }},
        {"across two segments",
         [&](Instance* c, Instance* p) { INSTANCE_AttachAcrossSegments(c, p, 0, 1, offset, nullptr); }},
        {"by level code at an intro's segment",
         [](Instance* c, Instance* p) { EVENT_AttachToIntroInstance(c, p->introId, 0); }},
        {"by level code at an intro's point",
         [](Instance* c, Instance* p) { EVENT_AttachToIntroInstance(c, p->introId, -2); }},
    };
    for (const auto& form : forms) {
        for (Instance* target : {top, bottom}) {
            SCOPED_TRACE(testing::Message() << form.what << (target == top ? ", on itself" : ", on its grandchild"));
            s_notices.clear();
            testing::internal::CaptureStderr();
            form.attach(top, target);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find("WARNING: instance 501 would hang on"), std::string::npos) << said;
            EXPECT_EQ(top->parent, nullptr);
            EXPECT_EQ(top->firstChild, middle);
            EXPECT_EQ(middle->parent, top);
            EXPECT_EQ(middle->nextSibling, nullptr);
            EXPECT_EQ(bottom->parent, middle);
            EXPECT_EQ(bottom->firstChild, nullptr);
            EXPECT_TRUE(s_notices.empty());
        }
    }
    // The tree still takes its root's unit down to the last child.
    INSTANCE_SetUnit(top, 6);
    EXPECT_EQ(bottom->unitId, 6);
}

TEST_F(AttachmentTest, PlacementQueries) {
    Matrix segment;
    segment.FromEulerZYX(Vector(0.0f, 0.0f, float(M_PI / 2)));
    segment.SetTranslation(Vector(1.0f, 2.0f, 3.0f, 1.0f));
    parent->matrices[2] = segment;
    Vector out;
    ASSERT_TRUE(INSTANCE_GetMarkerPosition(&out, parent, 77));
    EXPECT_NEAR(out.x, -9.0f, 1e-4f);  // (0, 10, 0) turned a quarter round, then moved
    EXPECT_NEAR(out.y, 2.0f, 1e-4f);
    EXPECT_FALSE(INSTANCE_GetMarkerPosition(&out, parent, 78));
    EXPECT_EQ(INSTANCE_GetSegmentPosition(parent, 2, &out), 1);
    EXPECT_EQ(out.z, 3.0f);
    EXPECT_EQ(INSTANCE_GetSegmentPosition(parent, -5, &out), 0);  // no point 5

    parent->matrices[0] = segment;
    INSTANCE_WorldToLocal(parent, Vector(100.0f, 1.0f, 0.0f), &out);
    EXPECT_NEAR(out.x, 1.0f, 1e-5f);
    EXPECT_NEAR(out.y, 0.0f, 1e-5f);
}

// The player lands on the ground a probe finds within reach, or stays at the
// point.
TEST_F(AttachmentTest, ThePlayerDropsToTheGroundBelow) {
    g_gameTracker.playerInstance = child;
    PHYS_CreateGameWorld();
    struct Case {
        float floor;
        float expected;
    };
    const Case cases[] = {{-40.0f, -40.0f}, {-95.0f, -95.0f}, {-97.0f, 0.0f}, {50.0f, 50.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.floor);
        CollisionMeshDesc desc;
        KIT_AddFloorFaces(&desc, -100.0f, -100.0f, c.floor, 100.0f, 2);
        KitMesh floor(desc);
        CollisionMesh* list[] = {floor.mesh};
        PHYS_SetMeshList(g_gameWorld, 0, list, 1);
        INSTANCE_DropPlayerToGround(nullptr, Vector(1.0f, 1.0f, 0.0f));
        EXPECT_NEAR(child->position.z, c.expected, 1e-4f);
        PHYS_ClearMeshList(g_gameWorld, 0);
    }
    PHYS_DestroyGameWorld();
}

// Segment numbers come from level code and data: one beyond the parent's
// matrices (the body has three) is no segment. The attaching services and
// the position query refuse it with a warning and change nothing; a child
// or light-weight record left on such a segment (its parent's model changed
// under it) is let go or left where it stands, never read past the
// matrices.
TEST_F(AttachmentTest, SegmentsBeyondTheParentsMatricesAreNoSegments) {
    parent->flags2 |= INSTANCE_FLAG2_NO_MOTION_NEXT;
    INSTANCE_UpdateAllMatrices(g_instanceActiveList);  // every segment at the parent's placement
    const int32_t segments[] = {3, 1000, 32767, 2000000000};
    for (int32_t segment : segments) {
        SCOPED_TRACE(segment);
        testing::internal::CaptureStderr();
        EXPECT_EQ(EVENT_AttachToIntroInstance(child, parent->introId, segment), 0);
        EXPECT_EQ(EVENT_AttachKeepPlacement(child, parent->introId, segment), 0);
        EXPECT_EQ(child->parent, nullptr);
        INSTANCE_Attach(child, parent, 1);
        INSTANCE_MoveChild(parent, 1, segment);
        EXPECT_EQ(child->parent, parent);
        EXPECT_EQ(child->parentSegment, 1);
        INSTANCE_Detach(child);
        Vector at;
        EXPECT_EQ(INSTANCE_GetSegmentPosition(parent, segment, &at), 0);
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_NE(warnings.find("is not one of the instance's 3 segment matrices"), std::string::npos) << warnings;
    }
    const CollisionListHeader* header = parent->collisionLists ? &parent->collisionLists[0] : nullptr;
    EXPECT_EQ(header ? header->pointCount : 0, 0) << "no placement point was added";
    Vector at;
    ASSERT_EQ(INSTANCE_GetSegmentPosition(parent, 2, &at), 1);
    ExpectNear(at, Vector(100.0f, 0.0f, 0.0f));

    INSTANCE_Attach(child, parent, 2);
    child->parentSegment = 1000;
    child->rotation = Vector(0.0f, 0.0f, 1.0f);
    testing::internal::CaptureStderr();
    INSTANCE_Detach(child);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(child->parent, nullptr);
    ExpectNear(child->rotation, Vector(0.0f, 0.0f, 0.0f));

    LITE_InitPool();
    Instance* lite = INSTANCE_BirthLite(1, Vector(1.0f, 2.0f, 3.0f), MATH_VectorZero, BareObject(), 0, 0, 1);
    ASSERT_NE(lite, nullptr);
    LITE_AttachToSegment(lite, parent, 1000);
    LITE_UpdateAll();
    ExpectNear(lite->position, Vector(1.0f, 2.0f, 3.0f));
    LITE_AttachToSegment(lite, parent, 2);
    LITE_UpdateAll();
    ExpectNear(lite->position, Vector(100.0f, 0.0f, 0.0f));
    INSTANCE_RemoveLite(lite);
}

}  // namespace
