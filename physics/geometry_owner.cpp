/*
 * Answers which instance, part and body a touched collision geometry belongs to, starting from the
 * owner record in its user data. A light-weight instance with a parent is reported as a part of
 * that parent. Its place in the parent's list is looked up through two queries, but just for
 * owners the registered test accepts.
 */
#include "physics/geometry_owner.h"

#include "core/memory/ptr32.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"

namespace {

constexpr uint32_t kQueryPartListCount = 317;
constexpr uint32_t kQueryPartListAddress = 318;

PhysPartListTest s_keepsPartList = nullptr;

// The place of a part in its owner's list, -1 when it is not there.
int32_t PartIndex(Instance* owner, const Instance* part) {
    const int64_t count = int64_t(INSTANCE_Query(owner, kQueryPartListCount));
    // The query's answer is itself the address of an array of 32-bit pointers.
    const Ptr32<Instance>* list =
        reinterpret_cast<const Ptr32<Instance>*>(static_cast<uintptr_t>(INSTANCE_Query(owner, kQueryPartListAddress)));
    if (!list) return -1;
    for (int64_t i = 0; i < count; ++i)
        if (list[i].Get() == part) return int32_t(i);
    return -1;
}

}  // namespace

void PHYS_SetPartListTest(PhysPartListTest test) {
    s_keepsPartList = test;
}

void PHYS_DescribeGeometryOwner(const CollisionGeometry* geometry, GeometryOwnerDescription* out) {
    const GeomOwner* owner = geometry ? static_cast<const GeomOwner*>(geometry->userData) : nullptr;
    if (!owner ||
        (geometry->type != kGeomBox && geometry->type != kGeomCapsule && geometry->type != kGeomSphere)) {
        *out = GeometryOwnerDescription{nullptr, nullptr, nullptr, -1};
        return;
    }
    Instance* instance = owner->instance.Get();
    if (!instance || !instance->object) return;
    if (!(instance->flags & INSTANCE_FLAG_LITE) || !instance->parent) {
        *out = GeometryOwnerDescription{instance, nullptr, instance->physicsBody, -1};
        return;
    }
    Instance* parent = instance->parent;
    // A part's own body comes first; without one the owner's body is reported, which may be null
    // too.
    RigidBody* body = instance->physicsBody ? instance->physicsBody : parent->physicsBody;
    const int32_t index = s_keepsPartList && s_keepsPartList(parent) ? PartIndex(parent, instance) : -1;
    *out = GeometryOwnerDescription{parent, instance, body, index};
}
