// The heroine's integrated motion: how the four requests sum and decay, the
// motion modes, the push velocity, the collision offset and her local frame.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/matrix.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_object.h"
#include "tests/player/player_machine_stub.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

class PlayerMotionTest : public ::testing::Test {
protected:
    PlayerMotionTest() {
        savedTimeMult = g_gameTracker.timeMult;
        g_gameTracker.timeMult = 1.0f;
        gPlayer = &data;
        gPlayerMoveFlags = 0;
        for (Matrix& m : segments) m = MATH_IdentityMatrix;
        player.matrices = segments;
        player.previousMatrices = previous;
        for (Matrix& m : previous) m = MATH_IdentityMatrix;
        g_gameTracker.playerInstance = &player;
        PLAYER_ResetMotionRequests();
    }
    ~PlayerMotionTest() override {
        g_gameTracker.timeMult = savedTimeMult;
        g_gameTracker.playerInstance = nullptr;
        gPlayer = nullptr;
        gPlayerMoveFlags = 0;
        PLAYER_ResetMotionRequests();
    }
    Vector Sum() {
        Vector out;
        PLAYER_SumMotionRequests(kMotionRequestCount, g_playerMotionRequests, &out, &data, &player);
        return out;
    }

    float savedTimeMult;
    PlayerData data{};
    Instance player{};
    Matrix segments[2];
    Matrix previous[2];
};

TEST_F(PlayerMotionTest, RequestsDecayByTheirStrength) {
    // The factor kept each frame, by hand: at most 1 the strength itself,
    // up to 4096 the share 1 − n/4096, beyond that none.
    struct Case {
        float strength;
        float kept;
    } cases[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {2048.0f, 0.5f}, {5000.0f, 1.0f}, {1024.0f, 0.75f}};
    for (const Case& c : cases) {
        PLAYER_ResetMotionRequests();
        PLAYER_SetMotionRequest(&g_playerMotionRequests[1], 0.0f, 0.0f, 8.0f, kMotionRequestLocal, c.strength);
        EXPECT_FLOAT_EQ(Sum().z, 8.0f) << c.strength;  // the frame acts before it decays
        EXPECT_FLOAT_EQ(Sum().z, 8.0f * c.kept) << c.strength;
        EXPECT_FLOAT_EQ(g_playerMotionRequests[1].vector.z, 8.0f * c.kept * c.kept) << c.strength;
    }
}

TEST_F(PlayerMotionTest, ADecayedRequestIsClearedOnceNearZero) {
    PLAYER_SetMotionRequest(&g_playerMotionRequests[2], 0.00015f, 0.0f, 0.0f, kMotionRequestLocal, 0.5f);
    Sum();
    EXPECT_EQ(g_playerMotionRequests[2].vector.x, 0.0f);
    EXPECT_EQ(g_playerMotionRequests[2].strength, 0.0f);
}

TEST_F(PlayerMotionTest, CountedRequestsActForTheirFrames) {
    // 3 acts three frames; 2.5 also three (2.5, 1.5, 0.5), then stops
    // instead of running on below zero.
    for (float strength : {3.0f, 2.5f}) {
        PLAYER_ResetMotionRequests();
        PLAYER_SetMotionRequest(&g_playerMotionRequests[3], 0.0f, 0.0f, 2.0f, kMotionRequestCounted, strength);
        std::vector<float> seen;
        for (int frame = 0; frame < 6; ++frame) seen.push_back(Sum().z);
        EXPECT_EQ(seen, (std::vector<float>{2.0f, 2.0f, 2.0f, 0.0f, 0.0f, 0.0f})) << strength;
        EXPECT_EQ(g_playerMotionRequests[3].vector.z, 2.0f) << "a counted request does not decay";
    }
}

TEST_F(PlayerMotionTest, AWorldRequestAcceleratesHerAlongTheWorldVector) {
    // Whatever the reference segment's rotation, the acceleration that the
    // segment frame turns back into the world (y reversed) is the world
    // vector asked for.
    for (const Vector& angles : {Vector(0.0f, 0.0f, 0.7f), Vector(0.3f, -0.2f, 2.5f), Vector(1.0f, 0.5f, -1.2f)}) {
        segments[0].FromEulerZYX(angles);
        PLAYER_ResetMotionRequests();
        PLAYER_SetMotionRequest(&g_playerMotionRequests[1], 3.0f, -4.0f, 5.0f, kMotionRequestWorld, 1.0f);
        const Vector a = Sum();
        Vector world;
        segments[0].MulDirection(&world, Vector(a.x, -a.y, a.z, 0.0f));
        EXPECT_NEAR(world.x, 3.0f, 1e-5f);
        EXPECT_NEAR(world.y, -4.0f, 1e-5f);
        EXPECT_NEAR(world.z, 5.0f, 1e-5f);
    }
    // A local request enters as it stands.
    segments[0] = MATH_IdentityMatrix;
    PLAYER_ResetMotionRequests();
    PLAYER_SetMotionRequest(&g_playerMotionRequests[1], 1.0f, 2.0f, 3.0f, kMotionRequestLocal, 1.0f);
    const Vector a = Sum();
    EXPECT_EQ(a.x, 1.0f);
    EXPECT_EQ(a.y, 2.0f);
    EXPECT_EQ(a.z, 3.0f);
}

TEST_F(PlayerMotionTest, GravityAndLaunches) {
    player.velocity = Vector(1.0f, 2.0f, 3.0f);
    PLAYER_SetMotionRequest(&g_playerMotionRequests[2], 1.0f, 0.0f, 0.0f, kMotionRequestLocal, 1.0f);
    PLAYER_SetGravity(&player, kPlayerGravity);
    EXPECT_EQ(player.velocity.z, 0.0f);
    EXPECT_EQ(player.acceleration.z, kPlayerGravity);
    EXPECT_EQ(g_playerMotionRequests[2].strength, 0.0f) << "the other requests are reset";
    PLAYER_SetMotionRequest(&g_playerMotionRequests[2], 1.0f, 0.0f, 0.0f, kMotionRequestLocal, 1.0f);
    PLAYER_LaunchWithVelocity(&player, kPlayerGravity, 0.0f, 10.0f, 20.0f);
    EXPECT_EQ(player.velocity.y, 10.0f);
    EXPECT_EQ(player.velocity.z, 20.0f);
    EXPECT_EQ(g_playerMotionRequests[2].strength, 1.0f) << "a launch keeps the other requests";
    // Gravity 0 stops all motion from requests.
    PLAYER_SetGravity(&player, 0.0f);
    EXPECT_EQ(Sum().z, 0.0f);
}

TEST_F(PlayerMotionTest, AnimatedModesNeitherSumNorDecay) {
    PLAYER_SetMotionRequest(&g_playerMotionRequests[1], 0.0f, 0.0f, 4.0f, kMotionRequestLocal, 0.5f);
    player.acceleration = Vector(0.0f, 0.0f, 0.0f);
    player.velocity = Vector(0.0f, 1.0f, 0.0f);
    for (int32_t mode : {1, 2, 3, 13}) {
        PLAYER_ApplyMotion(&data, &player, mode);
        EXPECT_EQ(g_playerMotionRequests[1].vector.z, 4.0f) << mode;
        EXPECT_EQ(player.acceleration.z, 0.0f) << mode;
        EXPECT_EQ(player.position.y, 0.0f) << mode;
    }
}

TEST_F(PlayerMotionTest, AirborneStepIntegratesAndLevelModesKeepHeight) {
    // One frame from rest under (0, 0, −2): down by a t²/2 = 1.
    PLAYER_SetGravity(&player, -2.0f);
    PLAYER_ApplyMotion(&data, &player, 10);
    EXPECT_FLOAT_EQ(player.position.z, -1.0f);
    EXPECT_FLOAT_EQ(player.velocity.z, -2.0f);
    player.position = Vector(0.0f, 0.0f, 0.0f);
    PLAYER_ApplyMotion(&data, &player, 6);
    EXPECT_EQ(player.position.z, 0.0f) << "mode 6 does not change her height";
}

// Mode 4 lets her settle: her velocity is clamped toward rest, and each
// frame that leaves no acceleration she is told (0x100021) and request 0 is
// emptied.
TEST_F(PlayerMotionTest, SettlingPostsEachFrameItEndsAtRest) {
    PlayerMachineStub stub;
    stub.SetBase(33);
    struct Case {
        const char* what;
        float requestZ;   // a constant request along z (0: none)
        float velocityZ;  // her vertical speed before the frame
        bool stopped;
    } cases[] = {
        {"nothing pushes her", 0.0f, 0.0f, true},
        {"pulled down from rest: clamped at rest", -2.0f, 0.0f, true},
        {"still rising against the pull", -2.0f, 5.0f, false},
        {"pushed up from rest: clamped at rest", 2.0f, 0.0f, true},
        {"still falling against the push", 2.0f, -5.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLAYER_ResetMotionRequests();
        MSG_QueuePurge(&stub.object.deferred, 0);
        PLAYER_SetMotionRequest(&g_playerMotionRequests[0], 1.0f, 1.0f, 1.0f, kMotionRequestLocal, 0.0f);
        if (c.requestZ != 0.0f)
            PLAYER_SetMotionRequest(&g_playerMotionRequests[1], 0.0f, 0.0f, c.requestZ, kMotionRequestLocal, 1.0f);
        player.velocity = Vector(0.0f, 0.0f, c.velocityZ);
        player.acceleration = Vector(0.0f, 0.0f, 0.0f);
        // Two frames: a stop is told every frame it holds.
        const int frames = 2;
        int told = 0;
        for (int f = 0; f < frames; ++f) {
            PLAYER_ApplyMotion(&data, &player, 4);
            for (const StateMessageNode* n = stub.object.deferred.head->next; n != stub.object.deferred.tail;
                 n = n->next)
                told += n->message.code == 0x100021;
            MSG_QueuePurge(&stub.object.deferred, 0);
            if (!c.stopped) player.velocity.z = c.velocityZ;  // keep it moving for the second frame
        }
        EXPECT_EQ(told, c.stopped ? frames : 0);
        const MotionRequest& r0 = g_playerMotionRequests[0];
        if (c.stopped) {
            EXPECT_EQ(r0.vector.x, 0.0f);
            EXPECT_EQ(r0.vector.z, 0.0f);
        } else {
            EXPECT_EQ(r0.vector.x, 1.0f) << "request 0 is left while she moves";
        }
    }
}

TEST_F(PlayerMotionTest, PushVelocityTopsUpPerAxis) {
    // moved is where she stands against last frame's matrix; the push asks
    // for 3 along x each frame. Expected positions by hand.
    struct Case {
        Vector moved, push, expected;
    } cases[] = {
        {Vector(0, 0, 0), Vector(3, 0, 0), Vector(3, 0, 0)},      // nothing moved her: the whole push
        {Vector(1, 0, 0), Vector(3, 0, 0), Vector(3, 0, 0)},      // she moved 1: 2 more
        {Vector(5, 0, 0), Vector(3, 0, 0), Vector(5, 0, 0)},      // the physics went further: nothing
        {Vector(-2, 0, 0), Vector(3, 0, 0), Vector(0.5f, 0, 0)},  // against the push: half the gap, from zero
        {Vector(1, -1, 0), Vector(3, 0, 0), Vector(3, -1, 0)},    // y pulled back: not pushed against her motion
    };
    gPlayerMoveFlags = 0x100000;
    for (const Case& c : cases) {
        previous[0].SetTranslation(Vector(0, 0, 0));
        player.position = c.moved;
        PLAYER_ApplyPushVelocity(&player, &c.push, 1.0f);
        EXPECT_FLOAT_EQ(player.position.x, c.expected.x) << c.moved.x << "," << c.moved.y;
        EXPECT_FLOAT_EQ(player.position.y, c.expected.y) << c.moved.x << "," << c.moved.y;
        EXPECT_FLOAT_EQ(player.position.z, c.expected.z);
    }
}

TEST_F(PlayerMotionTest, PushVelocityDecaysWhileTheFlagIsSet) {
    gPlayerMoveFlags = 0x100000;
    data.pushVelocity = Vector(4.0f, 0.0f, 0.0f);
    data.pushDecay = 0.25f;
    PLAYER_ApplyMotion(&data, &player, 3);
    EXPECT_FLOAT_EQ(data.pushVelocity.x, 3.0f);
    EXPECT_FLOAT_EQ(player.position.x, 3.0f);
    data.pushDecay = 1.0f;
    PLAYER_ApplyMotion(&data, &player, 3);
    EXPECT_EQ(data.pushVelocity.x, 0.0f);
    gPlayerMoveFlags = 0;
    data.pushVelocity = Vector(4.0f, 0.0f, 0.0f);
    data.pushDecay = 0.0f;
    player.position = Vector(0.0f, 0.0f, 0.0f);
    PLAYER_ApplyMotion(&data, &player, 3);
    EXPECT_EQ(player.position.x, 0.0f) << "without move flag 0x100000 no push";
}

TEST_F(PlayerMotionTest, CollisionOffsetLosesItsPartAlongTheNormal) {
    data.externalPush = Vector(3.0f, 4.0f, 5.0f);
    data.contactNormal = Vector(0.0f, 0.0f, 2.0f);
    PLAYER_ApplyCollisionOffset(&player, &data);
    EXPECT_FLOAT_EQ(player.position.x, 3.0f);
    EXPECT_FLOAT_EQ(player.position.y, 4.0f);
    EXPECT_FLOAT_EQ(player.position.z, 0.0f);
    // A slanted normal: what is left is perpendicular to it.
    player.position = Vector(0.0f, 0.0f, 0.0f);
    data.contactNormal = Vector(1.0f, 0.0f, 1.0f);
    PLAYER_ApplyCollisionOffset(&player, &data);
    EXPECT_NEAR(MATH_DotProduct(player.position, data.contactNormal), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(player.position.y, 4.0f);
    // No normal, or in water: nothing.
    for (uint32_t flags : {0u, PLAYERSTATUS_IN_WATER}) {
        player.position = Vector(0.0f, 0.0f, 0.0f);
        data.contactNormal = flags ? Vector(0.0f, 0.0f, 1.0f) : Vector(0.0f, 0.0f, 0.0f);
        data.contactFlags = flags;
        PLAYER_ApplyCollisionOffset(&player, &data);
        EXPECT_EQ(player.position.x, 0.0f);
        EXPECT_EQ(player.position.z, 0.0f);
    }
}

TEST_F(PlayerMotionTest, LocalAndWorldFramesAreInverse) {
    for (const Vector& angles : {Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.3f), Vector(0.4f, -0.9f, 4.0f)}) {
        player.rotation = angles;
        const Vector v(1.5f, -2.0f, 0.25f);
        Vector local, back;
        PLAYER_WorldToLocal(&local, &v);
        PLAYER_LocalToWorld(&back, &local);
        EXPECT_NEAR(back.x, v.x, 1e-5f);
        EXPECT_NEAR(back.y, v.y, 1e-5f);
        EXPECT_NEAR(back.z, v.z, 1e-5f);
        EXPECT_NEAR(local.Length(), v.Length(), 1e-5f);
    }
    // A quarter turn about z turns x into y.
    player.rotation = Vector(0.0f, 0.0f, 1.5707964f);
    const Vector x(1.0f, 0.0f, 0.0f);
    Vector out;
    PLAYER_LocalToWorld(&out, &x);
    EXPECT_NEAR(fabsf(out.y), 1.0f, 1e-5f);
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
}

TEST_F(PlayerMotionTest, TotalVelocityIsHerWorldVelocity) {
    player.rotation = Vector(0.0f, 0.0f, 0.0f);
    player.velocity = Vector(1.0f, 2.0f, 3.0f);
    Vector total;
    PLAYER_GetTotalVelocity(&total);
    EXPECT_FLOAT_EQ(total.x, 1.0f);
    EXPECT_FLOAT_EQ(total.y, 2.0f);
    EXPECT_FLOAT_EQ(total.z, 3.0f);
}

}  // namespace
