// What a touched geometry belongs to: the instance, a part of it and the
// part's place in its owner's list.
#include <gtest/gtest.h>

#include <vector>

#include "objects/physical_objects.h"
#include "physics/geometry_owner.h"
#include "tests/physics/game_physics_kit.h"
#include "tools/objects/physob_kit.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"

namespace {

// Parents that keep a list of their parts (families 30 and 34).
const std::vector<uint8_t> s_partListBlock = PHYSOBKIT_DataBlock(30);
// The list PartQueries reports. It is shared by the tests at file scope because the handler is a
// plain function pointer and cannot capture a test's locals.
std::vector<Ptr32<Instance>> s_parts;
// Stands in for a list-keeping parent: code 317 gives the number of parts, 318 the address of the
// first, and other codes 0. Both read s_parts at the time of the call, so a test can reassign the
// list without installing the handler again.
uint64_t PartQueries(Instance*, uint32_t code) {
    if (code == 317) return s_parts.size();
    if (code == 318) return PTR32_Address(s_parts.data());
    return 0;
}

class GeometryOwnerTest : public GamePhysicsTest {
public:
    // Empties the list so that no pointer to this test's instances carries over into the next
    // test.
    ~GeometryOwnerTest() override {
        s_parts.clear();
    }
};

TEST_F(GeometryOwnerTest, APartNamesItsParentAndItsPlaceInTheParentsList) {
    Instance* plain = NewInstance();
    Instance* parent = NewInstance();
    Instance* listParent = NewInstance();
    Instance* other = NewInstance();
    Instance* part = NewInstance();
    Instance* listedPart = NewInstance();
    part->flags |= INSTANCE_FLAG_LITE;
    part->parent = parent;
    listedPart->flags |= INSTANCE_FLAG_LITE;
    listedPart->parent = listParent;
    // The listing parent needs both the handler that answers for the list and an object block of a
    // family that keeps one; the other parent gets neither, so its part is expected at index -1.
    listParent->queryHandler = PartQueries;
    listParent->objectBlock = const_cast<uint8_t*>(s_partListBlock.data());
    // The listed part comes second, so its expected index 1 cannot be mistaken for a zero left by
    // default.
    s_parts = {other, listedPart};

    CollisionGeometry* plainBox = Geometry(0, kGeomBox, Vector(0, 0, 0), NewOwner(plain), true);
    plain->physicsBody = plainBox->body;
    CollisionGeometry* parentBody = Geometry(0, kGeomSphere, Vector(50, 0, 0), NewOwner(parent), true);
    parent->physicsBody = parentBody->body;
    // A part without a body of its own: its parent's.
    CollisionGeometry* partCapsule = Geometry(0, kGeomCapsule, Vector(60, 0, 0), NewOwner(part), false);
    CollisionGeometry* listedSphere = Geometry(0, kGeomSphere, Vector(90, 0, 0), NewOwner(listedPart), true);
    listedPart->physicsBody = listedSphere->body;

    struct Case {
        const char* what;
        const CollisionGeometry* geometry;
        GeometryOwnerDescription expected;
    } cases[] = {
        {"plain", plainBox, {plain, nullptr, plainBox->body, -1}},
        {"part", partCapsule, {parent, part, parentBody->body, -1}},
        {"listed part", listedSphere, {listParent, listedPart, listedSphere->body, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 99 is none of the expected indices, so an index left unwritten fails the case.
        GeometryOwnerDescription out{nullptr, nullptr, nullptr, 99};
        PHYS_DescribeGeometryOwner(c.geometry, &out);
        EXPECT_EQ(out.instance, c.expected.instance);
        EXPECT_EQ(out.part, c.expected.part);
        EXPECT_EQ(out.body, c.expected.body);
        EXPECT_EQ(out.index, c.expected.index);
    }
    // Not in its parent's list: no place.
    s_parts = {other};
    GeometryOwnerDescription out{};
    PHYS_DescribeGeometryOwner(listedSphere, &out);
    EXPECT_EQ(out.instance, listParent);
    EXPECT_EQ(out.index, -1);
}

// A geometry of another shape or without an owner record finds nothing; an
// owner without object data leaves the answer alone.
TEST_F(GeometryOwnerTest, OtherShapesFindNothingAndOwnersWithoutDataLeaveTheAnswer) {
    Instance* plain = NewInstance();
    CollisionGeometry* plane = Geometry(0, kGeomBox, Vector(0, 0, 0), NewOwner(plain), true);
    // Retagged only after creation, so it still has its owner and body, and the shape alone can
    // empty the answer.
    plane->type = kGeomPlane;
    GeometryOwnerDescription out{plain, plain, nullptr, 4};
    PHYS_DescribeGeometryOwner(plane, &out);
    EXPECT_EQ(out.instance, nullptr);
    EXPECT_EQ(out.part, nullptr);
    EXPECT_EQ(out.body, nullptr);
    EXPECT_EQ(out.index, -1);

    Instance* bare = NewInstance();
    bare->object = nullptr;
    CollisionGeometry* box = Geometry(0, kGeomBox, Vector(0, 0, 0), NewOwner(bare), false);
    // Filled again because the plane's call cleared it; plain and 4 must survive the next call.
    out = GeometryOwnerDescription{plain, nullptr, nullptr, 4};
    PHYS_DescribeGeometryOwner(box, &out);
    EXPECT_EQ(out.instance, plain);
    EXPECT_EQ(out.index, 4);
    CollisionGeometry* ownerless = Geometry(0, kGeomBox, Vector(0, 0, 0), nullptr, false);
    // The answer still holds plain and 4 here, so null and -1 afterwards show that this call
    // cleared it.
    PHYS_DescribeGeometryOwner(ownerless, &out);
    EXPECT_EQ(out.instance, nullptr);
    EXPECT_EQ(out.index, -1);
}

}  // namespace
