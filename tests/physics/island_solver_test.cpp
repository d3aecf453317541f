// Islands and the constraint solver: which bodies are solved together, the
// rows' right-hand side, bounds and iterations, and the scratch the solver
// borrows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/memory/stack.h"
#include "core/util/random.h"
#include "physics/contact.h"
#include "physics/island_solver.h"
#include "physics/physics_joint.h"
#include "physics/vector_ops.h"
#include "tests/physics/physics_test_kit.h"

namespace {

class IslandTest : public PhysicsWorldTest {
public:
    IslandTest() : PhysicsWorldTest(PhysicsLimits{8, 16, 4, 16, 4, 1, 1}) {}

    PhysicsJoint* Join(RigidBody* a, RigidBody* b, uint32_t flags = 0) {
        PhysicsJoint* joint = PHYS_CreateJoint(world);
        joint->flags = flags;
        PHYS_AttachJoint(joint, a, b);
        return joint;
    }
};

// After a step each body's island index is its place in its island: two
// bodies solved together hold 0 and 1, two solved apart both hold 0.
TEST_F(IslandTest, BodiesJoinIslandsByJointsAndTwoBodyContacts) {
    struct Case {
        const char* what;
        bool stacked;  // else side by side on the ground
        bool joined;
        int32_t lowerDominance;
        bool together;
    };
    const Case cases[] = {
        {"apart on the ground", false, false, 0, false},
        {"joined on the ground", false, true, 0, true},
        {"stacked, equal dominance", true, false, 0, true},
        {"stacked on a dominant body", true, false, 1, false},
    };
    PHYS_SetIterations(world, 50);  // the weights below converged
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PHYS_ClearWorld(world);
        StaticPlane(Vector(0, 0, 1), 0.0f);
        RigidBody* lower = SphereBody(10.0f, 2.0f, Vector(0, 0, 9.5f));
        RigidBody* other = SphereBody(10.0f, 3.0f, c.stacked ? Vector(0, 0, 29) : Vector(50, 0, 9.5f));
        PHYS_SetBodyDominance(lower, c.lowerDominance);
        if (c.joined) Join(lower, other);
        PHYS_StepWorld(world, 1.0f, 0);
        EXPECT_EQ(lower->islandIndex + other->islandIndex, c.together ? 1 : 0);
        // What the ground bears: the lower body alone unless the upper one
        // rests on it through a two-body contact.
        const float borne = 3.0f * (2.0f + (c.stacked && c.together ? 3.0f : 0.0f));
        int32_t grounds = 0;
        for (int32_t i = 0; i < world->contactHighWater; ++i) {
            const PhysicsContact& contact = world->contacts[i];
            if (contact.firstBody || contact.secondBody != lower) continue;
            EXPECT_NEAR(contact.warmStart[0], borne, 0.01f * borne);
            ++grounds;
        }
        EXPECT_EQ(grounds, 1);
    }
}

// A sleeper under an awake body of equal dominance is woken and solved
// with it: it takes the weight pressing on it.
TEST_F(IslandTest, ASleeperTouchedThroughATwoBodyContactIsSolvedWithItsToucher) {
    StaticPlane(Vector(0, 0, 1), 0.0f);
    RigidBody* sleeper = SphereBody(10.0f, 2.0f, Vector(0, 0, 9.5f));
    RigidBody* toucher = SphereBody(10.0f, 3.0f, Vector(0, 0, 29));
    PHYS_DisableBody(sleeper);
    PHYS_StepWorld(world, 1.0f, 0);
    EXPECT_FALSE(PHYS_IsBodyDisabled(sleeper));
    EXPECT_EQ(sleeper->islandIndex + toucher->islandIndex, 1);
}

// With error reduction 0.1 and dt 1, a sphere 3 into the ground (2 beyond
// the depth allowance) and at rest leaves at 0.2 a frame: the gravity of the
// step is held, the error asks 0.1·2.
TEST_F(IslandTest, ADepthBeyondTheAllowanceAsksForItsShareOfSeparatingSpeed) {
    StaticPlane(Vector(0, 0, 1), 0.0f);
    RigidBody* ball = SphereBody(10.0f, 2.0f, Vector(0, 0, 7));
    PHYS_StepWorld(world, 1.0f, 0);
    EXPECT_NEAR(PHYS_GetBodyLinearVel(ball).z, 0.2f, 1e-5f);
    EXPECT_NEAR(PHYS_GetBodyPosition(ball).z, 7.2f, 1e-5f);
}

// A joint asking for more iterations raises its island's count: its
// island solves as a world of that many iterations would.
TEST_F(IslandTest, AJointsIterationsRaiseItsIslandsPasses) {
    auto firstStep = [&](uint8_t worldIterations, uint8_t jointIterations) {
        PHYS_ClearWorld(world);
        PHYS_SetIterations(world, worldIterations);
        StaticPlane(Vector(0, 0, 1), 0.0f);
        RigidBody* lower = BoxBody(Vector(20, 20, 20), 10.0f, Vector(0, 0, 9.5f));
        RigidBody* upper = BoxBody(Vector(20, 20, 20), 10.0f, Vector(3, 2, 29));
        if (jointIterations) Join(lower, upper, kJointCollide)->iterations = jointIterations;
        PHYS_StepWorld(world, 1.0f, 0);
        return std::vector<Vector>{lower->linearVelocity, lower->angularVelocity, upper->linearVelocity,
                                   upper->angularVelocity};
    };
    const std::vector<Vector> raised = firstStep(5, 40);
    const std::vector<Vector> many = firstStep(40, 0);
    const std::vector<Vector> few = firstStep(5, 0);
    for (size_t i = 0; i < raised.size(); ++i) ExpectVector(many[i], raised[i]);
    EXPECT_NE(few[2].z, many[2].z);
}

// Rows the solver works on directly: one body of mass 2 moving at 4 along
// x, with a row along x warm-started at 6.
class RowsTest : public IslandTest {
public:
    RowsTest() {
        body = SphereBody(1.0f, 2.0f, Vector(0, 0, 0));
        PHYS_SetBodyLinearVel(body, Vector(4, 0, 0));
        world->islandBodies[0] = body;
        world->islandInvInertia[0] = Matrix{};
        world->inverseStep = 1.0f;
        rows = world->rows;
        rows.jacobian[0] = JacobianRow{};
        rows.jacobian[0].linear2 = Vector(1, 0, 0);
        rows.bodyIndices[0] = -1;
        rows.bodyIndices[1] = 0;
        rows.error[0] = 0.0f;
        rows.softness[0] = 0.0f;
    }

    // The velocity change the row makes over a step of 1.
    Vector Solve(float target, float low, float high) {
        rows.impulse[0] = 6.0f;
        rows.targetVelocity[0] = target;
        rows.low[0] = low;
        rows.high[0] = high;
        Vector acceleration[2];
        PHYS_PrepareRows(world, rows, 1, 1, acceleration);
        PHYS_IterateRows(rows, 1, acceleration, 5);
        return acceleration[0];
    }

    RigidBody* body;
    PhysicsRows rows;
};

TEST_F(RowsTest, ARowWithinItsBoundsReachesItsTargetAndOneBoundToZeroChangesNothing) {
    // Asked for 10 along x: a change of 6, an impulse of 12 (mass 2).
    ExpectVector(Vector(6, 0, 0), Solve(10.0f, -100.0f, 100.0f), 1e-5f);
    EXPECT_NEAR(rows.impulse[0], 12.0f, 1e-4f);
    // Bounded at [0, 0], the warm start of 6 is taken back: no change.
    ExpectVector(Vector(0, 0, 0), Solve(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(rows.impulse[0], 0.0f);
    // A bound below what is asked: the impulse stops at it.
    ExpectVector(Vector(1.5f, 0, 0), Solve(10.0f, 0.0f, 3.0f), 1e-6f);
}

// The relaxation may take rows in its own order, but rows sharing a body
// must keep their build order: the answer has to be the one of plain
// Gauss-Seidel over the rows as built, to the bit. Rows are drawn at random
// over a few bodies (some without a first body, several on each body) and
// relaxed once by the solver and once by a loop in build order.
TEST_F(RowsTest, RelaxingEqualsGaussSeidelInBuildOrder) {
    constexpr int32_t kBodies = 5, kRows = 60, kPasses = 7;
    RandomGenerator random;
    random.Seed(6101);
    auto uniform = [&](float a, float b) { return a + (b - a) * float(random.Next() % 100001u) / 100000.0f; };
    auto vector = [&](float r) { return Vector(uniform(-r, r), uniform(-r, r), uniform(-r, r), 0.0f); };
    for (int32_t j = 0; j < kBodies; ++j) {
        world->islandBodies[j] = SphereBody(1.0f, 1.0f + float(j), Vector(30.0f * float(j), 0, 0));
        PHYS_SetBodyLinearVel(world->islandBodies[j], vector(3.0f));
        Matrix& inertia = world->islandInvInertia[j];
        inertia = Matrix{};
        for (int a = 0; a < 3; ++a)
            for (int b = a; b < 3; ++b) inertia.m[a][b] = inertia.m[b][a] = a == b ? uniform(0.2f, 1.0f) : 0.1f;
    }
    for (int32_t k = 0; k < kRows; ++k) {
        int32_t b2 = int32_t(random.Next() % kBodies), b1 = int32_t(random.Next() % (kBodies + 1)) - 1;
        if (b1 == b2) b1 = -1;
        JacobianRow& row = rows.jacobian[k];
        row = JacobianRow{};
        if (b1 >= 0) {
            row.linear1 = vector(1.0f);
            row.angular1 = vector(1.0f);
        }
        row.linear2 = vector(1.0f);
        row.angular2 = vector(1.0f);
        rows.bodyIndices[2 * k] = b1;
        rows.bodyIndices[2 * k + 1] = b2;
        rows.error[k] = uniform(-2.0f, 0.0f);
        rows.targetVelocity[k] = uniform(-1.0f, 1.0f);
        rows.softness[k] = uniform(0.0f, 0.2f);
        const float bound = uniform(0.5f, 4.0f);
        const bool oneSided = random.Next() % 2;
        rows.low[k] = oneSided ? 0.0f : -bound;
        rows.high[k] = bound;
        rows.impulse[k] = uniform(rows.low[k], rows.high[k]);
    }
    Vector acceleration[2 * kBodies], expected[2 * kBodies];
    PHYS_PrepareRows(world, rows, kRows, kBodies, acceleration);
    std::copy(acceleration, acceleration + 2 * kBodies, expected);
    std::vector<float> impulse(rows.impulse, rows.impulse + kRows);
    // Each lane's products summed in pairs, as the solver adds its lanes.
    auto dot = [](const Vector* acc, const Vector& linear, const Vector& angular) {
        return std::array<float, 4>{
            linear.x * acc[0].x + angular.x * acc[1].x, linear.y * acc[0].y + angular.y * acc[1].y,
            linear.z * acc[0].z + angular.z * acc[1].z, linear.w * acc[0].w + angular.w * acc[1].w};
    };
    for (int32_t pass = 0; pass < kPasses; ++pass)
        for (int32_t k = 0; k < kRows; ++k) {
            const int32_t b1 = rows.bodyIndices[2 * k], b2 = rows.bodyIndices[2 * k + 1];
            const JacobianRow& j = rows.jacobian[k];
            const JacobianRow& m = rows.invMassJacobian[k];
            float lanes[4];
            const auto second = dot(&expected[2 * b2], j.linear2, j.angular2);
            std::copy(second.begin(), second.end(), lanes);
            if (b1 >= 0) {
                const auto first = dot(&expected[2 * b1], j.linear1, j.angular1);
                for (int i = 0; i < 4; ++i) lanes[i] += first[i];
            }
            const float sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
            const float old = impulse[k];
            float next = old + (rows.rhs[k] - rows.softness[k] * old - sum) * rows.invDiagonal[k];
            if (next >= rows.high[k]) next = rows.high[k];
            if (next < rows.low[k]) next = rows.low[k];
            const float change = next - old;
            auto add = [change](Vector* acc, const Vector& linear, const Vector& angular) {
                acc[0] = Vector(acc[0].x + change * linear.x, acc[0].y + change * linear.y,
                                acc[0].z + change * linear.z, acc[0].w + change * linear.w);
                acc[1] = Vector(acc[1].x + change * angular.x, acc[1].y + change * angular.y,
                                acc[1].z + change * angular.z, acc[1].w + change * angular.w);
            };
            if (b1 >= 0) add(&expected[2 * b1], m.linear1, m.angular1);
            add(&expected[2 * b2], m.linear2, m.angular2);
            impulse[k] = next;
        }
    PHYS_IterateRows(rows, kRows, acceleration, kPasses);
    for (int32_t k = 0; k < kRows; ++k) EXPECT_EQ(rows.impulse[k], impulse[k]) << "row " << k;
    for (int32_t i = 0; i < 2 * kBodies; ++i) {
        EXPECT_EQ(acceleration[i].x, expected[i].x) << i;
        EXPECT_EQ(acceleration[i].y, expected[i].y) << i;
        EXPECT_EQ(acceleration[i].z, expected[i].z) << i;
    }
}

// The solver borrows its per-body and per-row arrays from the scratch stack
// when they fit, else uses the world's own; either way the answer is the
// same.
TEST_F(IslandTest, ScratchOrTheWorldsArraysGiveTheSameAnswer) {
    auto run = [&](uint32_t leave) {
        PHYS_ClearWorld(world);
        StaticPlane(Vector(0, 0, 1), 0.0f);
        RigidBody* lower = BoxBody(Vector(20, 20, 20), 10.0f, Vector(0, 0, 9.5f));
        RigidBody* upper = BoxBody(Vector(20, 20, 20), 10.0f, Vector(3, 2, 29));
        // Take all but `leave` bytes of the scratch, marking what is left.
        const uint32_t taken = MEM_ScratchRemaining() - leave;
        MEM_ScratchAlloc(taken);
        char* rest = static_cast<char*>(MEM_ScratchAlloc(leave));
        memset(rest, 0xA5, leave);
        MEM_ScratchFree(leave);
        PHYS_StepWorld(world, 1.0f, 0);
        rest = static_cast<char*>(MEM_ScratchAlloc(leave));
        bool used = false;
        for (uint32_t i = 0; i < leave; ++i) used = used || uint8_t(rest[i]) != 0xA5;
        MEM_ScratchFree(leave + taken);
        EXPECT_EQ(MEM_ScratchRemaining(), kScratchSize);
        return std::make_pair(used, std::vector<Vector>{lower->linearVelocity, lower->angularVelocity,
                                                        upper->linearVelocity, upper->angularVelocity});
    };
    // Two bodies and 14 rows borrow 2·32 + 14·32 bytes and an alignment's
    // worth.
    const auto roomy = run(4096);
    const auto tight = run(100);
    EXPECT_TRUE(roomy.first);
    EXPECT_FALSE(tight.first);
    for (size_t i = 0; i < roomy.second.size(); ++i) ExpectVector(roomy.second[i], tight.second[i]);
}

}  // namespace
