/*
 * Builds, removes and reshapes the capsule an enemy collides with, and switches its model
 * geometries out of collision and back. Creation and reset derive size, offset and rotation from
 * the same tuned shape, while the pose job measures the animated segments along an axis and fits
 * the capsule between the outermost ones. The enemy record's flags tie these together: they block
 * creation, ask for a fit, remember that a fit is in place, and keep the passive and geometry
 * switches from being applied twice. A fit is undone by the reset, which the pose job calls once
 * the request is gone or the pose cannot be measured.
 */
#include "ai/enemy/collision_proxy.h"

#include <cmath>

#include "ai/enemy/enemy_anim_controller.h"
#include "ai/enemy/enemy_class.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "core/math/angles.h"
#include "core/math/quaternion.h"
#include "core/memory/allocator.h"
#include "physics/character_proxy.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/instance_physics.h"
#include "physics/vector_ops.h"
#include "world/units/object_format.h"

namespace {

constexpr float kShortest = 0.1f;  // a capsule never shrinks below this length
// Disabling remembers just one on/off bit per geometry, so a geometry switched back on gets this
// value whatever its flags were before.
constexpr uint8_t kRestoredGeomFlags = 0x46;

float Length(const Vector& a) {
    return std::sqrt(PHYS_Dot(a, a));
}
// Turned about z by the angle.
Vector Yawed(const Vector& v, float yaw) {
    const float c = std::cos(yaw), s = std::sin(yaw);
    return Vector(v.x * c - v.y * s, v.x * s + v.y * c, v.z, 0.0f);
}

// Centre of the capsule in the instance's frame, where forward is -y. The height keeps the
// capsule's lowest point at vertical for any tilt: the defaults give a length of 248 and a centre
// at 100 + 64 + 124 = 288, whose bottom is 288 - 124 - 100 = 64.
Vector ShapeOffset(const EnemyProxyShape& t, float length) {
    return Vector(0.0f, -t.forward, t.radius + t.vertical + length * std::fabs(std::cos(t.tilt)) * 0.5f, 0.0f);
}

Quaternion TiltRotation(const EnemyProxyShape& t) {
    Quaternion q;
    q.FromEuler(Vector(t.tilt, 0.0f, 0.0f));
    return q;
}

InstanceGeomList* Geometries(Instance* instance) {
    return instance->collisionGeometry;
}

}  // namespace

// Bit 35 is bit 3 of word 1. The bit must not be negative, and the array must reach its word.
bool AI_TestBit(const uint32_t* words, int32_t bit) {
    return (words[bit / 32] >> (bit % 32)) & 1u;
}

EnemyProxyShape ENEMY_GetProxyShape(Instance* instance) {
    EnemyProxyShape shape;
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    const auto* t = reinterpret_cast<const TuningProxyShape*>(ENEMY_FindProxyShapeTuning(r));
    // Without tuning the struct's own defaults stand.
    if (!t) return shape;
    shape.radius = t->radius;
    shape.height = t->height;
    shape.vertical = t->vertical;
    shape.forward = t->forward;
    shape.tilt = t->tiltDegrees * kMathRadiansPerDegree;
    shape.weight = t->weight;
    return shape;
}

void ENEMY_CreateCollisionProxy(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (r->flags & kEnemyNoProxy)) return;
    const EnemyProxyShape t = ENEMY_GetProxyShape(instance);
    // An existing proxy is reused and only set up anew; fresh memory has to be initialised first.
    if (!instance->characterProxy) {
        void* memory = MEM_Alloc(sizeof(CharacterProxy));
        if (!memory) return;
        instance->characterProxy = static_cast<CharacterProxy*>(memory);
        PHYS_InitCharacterProxy(instance->characterProxy);
    }
    CharacterProxy* proxy = instance->characterProxy;
    // The length is the straight part between the two round ends: 448 - 2 * 100 = 248 by default.
    const float length = t.height - 2.0f * t.radius;
    const float k = t.weight;
    // With the default weight of 55 the three scaled arguments are 10.3125, 1650 and 165.
    PHYS_CreateCharacterProxy(proxy, instance, t.radius, length, 3.0f * k / 16.0f, 16.0f, 30.0f * k, 3.0f * k,
                              kClassEnemy, 1);
    PHYS_SetCharacterProxyOffset(proxy, ShapeOffset(t, length));
    PHYS_SetCharacterProxyBase(proxy, instance->position);
    PHYS_SetCharacterProxyRotation(proxy, TiltRotation(t));
    PHYS_SyncCharacterProxy(proxy);
}

void ENEMY_DestroyCollisionProxy(Instance* instance) {
    CharacterProxy* proxy = instance->characterProxy;
    if (!proxy) return;
    PHYS_SuspendCharacterProxy(proxy);
    PHYS_DestroyCharacterProxyBody(proxy);
    MEM_Free(proxy);
    // The other functions here take a null pointer as having no proxy, so it must not outlive the
    // freed memory.
    instance->characterProxy = nullptr;
}

void ENEMY_DisableCollisionProxy(Instance* instance) {
    ENEMY_DestroyCollisionProxy(instance);
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->flags |= kEnemyNoProxy;
}

// The flag is set even when there is no proxy, and while it is set further calls do nothing until
// ENEMY_ResumeCollisionProxy clears it.
void ENEMY_SetCollisionProxyPassive(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (r->flags & kEnemyProxyPassive)) return;
    if (instance->characterProxy) PHYS_SetCharacterProxyPassive(instance->characterProxy);
    r->flags |= kEnemyProxyPassive;
}

void ENEMY_ResumeCollisionProxy(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !(r->flags & kEnemyProxyPassive)) return;
    if (instance->characterProxy) PHYS_ResumeCharacterProxy(instance->characterProxy);
    r->flags &= ~kEnemyProxyPassive;
}

void ENEMY_DisableGeometryCollision(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    // A second pass would find the geometries already at 0 and note them as off before, and the
    // restore would then leave them off.
    if (!r || (r->flags & kEnemyGeometryOff)) return;
    r->geometryWasOff = 0;
    // Each geometry has its bit in one word, so those from kMaxHitVolumes on are left untouched.
    if (InstanceGeomList* list = Geometries(instance))
        for (int32_t i = 0; i < list->count && i < kMaxHitVolumes; ++i) {
            CollisionGeometry* g = list->geometries[i];
            if (!g) continue;
            if (PHYS_GetGeomFlags(g) != 0)
                PHYS_SetGeomFlags(g, 0);
            else
                r->geometryWasOff |= 1u << i;
        }
    r->flags |= kEnemyGeometryOff;
}

void ENEMY_RestoreGeometryCollision(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !(r->flags & kEnemyGeometryOff)) return;
    if (InstanceGeomList* list = Geometries(instance))
        for (int32_t i = 0; i < list->count && i < kMaxHitVolumes; ++i) {
            CollisionGeometry* g = list->geometries[i];
            if (!g) continue;
            const bool wasOff = AI_TestBit(&r->geometryWasOff, i);
            // A geometry switched on in the meantime goes off again if it was off before;
            // otherwise it keeps its present flags.
            if (PHYS_GetGeomFlags(g) != 0) {
                if (wasOff) PHYS_SetGeomFlags(g, 0);
            } else if (!wasOff) {
                PHYS_SetGeomFlags(g, kRestoredGeomFlags);
            }
        }
    r->flags &= ~kEnemyGeometryOff;
}

// The proxy's contacts are gathered by its per-frame follow before the
// step (the instance matrices drive it); calling that here as well would
// drive the body twice a frame, so a new shape is only requested and that
// follow applies it within its rates.
void ENEMY_ResetCollisionProxyShape(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    CharacterProxy* proxy = instance->characterProxy;
    if (!r || !proxy) return;
    const EnemyProxyShape t = ENEMY_GetProxyShape(instance);
    const float length = t.height - 2.0f * t.radius;
    PHYS_SetCharacterProxySize(proxy, t.radius, length);
    PHYS_SetCharacterProxyOffset(proxy, ShapeOffset(t, length));
    PHYS_SetCharacterProxyRotation(proxy, TiltRotation(t));
    // With the flag cleared, the pose job does not repeat this reset every frame.
    r->flags &= ~kEnemyProxyFitted;
}

void ENEMY_RunProxyPoseJob(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    CharacterProxy* proxy = instance->characterProxy;
    // 1.
    if (!proxy) {
        // A proxy created later starts with the tuned shape, so it must not count as fitted.
        r->flags &= ~kEnemyProxyFitted;
        return;
    }
    const EnemyData* data = ENEMY_GetData(instance);
    // These types leave before any fit or reset, so the job never changes their capsule.
    if (data && (data->objectType == 5 || data->objectType == 8 || data->objectType == 9)) return;
    // 2.
    if (!(r->flags & (kEnemyFitProxy | kEnemyFitProxyBody))) {
        // The request is gone but the capsule still follows an old pose, so the tuned shape comes
        // back once.
        if (r->flags & kEnemyProxyFitted) ENEMY_ResetCollisionProxyShape(instance);
        return;
    }
    // 3.
    const ObjectModel* model =
        instance->object && instance->matrices ? OBJECT_GetModel(instance->object, instance->model) : nullptr;
    // Segment 0 is left out of the measuring below, so at least one more is needed.
    if (!model || model->segmentCount < 2) return;
    const Matrix* m = instance->matrices;
    const int32_t count = model->segmentCount;
    // 4.
    const EnemyProxyShape t = ENEMY_GetProxyShape(instance);
    const float yaw = instance->rotation.z;
    const Vector facing = Yawed(Vector(0.0f, -1.0f, 0.0f), yaw);
    const Vector e = PHYS_Add(m[1].Row(3), PHYS_Scale(facing, t.forward));
    // 5.
    float lowest = 1e30f, highest = -1e30f;
    Vector axis;
    // Here the axis is the third row of segment 1's matrix, so the capsule turns with the body.
    // The spread is the largest squared distance from that axis; at zero the segments all lie on
    // one line and the tuned shape is used.
    if (r->flags & kEnemyFitProxyBody) {
        axis = m[1].Row(2);
        axis.w = 0.0f;
        float spread = 0.0f;
        for (int32_t i = 1; i < count; ++i) {
            const Vector v = PHYS_Sub(m[i].Row(3), e);
            const float along = PHYS_Dot(v, axis);
            lowest = std::fmin(lowest, along);
            highest = std::fmax(highest, along);
            const Vector off = PHYS_Cross(axis, v);
            spread = std::fmax(spread, PHYS_Dot(off, off));
        }
        if (!(spread > 0.0f)) {
            ENEMY_ResetCollisionProxyShape(instance);
            return;
        }
    } else {
        // A tilt of 0 points straight up and one of 90 degrees along the facing; the yaw then
        // turns it with the enemy.
        axis = Yawed(Vector(0.0f, -std::sin(t.tilt), std::cos(t.tilt)), yaw);
        for (int32_t i = 1; i < count; ++i) {
            const float along = PHYS_Dot(PHYS_Sub(m[i].Row(3), e), axis);
            lowest = std::fmin(lowest, along);
            highest = std::fmax(highest, along);
        }
    }
    // 6.
    if (!(highest - lowest > 0.0f)) {
        // With no extent along the axis both ends would coincide, and the unit vector below would
        // divide by zero.
        ENEMY_ResetCollisionProxyShape(instance);
        return;
    }
    // 7.-8. In the instance's own frame.
    Vector localAxis = Yawed(axis, -yaw);
    // The two ends are the lowest and highest reach on the axis through e, taken relative to the
    // instance with its yaw removed.
    Vector a = Yawed(PHYS_Sub(PHYS_Add(e, PHYS_Scale(axis, lowest)), instance->position), -yaw);
    Vector b = Yawed(PHYS_Sub(PHYS_Add(e, PHYS_Scale(axis, highest)), instance->position), -yaw);
    // The clipping below takes a as the lower end, so a swap also flips the axis to keep it
    // pointing from a to b.
    if (a.z > b.z) {
        std::swap(a, b);
        localAxis = PHYS_Scale(localAxis, -1.0f);
    }
    Quaternion rotation;
    Quaternion::FromTwoVectors(&rotation, Vector(0.0f, 0.0f, 1.0f), localAxis);
    PHYS_SetCharacterProxyRotation(proxy, rotation);
    // 9.
    const float rad = t.radius;
    // The lowest height for the centre of a round end, so that its bottom stays at vertical: 64 +
    // 100 = 164 by default.
    const float floor = t.vertical + rad;
    const Vector unit = PHYS_Scale(PHYS_Sub(b, a), 1.0f / Length(PHYS_Sub(b, a)));
    float length;
    // With both ends above the floor, or when the flag asks for it, each end moves in by the
    // radius so the caps stop at the outermost segments: 500 apart with radius 100 gives a length
    // of 300. Ends 150 apart would give -50, so the capsule shrinks to the midpoint.
    if ((r->flags & kEnemyProxyShrinkEnds) || (b.z > floor && !(a.z < floor))) {
        length = Length(PHYS_Sub(b, a)) - 2.0f * rad;
        if (length < kShortest) {
            a = b = PHYS_Scale(PHYS_Add(a, b), 0.5f);
            length = kShortest;
        } else {
            a = PHYS_Add(a, PHYS_Scale(unit, rad));
            b = PHYS_Sub(b, PHYS_Scale(unit, rad));
        }
    } else if (b.z < floor) {
        // Even the upper end is below the floor, so what remains is almost a ball, raised to the
        // floor at b's place.
        a = b = Vector(b.x, b.y, floor, 0.0f);
        length = kShortest;
    } else {
        // a below the floor, b above it: a climbs the segment to the floor.
        const float s = (floor - a.z) / (b.z - a.z);
        // For an upright pose from 64 to 364 with the floor at 164, s is 100 / 300 and a rises to
        // 164. Only b then gives up a radius, since a is already a cap centre: the length is 200 -
        // 100 = 100 and b ends at 264, its cap reaching 364.
        a = PHYS_Add(a, PHYS_Scale(PHYS_Sub(b, a), s));
        length = Length(PHYS_Sub(b, a)) - rad;
        if (length < kShortest) {
            // Collapses onto a and not the midpoint, which keeps the lower cap on the floor.
            b = a;
            length = kShortest;
        } else {
            b = PHYS_Sub(b, PHYS_Scale(unit, rad));
        }
    }
    // 10.
    PHYS_SetCharacterProxySize(proxy, rad, length);
    // The midpoint is in the instance's frame, as ShapeOffset's result is, so a later reset can
    // simply replace it.
    PHYS_SetCharacterProxyOffset(proxy, PHYS_Scale(PHYS_Add(a, b), 0.5f));
    r->flags |= kEnemyProxyFitted;
}
