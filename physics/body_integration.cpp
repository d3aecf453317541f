#include "physics/body_integration.h"

#include <algorithm>
#include <cmath>

#include "physics/collision_geometry.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/vector_ops.h"
#include "physics/world_queries.h"

namespace {

constexpr int32_t kSweepCorrections = 4;

PhysSleepListener s_sleepListener = nullptr;

// A vector longer than the limit is scaled so that its largest component
// is at most the limit; one whose components are all within it keeps its
// length. Answers whether the length was above the limit.
bool Limit(Vector* v, float limit) {
    if (!(PHYS_LengthSquared(*v) > limit * limit)) return false;
    const float largest = std::max(fabsf(v->x), std::max(fabsf(v->y), fabsf(v->z)));
    *v = PHYS_Scale(*v, std::min(1.0f, limit / largest));
    return true;
}

const Vector kZero(0.0f, 0.0f, 0.0f);

}  // namespace

void PHYS_IntegrateBody(RigidBody* body, const Matrix& invInertia, float dt) {
    if (body->flags & kBodyFrozen) return;
    body->linearVelocity = PHYS_Add(body->linearVelocity, PHYS_Scale(body->stepForce, dt * body->inverseMass));
    body->angularVelocity = PHYS_Add(body->angularVelocity, PHYS_Scale(PHYS_MulRows(invInertia, body->stepTorque), dt));
    if (Limit(&body->linearVelocity, kBodySpeedLimit))
        PHYS_Warning("WARNING: Body %s is translating too fast!!!\n", body->name);
    if (!(body->flags & kBodyNoSpinCap) && Limit(&body->angularVelocity, kBodySpinLimit))
        PHYS_Warning("WARNING: Body %s is spinning too fast!!!\n", body->name);
    PHYS_MoveBody(body, dt);
}

Quaternion PHYS_PredictOrientation(const RigidBody* body, float dt) {
    const Vector& w = body->angularVelocity;
    Quaternion turn;
    MATH_QuaternionMultiply(&turn, Quaternion(w.x, w.y, w.z, 0.0f), body->orientation);
    const float half = 0.5f * dt;
    const Quaternion& q = body->orientation;
    Quaternion out(q.x + half * turn.x, q.y + half * turn.y, q.z + half * turn.z, q.w + half * turn.w);
    out.Normalize();
    return out;
}

void PHYS_MoveBody(RigidBody* body, float dt) {
    if (body->flags & kBodyAsleep) return;
    Vector p = PHYS_Add(body->position, PHYS_Scale(body->linearVelocity, dt));
    Quaternion q = PHYS_PredictOrientation(body, dt);
    if (!(body->flags & kBodySweeping))
        for (const CollisionGeometry* g = body->geometries; g; g = g->nextInBody)
            if (PHYS_NeedsSweep(g, p, q)) {
                body->flags |= kBodySweeping;
                break;
            }
    if (body->flags & kBodySweeping) {
        bool stopped = false;
        for (CollisionGeometry* g = body->geometries; g && !stopped; g = g->nextInBody) {
            const float margin = 0.5f * g->radius;
            SweepResult hit;
            for (int32_t corrections = 0; PHYS_SweepGeom(body->world, &hit, g, p, q, margin);) {
                // Already a margin in front: a correction of nothing would
                // repeat until the body counted as wedged.
                if (hit.distance >= margin) break;
                p = PHYS_Add(p, PHYS_Scale(hit.normal, margin - hit.distance));
                if (++corrections == kSweepCorrections) {
                    // Wedged: the body stays where it was and stops.
                    p = body->position;
                    q = body->orientation;
                    body->linearVelocity = body->angularVelocity = kZero;
                    stopped = true;
                    break;
                }
            }
        }
    }
    body->position = p;
    body->orientation = q;
    for (CollisionGeometry* g = body->geometries; g; g = g->nextInBody) PHYS_UpdateGeomTransform(g);
}

void PHYS_UpdateSleep(RigidBody* const* bodies, int32_t count, float dt, int32_t keepForces, float sleepTime) {
    bool allStill = true;
    float timer = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        RigidBody* body = bodies[i];
        body->stepForce = body->stepTorque = kZero;
        if (!keepForces) body->forceAccumulator = body->torqueAccumulator = kZero;
        const bool counted = !(body->flags & kBodyFrozen) && body->autoSleep;
        body->flags &= ~kBodyFrozen;
        if (!counted) {
            allStill = false;
            continue;
        }
        const bool still = PHYS_LengthSquared(body->linearVelocity) < body->sleepSpeed * body->sleepSpeed &&
                           PHYS_LengthSquared(body->angularVelocity) < body->sleepSpin * body->sleepSpin;
        allStill = allStill && still;
        timer = std::max(timer, body->sleepTimer);
    }
    const float next = allStill ? std::max(timer - dt, 0.0f) : sleepTime;
    for (int32_t i = 0; i < count; ++i) {
        RigidBody* body = bodies[i];
        body->sleepTimer = next;
        if (next != 0.0f) continue;
        const bool wasAwake = !(body->flags & kBodyAsleep);
        body->flags = (body->flags | kBodyAsleep) & ~kBodySweeping;
        body->linearVelocity = body->angularVelocity = kZero;
        body->forceAccumulator = body->torqueAccumulator = kZero;
        // Only an island that counted down came to rest: one woken by a
        // touch keeps its spent timer and, with nothing moving it, is asleep
        // again in the same step; it was at rest all along (a crate she
        // stood against was reported at rest every frame or two).
        if (wasAwake && timer > 0.0f && s_sleepListener) s_sleepListener(body);
    }
}

void PHYS_SetSleepListener(PhysSleepListener listener) {
    s_sleepListener = listener;
}
