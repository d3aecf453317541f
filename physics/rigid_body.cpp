/*
 * Keeps the state of one rigid body: placement, velocities, mass, pending forces, sleep and the
 * lists hanging from it. Placement setters pass each change on to the attached geometries, while
 * mass goes through one setter that also derives the inverses the impulse code uses. Forces gather
 * in accumulators, whereas impulses change the velocities at once and are then capped. A sleeping
 * body ignores both, so callers wake it with PHYS_EnableBody first.
 */
#include "physics/rigid_body.h"

#include <cmath>
#include <cstring>

#include "core/math/angles.h"
#include "physics/collision_geometry.h"
#include "physics/mass.h"
#include "physics/physics_joint.h"
#include "physics/physics_warning.h"
#include "physics/physics_world.h"
#include "physics/vector_ops.h"

namespace {

// Each cap stands beside its square, 480 × 480 = 230400 and 1.2 × 1.2 = 1.44; change the two
// together.
constexpr float kSpeedCap = 480.0f;
constexpr float kSpeedCapSquared = 230400.0f;
constexpr float kSpinCap = 1.2f;
constexpr float kSpinCapSquared = 1.44f;

bool Sleeping(const RigidBody* body) {
    return body->flags & kBodyAsleep;
}

// Scales v so that its largest component is the cap when its length is
// above the cap; a vector whose components are all within the cap keeps its
// speed.
void Cap(Vector* v, float cap, float capSquared) {
    if (MATH_VectorLengthSquared(*v) <= capSquared) return;
    const float ax = fabsf(v->x), ay = fabsf(v->y), az = fabsf(v->z);
    const float largest = *MATH_MaxOf3(&ax, &ay, &az);
    if (largest <= cap) return;
    // With a cap of 480, (600, 300, 0) has the factor 0.8 and becomes (480, 240, 0), still about
    // 537 long. (400, 400, 0) is about 566 long but returned above, as its largest component is
    // within the cap.
    const float factor = cap / largest;
    *v = Vector(v->x * factor, v->y * factor, v->z * factor, v->w);
}

// An impulse whose velocity or spin would not be finite is refused whole:
// the caps would divide by an infinite component and leave NaN, which the
// next solve spreads through the body's island.
bool AcceptsImpulse(const RigidBody* body, const Vector& velocity, const Vector& spin) {
    if (velocity.IsFinite() && spin.IsFinite()) return true;
    // When both are not finite the warning names the velocity.
    PHYS_Warning("WARNING: Body %s refused an impulse its %s cannot hold\n", body->name,
                 velocity.IsFinite() ? "spin" : "velocity");
    return false;
}

// Geometries keep their own world placement, so this has to follow every write to the body's
// position or orientation; otherwise they stay where the body was.
void RefreshGeoms(RigidBody* body) {
    for (CollisionGeometry* g = body->geometries; g; g = g->nextInBody) PHYS_UpdateGeomTransform(g);
}

// The inverse of the symmetric tensor in rows 0 to 2, read from its
// diagonal and lower triangle.
void InvertInertia(RigidBody* body) {
    const float(&i)[4][4] = body->inertia.m;
    const float a = i[0][0], b = i[1][0], c = i[2][0], d = i[1][1], e = i[2][1], f = i[2][2];
    // Cofactors of the first row, used for the determinant and again for the result. For a
    // diagonal of 2, 4, 5 the determinant is 40 and the inverse diagonal 20/40, 10/40 and 8/40,
    // that is 0.5, 0.25 and 0.2.
    const float m00 = d * f - e * e, m01 = c * e - b * f, m02 = b * e - c * d;
    const float det = a * m00 + b * m01 + c * m02;
    // Written as a negated test so that a NaN determinant is refused too. Small tensors also fail:
    // a diagonal of three 0.02 gives 0.000008, and the previous inverse stays in use.
    if (!(det >= 0.00001f)) return;
    const float inverse = 1.0f / det;
    float(&o)[4][4] = body->inverseInertia.m;
    o[0][0] = m00 * inverse;
    o[0][1] = o[1][0] = m01 * inverse;
    o[0][2] = o[2][0] = m02 * inverse;
    o[1][1] = (a * f - c * c) * inverse;
    o[1][2] = o[2][1] = (b * c - a * e) * inverse;
    o[2][2] = (a * d - b * b) * inverse;
}

}  // namespace

// The world must not be null, as its sleep time is read. The links prev and next are left alone,
// since they tie the body into the world's lists.
void PHYS_InitBody(RigidBody* body, PhysicsWorld* world) {
    body->inverseInertia = Matrix{};
    body->position = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    body->orientation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    body->linearVelocity = body->angularVelocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    body->stepForce = body->stepTorque = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    body->forceAccumulator = body->torqueAccumulator = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    body->world = world;
    PHYS_SetBodyName(body, "NO NAME");
    body->userData = nullptr;
    body->geometries = nullptr;
    body->jointLinks = nullptr;
    body->contactLinks = nullptr;
    body->autoSleep = 1;
    body->sleepSpeed = body->sleepSpin = 0.01f;
    body->linearDamping = body->angularDamping = 0.0f;
    body->flags = 0;
    body->sleepTimer = world->sleepTime;
    body->dominance = 0;
    body->fixedDamage = -1.0f;
}

void PHYS_SetBodyMass(RigidBody* body, const MassProperties& mass) {
    if (MASS_IsValid(mass)) {
        body->mass = mass.mass;
        body->inertia = mass.inertia;
    } else {
        PHYS_Warning("WARNING: Body %s has bad mass properties\n", body->name);
        body->mass = 666.0f;
        MATH_ScaleMatrix(&body->inertia, MATH_IdentityMatrix, 66666.0f);
        body->flags |= kBodyBadMass;
    }
    // Both branches end here, so the inverses match whichever values were stored. Writing mass or
    // inertia directly would leave them out of date.
    body->inverseMass = 1.0f / body->mass;
    InvertInertia(body);
}

float PHYS_GetBodyMass(const RigidBody* body) {
    return body->mass;
}

float PHYS_GetBodyInverseMass(const RigidBody* body) {
    return body->inverseMass;
}

// Points into the body, so a later PHYS_SetBodyMass shows through it. The tensor is in body axes;
// turn a world vector into the body before multiplying.
const Matrix* PHYS_GetBodyInvInertia(const RigidBody* body) {
    return &body->inverseInertia;
}

// Each placement setter refreshes the geometries by itself, so setting position and then
// orientation walks the list twice, the first time with the old orientation.
void PHYS_SetBodyPosition(RigidBody* body, const Vector& position) {
    if (!position.IsFinite()) return;
    body->position = position;
    RefreshGeoms(body);
}

Vector PHYS_GetBodyPosition(const RigidBody* body) {
    return body->position;
}

// The caller must pass a unit quaternion: the world-to-body functions use the conjugate as the
// inverse, which holds only at length 1.
void PHYS_SetBodyQuaternion(RigidBody* body, const Quaternion& orientation) {
    if (!orientation.IsFinite()) return;
    body->orientation = orientation;
    RefreshGeoms(body);
}

Quaternion PHYS_GetBodyQuaternion(const RigidBody* body) {
    return body->orientation;
}

// The speed cap does not apply here; it acts only when an impulse is applied.
void PHYS_SetBodyLinearVel(RigidBody* body, const Vector& velocity) {
    if (velocity.IsFinite()) body->linearVelocity = velocity;
}

Vector PHYS_GetBodyLinearVel(const RigidBody* body) {
    return body->linearVelocity;
}

void PHYS_SetBodyAngularVel(RigidBody* body, const Vector& velocity) {
    if (velocity.IsFinite()) body->angularVelocity = velocity;
}

Vector PHYS_GetBodyAngularVel(const RigidBody* body) {
    return body->angularVelocity;
}

// Rotates first, then adds the position. For a body at (10, 0, 0) turned a quarter about z, local
// (1, 0, 0) becomes (10, 1, 0).
Vector PHYS_BodyPointToWorld(const RigidBody* body, const Vector& local) {
    return PHYS_Add(body->position, PHYS_Rotate(body->orientation, local));
}

Vector PHYS_BodyVectorToWorld(const RigidBody* body, const Vector& v) {
    return PHYS_Rotate(body->orientation, v);
}

// Undoes PHYS_BodyPointToWorld in reverse order: the position comes off before the rotation is
// turned back.
Vector PHYS_WorldPointToBody(const RigidBody* body, const Vector& point) {
    return PHYS_Rotate(PHYS_Conjugate(body->orientation), PHYS_Sub(point, body->position));
}

Vector PHYS_WorldVectorToBody(const RigidBody* body, const Vector& v) {
    return PHYS_Rotate(PHYS_Conjugate(body->orientation), v);
}

// Linear velocity plus spin × offset from the centre of mass. With a spin of (0, 0, 0.5) and an
// offset of (2, 0, 0), the turning adds (0, 1, 0).
Vector PHYS_GetBodyPointVelocity(const RigidBody* body, const Vector& point) {
    return PHYS_Add(body->linearVelocity, PHYS_Cross(body->angularVelocity, PHYS_Sub(point, body->position)));
}

Vector PHYS_GetBodyLocalPointVelocity(const RigidBody* body, const Vector& local) {
    // The rotated local point already is the offset from the centre of mass, so the position is
    // not needed.
    return PHYS_Add(body->linearVelocity, PHYS_Cross(body->angularVelocity, PHYS_Rotate(body->orientation, local)));
}

void PHYS_AddBodyForce(RigidBody* body, const Vector& force) {
    if (!force.IsFinite() || Sleeping(body)) return;
    body->forceAccumulator = PHYS_Add(body->forceAccumulator, force);
}

void PHYS_AddBodyTorque(RigidBody* body, const Vector& torque) {
    if (!torque.IsFinite() || Sleeping(body)) return;
    body->torqueAccumulator = PHYS_Add(body->torqueAccumulator, torque);
}

void PHYS_AddBodyForceAtPoint(RigidBody* body, const Vector& force, const Vector& point) {
    // All checks come before the first write, so the force and its torque are added together or
    // not at all.
    if (!force.IsFinite() || !point.IsFinite() || Sleeping(body)) return;
    body->forceAccumulator = PHYS_Add(body->forceAccumulator, force);
    // Offset × force: (0, 0, 10) applied at offset (2, 0, 0) adds the torque (0, -20, 0).
    body->torqueAccumulator = PHYS_Add(body->torqueAccumulator, PHYS_Cross(PHYS_Sub(point, body->position), force));
}

void PHYS_ApplyBodyImpulse(RigidBody* body, const Vector& impulse) {
    if (!impulse.IsFinite() || Sleeping(body)) return;
    // Worked out aside and stored only once accepted. A finite impulse can still overflow: 1e38
    // times an inverse mass of 10 exceeds the float range.
    const Vector velocity = PHYS_Add(body->linearVelocity, PHYS_Scale(impulse, body->inverseMass));
    if (!AcceptsImpulse(body, velocity, body->angularVelocity)) return;
    body->linearVelocity = velocity;
    Cap(&body->linearVelocity, kSpeedCap, kSpeedCapSquared);
}

void PHYS_ApplyBodyImpulseAtPoint(RigidBody* body, const Vector& impulse, const Vector& point) {
    if (!impulse.IsFinite() || !point.IsFinite() || Sleeping(body)) return;
    const Vector velocity = PHYS_Add(body->linearVelocity, PHYS_Scale(impulse, body->inverseMass));
    // The inverse inertia is in body axes, so the angular impulse is turned into the body,
    // multiplied there, and the resulting spin turned back to world axes before it is added.
    const Vector local =
        PHYS_Rotate(PHYS_Conjugate(body->orientation), PHYS_Cross(PHYS_Sub(point, body->position), impulse));
    Vector spin;
    body->inverseInertia.MulDirection(&spin, local);
    const Vector angular = PHYS_Add(body->angularVelocity, PHYS_Rotate(body->orientation, spin));
    // Judges both results before either is stored, so a refused impulse changes neither velocity
    // nor spin.
    if (!AcceptsImpulse(body, velocity, angular)) return;
    body->linearVelocity = velocity;
    body->angularVelocity = angular;
    Cap(&body->linearVelocity, kSpeedCap, kSpeedCapSquared);
    if (!(body->flags & kBodyNoSpinCap)) Cap(&body->angularVelocity, kSpinCap, kSpinCapSquared);
}

void PHYS_SetBodyLinearDamping(RigidBody* body, float damping) {
    body->linearDamping = damping;
}

float PHYS_GetBodyLinearDamping(const RigidBody* body) {
    return body->linearDamping;
}

void PHYS_SetBodyAngularDamping(RigidBody* body, float damping) {
    body->angularDamping = damping;
}

float PHYS_GetBodyAngularDamping(const RigidBody* body) {
    return body->angularDamping;
}

void PHYS_SetBodySleepParams(RigidBody* body, const BodySleepParams& params) {
    body->sleepSpeed = params.sleepSpeed;
    body->sleepSpin = params.sleepSpin;
    body->autoSleep = params.autoSleep;
}

// Also restarts the timer of a body that is already awake, giving it the full sleep time again.
void PHYS_EnableBody(RigidBody* body) {
    body->flags &= ~kBodyAsleep;
    body->sleepTimer = body->world->sleepTime;
}

// Forces already accumulated are not cleared here; new ones are ignored until PHYS_EnableBody.
void PHYS_DisableBody(RigidBody* body) {
    body->flags |= kBodyAsleep;
    body->sleepTimer = 0.0f;
}

// Disabled means asleep here; a body set aside by PHYS_DeactivateBody is not reported.
bool PHYS_IsBodyDisabled(const RigidBody* body) {
    return Sleeping(body);
}

void PHYS_ActivateBody(RigidBody* body) {
    body->flags &= ~kBodyInactive;
}

// A separate flag from sleep: an inactive body that is awake still accepts forces and impulses.
void PHYS_DeactivateBody(RigidBody* body) {
    body->flags |= kBodyInactive;
}

void PHYS_SetBodyDominance(RigidBody* body, int32_t dominance) {
    body->dominance = dominance;
}

int32_t PHYS_GetBodyDominance(const RigidBody* body) {
    return body->dominance;
}

void PHYS_SetBodyDamageSwitch(RigidBody* body, uint8_t on) {
    body->damageSwitch = on;
}

uint8_t PHYS_GetBodyDamageSwitch(const RigidBody* body) {
    return body->damageSwitch;
}

void PHYS_SetBodyDamageSpeed(RigidBody* body, float speed) {
    body->damageSpeed = speed;
}

float PHYS_GetBodyDamageSpeed(const RigidBody* body) {
    return body->damageSpeed;
}

void PHYS_SetBodyFixedDamage(RigidBody* body, float damage) {
    body->fixedDamage = damage;
}

float PHYS_GetBodyFixedDamage(const RigidBody* body) {
    return body->fixedDamage;
}

void PHYS_SetBodyName(RigidBody* body, const char* name) {
    // Stops after 32 characters, so an overlong name is never scanned to its end. A name of 5
    // characters gets its terminator at index 5; one of 40 fills all 32 bytes and the last is then
    // overwritten, leaving 31.
    const size_t length = strnlen(name, sizeof body->name);
    memcpy(body->name, name, length);
    if (length < sizeof body->name) body->name[length] = '\0';
    body->name[sizeof body->name - 1] = '\0';
}

const char* PHYS_GetBodyName(const RigidBody* body) {
    return body->name;
}

// Only the pointer is kept; nothing here reads or frees what it points to.
void PHYS_SetBodyData(RigidBody* body, void* data) {
    body->userData = data;
}

void* PHYS_GetBodyData(const RigidBody* body) {
    return body->userData;
}

CollisionGeometry* PHYS_GetBodyFirstGeom(const RigidBody* body) {
    return body->geometries;
}

// The body is not consulted. When detaching during a walk, fetch the next geometry first, because
// PHYS_DetachGeom clears nextInBody.
CollisionGeometry* PHYS_GetNextBodyGeom(const RigidBody*, const CollisionGeometry* geometry) {
    return geometry ? geometry->nextInBody : nullptr;
}

void PHYS_DetachGeom(RigidBody* body, CollisionGeometry* geometry) {
    // Walks the pointers that lead to each geometry rather than the geometries, so removing the
    // first needs no special case. A geometry not in the list keeps its body and next untouched.
    // The geometry itself is not destroyed.
    for (CollisionGeometry** link = &body->geometries; *link; link = &(*link)->nextInBody) {
        if (*link != geometry) continue;
        *link = geometry->nextInBody;
        geometry->body = nullptr;
        geometry->nextInBody = nullptr;
        return;
    }
}

void PHYS_AddJointLink(RigidBody* body, JointLink* link) {
    // Overwrites the link's old next, so the link must not be in a list already; adding the one at
    // the front again would make it point to itself.
    link->next = body->jointLinks;
    body->jointLinks = link;
}

void PHYS_RemoveJointLink(RigidBody* body, JointLink* link) {
    // The same walk as in PHYS_DetachGeom; a link that is not found keeps its next.
    for (JointLink** at = &body->jointLinks; *at; at = &(*at)->next) {
        if (*at != link) continue;
        *at = link->next;
        link->next = nullptr;
        return;
    }
}
