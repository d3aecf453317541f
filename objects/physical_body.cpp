#include "objects/physical_body.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/math/euler.h"
#include "core/memory/allocator.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/game_world.h"
#include "physics/mass.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "platform/host/host.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance.h"
#include "world/messages/message_payloads.h"
#include "world/units/object_format.h"

namespace {

constexpr uint32_t kMessagePhysics = 0x800083;
constexpr float kMassWhenNone = 666.0f;

// The object's class data while it has a body: the geometry's owner record
// and whether the body slept at the last look.
struct BodyRecord {
    GeomOwner owner;
    bool asleep;
};

const char* NameOf(const Instance* instance) {
    return instance->object && instance->object->name ? instance->object->name.Get() : "?";
}

// The first box item of model 0's collision list.
CollisionItem* BoxItem(const Instance* instance) {
    const CollisionListHeader* lists = instance->collisionLists;
    if (!lists || instance->object->modelCount < 1) return nullptr;
    CollisionItem* items = reinterpret_cast<CollisionItem*>(lists[0].entries.Get());
    for (int32_t i = 0; i < lists[0].count; ++i)
        if (items[i].kind == kItemBox && items[i].shape) return &items[i];
    return nullptr;
}

Vector ReadVector(const uint8_t* at) {
    float f[3];
    memcpy(f, at, sizeof f);
    return Vector(f[0], f[1], f[2]);
}

void Print(const char* format, const char* name, const Vector& a, const Vector& b) {
    char text[192];
    snprintf(text, sizeof text, format, name, a.x, a.y, a.z, b.x, b.y, b.z);
    HOST_DebugOutput(text);
}

bool NearZero(const Vector& v) {
    return Vector(v.x, v.y, v.z).IsNearZero();
}

uint64_t BodyMessage(Instance* instance, uint32_t code, uint32_t payload) {
    RigidBody* body = instance->physicsBody;
    if (code != kMessagePhysics || !body) return 0;
    const MessageScratch* push = MSG_ScratchOf(payload);
    if (!push) return 0;
    const Vector position = PHYS_GetBodyPosition(body);
    const Vector at = NearZero(push->point) ? position : push->point;
    PHYS_EnableBody(body);
    const char* name = NameOf(instance);
    if (!NearZero(push->vecA)) {
        PHYS_ApplyBodyImpulseAtPoint(body, push->vecA, at);
        Print("Physics push: %s impulse (%.1f, %.1f, %.1f) at (%.1f, %.1f, %.1f)\n", name, push->vecA, at);
    }
    if (!NearZero(push->vecB)) {
        PHYS_AddBodyForceAtPoint(body, push->vecB, at);
        Print("Physics push: %s force (%.1f, %.1f, %.1f) at (%.1f, %.1f, %.1f)\n", name, push->vecB, at);
    }
    if (!NearZero(push->vecC)) {
        PHYS_AddBodyTorque(body, push->vecC);
        Print("Physics push: %s torque (%.1f, %.1f, %.1f) at (%.1f, %.1f, %.1f)\n", name, push->vecC, at);
    }
    if (BodyRecord* record = static_cast<BodyRecord*>(instance->classData)) record->asleep = false;
    return 0;
}

}  // namespace

bool PHYSOB_CreateBoxBody(Instance* instance) {
    PhysicsWorld* world = g_gameWorld;
    CollisionItem* item = world ? BoxItem(instance) : nullptr;
    if (!item) return false;
    const uint8_t* shape = item->shape;
    int32_t storedMass;
    memcpy(&storedMass, shape + kBoxMass, 4);
    const float mass = storedMass > 0 ? float(storedMass) : kMassWhenNone;
    const Vector sides = ReadVector(shape + kBoxSides);
    BodyRecord* record = static_cast<BodyRecord*>(MEM_Alloc(sizeof(BodyRecord)));
    if (!record) return false;
    RigidBody* body = PHYS_CreateBody(world);
    CollisionGeometry* geometry = body ? PHYS_CreateGeom(world) : nullptr;
    if (!geometry) {
        if (body) PHYS_DestroyBody(world, body);
        MEM_Free(record);
        return false;
    }
    *record = BodyRecord{GeomOwner{instance, item, 0, nullptr}, false};
    MassProperties m;
    MASS_SetBox(&m, mass, sides);
    PHYS_SetBodyMass(body, m);
    PHYS_SetBodyName(body, NameOf(instance));
    PHYS_SetBodyData(body, instance);
    PHYS_SetBodyPosition(body, instance->position);
    PHYS_AttachGeom(body, geometry);
    PHYS_SetGeomBox(geometry, sides);
    PHYS_SetGeomClass(geometry, kClassProp);
    PHYS_SetGeomData(geometry, &record->owner);
    instance->physicsBody = body;
    instance->classData = record;
    instance->processHandler = PHYSOB_FollowBody;
    instance->messageHandler = BodyMessage;
    return true;
}

void PHYSOB_DestroyBody(Instance* instance) {
    RigidBody* body = instance->physicsBody;
    if (!body) return;
    if (g_gameWorld) PHYS_DestroyBody(g_gameWorld, body);
    instance->physicsBody = nullptr;
    MEM_Free(instance->classData);
    instance->classData = nullptr;
}

void PHYSOB_FollowBody(Instance* instance, GameTracker*) {
    RigidBody* body = instance->physicsBody;
    BodyRecord* record = static_cast<BodyRecord*>(instance->classData);
    if (!body || !record) return;
    instance->position = PHYS_GetBodyPosition(body);
    Matrix turn;
    turn.FromQuaternion(PHYS_GetBodyQuaternion(body));
    MATH_MatrixToEuler(&instance->rotation, turn, 21);
    const bool asleep = PHYS_IsBodyDisabled(body);
    if (asleep && !record->asleep)
        Print("Physics rest: %s at (%.1f, %.1f, %.1f)\n", NameOf(instance), instance->position, Vector());
    record->asleep = asleep;
}
