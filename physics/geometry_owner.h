#pragma once
#include <cstdint>

struct CollisionGeometry;
struct Instance;
struct RigidBody;

// What a touched geometry belongs to. A part of another instance (a
// light-weight instance) names its owner as the instance, itself as the
// part and, when the owner keeps a list of its parts, its place in that
// list (-1 otherwise).
struct GeometryOwnerDescription {
    Instance* instance;
    Instance* part;
    RigidBody* body;
    int32_t index;
};

// Boxes, capsules and spheres whose owner is an instance with object data
// fill `out`; a geometry without an owner record or of another shape gives
// nothing found; an owner without object data leaves `out` as it was.
void PHYS_DescribeGeometryOwner(const CollisionGeometry* geometry, GeometryOwnerDescription* out);

// Which owners keep a list of their parts (queries 317 and 318): the
// objects layer knows its families and registers the test. Without one no
// owner keeps a list.
using PhysPartListTest = bool (*)(const Instance* owner);
void PHYS_SetPartListTest(PhysPartListTest test);
