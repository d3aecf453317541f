/*
 * Moves a character's capsule in one of two ways. The per-frame update eases the stored size, turn
 * and offset towards the requests, works out the target from base, yaw and offset, and sets the
 * joint motors to pull the body there during the step. The kinematic move places the body itself,
 * starting from the position the update recorded, so the update has to run first. It collects
 * contact planes, solves for a push that satisfies them and looks again at the new place. Both
 * ways reset and fill the same contact array.
 */
#include "physics/character_proxy.h"

#include <algorithm>
#include <cmath>

#include "physics/collision_geometry.h"
#include "physics/contact.h"
#include "physics/coupled_joints.h"
#include "physics/game_world.h"
#include "physics/instance_physics.h"
#include "physics/line_probes.h"
#include "physics/mass.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/vector_ops.h"
#include "world/game_tracker.h"

namespace {

constexpr float kLargest = 3.4028235e38f;
constexpr float kRadiusRate = 20.0f;
constexpr float kLengthRate = 40.0f;
constexpr float kTurnRate = 0.2f;
constexpr float kOffsetRate = 20.0f;
constexpr float kLongestDrive = 2.0f;
constexpr float kGravityCancel = 3.0f;
constexpr float kInertiaScale = 100.0f;
constexpr uint8_t kProxyGeomFlags = 0x2F;
constexpr uint8_t kPassiveGeomFlags = 0x04;
// The kinematic move.
constexpr int32_t kPlanes = 20;
// A pass collects the contacts where the last one put the capsule; the move
// ends once a pass finds nothing new there. A place still unsettled after
// the last pass was never looked at, and the proxy stays where it began.
constexpr int32_t kPasses = 6;
constexpr int32_t kSweeps = 100;
constexpr int32_t kProbes = 20;
// A plane lets the capsule rest 2 units deep in it, so what it leans on still counts as touched
// after the move.
constexpr float kSkin = 2.0f;
constexpr float kSameNormal = 0.99f;
constexpr float kGeomPushLimit = 500.0f;
constexpr float kSettled = 1.0f;

float FrameFactor() {
    return g_gameTracker.timeMult;
}

Quaternion YawRotation(float yaw) {
    Quaternion q;
    q.FromAxisAngle(Vector(0.0f, 0.0f, 1.0f), yaw);
    return q;
}

// The target and the capsule's turn from the current yaw, offset and
// orientation.
void PlaceTarget(CharacterProxy* p) {
    const Quaternion q = YawRotation(p->yaw);
    p->target = PHYS_Add(p->base, PHYS_Rotate(q, p->offset));
    if (!p->geometry) return;
    Quaternion turned;
    MATH_QuaternionMultiply(&turned, q, p->orientation);
    turned.Normalize();
    // The turn goes on the geometry and not on the body, which the kinematic move sets to no
    // rotation.
    PHYS_SetGeomLocalQuaternion(p->geometry, turned);
}

// Lands exactly on the wanted value, which is what lets the caller's inequality test end the
// easing. From 30 to 75 in steps of 20 it gives 50, 70 and 75.
float Toward(float current, float wanted, float step) {
    if (wanted > current) return std::min(current + step, wanted);
    return std::max(current - step, wanted);
}

// Exact equality is enough because TurnOrientation copies the request once it is within reach.
bool SameOrientation(const Quaternion& a, const Quaternion& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

void TurnOrientation(CharacterProxy* p, float f) {
    if (SameOrientation(p->orientation, p->requestedOrientation)) return;
    Quaternion change;
    MATH_QuaternionMultiply(&change, p->requestedOrientation, PHYS_Conjugate(p->orientation));
    // A quaternion and its negative are the same rotation. Making w positive picks the shorter way
    // round and keeps the angle within half a turn.
    if (change.w < 0.0f) change = Quaternion(-change.x, -change.y, -change.z, -change.w);
    // The angle from the sine and cosine of its half: acos of a w rounded
    // past 1 would be no number.
    const Vector axis(change.x, change.y, change.z);
    const float sine = std::sqrt(PHYS_LengthSquared(axis));
    const float angle = 2.0f * std::atan2(sine, change.w);
    const float reach = kTurnRate * f;
    // A zero sine leaves no axis to turn about, so the request is taken as it is.
    if (sine == 0.0f || (angle >= -reach && angle <= reach)) {
        p->orientation = p->requestedOrientation;
        return;
    }
    Quaternion step;
    step.FromAxisAngle(axis, angle > 0.0f ? reach : -reach);
    Quaternion turned;
    MATH_QuaternionMultiply(&turned, step, p->orientation);
    turned.Normalize();
    p->orientation = turned;
}

void MoveOffset(CharacterProxy* p, float f) {
    const Vector d = PHYS_Sub(p->requestedOffset, p->offset);
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return;
    const float distance = std::sqrt(PHYS_LengthSquared(d));
    const float reach = kOffsetRate * f;
    // Goes straight towards the request: 50 away with f = 1 the reach is 20, so 0.4 of the
    // difference is added.
    p->offset = distance <= reach ? p->requestedOffset : PHYS_Add(p->offset, PHYS_Scale(d, reach / distance));
}

void SetMotorLimits(PhysicsJoint* joint, float limit) {
    for (int32_t axis = 0; axis < 3; ++axis) PHYS_SetJointMotorMaxForce(joint, axis, limit);
}

// Rewrites a point as if the proxy were its second geometry: the normal points from the other side
// towards the proxy, and the velocity is the proxy's relative to it. A point that lists the proxy
// first has both negated. A null other is what the move takes for terrain.
ProxyContact ContactOf(const CharacterProxy* p, const ContactPoint& point) {
    const bool first = point.firstGeometry == p->geometry;
    ProxyContact c;
    c.normal = first ? PHYS_Neg(point.normal) : point.normal;
    c.position = point.position;
    c.velocity = first ? PHYS_Neg(point.relativeVelocity) : point.relativeVelocity;
    c.separation = point.depth;
    c.other = first ? point.secondGeometry : point.firstGeometry;
    c.surface = point.face;
    c.mesh = point.mesh;
    c.meshList = point.mesh ? point.meshList : -1;
    return c;
}

// One plane of the kinematic move: n·X ≥ d for the proxy's position X.
struct MovePlane {
    Vector normal;
    float offset;
    float targetTerm;  // d − n·T
    float push;
    float limit;
    bool terrain;
};

void SetPlane(MovePlane* plane, const Vector& n, const Vector& at, float depth, const Vector& target, bool terrain) {
    plane->normal = n;
    // The depth is negative while the shapes overlap. With n·at = 100 and a depth of -5 the offset
    // is 103, so the capsule has to move out by 3 and ends 2 deep.
    plane->offset = PHYS_Dot(n, at) - depth - kSkin;
    plane->targetTerm = plane->offset - PHYS_Dot(n, target);
    plane->limit = terrain ? kLargest : kGeomPushLimit;
    plane->terrain = terrain;
}

// Adds the points found at P as planes; answers whether any plane was
// added or replaced.
bool CollectPlanes(CharacterProxy* p, MovePlane* planes, const Vector& at) {
    // planes[k] and p->contacts[k] describe the same contact and share contactCount, so they are
    // written together. The caller has to put the body at this place before the call, since the
    // planes are measured from it.
    ContactPoint points[kPlanes];
    const int32_t found = PHYS_GetGeomContacts(g_gameWorld, points, kPlanes, p->geometry);
    bool changed = false;
    for (int32_t i = 0; i < found && p->contactCount < kPlanes; ++i) {
        const ProxyContact c = ContactOf(p, points[i]);
        const bool terrain = c.other == nullptr;
        int32_t same = -1;
        for (int32_t k = 0; k < p->contactCount && same < 0; ++k) {
            // A geometry's point does not merge into a terrain plane, which has no real push limit
            // and takes part in the last solve. A terrain point may take over a geometry's plane.
            if (!terrain && p->contacts[k].other == nullptr) continue;
            if (PHYS_Dot(planes[k].normal, c.normal) > kSameNormal) same = k;
        }
        if (same >= 0) {
            // Less than 1 unit deeper counts as the contact already known, so small differences do
            // not keep the move from settling. A stored -2 is replaced by -3.5 but not by -2.5.
            if (!(c.separation + 1.0f < p->contacts[same].separation)) continue;
            SetPlane(&planes[same], c.normal, at, c.separation, p->target, terrain);
            p->contacts[same] = c;
        } else {
            MovePlane& plane = planes[p->contactCount];
            SetPlane(&plane, c.normal, at, c.separation, p->target, terrain);
            // A replaced plane keeps its push as the next solve's starting value; a new one starts
            // from nothing.
            plane.push = 0.0f;
            p->contacts[p->contactCount++] = c;
        }
        changed = true;
    }
    return changed;
}

// Gauss-Seidel over the planes' pushes: the smallest push F with every
// n·(T + F) ≥ d within the limits. Only the terrain planes when
// terrainOnly; the others keep their pushes.
Vector SweepPlanes(MovePlane* planes, int32_t count, bool terrainOnly) {
    Vector f(0.0f, 0.0f, 0.0f);
    // f has to equal the sum of normal times push throughout, so it is rebuilt from the pushes the
    // last solve left.
    for (int32_t k = 0; k < count; ++k) f = PHYS_Add(f, PHYS_Scale(planes[k].normal, planes[k].push));
    for (int32_t sweep = 0; sweep < kSweeps; ++sweep) {
        float largest = 0.0f;
        for (int32_t k = 0; k < count; ++k) {
            MovePlane& plane = planes[k];
            if (terrainOnly && !plane.terrain) continue;
            // What this plane must push once the others have done their share; adding its own push
            // back takes it out of f. For a single wall with targetTerm 5 the first sweep sets 5
            // and the second wants 5 - 5 + 5 = 5, so the loop ends. The clamp at 0 lets a plane
            // push but not pull.
            const float wanted = plane.targetTerm - PHYS_Dot(plane.normal, f) + plane.push;
            const float push = std::clamp(wanted, 0.0f, plane.limit);
            f = PHYS_Add(f, PHYS_Scale(plane.normal, push - plane.push));
            largest = std::max(largest, push - plane.push);
            plane.push = push;
        }
        if (largest < kSettled) break;
    }
    return f;
}

// What another character or a prop presses on her cannot push her into the
// level: where the planes disagree (an enemy squeezing her into a corner),
// a last solve of the terrain planes alone has the final word.
Vector SolvePlanes(MovePlane* planes, int32_t count) {
    // The returned vector is dropped, but the pushes stay in the planes and the second solve
    // starts from them.
    SweepPlanes(planes, count, false);
    return SweepPlanes(planes, count, true);
}

// The end point, pulled back before what the line from P0 meets; false when
// every probe hits.
bool ClearPath(const CharacterProxy* p, const Vector& from, Vector* to) {
    // A hit moves the end to half a radius off what was met, and the next probe runs from the same
    // start again, because the line to the new end may meet something else.
    for (int32_t i = 0; i < kProbes; ++i) {
        ProbeResult probe{};
        probe.start = from;
        probe.end = *to;
        PHYS_LineProbe(kProbeMaskCharacter, &probe, p->owner.instance);
        if (probe.kind == 0) return true;
        *to = PHYS_Add(probe.end, PHYS_Scale(probe.normal, p->radius * 0.5f));
    }
    return false;
}

}  // namespace

// Has to run before the first PHYS_CreateCharacterProxy, which destroys whatever these pointers
// name. The other fields stay unset.
void PHYS_InitCharacterProxy(CharacterProxy* proxy) {
    proxy->owner = GeomOwner{nullptr, nullptr, 0, nullptr};
    proxy->body = nullptr;
    proxy->geometry = nullptr;
    proxy->joint = nullptr;
}

void PHYS_CreateCharacterProxy(CharacterProxy* p, Instance* instance, float radius, float length, float mass,
                               float spare, float freeForce, float contactForce, uint8_t geomClass, int32_t dominance) {
    p->mass = mass;
    p->radius = p->requestedRadius = radius;
    p->length = p->requestedLength = length;
    p->spare = spare;
    p->freeForce = freeForce;
    p->contactForce = contactForce;
    p->offset = p->requestedOffset = Vector(0.0f, 0.0f, 0.0f);
    p->orientation = p->requestedOrientation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    p->yaw = p->requestedYaw = 0.0f;
    p->target = p->base = p->lastPosition = Vector(0.0f, 0.0f, 0.0f);
    p->velocityScale = 1.0f;
    // The owner holds the record's own address, so a record copied elsewhere would still point
    // back to the old place.
    p->owner = GeomOwner{instance, nullptr, 0, p};
    p->closest = 0.0f;
    p->contactCount = 0;
    p->suspended = false;

    PhysicsWorld* world = g_gameWorld;
    if (world) {
        if (p->geometry) PHYS_DestroyGeom(world, p->geometry);
        if (p->joint) PHYS_DestroyJoint(world, p->joint);
        if (p->body) PHYS_DestroyBody(world, p->body);
    }
    p->geometry = nullptr;
    p->joint = nullptr;
    p->body = nullptr;
    if (!world) return;

    CollisionGeometry* g = PHYS_CreateGeom(world);
    if (!g) return;
    PHYS_SetGeomCapsule(g, radius, length);
    // A half turn about x, which leaves the capsule's axis along z. PlaceTarget replaces it later.
    PHYS_SetGeomLocalQuaternion(g, Quaternion(1.0f, 0.0f, 0.0f, 0.0f));
    PHYS_SetGeomData(g, &p->owner);
    PHYS_SetGeomFriction(g, 0.0f);
    PHYS_SetGeomBounce(g, 0.0f);
    PHYS_SetGeomClass(g, geomClass);
    PHYS_SetGeomFlags(g, kProxyGeomFlags);
    p->geometry = g;

    RigidBody* body = PHYS_CreateBody(world);
    if (!body) {
        // The geometry is not attached yet, so it is destroyed by itself here. After the
        // attachment the failure path destroys the body alone.
        PHYS_DestroyGeom(world, g);
        p->geometry = nullptr;
        return;
    }
    MassProperties m;
    MASS_SetCapsule(&m, mass, radius, length);
    // A hundred times the capsule's own inertia makes contacts turn the body far less, while its
    // mass stays as given.
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) m.inertia.m[r][c] *= kInertiaScale;
    PHYS_SetBodyMass(body, m);
    PHYS_AttachGeom(body, g);
    PHYS_SetBodyLinearDamping(body, 0.0f);
    PHYS_SetBodyAngularDamping(body, 0.0f);
    PHYS_SetBodyData(body, instance);
    if (instance) PHYS_NameInstanceBody(body, instance);
    PHYS_SetBodySleepParams(body, BodySleepParams{0.5f, 0.01f, 0});
    PHYS_SetBodyDominance(body, dominance);
    PHYS_SetBodyDamageSwitch(body, 0);
    PHYS_SetBodyDamageSpeed(body, 0.0f);
    p->body = body;

    PhysicsJoint* joint = PHYS_CreateJoint(world);
    if (!joint) {
        PHYS_DestroyBody(world, body);
        p->body = nullptr;
        p->geometry = nullptr;
        return;
    }
    PHYS_InitAngularJoint(joint, nullptr, body, PHYS_GetBodyPosition(body));
    for (int32_t axis = 0; axis < 3; ++axis) {
        PHYS_EnableJointMotor(joint, axis, true);
        PHYS_SetJointMotorMaxForce(joint, axis, freeForce);
    }
    p->joint = joint;
}

void PHYS_DestroyCharacterProxyBody(CharacterProxy* p) {
    // Without a world nothing changes, not even the pointers. Otherwise all three are cleared
    // together, since a create would try to destroy one left behind.
    if (!p->body || !g_gameWorld) return;
    PHYS_DestroyBody(g_gameWorld, p->body);
    p->body = nullptr;
    p->geometry = nullptr;
    p->joint = nullptr;
}

void PHYS_SetCharacterProxySize(CharacterProxy* p, float radius, float length) {
    p->requestedRadius = radius;
    p->requestedLength = length;
}

void PHYS_SetCharacterProxyOffset(CharacterProxy* p, const Vector& offset) {
    p->requestedOffset = offset;
}

void PHYS_SetCharacterProxyYaw(CharacterProxy* p, float yaw) {
    p->requestedYaw = yaw;
}

void PHYS_SetCharacterProxyRotation(CharacterProxy* p, const Quaternion& orientation) {
    p->requestedOrientation = orientation;
}

// Like the yaw, the base is not eased: the next update or sync uses it in full.
void PHYS_SetCharacterProxyBase(CharacterProxy* p, const Vector& base) {
    p->base = base;
}

void PHYS_SyncCharacterProxy(CharacterProxy* p) {
    p->radius = p->requestedRadius;
    p->length = p->requestedLength;
    p->orientation = p->requestedOrientation;
    p->yaw = p->requestedYaw;
    p->offset = p->requestedOffset;
    if (p->geometry) {
        PHYS_SetGeomCapsuleRadius(p->geometry, p->radius);
        PHYS_SetGeomCapsuleLength(p->geometry, p->length);
    }
    // Has to follow the assignments above, which it reads, and come before the body is placed.
    // lastPosition keeps its old value until the next update.
    PlaceTarget(p);
    if (p->body) PHYS_SetBodyPosition(p->body, p->target);
}

void PHYS_UpdateCharacterProxy(CharacterProxy* p) {
    const float f = FrameFactor();
    if (p->requestedRadius != p->radius) {
        p->radius = Toward(p->radius, p->requestedRadius, kRadiusRate * f);
        if (p->geometry) PHYS_SetGeomCapsuleRadius(p->geometry, p->radius);
    }
    if (p->requestedLength != p->length) {
        p->length = Toward(p->length, p->requestedLength, kLengthRate * f);
        if (p->geometry) PHYS_SetGeomCapsuleLength(p->geometry, p->length);
    }
    TurnOrientation(p, f);
    MoveOffset(p, f);
    p->yaw = p->requestedYaw;
    PlaceTarget(p);

    if (!p->body) return;
    const Vector at = PHYS_GetBodyPosition(p->body);
    p->lastPosition = at;
    // A long frame is driven as if it lasted 2 units, and velocityScale keeps the ratio for the
    // velocity getter. With f = 4 and 40 units to go the motors aim at a speed of 20, which is
    // read back as 10 through the scale of 0.5. f has to be above zero.
    const float d = f < kLongestDrive ? f : kLongestDrive;
    p->velocityScale = d / f;
    if (p->joint) {
        const Vector v = PHYS_Scale(PHYS_Sub(p->target, at), 1.0f / d);
        PHYS_SetJointMotorTarget(p->joint, 0, v.x);
        PHYS_SetJointMotorTarget(p->joint, 1, v.y);
        PHYS_SetJointMotorTarget(p->joint, 2, v.z);
        // contactCount still tells about the contacts gathered since the last update, so it is
        // read before being cleared below.
        SetMotorLimits(p->joint, p->contactCount > 0 ? p->contactForce : p->freeForce);
    }
    PHYS_AddBodyForce(p->body, Vector(0.0f, 0.0f, kGravityCancel * p->mass));
    p->contactCount = 0;
    p->closest = 0.0f;
}

void PHYS_GatherCharacterProxyContacts(CharacterProxy* p, const ContactPoint* points, int32_t count) {
    if (!p || !p->body) return;
    // Calls add up until the next update clears the list. A point that no longer fits does not
    // reach closest either.
    for (int32_t i = 0; i < count && p->contactCount < kProxyContacts; ++i) {
        p->contacts[p->contactCount++] = ContactOf(p, points[i]);
        p->closest = std::min(p->closest, points[i].depth);
    }
    // The contact limit applies at once instead of waiting for the next update.
    if (p->joint) SetMotorLimits(p->joint, p->contactForce);
}

void PHYS_MoveCharacterProxy(CharacterProxy* p, Vector* velocity, float wallDamping, float wallLoss) {
    if (p->suspended || !p->body || !p->geometry || !g_gameWorld) return;
    const Vector start = p->lastPosition;
    const Vector target = p->target;
    if (PHYS_Sub(start, target).IsNearZero()) return;
    const float f = FrameFactor();

    PHYS_SetBodyQuaternion(p->body, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    p->contactCount = 0;
    Vector at = start;
    MovePlane planes[kPlanes];
    bool settled = false;
    for (int32_t pass = 0; pass < kPasses && !settled; ++pass) {
        // The stored separations belong to the previous place. Working them out again for the new
        // one lets CollectPlanes compare old and new contacts at the same position.
        if (pass > 0)
            for (int32_t k = 0; k < p->contactCount; ++k)
                p->contacts[k].separation = PHYS_Dot(planes[k].normal, at) - planes[k].offset - kSkin;
        PHYS_SetBodyPosition(p->body, at);
        const bool changed = CollectPlanes(p, planes, at);
        settled = pass > 0 && !changed;
        if (settled) break;
        Vector next = PHYS_Add(target, SolvePlanes(planes, p->contactCount));
        // When no clear end is found, the move stops and keeps the place the last pass accepted.
        settled = !ClearPath(p, start, &next);
        if (settled) break;
        at = next;
        // With the array full another pass could add no plane, so the place is taken without a
        // further look.
        settled = p->contactCount == kPlanes;
    }
    if (!settled) at = start;

    p->closest = 0.0f;
    // The damping is a share per unit of time, compounded over the frame: 0.5 with f = 2 gives 1 -
    // 0.25 = 0.75.
    const float s = 1.0f - std::pow(1.0f - wallDamping, f);
    Vector v = *velocity;
    for (int32_t k = 0; k < p->contactCount; ++k) {
        ProxyContact& c = p->contacts[k];
        c.separation = PHYS_Dot(planes[k].normal, at) - planes[k].offset - kSkin;
        p->closest = std::min(p->closest, c.separation);
        // Speed is lost to terrain that is touched at the final place and does not lean over the
        // capsule. Level ground drops out below, as its normal has no horizontal part.
        if (c.other || c.separation > 0.0f || c.normal.z < 0.0f) continue;
        Vector h(c.normal.x, c.normal.y, 0.0f);
        if (h.IsNearZero()) continue;
        h = PHYS_Scale(h, 1.0f / std::sqrt(PHYS_LengthSquared(h)));
        const float into = PHYS_Dot(v, h);
        // Speed away from the wall is left alone. With s + wallLoss = 0.5 a speed of 10 into the
        // wall becomes 5; a sum of 1 removes it, and more turns it back.
        if (into < 0.0f) v = PHYS_Sub(v, PHYS_Scale(h, (s + wallLoss) * into));
    }
    *velocity = Vector(v.x, v.y, v.z, velocity->w);
    PHYS_SetBodyPosition(p->body, at);
    // Taken from the distance really covered, so a proxy held by a wall does not keep the speed it
    // asked for.
    PHYS_SetBodyLinearVel(p->body, PHYS_Scale(PHYS_Sub(at, start), 1.0f / f));
}

Vector PHYS_GetCharacterProxyBase(const CharacterProxy* p) {
    if (!p->body) return Vector(0.0f, 0.0f, 0.0f);
    // Undoes the sum in PlaceTarget, but from where the body is and not from the target.
    return PHYS_Sub(PHYS_GetBodyPosition(p->body), PHYS_Rotate(YawRotation(p->yaw), p->offset));
}

Vector PHYS_GetCharacterProxyVelocity(const CharacterProxy* p) {
    if (!p->body) return Vector(0.0f, 0.0f, 0.0f);
    return PHYS_Scale(PHYS_GetBodyLinearVel(p->body), p->velocityScale);
}

void PHYS_SuspendCharacterProxy(CharacterProxy* p) {
    // This stops the kinematic move; the per-frame update goes on driving the body.
    p->suspended = true;
    if (p->geometry) PHYS_SetGeomFlags(p->geometry, 0);
}

void PHYS_ResumeCharacterProxy(CharacterProxy* p) {
    p->suspended = false;
    if (p->geometry) PHYS_SetGeomFlags(p->geometry, kProxyGeomFlags);
}

// Differs from suspending just in the flags the geometry keeps, and resuming undoes both.
void PHYS_SetCharacterProxyPassive(CharacterProxy* p) {
    p->suspended = true;
    if (p->geometry) PHYS_SetGeomFlags(p->geometry, kPassiveGeomFlags);
}

void PHYS_ClearCharacterProxyContacts(CharacterProxy* p) {
    // closest and the motor limits stay as they are; the next update then picks the free limit
    // unless new contacts come in first.
    p->contactCount = 0;
}

int32_t PHYS_GetCharacterProxyDominance(const CharacterProxy* p) {
    return p->body ? PHYS_GetBodyDominance(p->body) : 0;
}

void PHYS_SetCharacterProxyDominance(CharacterProxy* p, int32_t dominance) {
    if (p->body) PHYS_SetBodyDominance(p->body, dominance);
}
