/*
 * Runs the real game physics world under a fixture and records what it tells the instances. A test
 * builds instances, wraps them in owners with optional collision items, hangs geometries on those
 * and steps the world; messages sent to an instance's handler land in one list, in order of
 * arrival. The fixture owns these records through its vectors, while the world sees only raw
 * pointers to them.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/game_world.h"
#include "physics/mass.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "tests/physics/mesh_test_kit.h"
#include "world/instance/instance.h"
#include "world/messages/message_payloads.h"
#include "world/units/object_format.h"

// The game world with instances that record the messages they are sent:
// plain records with a message handler, outside the instance pool.
class GamePhysicsTest : public testing::Test {
public:
    // amount stays 0 for codes other than the hit; data is kept as the raw value received.
    struct Heard {
        Instance* instance;
        uint32_t code;
        uint32_t data;
        float amount;  // of a hit
    };

    // The list is hooked up before the world exists, so even a message sent during creation would
    // be recorded.
    GamePhysicsTest() {
        s_heard = &heard;
        PHYS_CreateGameWorld();
    }
    // The world goes first, because its bodies and geometries point at instances and owners that
    // the member vectors free only after this body has run.
    ~GamePhysicsTest() override {
        PHYS_DestroyGameWorld();
        s_heard = nullptr;
    }

    static uint64_t Hear(Instance* instance, uint32_t code, uint32_t data) {
        float amount = 0.0f;
        // A hit's data is the address of its payload, so the amount is copied out now and a test
        // needn't follow the address later.
        if (code == 0x1000000) amount = reinterpret_cast<const HitPayload*>(uintptr_t(data))->amount;
        if (s_heard) s_heard->push_back(Heard{instance, code, data, amount});
        return 0;
    }

    Instance* NewInstance(uint32_t objectFlags = 0) {
        // Each record has its own heap block, so the pointers handed out stay valid when a later
        // push_back makes the vector grow.
        instances.push_back(std::make_unique<Instance>());
        objects.push_back(std::make_unique<ObjectData>());
        Instance* instance = instances.back().get();
        *instance = Instance{};
        *objects.back() = ObjectData{};
        objects.back()->flags = objectFlags;
        instance->object = objects.back().get();
        instance->messageHandler = Hear;
        return instance;
    }

    // A collision item of the kind with a zeroed shape: hit kind and damage
    // set for spheres and boxes.
    CollisionItem* NewItem(uint8_t kind, uint8_t hitKind = 0, int16_t damage = 0, uint8_t enable = 1,
                           uint8_t role = 0) {
        shapes.push_back(std::make_unique<uint8_t[]>(64));
        uint8_t* shape = shapes.back().get();
        for (int i = 0; i < 64; ++i) shape[i] = 0;
        if (kind == kItemSphere) {
            shape[kSphereHitKind] = hitKind;
            // Copied bytewise, since the shape is a plain byte buffer and not a typed record.
            memcpy(shape + kSphereDamage, &damage, 2);
        } else if (kind == kItemBox) {
            memcpy(shape + kBoxDamage, &damage, 2);
        }
        items.push_back(std::make_unique<CollisionItem>(CollisionItem{enable, role, kind, 3, shape}));
        return items.back().get();
    }

    GeomOwner* NewOwner(Instance* instance, CollisionItem* item = nullptr) {
        owners.push_back(std::make_unique<GeomOwner>(GeomOwner{instance, item, 0, nullptr}));
        return owners.back().get();
    }

    // A geometry of the class: on a new body of the instance when withBody,
    // else standing alone.
    CollisionGeometry* Geometry(uint8_t geomClass, uint8_t type, const Vector& at, GeomOwner* owner, bool withBody) {
        CollisionGeometry* g = PHYS_CreateGeom(g_gameWorld);
        if (withBody) {
            RigidBody* body = PHYS_CreateBody(g_gameWorld);
            MassProperties m;
            MASS_SetSphere(&m, 10.0f, 10.0f);
            PHYS_SetBodyMass(body, m);
            PHYS_SetBodyPosition(body, at);
            // Body and geometry carry different data: the body the instance itself, or null
            // without an owner, the geometry the owner.
            PHYS_SetBodyData(body, owner ? static_cast<Instance*>(owner->instance) : nullptr);
            PHYS_AttachGeom(body, g);
        } else {
            PHYS_SetGeomPosition(g, at);
        }
        // Other types keep the shape the geometry was created with.
        if (type == kGeomBox) PHYS_SetGeomBox(g, Vector(20, 20, 20));
        if (type == kGeomSphere) PHYS_SetGeomSphere(g, 10.0f);
        if (type == kGeomCapsule) PHYS_SetGeomCapsule(g, 10.0f, 20.0f);
        PHYS_SetGeomClass(g, geomClass);
        PHYS_SetGeomData(g, owner);
        return g;
    }

    // Hands the world the meshes as list 0.
    void Terrain(std::vector<KitMesh*> list) {
        std::vector<CollisionMesh*> meshes;
        for (KitMesh* m : list) meshes.push_back(m->mesh);
        PHYS_SetMeshList(g_gameWorld, 0, meshes.data(), int32_t(meshes.size()));
    }

    std::vector<Heard> HeardOf(uint32_t code) const {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.code == code) out.push_back(h);
        return out;
    }

    // Static because the handler is a plain function with no fixture to reach; null between tests,
    // when Hear drops what it gets.
    static inline std::vector<Heard>* s_heard = nullptr;
    std::vector<Heard> heard;
    std::vector<std::unique_ptr<Instance>> instances;
    std::vector<std::unique_ptr<ObjectData>> objects;
    std::vector<std::unique_ptr<uint8_t[]>> shapes;
    std::vector<std::unique_ptr<CollisionItem>> items;
    std::vector<std::unique_ptr<GeomOwner>> owners;
};

// Gives only the description; Terrain takes built meshes.
inline CollisionMeshDesc GAMETEST_Floor(float z, uint8_t mask = 1) {
    CollisionMeshDesc desc;
    KIT_AddFloorFaces(&desc, -200.0f, -200.0f, z, 100.0f, 4, mask);
    return desc;
}
