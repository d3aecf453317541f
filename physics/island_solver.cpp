/*
 * Floods through joint and contact links from each awake body to gather an island, then solves
 * that island before looking for the next. The flood fills the world's island lists; the next
 * stage numbers those bodies, adds up their forces, damps them and counts rows. The rows are
 * relaxed against a linear and an angular acceleration per body, and the resulting impulses go
 * back to the joints and contacts as the next starting point. Order matters: body numbers before
 * rows, limits before the row count, and integration and the sleep update before the next island
 * overwrites the lists.
 */
#include "physics/island_solver.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/memory/stack.h"
#include "physics/body_integration.h"
#include "physics/contact.h"
#include "physics/joint_queries.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/vector_ops.h"

namespace {

// A joint can be reached from either of its bodies, so this bit makes sure it is listed once per
// step.
constexpr uint32_t kJointVisited = 0x2000;
constexpr uint32_t kJointVisitedMark = 0x4000;
// These bodies do not start an island. The flood itself tests only kBodyVisited, so a sleeping or
// frozen body can still be pulled in by a linked neighbour.
constexpr uint32_t kSeedExcluded = kBodyAsleep | kBodyFrozen | kBodyVisited | kBodyInactive;

// What one island borrows from the scratch stack when it fits: a linear and
// an angular acceleration per body, and per row the bounds, the body
// indices and the solver's own values. The Jacobians, errors and target
// velocities stay in the world's arrays.
constexpr uint32_t kScratchAlignment = alignof(Vector);
// These two sizes must match the carving in SolveRows: two vectors per body, then per row six
// float arrays and a pair of body indices, 32 bytes a row.
constexpr uint64_t kScratchPerBody = 2 * sizeof(Vector);
constexpr uint64_t kScratchPerRow = 6 * sizeof(float) + 2 * sizeof(int32_t);

// The extra kScratchAlignment - 1 bytes let SolveRows move the start of the block up to an aligned
// address. With 16-byte vectors, 2 bodies and 10 rows need 64 + 320 + 15 = 399 bytes, rounded up
// to 400.
uint32_t ScratchBytes(int32_t bodies, int32_t rows) {
    const uint64_t bytes =
        kScratchPerBody * uint64_t(bodies) + kScratchPerRow * uint64_t(rows) + (kScratchAlignment - 1);
    // The sum is made in 64 bits and capped, so a huge island asks for a huge block instead of
    // wrapping round to a small one.
    return uint32_t(
        std::min<uint64_t>((bytes + kScratchAlignment - 1) & ~uint64_t(kScratchAlignment - 1), 0xFFFFFFF0u));
}

// The island body's inverse inertia in world axes: Rᵀ·I⁻¹·R with the
// body's axes as the rows of R.
void WorldInverseInertia(const RigidBody* body, Matrix* out) {
    Matrix r;
    r.FromQuaternion(body->orientation);
    const float(&inverse)[4][4] = body->inverseInertia.m;
    // Holds the inner product I⁻¹·R. Only the upper 3x3 parts take part.
    float m[3][3];
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 3; ++k)
            m[a][k] = inverse[a][0] * r.m[0][k] + inverse[a][1] * r.m[1][k] + inverse[a][2] * r.m[2][k];
    *out = Matrix{};
    // Reading R down its columns here is the multiplication by Rᵀ.
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) out->m[j][k] = r.m[0][j] * m[0][k] + r.m[1][j] * m[1][k] + r.m[2][j] * m[2][k];
}

// The clamp keeps strong damping from reversing the motion: dt 0.1 with damping 3 leaves 0.7 of
// the velocity, and damping 10 or more stops it dead. A negative damping cannot speed the body up.
void Damp(Vector* v, float dt, float damping) {
    *v = PHYS_Scale(*v, std::clamp(1.0f - dt * damping, 0.0f, 1.0f));
}

// The rows' vectors as four lanes (w is 0 throughout), so that a row's
// dot products and updates are a few packed operations.
using Lanes = float __attribute__((vector_size(16), may_alias));

// The lane type is 16 bytes wide and expects that alignment, which is one reason the acceleration
// pairs are put on an aligned address. may_alias permits viewing a Vector's floats this way.
inline Lanes& LanesOf(Vector& v) {
    return *reinterpret_cast<Lanes*>(&v);
}

inline const Lanes& LanesOf(const Vector& v) {
    return *reinterpret_cast<const Lanes*>(&v);
}

// acc += s·(linear, angular) for one body's pair.
inline void Accumulate(Vector* acc, float s, const Vector& linear, const Vector& angular) {
    LanesOf(acc[0]) += s * LanesOf(linear);
    LanesOf(acc[1]) += s * LanesOf(angular);
}

// The lane products of (linear, angular) with one body's pair.
inline Lanes Products(const Vector* acc, const Vector& linear, const Vector& angular) {
    return LanesOf(linear) * LanesOf(acc[0]) + LanesOf(angular) * LanesOf(acc[1]);
}

// The pairing of the additions is fixed because float sums depend on their order; preparation and
// relaxation both reduce through here.
inline float Sum(const Lanes& l) {
    return (l[0] + l[1]) + (l[2] + l[3]);
}

// One body's share of a row's J·a, with acc pointing at its linear and angular vectors.
float Dot2(const Vector* acc, const Vector& linear, const Vector& angular) {
    return Sum(Products(acc, linear, angular));
}

// Gathers the island's rows, solves them and writes the answers back to
// the joints and contacts and into the bodies' velocities.
void SolveRows(PhysicsWorld* world, int32_t bodies, int32_t joints, int32_t contacts, int32_t rowCount, float dt,
               const StepInfo& step) {
    // A copy, so pointing some arrays at scratch memory below leaves the world's own pointers as
    // they were.
    PhysicsRows rows = world->rows;
    Vector* acceleration = world->islandAcceleration;
    const uint32_t borrowed = ScratchBytes(bodies, rowCount);
    // When the island does not fit on the scratch stack, the world's arrays serve instead and
    // nothing is borrowed or freed.
    const bool scratch = borrowed <= MEM_ScratchRemaining();
    if (scratch) {
        char* block = static_cast<char*>(MEM_ScratchAlloc(borrowed));
        const uintptr_t aligned = (uintptr_t(block) + kScratchAlignment - 1) & ~uintptr_t(kScratchAlignment - 1);
        acceleration = reinterpret_cast<Vector*>(aligned);
        // The vectors come first because they have the strictest alignment; the floats and indices
        // behind them need only four bytes.
        float* floats = reinterpret_cast<float*>(acceleration + 2 * bodies);
        for (float** array : {&rows.low, &rows.high, &rows.rhs, &rows.impulse, &rows.invDiagonal, &rows.softness}) {
            *array = floats;
            floats += rowCount;
        }
        rows.bodyIndices = reinterpret_cast<int32_t*>(floats);
    }
    // Rows start as zero, so any part of a Jacobian that a builder leaves unwritten counts as no
    // influence.
    memset(static_cast<void*>(rows.jacobian), 0, sizeof(JacobianRow) * size_t(rowCount));

    const float inverseStep = world->inverseStep;
    // The world's count is a minimum: one joint asking for more raises it for the whole island.
    int32_t iterations = world->iterations;
    int32_t k = 0;
    for (int32_t i = 0; i < joints; ++i) {
        PhysicsJoint* joint = world->islandJoints[i];
        [[maybe_unused]] const int32_t written =
            PHYS_BuildJointRows(joint, rows.jacobian, rows.error, rows.targetVelocity, rows.low, rows.high, k, step);
        // The row total was summed from activeRows before this call, so a builder writing another
        // number would shift every later row.
        assert(written == joint->activeRows);
        iterations = std::max<int32_t>(iterations, joint->iterations);
        // A joint without a first body is held by the world and gets index -1; the second body
        // must exist.
        const int32_t b1 = joint->body1 ? joint->body1->islandIndex : -1;
        const int32_t b2 = joint->body2->islandIndex;
        for (int32_t l = 0; l < joint->activeRows; ++l, ++k) {
            rows.bodyIndices[2 * k] = b1;
            rows.bodyIndices[2 * k + 1] = b2;
            // This impulse was already scaled by the joint's warmStart factor in
            // PHYS_UpdateJointLimits, or cleared there by a limit.
            rows.impulse[k] = joint->rowImpulse[l];
            // The solver works in accelerations, so softness is divided by the step: 0.05 at dt
            // 0.1 becomes 0.5.
            rows.softness[k] = joint->rowSoftness[l] * inverseStep;
        }
    }
    for (int32_t i = 0; i < contacts; ++i) {
        const PhysicsContact* contact = world->islandContacts[i];
        [[maybe_unused]] const int32_t written = PHYS_BuildContactRows(
            contact, rows.jacobian, rows.error, rows.targetVelocity, rows.low, rows.high, k, step);
        assert(written == contact->rowCount);
        // firstBody is read only with the two-body flag set; otherwise the contact pushes the
        // second body alone.
        const int32_t b1 = (contact->countFlags & kContactTwoBody) ? contact->firstBody->islandIndex : -1;
        const int32_t b2 = contact->secondBody->islandIndex;
        const int32_t points = PHYS_ContactPointCount(contact);
        const float softness = contact->softness * inverseStep;
        for (int32_t l = 0; l < contact->rowCount; ++l, ++k) {
            rows.bodyIndices[2 * k] = b1;
            rows.bodyIndices[2 * k + 1] = b2;
            rows.impulse[k] = contact->warmStart[l];
            // Softness goes to as many leading rows as the contact has points; the rows after them
            // stay rigid.
            rows.softness[k] = l < points ? softness : 0.0f;
        }
    }
    assert(k == rowCount);

    PHYS_PrepareRows(world, rows, rowCount, bodies, acceleration);
    PHYS_IterateRows(rows, rowCount, acceleration, iterations);

    // The answers: each joint's feedback is the force and torque (about its
    // anchor) on its second body.
    k = 0;
    // The walk repeats the gathering order, joints then contacts, because k alone ties a row to
    // its owner.
    for (int32_t i = 0; i < joints; ++i) {
        PhysicsJoint* joint = world->islandJoints[i];
        joint->force = joint->torque = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        const Vector r2 = PHYS_Rotate(joint->body2->orientation, joint->anchor2);
        for (int32_t l = 0; l < joint->activeRows; ++l, ++k) {
            const float impulse = rows.impulse[k];
            const JacobianRow& row = rows.jacobian[k];
            const Vector f = PHYS_Scale(row.linear2, impulse);
            joint->rowImpulse[l] = impulse;
            joint->force = PHYS_Add(joint->force, f);
            // The row's torque acts about the centre of mass; taking away r2 × f moves it to the
            // anchor. A force (0, 10, 0) at arm (1, 0, 0) gives (0, 0, 10) about the centre and
            // zero about the anchor.
            joint->torque = PHYS_Add(joint->torque, PHYS_Sub(PHYS_Scale(row.angular2, impulse), PHYS_Cross(r2, f)));
        }
    }
    for (int32_t i = 0; i < contacts; ++i) {
        PhysicsContact* contact = world->islandContacts[i];
        for (int32_t l = 0; l < contact->rowCount; ++l, ++k) contact->warmStart[l] = rows.impulse[k];
    }
    for (int32_t j = 0; j < bodies; ++j) {
        RigidBody* body = world->islandBodies[j];
        // A frozen body pulled into the island takes part in the rows, but its velocity is not
        // changed by the answer.
        if (body->flags & kBodyFrozen) continue;
        // The accelerations hold only what the rows contributed, since PHYS_PrepareRows cleared
        // the velocity and force part after computing the right-hand sides.
        body->linearVelocity = PHYS_Add(body->linearVelocity, PHYS_Scale(acceleration[2 * j], dt));
        body->angularVelocity = PHYS_Add(body->angularVelocity, PHYS_Scale(acceleration[2 * j + 1], dt));
    }
    if (scratch) MEM_ScratchFree(borrowed);
}

// Marking on push rather than on pop keeps a body reached along two paths from being stacked
// twice. Clearing the sleep flag means one awake body wakes everything it is linked to.
void Visit(RigidBody* body, RigidBody** stack, int32_t* top) {
    body->flags = (body->flags | kBodyVisited) & ~kBodyAsleep;
    stack[(*top)++] = body;
}

}  // namespace

void PHYS_SolveIslands(PhysicsWorld* world, float dt, int32_t keepForces) {
    if (!world->bodies) return;
    // The marks must be gone from all bodies and joints before the first flood, or those marked in
    // the last step would be passed over.
    for (RigidBody* body = world->bodies; body; body = body->next) body->flags &= ~kBodyVisited;
    for (PhysicsJoint* joint = world->joints; joint; joint = joint->next)
        joint->flags &= ~(kJointVisited | kJointVisitedMark);
    RigidBody** stack = world->islandStack;
    for (RigidBody* seed = world->bodies; seed; seed = seed->next) {
        if (seed->flags & kSeedExcluded) continue;
        // The counts restart for each seed and the world's lists are reused, so an island has to
        // be finished before the next one is gathered.
        int32_t bodies = 0, joints = 0, contacts = 0, top = 0;
        // Visit is not needed here: a seed has passed the test above and is not asleep.
        seed->flags |= kBodyVisited;
        stack[top++] = seed;
        while (top > 0) {
            // Last in, first out: a seed A whose links lead to B and then C is listed as A, C, B,
            // and that position becomes the body's index.
            RigidBody* body = stack[--top];
            world->islandBodies[bodies++] = body;
            for (JointLink* link = body->jointLinks; link; link = link->next) {
                PhysicsJoint* joint = link->joint;
                if (joint->flags & kJointVisited) continue;
                joint->flags |= kJointVisited;
                world->islandJoints[joints++] = joint;
                // A joint held by the world has no other body to follow.
                if (link->other && !(link->other->flags & kBodyVisited)) Visit(link->other, stack, &top);
            }
            for (ContactLink* link = body->contactLinks; link; link = link->next) {
                PhysicsContact* contact = link->contact;
                // Either body of a contact can reach it, and this bit lists it once. It is not
                // cleared in this function, so contacts must arrive without it.
                if (contact->countFlags & kContactInIsland) continue;
                contact->countFlags |= kContactInIsland;
                world->islandContacts[contacts++] = contact;
                // One-body contacts do not extend the island: two crates resting apart on the same
                // ground are solved as two islands.
                if ((contact->countFlags & kContactTwoBody) && !(link->other->flags & kBodyVisited))
                    Visit(link->other, stack, &top);
            }
        }
        // Sleep is judged after integration, while the lists still describe this island.
        PHYS_IntegrateIsland(world, bodies, joints, contacts, dt);
        PHYS_UpdateSleep(world->islandBodies, bodies, dt, keepForces, world->sleepTime);
    }
}

void PHYS_IntegrateIsland(PhysicsWorld* world, int32_t bodies, int32_t joints, int32_t contacts, float dt) {
    // A zero dt gives a zero rate here rather than a division by zero; the error reduction below
    // is guarded alike.
    world->inverseStep = dt != 0.0f ? 1.0f / dt : 0.0f;
    const StepInfo step{dt, world->depthAllowance, world->bounceThreshold,
                        world->errorReduction > 0.0f ? 1.0f / world->errorReduction : 0.0f};
    const Vector& g = world->gravity;
    for (int32_t j = 0; j < bodies; ++j) {
        RigidBody* body = world->islandBodies[j];
        // The rows name their bodies by this index, so it has to be set before SolveRows runs.
        body->islandIndex = j;
        WorldInverseInertia(body, &world->islandInvInertia[j]);
        body->stepTorque = PHYS_Add(body->stepTorque, body->torqueAccumulator);
        // Gravity enters as a force, mass times g; multiplying by the inverse mass later turns it
        // back into an acceleration.
        body->stepForce = PHYS_Add(body->stepForce, PHYS_Add(PHYS_Scale(g, body->mass), body->forceAccumulator));
        // Damping comes before the rows are prepared, so the solver corrects the velocity that is
        // left after it.
        Damp(&body->linearVelocity, dt, body->linearDamping);
        Damp(&body->angularVelocity, dt, body->angularDamping);
    }
    int32_t rows = 0;
    for (int32_t i = 0; i < joints; ++i) {
        // This call decides activeRows, so it must precede the sum. It can also run a limit
        // callback.
        PHYS_UpdateJointLimits(world->islandJoints[i], step);
        rows += world->islandJoints[i]->activeRows;
    }
    for (int32_t i = 0; i < contacts; ++i) rows += world->islandContacts[i]->rowCount;
    // An island with no rows, such as one body in free flight, goes straight to integration.
    if (rows > 0) SolveRows(world, bodies, joints, contacts, rows, dt, step);
    for (int32_t j = 0; j < bodies; ++j) PHYS_IntegrateBody(world->islandBodies[j], world->islandInvInertia[j], dt);
}

namespace {

// Rows that share no body commute exactly: relaxing them in either order
// gives the same bits. So the relaxation may take the rows in any order that
// keeps each body's rows in build order. Each row's wave is one more than
// that of the last earlier row on either of its bodies; taking the rows wave
// by wave lines up rows that do not wait on one another, and the processor
// works on several at once instead of waiting for each row's body update
// before it starts the next.
void OrderByWave(const PhysicsRows& rows, int32_t rowCount, int32_t bodies) {
    // One block holds three arrays in turn: rowCount waves, rowCount + 1 starts and a last wave
    // per body, so schedule needs 2 * rowCount + 1 + bodies entries.
    int32_t* wave = rows.schedule;
    int32_t* waveStart = wave + rowCount;  // waves + 1 entries
    int32_t* bodyWave = waveStart + rowCount + 1;
    for (int32_t j = 0; j < bodies; ++j) bodyWave[j] = -1;
    int32_t waves = 0;
    for (int32_t k = 0; k < rowCount; ++k) {
        const int32_t b1 = rows.bodyIndices[2 * k], b2 = rows.bodyIndices[2 * k + 1];
        // Bodies start at -1, so a row with no earlier row on its bodies lands in wave 0. Rows on
        // bodies (0,1), (0,1) and (2,3) get waves 0, 1 and 0.
        int32_t w = bodyWave[b2];
        if (b1 >= 0) w = std::max(w, bodyWave[b1]);
        ++w;
        wave[k] = w;
        bodyWave[b2] = w;
        if (b1 >= 0) bodyWave[b1] = w;
        waves = std::max(waves, w + 1);
    }
    for (int32_t w = 0; w <= waves; ++w) waveStart[w] = 0;
    // A counting sort: each count is stored one place up, so the running sum leaves in
    // waveStart[w] the position where wave w begins.
    for (int32_t k = 0; k < rowCount; ++k) ++waveStart[wave[k] + 1];
    for (int32_t w = 0; w < waves; ++w) waveStart[w + 1] += waveStart[w];
    // Taking k upwards keeps build order within a wave. For the waves 0, 1, 0 the starts are 0 and
    // 2, and the order becomes 0, 2, 1.
    for (int32_t k = 0; k < rowCount; ++k) rows.order[waveStart[wave[k]]++] = k;
}

}  // namespace

void PHYS_PrepareRows(PhysicsWorld* world, const PhysicsRows& rows, int32_t rowCount, int32_t bodies,
                      Vector* acceleration) {
    const float inverseStep = world->inverseStep;
    for (int32_t j = 0; j < bodies; ++j) {
        const RigidBody* body = world->islandBodies[j];
        // For now this is the acceleration the body would show without constraints, with its
        // current velocity counted as gained within one step.
        acceleration[2 * j] =
            PHYS_Add(PHYS_Scale(body->linearVelocity, inverseStep), PHYS_Scale(body->stepForce, body->inverseMass));
        acceleration[2 * j + 1] = PHYS_Add(PHYS_Scale(body->angularVelocity, inverseStep),
                                           PHYS_MulRows(world->islandInvInertia[j], body->stepTorque));
    }
    const Vector zero(0.0f, 0.0f, 0.0f, 0.0f);
    for (int32_t k = 0; k < rowCount; ++k) {
        const int32_t b1 = rows.bodyIndices[2 * k], b2 = rows.bodyIndices[2 * k + 1];
        JacobianRow& j = rows.jacobian[k];
        JacobianRow& m = rows.invMassJacobian[k];
        float s = 0.0f, d = 0.0f;
        if (b1 >= 0) {
            m.linear1 = PHYS_Scale(j.linear1, world->islandBodies[b1]->inverseMass);
            m.angular1 = PHYS_MulRows(world->islandInvInertia[b1], j.angular1);
            s += Dot2(&acceleration[2 * b1], j.linear1, j.angular1);
            d += PHYS_Dot(j.linear1, m.linear1) + PHYS_Dot(j.angular1, m.angular1);
        } else {
            // The relaxation reads both halves of every row.
            j.linear1 = j.angular1 = m.linear1 = m.angular1 = zero;
        }
        // This is M⁻¹·Jᵀ for the second body: how a unit impulse of the row changes its
        // acceleration. Summing its product with J over both bodies gives the diagonal d.
        m.linear2 = PHYS_Scale(j.linear2, world->islandBodies[b2]->inverseMass);
        m.angular2 = PHYS_MulRows(world->islandInvInertia[b2], j.angular2);
        s += Dot2(&acceleration[2 * b2], j.linear2, j.angular2);
        d += PHYS_Dot(j.linear2, m.linear2) + PHYS_Dot(j.angular2, m.angular2);
        // What the row still has to add so that the step ends at its target speed, less a share of
        // the position error. With dt 0.1, a speed of -1 along the row, no force, no error and
        // target 0, s is -10 and rhs is 10.
        rows.rhs[k] = (rows.targetVelocity[k] - rows.error[k] * world->errorReduction) * inverseStep - s;
        // Softness enlarges the diagonal, so a soft row answers the same error with less impulse.
        // The world's relaxation factor scales each correction.
        rows.invDiagonal[k] = world->relaxation / (d + rows.softness[k]);
    }
    // Warm start: the rows' starting impulses become accelerations.
    for (int32_t j = 0; j < 2 * bodies; ++j) acceleration[j] = zero;
    for (int32_t k = 0; k < rowCount; ++k) {
        const int32_t b1 = rows.bodyIndices[2 * k], b2 = rows.bodyIndices[2 * k + 1];
        const JacobianRow& m = rows.invMassJacobian[k];
        const float impulse = rows.impulse[k];
        if (b1 >= 0) Accumulate(&acceleration[2 * b1], impulse, m.linear1, m.angular1);
        Accumulate(&acceleration[2 * b2], impulse, m.linear2, m.angular2);
    }
    // The order depends only on the body indices, so it is worked out once and reused by every
    // pass.
    OrderByWave(rows, rowCount, bodies);
}

void PHYS_IterateRows(const PhysicsRows& rows, int32_t rowCount, Vector* acceleration, int32_t iterations) {
    const int32_t* const order = rows.order;
    const int32_t* const bodyIndices = rows.bodyIndices;
    const JacobianRow* const jacobian = rows.jacobian;
    const JacobianRow* const invMassJacobian = rows.invMassJacobian;
    const float* const rhs = rows.rhs;
    const float* const softness = rows.softness;
    const float* const invDiagonal = rows.invDiagonal;
    const float* const low = rows.low;
    const float* const high = rows.high;
    float* const impulses = rows.impulse;
    // The passes run to the full count; there is no early exit when the changes become small.
    for (int32_t pass = 0; pass < iterations; ++pass) {
        for (int32_t i = 0; i < rowCount; ++i) {
            const int32_t k = order[i];
            const int32_t b1 = bodyIndices[2 * k], b2 = bodyIndices[2 * k + 1];
            const JacobianRow& j = jacobian[k];
            const JacobianRow& m = invMassJacobian[k];
            // Without a first body the row's first half is zero: it reads
            // and adds nothing on the second body's pair, and needs no branch.
            Vector* acc1 = &acceleration[2 * (b1 >= 0 ? b1 : b2)];
            Vector* acc2 = &acceleration[2 * b2];
            const float old = impulses[k];
            const Lanes products = Products(acc2, j.linear2, j.angular2) + Products(acc1, j.linear1, j.angular1);
            // A Gauss-Seidel step: the remaining error of the row over its diagonal. With rhs 10,
            // unit mass, no softness and relaxation 1, the first pass goes from 0 to 10; in the
            // next, the products are 10 and nothing changes.
            float impulse = old + (rhs[k] - softness[k] * old - Sum(products)) * invDiagonal[k];
            // The low bound is tested last, so it wins if the two bounds cross.
            if (impulse >= high[k]) impulse = high[k];
            if (impulse < low[k]) impulse = low[k];
            // Only the change left after clamping is spread, which keeps the accelerations equal
            // to the sum of the current impulses' effects.
            const float change = impulse - old;
            Accumulate(acc1, change, m.linear1, m.angular1);
            Accumulate(acc2, change, m.linear2, m.angular2);
            impulses[k] = impulse;
        }
    }
}
