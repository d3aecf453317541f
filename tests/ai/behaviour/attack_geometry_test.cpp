// The approach, flank and near-target points and the attack fit test, on
// an enemy record with hand-made tuning; the point searches on a kit mesh.
#include <cmath>
#include <vector>

#include "ai/behaviour/attack_geometry.h"
#include "ai/behaviour/nodes/approach_nodes.h"
#include "ai/enemy/enemy_record.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/nav/nav_clients.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "tools/nav/nav_writer.h"
#include "world/game_tracker.h"

namespace {

constexpr float kPi = 3.14159265f;

// Stands in the tree where the approach node would, holding its data.
class OrbitHolder : public BehaviourNode {
public:
    void* GetDataBlock() override { return &data; }
    TacticalMove15Data data;
};

class AttackGeometryTest : public enemytest::EnemyFixture {
protected:
    AttackGeometryTest() {
        AI_ResetClocks();
        base = kit.Record(0);
        TuningTactics t{};
        t.approachInner = 1500.0f;
        t.approachOuter = 2000.0f;
        t.approachTolerance = 100.0f;
        tactics = kit.Sub(base, 144, t);
        kit.List({base}, base);
        enemy = Enemy();
        r = Record(enemy);
        r->chain.current = base;
        other = Enemy();
        holder.type = 15;
        root.firstChild = &holder;
        r->tree.root = &root;
    }
    ~AttackGeometryTest() override {
        r->tree.root = nullptr;
        g_gameTracker.timeMult = 1.0f;
    }
    // `other` as the best target, seen now, standing at the point.
    void TargetAt(const Vector& at, float yaw = 0.0f) {
        other->position = at;
        other->rotation = Vector(0.0f, 0.0f, yaw, 0.0f);
        PerceptionTarget& s = r->perception.slots[0];
        s.flags = kTargetSeen | kTargetSensed | kTargetHostile;
        s.target = InstanceRef{other, other->serial};
        s.position = at;
        s.point = at;
        s.lastSeen = AI_Clock;
    }
    static float Angle(const Vector& a, const Vector& b) {
        return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
    }

    TuningRecord* base;
    TuningTactics* tactics;
    Instance* enemy;
    Instance* other;
    EnemyRecord* r;
    BehaviourNode root;
    OrbitHolder holder;
};

// --- The near-target angle -----------------------------------------------------------------

TEST(NearTargetAngle, EachRuleInTurn) {
    struct Case {
        const char* rule;
        float h, a, b, expected;
    };
    const float q = kPi / 4.0f;
    const Case cases[] = {
        {"1: band wider than 150 degrees, enemy in front", 0.2f, kPi, 2.7f, 0.2f + q},
        {"1: the same on the negative side", -0.2f, kPi, 2.7f, -0.2f - q},
        {"2: band under 30 degrees, enemy behind", 2.9f, 0.4f, 0.1f, 2.9f - q},
        {"2: the same on the negative side", -2.9f, 0.4f, 0.1f, -2.9f + q},
        {"3: outside the widest angle", 1.5f, 1.0f, 0.5f, 1.0f},
        {"3: negative side", -1.5f, 1.0f, 0.5f, -1.0f},
        {"4: inside the narrowest angle", 0.2f, 1.0f, 0.5f, 0.5f},
        {"4: straight ahead counts as positive", 0.0f, 1.0f, 0.5f, 0.5f},
        {"5: a half-turn band from 0: a quarter turn on", 1.0f, kPi, 0.0f, 1.0f + kPi / 2.0f},
        {"5: a half-turn band: the narrow edge across", 1.0f, kPi, 0.5f, -0.5f},
        {"5: the same from the negative side", -1.0f, kPi, 0.5f, 0.5f},
        {"6: band from 0: the wide edge across", 0.3f, 1.0f, 0.0f, -1.0f},
        {"6: from the negative side", -0.3f, 1.0f, 0.0f, 1.0f},
        {"7: nearer the wide edge goes to the narrow one", 0.9f, 1.0f, 0.5f, 0.5f},
        {"7: nearer the narrow edge goes to the wide one", 0.6f, 1.0f, 0.5f, 1.0f},
        {"7: a tie goes to the wide edge", 0.75f, 1.0f, 0.5f, 1.0f},
        {"7: negative side", -0.9f, 1.0f, 0.5f, -0.5f},
        {"A = B = 0: onto the facing axis", 1.0f, 0.0f, 0.0f, 0.0f},
        {"A = B = 0, enemy behind: 45 degrees toward the front", -2.8f, 0.0f, 0.0f, -2.8f + q},
    };
    for (const Case& c : cases) EXPECT_NEAR(ENEMY_NearTargetAngle(c.h, c.a, c.b), c.expected, 1e-5f) << c.rule;
}

TEST_F(AttackGeometryTest, NearTargetGoalLiesAtTheTunedDistanceOnTheChosenSide) {
    // A band of 0: the goal lies on the target's facing axis, whichever
    // side of it the enemy stands (as long as it is not behind).
    tactics->nearAngles[0] = 0;
    tactics->nearAngles[1] = 0;
    tactics->nearDistance = 300;
    const float yaw = 0.5f;
    TargetAt(Vector(1000.0f, 1000.0f, 0.0f), yaw);
    for (const Vector& at : {Vector(1100.0f, 700.0f, 0.0f), Vector(800.0f, 600.0f, 0.0f)}) {
        enemy->position = at;
        Vector goal;
        ENEMY_PickPositionNearTarget(&goal, enemy);
        // (0, 300) turned by the yaw.
        EXPECT_NEAR(goal.x, 1000.0f - 300.0f * std::sin(yaw), 0.01f);
        EXPECT_NEAR(goal.y, 1000.0f + 300.0f * std::cos(yaw), 0.01f);
    }
    r->perception.slots[0].flags = 0;
    Vector untouched(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(ENEMY_PickPositionNearTarget(&untouched, enemy)) << "no target";
    EXPECT_EQ(untouched.x, 1.0f);
}

// --- The approach point --------------------------------------------------------------------

TEST_F(AttackGeometryTest, TooNearTurnsAlmostHalfwayRoundThenFollowsTheTarget) {
    for (const bool clockwise : {false, true}) {
        holder.data.orbit = ApproachOrbit{};
        r->flags = clockwise ? 0x10000000u : 0u;
        TargetAt(Vector(500.0f, 500.0f, 0.0f));
        enemy->position = Vector(500.0f, -500.0f, 0.0f);  // 1000 away, inside the inner radius
        const Vector first = ENEMY_PickApproachPoint(enemy);
        const Vector from(0.0f, -1000.0f, 0.0f), to(first.x - 500.0f, first.y - 500.0f, 0.0f);
        // Middle radius (1500 + 2000) / 2, a turn of about 175.9 degrees.
        EXPECT_NEAR(std::hypot(to.x, to.y), 1750.0f, 0.05f);
        EXPECT_NEAR(Angle(from, to), (clockwise ? -1.0f : 1.0f) * 175.9402f * kPi / 180.0f, 1e-4f);
        EXPECT_EQ(holder.data.orbit.circling, 0);
        EXPECT_EQ(holder.data.orbit.turnedBack, 1);
        // Still too near: the goal only moves with the target.
        TargetAt(Vector(600.0f, 550.0f, 0.0f));
        const Vector second = ENEMY_PickApproachPoint(enemy);
        EXPECT_NEAR(second.x, first.x + 100.0f, 0.01f);
        EXPECT_NEAR(second.y, first.y + 50.0f, 0.01f);
    }
}

TEST_F(AttackGeometryTest, FarGoesToATangentPointAndTheMiddleRadiusGoesSideways) {
    TargetAt(Vector(0.0f, 0.0f, 0.0f));
    // Far: the line from the enemy to the goal touches the middle circle.
    enemy->position = Vector(3000.0f, 0.0f, 0.0f);
    Vector g = ENEMY_PickApproachPoint(enemy);
    EXPECT_NEAR(std::hypot(g.x, g.y), 1750.0f, 0.05f);
    EXPECT_NEAR((g.x * (g.x - 3000.0f) + g.y * g.y) / 1750.0f, 0.0f, 0.05f);
    EXPECT_EQ(holder.data.orbit.circling, 0);
    // Exactly on the middle radius, circling: a quarter turn along it.
    holder.data.orbit.circling = 1;
    enemy->position = Vector(0.0f, 1750.0f, 0.0f);
    g = ENEMY_PickApproachPoint(enemy);
    EXPECT_NEAR(g.y, 1750.0f, 0.05f) << "tangential";
    EXPECT_NEAR(std::fabs(g.x), 1750.0f, 0.05f);
    EXPECT_EQ(holder.data.orbit.circling, 1);
    // Nothing without the approach node's data or with a lost target.
    r->perception.slots[0].flags |= kTargetLost;
    g = ENEMY_PickApproachPoint(enemy);
    EXPECT_TRUE(g.x == 0.0f && g.y == 0.0f && g.z == 0.0f);
}

// --- The flank point -----------------------------------------------------------------------

TEST_F(AttackGeometryTest, FlankBelowTenNeverMovesThePointAndNoClearSpotFindsNone) {
    TargetAt(Vector(0.0f, 0.0f, 0.0f));
    enemy->position = Vector(0.0f, -2000.0f, 0.0f);
    const Vector p(0.0f, 0.0f, 0.0f);
    FlankChoice history{2, 5};
    Vector out(9.0f, 9.0f, 9.0f);
    int16_t side = 77;
    EXPECT_TRUE(ENEMY_FindFlankPoint(&out, &side, enemy, p, 9.9f, &history));
    EXPECT_TRUE(out.x == 0.0f && out.y == 0.0f);
    EXPECT_EQ(side, 77);
    EXPECT_EQ(history.option, 2);
    EXPECT_EQ(history.repeats, 5);
    // Without a world there is no ground under any spot.
    EXPECT_FALSE(ENEMY_FindFlankPoint(&out, &side, enemy, p, 400.0f, &history));
    EXPECT_EQ(history.option, 0);
    EXPECT_EQ(history.repeats, 0);
}

// --- Whether an attack fits ----------------------------------------------------------------

TEST_F(AttackGeometryTest, AnAttackNeedingMovementComparesTheSpeed) {
    TargetAt(Vector(0.0f, -500.0f, 0.0f));
    EnemyAttackRecord attack{};
    attack.arc = HeadingArc{RangeBand{-1, 30000, 10000, -10000}, -179, 179};
    attack.movement = 10.0f;
    struct Case {
        float speed;       // units per second
        float timeMult;    // frames of 1/30 s
        float movement;
        bool usable;
    };
    const Case cases[] = {
        {9.9f, 1.0f, 10.0f, false},
        {10.1f, 1.0f, 10.0f, true},
        {10.1f, 2.0f, 10.0f, true},
        {9.9f, 2.0f, 10.0f, false},
        {50.0f, 0.0f, 10.0f, false},  // no frame time, no speed
        {0.0f, 0.0f, 0.0f, true},     // nothing asked
    };
    for (const Case& c : cases) {
        g_gameTracker.timeMult = c.timeMult;
        attack.movement = c.movement;
        const float moved = c.speed * c.timeMult / 30.0f;
        enemy->previousPosition = Vector(0.0f, 0.0f, 0.0f);
        enemy->position = Vector(moved * 0.6f, 0.0f, moved * 0.8f);
        EXPECT_EQ(ENEMY_IsAttackUsable(enemy, enemy->position, other->position, &attack), c.usable)
            << "speed " << c.speed << " frame " << c.timeMult;
    }
}

TEST_F(AttackGeometryTest, AttackFlagsFollowTheStanceAndTheVolume) {
    TargetAt(Vector(0.0f, -500.0f, 0.0f));
    EnemyAttackRecord attack{};
    attack.arc = HeadingArc{RangeBand{-1, 30000, 10000, -10000}, -179, 179};
    struct Case {
        uint32_t flags;
        uint8_t stance, submerged;
        bool usable;
    };
    const Case cases[] = {
        {0, 0, 0, true},
        {kAttackStance, 0, 0, false},
        {kAttackStance, 1, 0, true},
        {0, 1, 0, false},
        {kAttackNotInVolume, 0, 1, false},
        {kAttackNotInVolume, 0, 0, true},
        {kAttackOnlyInVolume, 0, 0, false},
        {kAttackOnlyInVolume, 0, 1, true},
        {kAttackOnlyAimedAt, 0, 0, false},  // nobody aims
        {kAttackNoAimedAt, 0, 0, true},
    };
    for (const Case& c : cases) {
        attack.flags = c.flags;
        r->tactical.meterRising = c.stance;
        r->membership.submerged = c.submerged;
        EXPECT_EQ(ENEMY_IsAttackUsable(enemy, enemy->position, other->position, &attack), c.usable)
            << std::hex << c.flags << " stance " << int(c.stance) << " volume " << int(c.submerged);
    }
    // Out of the arc.
    attack.flags = 0;
    r->tactical.meterRising = 0;
    r->membership.submerged = 0;
    attack.arc.band.maxDistance = 100;
    EXPECT_FALSE(ENEMY_IsAttackUsable(enemy, enemy->position, other->position, &attack));
}

// --- Searches on the mesh ------------------------------------------------------------------

class MeshPointSearchTest : public AttackGeometryTest {
protected:
    MeshPointSearchTest() {
        NAV_Init();
    }
    ~MeshPointSearchTest() override { NAV_Shutdown(); }
    // A floor of columns × rows cells of 400 units from the origin.
    void Floor(int32_t columns, int32_t rows) {
        NavKitMesh m;
        m.name = "floor";
        for (int32_t j = 0; j < rows; ++j)
            for (int32_t i = 0; i < columns; ++i)
                m.polygons.push_back(NAVKIT_Rectangle(i * 400, j * 400, (i + 1) * 400, (j + 1) * 400, 0));
        block = NAVKIT_Write(m);
        ASSERT_NE(NAV_GetMesh()->AddPiece(reinterpret_cast<NavMeshData*>(block.data())), nullptr);
    }
    std::vector<uint8_t> block;
};

TEST_F(MeshPointSearchTest, BeyondSearchesToItsMaximumAndANegativeMaximumReachesTheEdge) {
    Floor(10, 10);
    enemy->position = Vector(200.0f, 2000.0f, 0.0f);
    const Vector p(1000.0f, 2000.0f, 0.0f);
    struct Case {
        int16_t minimum, maximum;
        bool found;
        float x;
    };
    const Case cases[] = {
        {100, 500, true, 1500.0f},
        {100, -1, true, 4000.0f},   // 50000 away: the mesh's edge
        {500, 400, false, 0.0f},    // maximum below minimum
        {3500, -1, false, 0.0f},    // no try gets that far
    };
    for (const Case& c : cases) {
        tactics->beyondRange[0] = c.minimum;
        tactics->beyondRange[1] = c.maximum;
        Vector out(-1.0f, -1.0f, -1.0f);
        ASSERT_EQ(AI_FindPointBeyond(&out, p, enemy), c.found) << c.minimum << " " << c.maximum;
        if (c.found) {
            EXPECT_NEAR(out.x, c.x, 1.0f);
            EXPECT_NEAR(out.y, 2000.0f, 1.0f);
        }
    }
}

TEST_F(MeshPointSearchTest, AwayTriesNineDirectionsTurningFirstToThePositiveSide) {
    // A corridor along x: straight away (+y) and 45 degrees off reach the
    // wall too near the threat; 90 degrees either way runs along it, and the
    // positive turn (toward -x) is tried first.
    Floor(10, 1);
    enemy->position = Vector(2100.0f, 200.0f, 0.0f);
    const Vector threat(2100.0f, -1000.0f, 0.0f);
    struct Case {
        float minimum, maximum;
        bool found;
        float x;
    };
    const Case cases[] = {
        {1000.0f, 2500.0f, true, 2100.0f},  // straight away is far enough
        {1500.0f, 2500.0f, true, 0.0f},     // the fourth try
        {1500.0f, -1.0f, true, 0.0f},       // no maximum: still stops at the walls
        {5000.0f, 2500.0f, false, 0.0f},    // all nine fail
        {1500.0f, 1000.0f, false, 0.0f},    // maximum below minimum
    };
    for (const Case& c : cases) {
        tactics->awayRange[0] = c.minimum;
        tactics->awayRange[1] = c.maximum;
        Vector out(-1.0f, -1.0f, -1.0f);
        ASSERT_EQ(AI_FindPointAway(&out, threat, enemy), c.found) << c.minimum << " " << c.maximum;
        if (c.found) {
            EXPECT_NEAR(out.x, c.x, 1.0f) << c.minimum;
        }
    }
}

}  // namespace

namespace {

// --- The flank move's leave ----------------------------------------------------------------

TEST_F(AttackGeometryTest, AFlankLeavesOrdersOnlyAfterTravellingFartherThanItsLimit) {
    EnemyAttackRecord toward{}, straight{}, away{};
    tactics->flankAttacks[0] = reinterpret_cast<uint8_t*>(&toward);
    tactics->flankAttacks[1] = reinterpret_cast<uint8_t*>(&straight);
    tactics->flankAttacks[2] = reinterpret_cast<uint8_t*>(&away);
    tactics->flankTravel = 500;
    TargetAt(Vector(0.0f, 1000.0f, 0.0f));
    struct Case {
        float travelled;
        int16_t side;
        float yaw;  // the enemy's; its forward is +x turned by it
        bool orders;
        int32_t code;
        const EnemyAttackRecord* attack;
    };
    const float quarter = 1.5707964f;
    const Case cases[] = {
        {500.0f, 300, quarter, false, 0, nullptr},  // exactly the limit: nothing
        {501.0f, 0, 0.0f, true, 9, &straight},
        {501.0f, 300, quarter, true, 6, &toward},  // forward +y, toward the target
        {501.0f, -300, -quarter, true, 7, &away},
    };
    for (const Case& c : cases) {
        r->forcedOrderPending = 0;
        r->moveOrder16[0] = 0;
        r->tactical.pendingFlag = 0;
        BTNodeTacticalMove19 node;
        node.data.from = Vector(0.0f, 0.0f, 0.0f);
        node.data.side = c.side;
        node.data.look = Vector(7.0f, 8.0f, 9.0f);
        enemy->position = Vector(c.travelled, 0.0f, 0.0f);
        enemy->rotation = Vector(0.0f, 0.0f, c.yaw, 0.0f);
        EXPECT_TRUE(node.Leave(enemy, nullptr, false, false, nullptr));
        EXPECT_EQ(r->lastMove.moveCode, 3);
        EXPECT_EQ(r->forcedOrderPending, c.orders ? 1 : 0) << c.travelled << " side " << c.side;
        EXPECT_EQ(r->moveOrder16[0], c.orders ? 1 : 0);
        if (!c.orders) continue;
        EXPECT_EQ(r->forcedOrderKind, c.code) << "side " << c.side;
        EXPECT_EQ(r->forcedOrderRecord, reinterpret_cast<const uint8_t*>(c.attack));
        EXPECT_EQ(r->tactical.pendingTarget.x, 7.0f);
        EXPECT_EQ(r->moveOrder16Override, reinterpret_cast<const uint8_t*>(tactics) + 208);
    }
}

}  // namespace
