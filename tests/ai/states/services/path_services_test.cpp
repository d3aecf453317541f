// The movement services on the real agent: the hand-over at a path link and
// the re-plan toward a target that moved.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/states/paths/nav_agent.h"
#include "ai/states/services/move_services.h"
#include "ai/states/state_params.h"
#include "core/math/angles.h"
#include "tests/ai/states/paths/path_fixture.h"
#include "world/instance/instance_messages.h"

namespace {

using pathtest::PathFixture;

constexpr float kDegree = 3.1415927f / 180.0f;

class PathServicesTest : public PathFixture {
protected:
    void SetUp() override {
        PathFixture::SetUp();
        Mesh(NavGrid("yard", 10, 10, 400));
        data = MoveData{};
        data.walkTurnRate = 2.0f;
        data.arrival = 100.0f;
        data.replanDistance = 300;
        data.replanHeight = 0;
        data.replanDistanceMost = -1;
        data.replanHeightMost = -1;
    }
    stateblock::Move Block(const Vector& start, const Vector& goal, Instance* target) {
        stateblock::Move b{};
        b.points[0] = start;
        b.points[1] = goal;
        b.moveData = &data;
        b.target = InstanceRef{nullptr, 0};
        if (target) INSTANCE_RefSet(&b.target, target);
        return b;
    }
    MoveData data;
};

// A link far off the heading is turned to and waits; one ahead hands over
// to the state of its kind on the caller's channel.
TEST_F(PathServicesTest, ALinkIsTurnedToFirstThenHandedToItsState) {
    struct Case {
        const char* what;
        float offDegrees;
        int32_t type;
        int32_t row;  // -1: nothing requested
        bool twoPoints;
    };
    const Case cases[] = {
        {"31 degrees off: a gradual turn", 31.0f, kNavFollowLink2, -1, false},
        {"46 degrees off, no turn-in-place: a gradual turn", -46.0f, kNavFollowLink1, -1, false},
        {"traversal A ahead", 10.0f, kNavFollowLink1, 59, true},
        {"leap ahead", -29.0f, kNavFollowLink2, 40, false},
        {"traversal B ahead", 0.0f, kNavFollowLink3, 62, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance* e = Walker(Vector(400, 400, 0));
        e->rotation.z = 1.0f;
        EnemyRecord* r = Record(e);
        stateblock::Move block = Block(e->position, Vector(3000, 400, 0), nullptr);
        NavFollowResult result{c.type, MATH_WrapAngle2Pi(1.0f + c.offDegrees * kDegree), Vector(500, 400, 0),
                               Vector(900, 400, 0)};
        ENEMY_FollowPathStep(e, 0, &block, &result);
        const EnemyStateChannel& ch = r->stateMachine.channels[0];
        if (c.row < 0) {
            EXPECT_EQ(ch.pendingPriority, -1);
            const float step = data.walkTurnRate * r->stateMachine.GetDeltaTime() * kDegree;
            EXPECT_NEAR(MATH_WrapAnglePi(e->rotation.z - 1.0f), std::copysign(step, c.offDegrees), 1e-5f);
            continue;
        }
        EXPECT_EQ(ch.pending, c.row);
        EXPECT_EQ(e->rotation.z, 1.0f) << "a link ahead is not turned to";
        if (!c.twoPoints) continue;
        ASSERT_EQ(ch.pendingBlock.kind, 19);
        const auto* link = static_cast<const stateblock::TwoPoints*>(ch.pendingBlock.Data());
        EXPECT_EQ(link->a.x, 500.0f);
        EXPECT_EQ(link->b.x, 900.0f);
    }
}

// The re-plan follows the move data's limits: the goal must have moved more
// than the least distance (and less than the most, when there is one) and
// at least the least height; a negative least distance never re-plans.
TEST_F(PathServicesTest, ATargetThatMovedFarEnoughGetsANewPath) {
    struct Case {
        const char* what;
        float movedX;
        int16_t least, most, height;
        int32_t moveType;
        bool replans;
    };
    const Case cases[] = {
        {"moved 600 of 300", 600.0f, 300, -1, 0, 0, true},
        {"moved 200 of 300", 200.0f, 300, -1, 0, 0, false},
        {"never", 600.0f, -1, -1, 0, 0, false},
        {"beyond the most", 600.0f, 300, 500, 0, 0, false},
        {"within the most", 400.0f, 300, 500, 0, 0, true},
        {"not high enough", 600.0f, 300, -1, 1, 0, false},
        {"move type 11", 600.0f, 300, -1, 0, 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PATH_BeginFrame();
        data.replanDistance = c.least;
        data.replanDistanceMost = c.most;
        data.replanHeight = c.height;
        Instance* e = Walker(Vector(400, 400, 0));
        Instance* target = Walker(Vector(1000.0f + c.movedX, 2000, 0));
        target->unitId = pathtest::kUnitId;
        EnemyRecord* r = Record(e);
        stateblock::Move block = Block(e->position, Vector(1000, 2000, 0), target);
        block.moveType = c.moveType;
        EXPECT_EQ(ENEMY_ReplanToTarget(e, &block), c.replans);
        EXPECT_EQ(block.points[1].x, c.replans ? target->position.x : 1000.0f);
        EXPECT_EQ(r->nav.loadedSerial != 0, c.replans);
        if (!c.replans) continue;
        EXPECT_EQ(block.goalUnit, pathtest::kUnitId);
        EXPECT_EQ(r->path.goal.x, target->position.x);
        EXPECT_EQ(r->nav.pathFlags, kNavPathLoaded);
    }
}

// A target that is gone, or a goal off the mesh, re-plans nothing.
TEST_F(PathServicesTest, NoTargetOrNoWayGivesNoReplan) {
    Instance* e = Walker(Vector(400, 400, 0));
    Instance* target = Walker(Vector(9000, 9000, 0));
    stateblock::Move block = Block(e->position, Vector(1000, 2000, 0), target);
    EXPECT_FALSE(ENEMY_ReplanToTarget(e, &block)) << "a goal the mesh does not reach";
    target->position = Vector(3000, 2000, 0);
    block.target.serial += 1;
    EXPECT_FALSE(ENEMY_ReplanToTarget(e, &block)) << "a stale reference";
    EXPECT_EQ(Record(e)->nav.loadedSerial, 0);
}

}  // namespace
