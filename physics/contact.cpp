/*
 * Turns touching points into contact records, and those records into rows for the island solver.
 * PHYS_MatchCachedImpulses has to run before PHYS_InitContact, which reads each point's
 * cachedImpulse to fill the warm starts. PHYS_InitContact links the contact to its bodies, settles
 * the friction limit and chooses between friction rows and an immediate sliding force.
 * PHYS_BuildContactRows later repeats those choices from the stored flags and limit, so the rows
 * it writes agree in number and order with rowCount and warmStart.
 */
#include "physics/contact.h"

#include <algorithm>
#include <cmath>

#include "physics/contact_cache.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/vector_ops.h"

namespace {

constexpr float kUnbounded = 3.4028235e38f;
constexpr float kTwoBodyBound = 3.4028235e37f;
// A partner that does not move bears at most this many weights of the body.
constexpr float kImmovableWeights = 50.0f;
constexpr float kTwistShare = 0.1f;

// Leaves out w, which holds the depth in a contact's points and must not enter position
// arithmetic.
Vector Point(const Vector& p) {
    return Vector(p.x, p.y, p.z);
}

// Needs a count of at least 1, as it divides by it.
Vector Centroid(const PhysicsContact* contact, int32_t count) {
    Vector sum(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < count; ++i) sum = PHYS_Add(sum, Point(contact->points[i]));
    return PHYS_Scale(sum, 1.0f / float(count));
}

}  // namespace

void PHYS_ContactTangents(const Vector& n, Vector* t1, Vector* t2) {
    // The choice keeps the divisor away from zero for a unit normal: the first vector is longer
    // than 0.5, the second at least about 0.87. For n = (0, 1, 0) the second applies and t1 is (1,
    // 0, 0).
    const Vector t = fabsf(n.z) > 0.5f ? Vector(n.z, 0.0f, -n.x) : Vector(n.y, -n.x, 0.0f);
    *t1 = PHYS_Scale(t, 1.0f / std::sqrt(PHYS_LengthSquared(t)));
    *t2 = PHYS_Cross(n, *t1);
}

void PHYS_InitContact(PhysicsContact* contact, RigidBody* first, RigidBody* second, const ContactPoint* points,
                      int32_t count, const Vector& normal, float mu) {
    contact->countFlags = uint8_t(count);
    contact->firstBody = first;
    contact->secondBody = second;
    // The links live inside the contact and are pushed at the head of each list, so the contact
    // must stay where it is while the lists are in use.
    contact->secondLink = ContactLink{contact, first, second->contactLinks};
    second->contactLinks = &contact->secondLink;
    // With unequal dominance the first body stays in firstBody, since its motion still matters,
    // but firstLink is left unwritten and the body takes no impulse.
    if (first && first->dominance == second->dominance) {
        contact->firstLink = ContactLink{contact, second, first->contactLinks};
        first->contactLinks = &contact->firstLink;
        contact->countFlags |= kContactTwoBody;
    }
    const Vector n(normal.x, normal.y, normal.z);
    contact->normal = n;
    Vector t1, t2;
    PHYS_ContactTangents(n, &t1, &t2);
    contact->bounce = points[0].bounce;
    contact->softness = points[0].softness;
    // Clears all eight slots because the code below fills only some of them; the twist row, for
    // one, starts from zero.
    for (float& w : contact->warmStart) w = 0.0f;

    float loads = 0.0f, pushed = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const ContactPoint& p = points[i];
        contact->firstGeometries[i] = p.firstGeometry;
        contact->secondGeometries[i] = p.secondGeometry;
        contact->points[i] = Vector(p.position.x, p.position.y, p.position.z, p.depth);
        contact->normalSpeeds[i] = PHYS_Dot(p.relativeVelocity, n);
        // A contact can only push, so a cached impulse pointing against the normal counts as zero,
        // in line with the normal row's lower bound.
        contact->warmStart[i] = std::max(0.0f, PHYS_Dot(p.cachedImpulse, n));
        loads += p.frictionLoad;
        pushed += contact->warmStart[i];
    }
    // With loads 10, mu 0.5 and an earlier push of 30, the limit is min(40, 15) = 15; without an
    // earlier push it stays at 10.
    float limit = loads;
    // Once the pair has pushed, friction follows the normal force it needed.
    if (pushed > 0.0f) limit = std::min(4.0f * loads, mu * pushed);
    contact->frictionLimit = limit;
    // A limit that is not above 0 (no friction, or a negative friction value)
    // builds no friction rows.
    if (!(limit > 0.0f)) {
        contact->rowCount = uint8_t(count);
        return;
    }

    // Friction acts once for the whole contact, at the mean of its points, not at each point.
    const Vector c = Centroid(contact, count);
    Vector vr = PHYS_GetBodyPointVelocity(second, c);
    if (first) vr = PHYS_Sub(vr, PHYS_GetBodyPointVelocity(first, c));
    const Vector vt = PHYS_Sub(vr, PHYS_Scale(n, PHYS_Dot(vr, n)));
    const float slide = std::sqrt(PHYS_LengthSquared(vt));
    if (slide <= kContactSlidingSpeed) {
        // The first point's cached impulse alone seeds both friction rows. The slots follow the
        // normal rows, in the order PHYS_BuildContactRows writes them.
        contact->warmStart[count] = std::clamp(PHYS_Dot(points[0].cachedImpulse, t1), -limit, limit);
        contact->warmStart[count + 1] = std::clamp(PHYS_Dot(points[0].cachedImpulse, t2), -limit, limit);
        // Two friction rows, plus a twist row from two points on; five points give 8 rows, which
        // just fills warmStart.
        contact->rowCount = uint8_t(count == 1 ? 3 : count + 3);
        return;
    }
    contact->countFlags |= kContactSliding;
    // The force has the length of the limit and lies along the slide: vt = (3, 0, 4) with limit 15
    // gives (9, 0, 12). The second body gets its opposite, because vt is that body's velocity
    // relative to the first.
    const Vector f = PHYS_Scale(vt, limit / slide);
    second->stepForce = PHYS_Sub(second->stepForce, f);
    second->stepTorque = PHYS_Sub(second->stepTorque, PHYS_Cross(PHYS_Sub(c, second->position), f));
    if (contact->countFlags & kContactTwoBody) {
        first->stepForce = PHYS_Add(first->stepForce, f);
        first->stepTorque = PHYS_Add(first->stepTorque, PHYS_Cross(PHYS_Sub(c, first->position), f));
    }
    contact->rowCount = uint8_t(count == 1 ? 1 : count + 1);
}

int32_t PHYS_BuildContactRows(const PhysicsContact* contact, JacobianRow* rows, float* error, float* targetVelocity,
                              float* low, float* high, int32_t firstRow, const StepInfo& step) {
    const RigidBody* first = contact->firstBody;
    const RigidBody* second = contact->secondBody;
    const bool twoBody = contact->countFlags & kContactTwoBody;
    const int32_t count = PHYS_ContactPointCount(contact);
    const Vector& n = contact->normal;
    // A static partner leaves the push unbounded. A body that takes no impulses caps it by weight:
    // gravity 10 and mass 2 give 10 * 2 * 50 = 1000.
    float bound = kUnbounded;
    if (twoBody)
        bound = kTwoBodyBound;
    else if (first)
        bound = second->world->gravityLength * second->mass * kImmovableWeights;
    const float friction = std::min(contact->frictionLimit, bound);

    int32_t k = firstRow;
    for (int32_t i = 0; i < count; ++i, ++k) {
        const Vector p = Point(contact->points[i]);
        JacobianRow& row = rows[k];
        float target = 0.0f;
        if (twoBody) {
            // The velocity of a point along n is n · v + ω · (r × n), hence the cross product as
            // the angular part. The first body's side is negated so that the row measures the
            // relative velocity.
            row.linear1 = PHYS_Neg(n);
            row.angular1 = PHYS_Neg(PHYS_Cross(PHYS_Sub(p, first->position), n));
        } else if (first) {
            // The first body's Jacobian stays zero here, so its motion enters as the velocity the
            // second body has to match.
            target = PHYS_Dot(n, PHYS_GetBodyPointVelocity(first, p));
        }
        row.linear2 = n;
        row.angular2 = PHYS_Cross(PHYS_Sub(p, second->position), n);
        // Penetration within the allowance is tolerated: with an allowance of 0.01, depth -0.03
        // leaves an error of -0.02 and depth -0.005 leaves 0.
        error[k] = std::min(0.0f, contact->points[i].w + step.depthAllowance);
        // Uses the approach speed stored at creation. With a threshold of 1, a speed of -4 and
        // bounce 0.5 raise the target by 2; slower approaches do not bounce.
        if (contact->bounce > 0.0f && contact->normalSpeeds[i] < -step.bounceThreshold)
            target -= contact->normalSpeeds[i] * contact->bounce;
        targetVelocity[k] = target;
        low[k] = 0.0f;
        high[k] = bound;
    }
    // The same test as in PHYS_InitContact, so the count returned equals rowCount.
    if (!(contact->frictionLimit > 0.0f)) return k - firstRow;

    const Vector c = Centroid(contact, count);
    const Vector r1 = first ? PHYS_Sub(c, first->position) : Vector(0.0f, 0.0f, 0.0f);
    const Vector r2 = PHYS_Sub(c, second->position);
    if (!(contact->countFlags & kContactSliding)) {
        Vector t[2];
        // Rebuilt from the same normal as at creation, so the stored warm starts still belong to
        // these directions.
        PHYS_ContactTangents(n, &t[0], &t[1]);
        for (const Vector& direction : t) {
            JacobianRow& row = rows[k];
            float target = 0.0f;
            if (twoBody) {
                row.linear1 = PHYS_Neg(direction);
                row.angular1 = PHYS_Neg(PHYS_Cross(r1, direction));
            } else if (first) {
                target = PHYS_Dot(direction, PHYS_GetBodyPointVelocity(first, c));
            }
            row.linear2 = direction;
            row.angular2 = PHYS_Cross(r2, direction);
            error[k] = 0.0f;
            targetVelocity[k] = target;
            low[k] = -friction;
            high[k] = friction;
            ++k;
        }
    }
    // A single point has no spread about the centroid and so could resist no twist.
    if (count >= 2) {
        JacobianRow& row = rows[k];
        float target = 0.0f;
        if (twoBody)
            row.angular1 = PHYS_Neg(n);
        else if (first)
            target = PHYS_Dot(n, first->angularVelocity);
        row.angular2 = n;
        float spread = 0.0f;
        for (int32_t i = 0; i < count; ++i)
            spread += std::sqrt(PHYS_LengthSquared(PHYS_Sub(Point(contact->points[i]), c)));
        // The mean distance from the centroid serves as the lever arm: two points 2 apart give 1,
        // so friction 15 allows a twist of 0.1 * 15 * 1 = 1.5.
        const float twist = kTwistShare * friction * (spread / float(count));
        error[k] = 0.0f;
        targetVelocity[k] = target;
        low[k] = -twist;
        high[k] = twist;
        ++k;
    }
    return k - firstRow;
}

void PHYS_MatchCachedImpulses(CacheSlot* slot, ContactPoint* points, int32_t count, float matchDistance) {
    const float reach = matchDistance * matchDistance;
    for (int32_t i = 0; i < count; ++i) {
        ContactPoint& p = points[i];
        CacheEntry* nearest = nullptr;
        // Starting from the squared reach with a strict comparison leaves out entries exactly at
        // matchDistance.
        float nearestSquared = reach;
        for (CacheEntry* entry = slot->entries; entry; entry = entry->next) {
            // An entry serves one point only, so an impulse is not applied twice; earlier points
            // choose first, even when a later one lies nearer.
            if (entry->used) continue;
            const float squared = PHYS_LengthSquared(PHYS_Sub(Point(entry->position), p.position));
            if (squared < nearestSquared) {
                nearest = entry;
                nearestSquared = squared;
            }
        }
        if (!nearest) {
            p.cachedImpulse = Vector(0.0f, 0.0f, 0.0f, 0.0f);
            continue;
        }
        p.cachedImpulse = nearest->owner == p.secondGeometry ? nearest->impulse : PHYS_Neg(nearest->impulse);
        nearest->used = 1;
    }
}
