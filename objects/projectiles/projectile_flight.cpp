/*
 * Steers and moves projectiles, collects their contacts and turns those into damage, bounces,
 * sticking or a change of state. For kinematic projectiles the collide step keeps the deepest
 * contact, and the post-collide step pushes the projectile out, posts the impact to it and enters
 * the state queued in nextState. Those in body mode are driven by forces, and their contacts lead
 * to PHYSOB_ProjBodyImpact. ProjectileRecord links the steps: impactDone stops a second impact
 * message, lastStruck stops repeated hits on one instance, and damage drops to zero after an
 * impact unless a flag keeps it.
 */
#include "objects/projectiles/projectile_flight.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/enemy_family.h"
#include "ai/jobs/proximity_set.h"
#include "core/math/angles.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/util/random.h"
#include "objects/physob_events.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "objects/projectiles/projectile.h"
#include "objects/projectiles/projectile_arc.h"
#include "objects/projectiles/projectile_payloads.h"
#include "objects/projectiles/projectile_states.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/contact.h"
#include "physics/instance_physics.h"
#include "physics/line_probes.h"
#include "physics/rigid_body.h"
#include "platform/host/host.h"
#include "player/markup_slots.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_motion.h"
#include "world/instance/lite_instance.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr float kPhysicsWorldGravity = -3.0f;
constexpr float kDetachStretch = 320.0f;
constexpr uint32_t kWarnedInstances = 0x200;
constexpr uint32_t kGroundProbeFlags = 0x52410a3;
constexpr int32_t kHitTypeDirect = 6;
constexpr uint8_t kClassNoContact7 = 7;
constexpr uint8_t kClassNoContact9 = 9;
// The same number has two uses: on the projectile's own shape it allows an anchor, on the other
// shape it rules the contact out.
constexpr uint8_t kClassHook = 9;
constexpr uint32_t kPushContacts = 0x800302;
constexpr float kFallbackWarnTime = 30.0f, kFallbackWarnAcross = 1000.0f, kFallbackWarnRatio = 1.0f;
constexpr float kSlowWarnReach = 1000.0f, kSlowWarnSpeed = 10.0f;

ProjectileRecord* Rec(const Instance* instance) {
    return PHYSOB_ProjRecord(instance);
}
const ProjectileData* Dat(const Instance* instance) {
    return PHYSOB_ProjData(instance);
}
bool IsBomb(const ProjectileData* data) {
    return (data->flags & kProjBomb) != 0;
}
bool Inert(const Instance* instance) {
    // Null counts as not inert, so the impact code can pass a struck instance that may be missing.
    return instance && (instance->flags2 & kProjInert);
}
void ClearDamage(Instance* instance) {
    ProjectileRecord* r = Rec(instance);
    // Homing ends at an impact even for projectiles whose flag lets them keep their damage.
    r->homingTime = 0.0f;
    if (!(Dat(instance)->flags & kProjKeepsDamage)) r->damage = 0.0f;
}
float Length(const Vector& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
Vector Scaled(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}
Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}
Vector Cross(const Vector& a, const Vector& b) {
    Vector out;
    MATH_CrossProduct(&out, a, b);
    out.w = 0.0f;
    return out;
}
Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

// Segment n's world position, false without one.
bool SegmentPosition(Instance* instance, int32_t n, Vector* out) {
    return instance && INSTANCE_GetSegmentPosition(instance, n, out) != 0;
}

// Queues a state instead of entering it, so the running impact code finishes in the old one.
// PHYSOB_ProjectilePostCollide takes it up; a second call before that replaces the first.
void EnterNext(Instance* instance, PhysObStateFn state) {
    ProjectileRecord* r = Rec(instance);
    r->nextState = state;
    r->nextPending = 1;
}

// The direct hit of an instance: the hit, the launcher told, the struck
// value and the reaction.
void DirectHit(Instance* instance, Instance* struck, float amount, int32_t hitType) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    HitPayload* hit = MSG_NewHit(instance, instance, r->hitParamA, amount, r->hitParamB, r->hitParamC, 0, -1,
                                 hitType, r->hitParamE, r->hitParamD, 0, nullptr, nullptr, 255, -1, 0, nullptr, 0,
                                 1.0f);
    MSG_Post<kMsgHit>(struck, hit);
    // The launcher may be gone by the time the projectile lands.
    if (Instance* launcher = INSTANCE_RefGet(&r->launcher))
        MSG_Post<kMsgProjStruck>(launcher, struck);
    if (data->struckValue) MSG_Post<kMsgObjectEvent>(struck, data->struckValue);
}

int32_t Bits(float value) {
    int32_t bits;
    // Message fields are integers, so the float's bits are copied. A cast would turn 0.125 into 0.
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

// --- Motion -------------------------------------------------------------------------------

Vector PHYSOB_ProjGetVelocity(Instance* instance) {
    const ProjectileRecord* r = Rec(instance);
    // The velocity has three homes: the rigid body in body mode, the arc record in the arc state,
    // and the instance otherwise.
    if (PHYSOB_ProjIsBodyMode(instance) && Dat(instance)->body && instance->physicsBody)
        return PHYS_GetBodyLinearVel(instance->physicsBody);
    if (r->arc && r->header.stateFn == PHYSOB_ProjStateArc) return PHYSOB_ProjArcLaunchVelocity(instance);
    return instance->velocity;
}

void PHYSOB_ProjMove(Instance* instance, GameTracker*) {
    if (!PHYSOB_ProjIsInFlight(instance)) return;
    const float f = g_gameTracker.timeMult;
    // Guidance sets the velocity or acceleration that the integration then uses, and the warnings
    // need the position after the move.
    PHYSOB_ProjGuidance(instance, f);
    INSTANCE_IntegrateMotion(instance, &instance->position, f);
    PHYSOB_ProjWarnTargets(instance, instance->position, PHYSOB_ProjGetVelocity(instance));
}

void PHYSOB_ProjGuidance(Instance* instance, float dt) {
    ProjectileRecord* r = Rec(instance);
    // Marker steering sets the velocity directly and keeps homing out while it lasts. If it fails,
    // the marker is dropped and the homing branches get their turn from the next call.
    if (r->steerMarker >= 0) {
        if (!PHYSOB_ProjSteerToMarker(instance, r->steerMarker)) r->steerMarker = -1;
        return;
    }
    // While the delay runs, the acceleration is left as it was.
    if (r->homingDelay > 0.0f) {
        r->homingDelay -= dt;
    } else if (r->homingTime > 0.0f && PHYSOB_ProjHomingAccel(instance)) {
        r->homingTime -= dt;
    } else {
        // Reached when the time is used up or the target segment can't be found. Zeroing
        // homingTime makes the loss final: the projectile falls under its own gravity even if the
        // target comes back.
        instance->acceleration = Vector(0.0f, 0.0f, r->gravity);
        r->homingTime = 0.0f;
    }
}

// Aims so that the target's bearing stays constant. The projectile copies the target's velocity
// across the line of sight and spends the rest of steerSpeed along it. At speed 50 against a
// target crossing at 30, sqrt(2500 - 900) = 40 is left for closing in.
bool PHYSOB_ProjSteerToMarker(Instance* instance, int32_t marker) {
    ProjectileRecord* r = Rec(instance);
    Instance* target = INSTANCE_RefGet(&r->target);
    if (!target || (marker & 0x8000)) return false;
    Vector p;
    if (!INSTANCE_GetMarkerPosition(&p, target, uint32_t(marker))) p = target->position;
    Vector u = Minus(p, instance->position);
    const float d = Length(u);
    // At zero distance u stays a zero vector, which avoids the division.
    if (d > 0.0f) u = Scaled(u, 1.0f / d);
    const Vector tv = target->physicsBody ? PHYS_GetBodyLinearVel(target->physicsBody) : target->velocity;
    const float s = r->steerSpeed;
    if (tv.IsNearZero()) {
        instance->velocity = Scaled(u, s);
        return true;
    }
    const Vector tl = Minus(tv, Scaled(u, MATH_DotProduct(u, tv)));
    const float across = MATH_DotProduct(tl, tl);
    // A target crossing at steerSpeed or faster can't be matched, and the root below would have
    // nothing left, so the projectile heads straight at it.
    if (across >= s * s)
        instance->velocity = Scaled(u, s);
    else {
        const Vector along = Scaled(u, std::sqrt(s * s - across));
        instance->velocity = Vector(tl.x + along.x, tl.y + along.y, tl.z + along.z);
    }
    return true;
}

bool PHYSOB_ProjHomingAccel(Instance* instance) {
    ProjectileRecord* r = Rec(instance);
    Vector at;
    if (!SegmentPosition(INSTANCE_RefGet(&r->target), r->targetSegment, &at)) return false;
    const Vector d = Minus(at, instance->position);
    const Vector v = instance->velocity;
    const float vv = MATH_DotProduct(v, v);
    // v x (d x v) is the part of d at right angles to v, so the pull turns the projectile without
    // changing its speed along v.
    Vector a = Cross(v, Cross(d, v));
    if (Length(a) > 0.0f) a = Scaled(a, 1.0f / Length(a));
    const float l = vv > 0.0f ? MATH_DotProduct(d, v) / std::sqrt(vv) : 0.0f;
    // l is the distance to the target along the flight. The gentle turn is vv / l, capped by
    // homingStrength: with strength 10 and speed 20, a target 100 ahead gives 400 / 100 = 4, one
    // 30 ahead gets the full 10, as does one behind. Below speed 1 there is no useful flight
    // direction, and the acceleration follows d at its full length. The last branch divides by an
    // l that the first test has shown to be above zero for a positive strength.
    if (l * r->homingStrength < vv)
        instance->acceleration = Scaled(a, r->homingStrength);
    else if (vv < 1.0f)
        instance->acceleration = Scaled(d, r->homingStrength);
    else
        instance->acceleration = Scaled(a, vv / l);
    return true;
}

void PHYSOB_ProjHomingForce(Instance* instance) {
    ProjectileRecord* r = Rec(instance);
    RigidBody* body = instance->physicsBody;
    Vector at;
    if (!body || !(r->homingStrength > 0.0f) || !SegmentPosition(INSTANCE_RefGet(&r->target), r->targetSegment, &at))
        return;
    Vector d = Minus(at, PHYS_GetBodyPosition(body));
    // A body exactly at the target has no direction to be pulled in.
    if (Length(d) == 0.0f) return;
    d = Scaled(d, 1.0f / Length(d));
    const float force = PHYS_GetBodyMass(body) * r->homingStrength;
    const Vector velocity = PHYS_GetBodyLinearVel(body);
    Vector direction = d;
    if (!velocity.IsNearZero()) {
        const Vector w = Scaled(velocity, 1.0f / Length(velocity));
        const float c = MATH_DotProduct(d, w);
        // The sideways part of d has the length sin of the angle off course, so with the factor 2c
        // the force goes with sin of twice that angle: 0.87 of full at 30 degrees, full at 45,
        // none straight ahead. A target abeam or behind gets no pull.
        direction = c > 0.0f ? Scaled(Cross(w, Cross(d, w)), 2.0f * c) : MATH_VectorZero;
    }
    PHYS_AddBodyForce(body, Scaled(direction, force));
}

void PHYSOB_ProjGravityForce(Instance* instance) {
    RigidBody* body = instance->physicsBody;
    if (!body) return;
    const ProjectileRecord* r = Rec(instance);
    // The physics world already pulls with -3, so the force adds just the difference. A projectile
    // gravity of -1 needs +2 for each unit of mass.
    PHYS_AddBodyForce(body, Vector(0.0f, 0.0f, PHYS_GetBodyMass(body) * (r->gravity - kPhysicsWorldGravity)));
}

void PHYSOB_ProjOrient(Instance* instance) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    // A duration of zero or more marks a projectile being turned into its stuck pose; -1 marks the
    // end of that.
    if (r->stickDuration >= 0.0f) {
        Quaternion q = r->stickTo;
        // The blend runs from stickFrom to stickTo as the timer falls: with a duration of 10 and 4
        // left it is at 0.6. Testing the timer first also keeps a zero duration out of the
        // division. The blend ends one call after the timer has run out, so the exact final pose
        // is set at least once.
        if (r->stickTimer > 0.0f)
            MATH_QuaternionSlerp(1.0f - r->stickTimer / r->stickDuration, r->stickFrom, r->stickTo, &q);
        else if (r->stickTimerPrev <= 0.0f)
            r->stickDuration = -1.0f;
        Matrix m;
        m.FromQuaternion(q);
        MATH_MatrixToEuler(&instance->rotation, m, EULER_ORDER_ZYX);
        r->stickTimerPrev = r->stickTimer;
        r->stickTimer -= g_gameTracker.timeMult;
        if (r->stickShape && instance->matrices) {
            const int16_t* c = static_cast<const int16_t*>(r->stickShape);
            Vector centre;
            // Turning about the instance's origin would carry the shape's centre away from the
            // surface. The whole instance is shifted to bring that centre back to stickPoint, and
            // the segments move with it so that the matrices agree with the position.
            instance->matrices[r->stickSegment].MulPoint(&centre, Vector(float(c[0]), float(c[1]), float(c[2])));
            const Vector shift = Minus(r->stickPoint, centre);
            instance->position.Add(shift);
            INSTANCE_TranslateSegments(instance, shift);
        }
        // A sticking projectile must not be turned by its velocity as well.
        return;
    }
    if ((data->flags & kProjFacesVelocity) && PHYSOB_ProjIsInFlight(instance) && !instance->velocity.IsNearZero()) {
        Quaternion turn, q;
        // The turn is built from the launch pose on every call, not from the last rotation, so
        // rounding errors don't add up.
        Quaternion::FromTwoVectors(&turn, r->launchAxis, Scaled(instance->velocity, -1.0f));
        MATH_QuaternionMultiply(&q, turn, r->launchOrientation);
        Matrix m;
        m.FromQuaternion(q);
        MATH_MatrixToEuler(&instance->rotation, m, EULER_ORDER_ZYX);
    }
}

void PHYSOB_ProjStickInto(Instance* instance, int32_t segment, int32_t axis, const Vector& normal, float blendTime,
                          const void* shape, const Vector& pushOut) {
    ProjectileRecord* r = Rec(instance);
    // A previous timer above zero gives a blend time of 0 its one call with the final pose before
    // PHYSOB_ProjOrient ends it.
    r->stickTimerPrev = 1.0f;
    r->stickDuration = r->stickTimer = blendTime;
    Matrix pose;
    pose.FromEulerZYX(instance->rotation);
    MATH_MatrixToQuaternion(&r->stickFrom, pose);
    // Axes 0 to 2 are the rows of the pose and 3 to 5 the same rows reversed, so 4 is row 1
    // negated. The chosen one is turned onto the contact normal; for another number stickTo is
    // left as it was.
    if (axis >= 0 && axis <= 5) {
        Vector own = pose.Row(axis % 3);
        own.w = 0.0f;
        if (axis >= 3) own.Negate();
        Quaternion turn;
        Quaternion::FromTwoVectors(&turn, own, normal);
        MATH_QuaternionMultiply(&r->stickTo, turn, r->stickFrom);
    }
    r->stickSegment = int8_t(segment);
    r->stickShape = shape;
    // The held point is the shape's centre, or the position when there is no shape, moved out of
    // the surface by the push-out.
    Vector centre = instance->position;
    if (shape && instance->matrices) {
        const int16_t* c = static_cast<const int16_t*>(shape);
        instance->matrices[segment].MulPoint(&centre, Vector(float(c[0]), float(c[1]), float(c[2])));
    }
    centre.Add(pushOut);
    r->stickPoint = centre;
}

void PHYSOB_ProjFollowAttached(Instance* instance, float dt) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    Instance* attached = INSTANCE_RefGet(&r->attached);
    // Instance codes 3 and 6 are the ones that stay attached to what they hit.
    if (!attached || !attached->matrices || (data->instanceCode != 3 && data->instanceCode != 6)) return;
    r->attachedTime += dt;
    Vector target;
    attached->matrices[0].MulPoint(&target, r->anchor);
    const Vector moved = Minus(instance->position, instance->previousPosition);
    // Assumes the projectile repeats its last move and measures how far the anchor would still be
    // from it. An anchor moving along evenly gives nearly zero, however fast it is; a jump shows
    // up in full. It has to be worked out before the position is overwritten.
    const Vector deviation = Minus(Minus(target, instance->position), moved);
    if (!r->holdAnchor) instance->position = Vector(target.x, target.y, target.z, instance->position.w);
    // With attachedTime counted from zero, the first call has dt equal to it and is passed over,
    // since the last move is still that of the flight.
    if (dt < r->attachedTime && Length(deviation) > kDetachStretch)
        MSG_Post<kMsgLetGo>(instance, uint32_t(r->serial));
}

void PHYSOB_ProjWarnTargets(Instance* instance, const Vector& position, const Vector& velocity) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    if (!(data->flags & (kProjWarnOnLine | kProjWarnWhenSlow))) return;
    const uint32_t now = uint32_t(g_gameTracker.gameTimeMs);
    // The difference is read as signed, so the test still works when the millisecond clock wraps:
    // a now of 5 against a warnTime 16 below the wrap gives 21.
    if (int32_t(now - r->warnTime) < 0) return;
    // The next round is due in 75 to 124 ms, and the random part keeps projectiles launched
    // together from searching the list in the same frame. The time is used up even if nobody is
    // warned.
    r->warnTime = now + 75 + uint32_t(RAND_Next() % 50);
    const float s = Length(velocity);
    Vector dir;
    if (s == 0.0f) {
        Matrix pose;
        pose.FromEulerZYX(instance->rotation);
        // A projectile at rest has no course, so its own negated second axis stands in.
        dir = Scaled(pose.Row(1), -1.0f);
    } else {
        dir = Scaled(velocity, 1.0f / s);
    }
    for (Instance* other = g_instanceActiveList; other; other = other->next) {
        if (other == instance || (other->flags & INSTANCE_FLAG_DEAD)) continue;
        if (!(MSG_Query<kQueryKind>(other) & kWarnedInstances)) continue;
        Vector p = other->position;
        PHYSOB_HookPoint(other, &p);
        const Vector v = Minus(p, position);
        uint32_t bits = 0;
        if (data->flags & kProjWarnOnLine) {
            float limits[3] = {kFallbackWarnTime, kFallbackWarnAcross, kFallbackWarnRatio};
            // The query's answer is taken as the address of three floats owned by the answering
            // side; zero keeps the fallbacks.
            if (const auto* q = reinterpret_cast<const float*>(uintptr_t(uint32_t(MSG_Query<kQueryWarnThresholds>(other)))))
                memcpy(limits, q, sizeof limits);
            // Splits the offset into a part along the course and one across it. For an offset of
            // (300, 400) and a course along x these are 300 and 400, a ratio of 1.33, which the
            // fallback limit of 1 rejects. At speed 20 the time would be 500 / 20 = 25, within the
            // limit of 30.
            const float along = MATH_DotProduct(v, dir);
            const float across = Length(Minus(v, Scaled(dir, along)));
            const float ratio = along != 0.0f ? across / along : 0.0f;
            if (s != 0.0f) {
                const float time = Length(v) / s;
                if (time > 0.0f && time < limits[0] && across < limits[1] && ratio < limits[2])
                    bits |= kWarnCollisionCourse;
            }
        }
        if ((data->flags & kProjWarnWhenSlow) && Length(v) < kSlowWarnReach && s < kSlowWarnSpeed)
            bits |= kWarnSlowAndNear;
        if (!bits) continue;
        auto* warning = static_cast<ProjectileWarning*>(MSG_Alloc(sizeof(ProjectileWarning)));
        // Without message space the rest of the list goes unwarned until the next round.
        if (!warning) return;
        memset(static_cast<void*>(warning), 0, sizeof *warning);
        warning->projectile = instance;
        warning->launcher = INSTANCE_RefGet(&r->launcher);
        warning->bits = bits;
        warning->aimPoint = p;
        MSG_Post<kMsgProjWarning>(other, warning);
    }
}

void PHYSOB_ProjDetonate(Instance* instance) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    // A blast sets the damage to zero, so a second call for the same projectile stops here.
    if (!(r->damage > 0.0f) || r->radius <= 0) return;
    const float amount = r->damage * r->damageScale;
    if (data->kind == kProjKindPlain || data->kind == kProjKindArea) {
        // Both creator fields are emptied before the area hit goes out; the launcher is still
        // passed along with it.
        instance->creator = nullptr;
        INSTANCE_RefSet(&r->creator, nullptr);
        char text[160];
        snprintf(text, sizeof text, "Object event: %s#%d blast at (%.1f, %.1f, %.1f) radius %d\n",
                 instance->object && instance->object->name ? instance->object->name.Get() : "?", instance->introId,
                 instance->position.x, instance->position.y, instance->position.z, int(r->radius));
        HOST_DebugOutput(text);
        PHYSOB_AreaHit(instance, amount, uint16_t(r->hitParamA), uint16_t(r->hitParamB), uint16_t(r->radius),
                       int16_t(r->height), r->reactionKind, r->reactionStrength, r->reactionAngle,
                       INSTANCE_RefGet(&r->launcher), r->hitParamE, r->hitType, data->edgeDamage, data->edgeReaction);
        // The body is freed after the area hit, which still has the instance with its body.
        if (PHYSOB_ProjIsBodyMode(instance) && instance->physicsBody) PHYS_FreeInstancePhysics(instance);
        r->damage = 0.0f;
    } else {
        // Other kinds don't burst but turn into an arc. The scaled damage is stored because the
        // arc's own hits read r->damage and apply no scale, and the state is entered at once
        // instead of being queued.
        r->damage = amount;
        PHYSOB_ProjEnter(instance, PHYSOB_ProjStateArc);
    }
    // The AI hears the blast.
    uint8_t contact[48];
    Vector raised = instance->position;
    raised.z += 300.0f;
    // The array only gives the size; the record itself comes from MSG_Alloc. If that fails, the
    // blast stays unheard.
    auto* record = MSG_Alloc(sizeof contact);
    if (record) {
        MSG_InitContact(record, instance, Player(), instance->position, raised, 0, 0);
        AI_Broadcast<kMsgNoise>(instance, static_cast<const NoiseMessage*>(record));
    }
}

// --- Contacts -----------------------------------------------------------------------------

void PHYSOB_ProjectileCollide(Instance* instance, GameTracker*) {
    ProjectileRecord* r = Rec(instance);
    const auto* c = static_cast<const CollisionRecord*>(instance->currentCollision);
    if (!r || !c || Inert(instance)) return;
    Instance* creator = PHYSOB_ProjCreator(instance);
    Instance* recorded = INSTANCE_RefGet(&r->contactInstance);
    // Once the recorded contact is the instance last struck or the creator, later contacts are not
    // looked at.
    if (recorded && (recorded == INSTANCE_RefGet(&r->lastStruck) || recorded == creator)) return;
    Instance* other = c->otherInstance.Get();
    // In body mode the contact is passed on as a message, and none of the push-out data is
    // gathered.
    if (PHYSOB_ProjIsBodyMode(instance)) {
        INSTANCE_RefSet(&r->contactInstance, other);
        if (other && other != creator) MSG_Post<kMsgProjBodyContact>(instance, other);
        return;
    }
    const uint8_t kind = c->otherKind;
    const bool shapeContact = kind == kProbeHitSphere || kind == kProbeHitBox || kind == kProbeHitCapsule;
    const uint8_t* otherShape = static_cast<const uint8_t*>(c->otherShape.Get());
    // The third byte of a shape is its class. It is read for spheres, boxes and capsules; other
    // contacts count as class 0.
    const uint8_t otherClass = otherShape && shapeContact ? otherShape[2] : 0;
    if (shapeContact && (other == creator || otherClass == kClassNoContact7 || otherClass == kClassNoContact9)) return;
    // Marks that something was touched, before the depth is compared, so a shallower contact sets
    // it too.
    r->contactFlags |= 1;
    const uint8_t* ownShape = static_cast<const uint8_t*>(c->ownShape.Get());
    const bool hookable = ownShape && ownShape[2] == kClassHook && shapeContact &&
                          (otherClass == 0 || otherClass == 1 || otherClass == 6 || otherClass == 8);
    // Keeps the deepest of several contacts by squared length: a push of 5 replaces one of 3, an
    // equal one does not. Plane, segment, shape and push-out below therefore belong to one
    // contact.
    if (MATH_DotProduct(c->push, c->push) <= MATH_DotProduct(r->pushOut, r->pushOut)) return;
    if (hookable) r->contactFlags |= 2;
    INSTANCE_RefSet(&r->contactInstance, other);
    // The plane of the contact: the push-out's direction through the point
    // pushed to.
    Vector n = c->push;
    n.w = 0.0f;
    const float length = Length(n);
    if (length > 0.0f) n = Scaled(n, 1.0f / length);
    r->contactPlane = n;
    r->contactSegment = int8_t(c->segment);
    r->contactShape = c->ownShape.Get();
    r->pushOut = c->push;
    r->pushOut.w = 0.0f;
}

void PHYSOB_ProjectilePostCollide(Instance* instance, GameTracker*) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    if (!r || (instance->flags & INSTANCE_FLAG_DEAD)) return;
    if (r->contactFlags & 1) {
        // Scattering projectiles keep their position, though their impact is still posted.
        if (!(data->flags & kProjScatter)) {
            instance->position.Add(r->pushOut);
            INSTANCE_TranslateSegments(instance, r->pushOut);
        }
        Instance* h = (r->contactFlags & 2) ? INSTANCE_RefGet(&r->contactInstance) : nullptr;
        // An impact already handled in this frame has set the flag, and a second message would
        // handle it twice.
        if (!r->impactDone) {
            auto* impact = static_cast<ProjectileImpact*>(MSG_Alloc(sizeof(ProjectileImpact)));
            if (impact) {
                memset(static_cast<void*>(impact), 0, sizeof *impact);
                impact->plane = r->contactPlane;
                impact->pushOut = r->pushOut;
                impact->projectile = instance;
                impact->struck = h ? h : INSTANCE_RefGet(&r->contactInstance);
                impact->segment = r->contactSegment;
                impact->shape = r->contactShape;
                MSG_Post<kMsgProjImpact>(instance, impact);
            }
        }
        if (h && h->matrices && !(instance->flags & INSTANCE_FLAG_DEAD)) {
            // While the projectile is being turned into place, its resting point is stickPoint and
            // not the current position. The anchor is kept in the struck instance's space so that
            // PHYSOB_ProjFollowAttached can follow its movement.
            const Vector from = r->stickDuration > 0.0f ? r->stickPoint : instance->position;
            INSTANCE_WorldToLocal(h, from, &r->anchor);
        }
    }
    // Cleared before the dead check so that the flag covers one frame.
    r->impactDone = 0;
    if (instance->flags & INSTANCE_FLAG_DEAD) return;
    if (r->nextPending) {
        // Cleared before the state is entered, so a request made while entering is kept for the
        // next frame.
        r->nextPending = 0;
        if (r->nextState != r->header.stateFn) {
            if (r->nextState == PHYSOB_ProjStateReturn) {
                // The return starts only when nothing is recorded as touched. With a contact the
                // request is dropped.
                if (!INSTANCE_RefGet(&r->contactInstance)) {
                    if (Instance* creator = PHYSOB_ProjCreator(instance))
                        MSG_Post<kMsgLetGo>(creator, uint32_t(r->serial));
                    PHYSOB_ProjEnter(instance, PHYSOB_ProjStateReturn);
                    return;
                }
            } else {
                PHYSOB_ProjEnter(instance, r->nextState);
            }
        }
    }
    // Equal offsets switch the ground probe off.
    if (data->probeUpper != data->probeLower && !(instance->flags & INSTANCE_FLAG_DEAD)) {
        ProbeResult probe{};
        probe.start = instance->position;
        probe.start.z += float(data->probeUpper);
        probe.end = instance->position;
        probe.end.z += float(data->probeLower);
        PHYS_LineProbe(kGroundProbeFlags, &probe, instance);
        if (probe.kind != 0) {
            // Sets the projectile probeKeep above the ground found: ground at 100 and a keep of 10
            // give 110. The vertical speed is removed so that it doesn't sink again.
            instance->position.z = probe.end.z + float(data->probeKeep);
            instance->velocity.z = 0.0f;
            if (PHYSOB_ProjIsBodyMode(instance) && instance->physicsBody) {
                // The body has its own pose and velocity, so both have to follow the correction.
                PHYS_SetBodyFromMatrix(instance->physicsBody, instance);
                Vector v = PHYS_GetBodyLinearVel(instance->physicsBody);
                v.z = 0.0f;
                PHYS_SetBodyLinearVel(instance->physicsBody, v);
            }
        }
    }
}

bool PHYSOB_ProjBounceRecord(Instance* instance, bool deflection, const Vector& normal) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    const bool bounced = PHYSOB_ProjBounce(&instance->velocity, &instance->acceleration, &r->bounceCount,
                                           data->maxBounces, PHYSOB_ProjBounceSet(data, deflection), normal);
    // PHYSOB_ProjGuidance rebuilds the acceleration from r->gravity, so a change made by the
    // bounce would be lost in the next frame without this.
    if (bounced) r->gravity = instance->acceleration.z;
    return bounced;
}

void PHYSOB_ProjImpact(Instance* instance, const ProjectileImpact* impact) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    // What was struck may be a part of an object, a light-weight instance.
    Instance* struck = PHYSOB_PayloadInstance(impact->struck.Raw());
    if (!struck) struck = LITE_Validate(reinterpret_cast<const void*>(uintptr_t(impact->struck.Raw())));
    // Body projectiles have their own rules and leave before the flags below are touched.
    if (PHYSOB_ProjIsBodyMode(instance)) {
        PHYSOB_ProjBodyImpact(instance, struck);
        return;
    }
    Instance* creator = PHYSOB_ProjCreator(instance);
    if (Inert(instance) || Inert(struck) || (struck && (struck == INSTANCE_RefGet(&r->lastStruck) || struck == creator)))
        return;
    // Set once the contact counts, even if a later test drops out without damage.
    r->impactDone = 1;
    const Vector normal = impact->plane;
    const int32_t axis = data->stickAxis;
    if (struck) {
        // The hit goes to the object that owns the struck part, while lastStruck further down
        // keeps the part itself, since that is what the contact is compared with.
        Instance* s = PHYSOB_LiteOwner(struck);
        if (!s) s = struck;
        bool blocked = false;
        float factor = r->damageScale;
        if (s == Player()) {
            if (data->flags & kProjIgnoresPlayer) return;
            // The damage scale is not applied to a direct hit on the player.
            factor = 1.0f;
            if (data->flags & kProjBlockable) {
                const float arc = float(uint32_t(MSG_Query<kQueryBlockArc>(s))) * kMathRadiansPerDegree;
                const float toward = MATH_HeadingBetweenPoints(s->position, instance->position);
                // The block arc reaches to both sides of her facing: with 60 degrees, a projectile
                // 40 degrees off is blocked and one 70 degrees off is not.
                blocked = std::fabs(MATH_AngleDifference(s->rotation.z, toward)) <= arc;
            }
        }
        if (r->damage > 0.0f && !blocked && !IsBomb(data)) {
            // Without a radius the damage goes to the struck instance alone; with one the blast
            // deals it.
            if (r->radius <= 0) {
                DirectHit(instance, s, factor * r->damage, kHitTypeDirect);
                if (r->reactionStrength > 0) {
                    const float heading = MATH_HeadingOfVector(Vector(instance->velocity.x, instance->velocity.y, 0.0f));
                    // The reaction takes its angle in turns.
                    ReactionPayload* reaction = MSG_NewReaction(
                        instance, Bits(float(r->reactionStrength)), Bits(heading), Bits(float(r->reactionAngle) / 360.0f),
                        r->reactionKind, r->hitType, 0, 0, 0, Bits(0.125f), Bits(400.0f), Bits(400.0f), Bits(0.25f),
                        Bits(32000.0f), Bits(-32000.0f), Bits(32000.0f), 0, 0);
                    MSG_Post<kMsgKnockBack>(s, reaction);
                }
            } else {
                PHYSOB_ProjDetonate(instance);
            }
        }
        // The hit or the blast may have ended the projectile, and a dead one must not queue a
        // state.
        if (instance->flags & INSTANCE_FLAG_DEAD) return;
        bool decided = false;
        if (data->secondaryOn || blocked) {
            if (blocked) {
                PHYSOB_TriggerAnimEventsByKey(instance, 127, 255, 0);
                if (data->blockCode == 1) {
                    auto spread = [](float turns) {
                        // Maps a draw from 0 to 32767 evenly onto plus to minus turns, then to
                        // radians. A spread of 0.25 gives between +90 and -90 degrees.
                        return (turns - turns * float(RAND_Next()) / 16383.5f) * kMath2Pi;
                    };
                    const float yaw = spread(data->deflectYawSpread), pitch = spread(data->deflectPitchSpread);
                    Matrix turn;
                    turn.SetIdentity();
                    turn.RotateZ(yaw);
                    turn.RotateX(pitch);
                    Vector n;
                    // Tilting the normal, not the velocity, scatters the deflection while the
                    // bounce rule stays the same.
                    turn.MulDirection(&n, normal);
                    if (data->deflectSpeed > 0.0f && !instance->velocity.IsNearZero())
                        instance->velocity = Scaled(instance->velocity, data->deflectSpeed / Length(instance->velocity));
                    if (PHYSOB_ProjBounceRecord(instance, true, n)) {
                        // A successful deflection leaves here: it neither sticks nor takes up the
                        // instance code, and without its damage it can't hurt what it meets next
                        // unless the flag keeps it.
                        INSTANCE_RefSet(&r->lastStruck, struck);
                        ClearDamage(instance);
                        return;
                    }
                    PHYSOB_ProjStop(instance);
                } else if (data->blockCode == 4) {
                    EnterNext(instance, PHYSOB_ProjStateExpire);
                } else {
                    instance->velocity = MATH_VectorZero;
                    EnterNext(instance, PHYSOB_ProjStateHit);
                }
                // The block has settled what happens, so the instance code is passed over. An
                // unblocked secondary hit doesn't set this and still goes through it.
                decided = true;
            } else if (!IsBomb(data)) {
                HitPayload* hit = MSG_NewHit(instance, instance, data->secondaryA, float(data->secondaryAmount),
                                             data->secondaryB, data->secondaryC, 0, -1, 0, 0, -1, 0, nullptr,
                                             nullptr, 255, -1, 0, nullptr, 0, 1.0f);
                MSG_Post<kMsgSecondaryHit>(s, hit);
            }
        }
        if (!decided) {
            switch (data->instanceCode) {
                case 0:
                    break;
                case 1:
                    if (!PHYSOB_ProjBounceRecord(instance, false, normal)) PHYSOB_ProjStop(instance);
                    break;
                case 2:
                    instance->velocity = MATH_VectorZero;
                    EnterNext(instance, PHYSOB_ProjStateHit);
                    break;
                case 4:
                    EnterNext(instance, PHYSOB_ProjStateExpire);
                    break;
                case 5:
                    EnterNext(instance, PHYSOB_ProjStateSpent);
                    break;
                case 3:
                case 6:
                    // Codes 3 and 6 share the hit state with code 2 but keep the velocity.
                    EnterNext(instance, PHYSOB_ProjStateHit);
                    break;
                default:
                    instance->velocity = MATH_VectorZero;
                    EnterNext(instance, PHYSOB_ProjStateHit);
                    break;
            }
        }
        // An axis of -1 means that the projectile doesn't stick.
        if (axis != -1)
            PHYSOB_ProjStickInto(instance, impact->segment, axis, normal, float(data->stickBlendTime), impact->shape.Get(),
                          impact->pushOut);
        INSTANCE_RefSet(&r->lastStruck, struck);
    } else {
        // The world can't take a direct hit, so only projectiles with a radius do damage here.
        if (r->damage > 0.0f && r->radius > 0 && !IsBomb(data)) PHYSOB_ProjDetonate(instance);
        if (instance->flags & INSTANCE_FLAG_DEAD) return;
        switch (data->worldCode) {
            case 1:
                if (PHYSOB_ProjBounceRecord(instance, false, normal))
                    EnterNext(instance, PHYSOB_ProjStateHit);
                else
                    PHYSOB_ProjStop(instance);
                break;
            case 4:
                EnterNext(instance, PHYSOB_ProjStateExpire);
                break;
            case 5:
                instance->velocity = MATH_VectorZero;
                EnterNext(instance, PHYSOB_ProjStateSpent);
                break;
            default:
                PHYSOB_ProjStop(instance);
                break;
        }
        if (axis != -1)
            PHYSOB_ProjStickInto(instance, impact->segment, axis, normal, float(data->stickBlendTime), impact->shape.Get(),
                          impact->pushOut);
    }
    // One impact uses up the damage, for instances and world alike, unless the flag keeps it.
    ClearDamage(instance);
}

void PHYSOB_ProjBodyImpact(Instance* instance, Instance* struck) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    if (!r || Inert(instance)) return;
    // A shot thrown on by a push may strike its own creator; before that the creator is ignored.
    if (struck && (struck == INSTANCE_RefGet(&r->lastStruck) || (struck == PHYSOB_ProjCreator(instance) && !r->pushed)))
        return;
    r->impactDone = 1;
    if (struck) {
        Instance* s = PHYSOB_LiteOwner(struck);
        if (!s) s = struck;
        if (s == Player() && (data->flags & kProjIgnoresPlayer)) return;
        if (r->damage > 0.0f && !IsBomb(data)) {
            // The direct hit uses the damage unscaled, while PHYSOB_ProjDetonate applies
            // damageScale itself.
            if (r->radius <= 0) {
                // Her turret's shots (hit type 8) come with her turret.
                DirectHit(instance, s, r->damage, kHitTypeDirect);
            } else {
                PHYSOB_ProjDetonate(instance);
            }
        }
        switch (data->instanceCode) {
            case 0:
                break;
            case 2:
                instance->velocity = MATH_VectorZero;
                // The body carries its own velocity, so clearing the instance's alone would not
                // stop it.
                if (instance->physicsBody) PHYS_SetBodyLinearVel(instance->physicsBody, MATH_VectorZero);
                EnterNext(instance, PHYSOB_ProjStateHit);
                break;
            case 4:
                r->expireRequest = 1;
                break;
            case 5:
                EnterNext(instance, PHYSOB_ProjStateSpent);
                break;
            default:
                EnterNext(instance, PHYSOB_ProjStateHit);
                break;
        }
        INSTANCE_RefSet(&r->lastStruck, struck);
    } else {
        if (r->damage > 0.0f && r->radius > 0 && !IsBomb(data)) PHYSOB_ProjDetonate(instance);
        // A disabled body is no longer simulated, so touching the world in that condition stops
        // the projectile whatever its world code, apart from codes 4 and 5, which are tested
        // first. With another code and an active body it rolls on.
        const bool disabled = instance->physicsBody && PHYS_IsBodyDisabled(instance->physicsBody);
        if (data->worldCode == 4) {
            r->expireRequest = 1;
        } else if (data->worldCode == 5) {
            instance->velocity = MATH_VectorZero;
            EnterNext(instance, PHYSOB_ProjStateSpent);
        } else if (data->worldCode == 2 || disabled) {
            instance->velocity = MATH_VectorZero;
            PHYSOB_ProjStop(instance);
        }
    }
    // A body that goes on rolling has lost its damage at its first counted contact, unless the
    // flag keeps it.
    ClearDamage(instance);
}

namespace {

constexpr int32_t kLocalTurret = 44;
constexpr TuningField<int16_t> kTuningTurretShot{792}, kTuningOwnTurret{794};

// A shot of her turret's kind that meets her or her own turret while she
// works one is thrown on along her facing, at its body's horizontal speed,
// once.
template <class OwnerOf>
void ArmTurretPush(Instance* instance, ProjectileRecord* r, const ContactPoint* contacts, uint32_t count,
                   OwnerOf ownerOf) {
    Instance* player = Player();
    const PlayerTuning& t = g_playerTuningBlock;
    if (!player || !gPlayer || !t.bytes || PLAYER_TopStateIndex() != kLocalTurret) return;
    if (!instance->object || instance->object->objectId != t.Get(kTuningTurretShot)) return;
    const int32_t ownTurret = t.Get(kTuningOwnTurret);
    for (uint32_t i = 0; i < count; ++i) {
        Instance* a = ownerOf(contacts[i].firstGeometry);
        Instance* b = ownerOf(contacts[i].secondGeometry);
        // Picks the other side of the pair; a contact that doesn't involve this projectile gives
        // null.
        Instance* other = a == instance ? b : b == instance ? a : nullptr;
        if (!other || !(other == player || (other->object && other->object->objectId == ownTurret))) continue;
        const RigidBody* body = instance->physicsBody;
        const float speed = body ? std::sqrt(body->linearVelocity.x * body->linearVelocity.x +
                                             body->linearVelocity.y * body->linearVelocity.y)
                                 : 0.0f;
        const float heading = player->rotation.z;
        r->pushApply = 1;
        r->pushed = 1;
        // Heading 0 faces -y, so it gives (0, -speed, 0), and a quarter turn gives (speed, 0, 0).
        // The vertical part of the old velocity is dropped.
        r->pushVelocity = Vector(std::sin(heading) * speed, -std::cos(heading) * speed, 0.0f);
        return;
    }
}

}  // namespace

void PHYSOB_ProjBodyContacts(Instance* instance, uint32_t code, uint32_t data) {
    ProjectileRecord* r = Rec(instance);
    // The payload is two 32-bit words: where the contact array lies and how many entries it has.
    const uint8_t* pair = PHYSOB_Payload(instance, code, data, 8);
    if (!r || !pair) return;
    uint32_t first, count;
    memcpy(&first, pair, 4);
    memcpy(&count, pair + 4, 4);
    // The limit comes before the multiplication below, which keeps the byte size within range.
    if (count > 4096) return;
    const auto* contacts = reinterpret_cast<const ContactPoint*>(
        PHYSOB_Payload(instance, code, first, count * uint32_t(sizeof(ContactPoint))));
    if (!contacts) return;
    // A geometry's user data is its owner record, which names its instance;
    // one without a record stands for its body's instance.
    auto ownerOf = [](const CollisionGeometry* g) -> Instance* {
        if (!g) return nullptr;
        if (const auto* owner = static_cast<const GeomOwner*>(g->userData))
            return PHYSOB_PayloadInstance(owner->instance.Raw());
        return g->body ? PHYSOB_PayloadInstance(uint32_t(uintptr_t(g->body->userData))) : nullptr;
    };
    // Runs before the test below, so the contact that arms the push isn't also handled as an
    // impact on her or the turret. The pushed flag makes it happen once.
    if (code == kPushContacts && !r->pushed) ArmTurretPush(instance, r, contacts, count, ownerOf);
    if (r->pushApply && code == kPushContacts) return;
    if (!PHYSOB_ProjIsBodyMode(instance)) return;
    for (uint32_t i = 0; i < count; ++i) {
        // An earlier contact in the list may have ended the projectile.
        if (instance->flags & INSTANCE_FLAG_DEAD) return;
        Instance* a = ownerOf(contacts[i].firstGeometry);
        Instance* b = ownerOf(contacts[i].secondGeometry);
        // A contact without a first geometry is one with the world and is passed on as a null
        // instance.
        if (!contacts[i].firstGeometry) {
            // A special launcher's world hit on her needs the enemy code's
            // serials and tuning; none is registered yet.
            Instance* launcher = INSTANCE_RefGet(&r->launcher);
            (void)(launcher && AI_IsSpecialLauncherSerial(launcher->serial));
            PHYSOB_ProjBodyImpact(instance, nullptr);
            continue;
        }
        Instance* other = a == instance ? b : b == instance ? a : nullptr;
        // While a push is waiting, contacts with instances are passed over; those with the world
        // are still handled above.
        if (other && !r->pushApply) PHYSOB_ProjBodyImpact(instance, other);
    }
}
