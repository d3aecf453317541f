/*
 * Calls enemy service functions on hand-set state and compares the answers with values worked out
 * beforehand. Most tests take an enemy from the fixture, write straight into its instance or
 * record, and then call the service, so no state has to be entered to set a case up. The cone
 * tests seed the shared generator first, which makes their draws repeatable. The spawn test
 * borrows a row of the global object tracker and lends the enemy matrices from a local vector, so
 * it has to undo both before it ends.
 */
#include "ai/enemy/enemy_services.h"

#include <cmath>
#include <utility>
#include <vector>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/states/classes/common_states.h"
#include "ai/states/services/move_services.h"
#include "ai/states/state_registry.h"
#include "core/util/random.h"
#include "core/math/matrix.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/units/object_tracker.h"

namespace {

class EnemyServiceRoutinesTest : public enemytest::EnemyFixture {};

float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Length(const Vector& v) {
    return std::sqrt(Dot(v, v));
}

TEST_F(EnemyServiceRoutinesTest, FreeForInteractionOnlyWhenStandingAndEmptyHanded) {
    Instance* e = Enemy();
    EnemyRecord* r = Record(e);
    struct Case {
        int32_t row;
        uint8_t carrying;
        bool free;
    };
    // The two idle cases differ only in carrying, which pins that condition on its own. The others
    // keep carrying at 0, so the row alone decides: the leap's landing counts as free while the
    // plain landing does not.
    const Case cases[] = {
        {kStateRowIdle, 0, true},          {kStateRowIdle, 1, false},
        {kStateRowAirborne, 0, false},     {kStateRowLaunch, 0, false},
        {kStateRowLand, 0, false},         {kStateRowGetUp, 0, false},
        {kStateRowLeap, 0, false},         {kStateRowTraverseA, 0, false},
        {kStateRowSearchAlert, 0, false},  {kStateRowDead, 0, false},
        {kStateRowLeapLand, 0, true},      {kStateRowHitReaction, 0, true},
    };
    for (const Case& c : cases) {
        r->stateMachine.channels[0].current = c.row;
        r->carrying = c.carrying;
        EXPECT_EQ(ENEMY_IsFreeForInteraction(e), c.free) << "row " << c.row << " carrying " << int(c.carrying);
    }
    // The rows above were written without entering a state, so the channel must not keep the last
    // one when the fixture destroys the record.
    r->stateMachine.channels[0].current = -1;
}

TEST_F(EnemyServiceRoutinesTest, DirectionsInAConeKeepToTheConeAndSpreadRoundTheAxis) {
    g_randSeed = 7;
    // Each axis has length 1 (0.36 + 0.64 for the third), so a dot product with a unit draw is the
    // cosine of the angle between them. Both ends of z are included because a perpendicular built
    // from z would collapse there.
    const Vector axes[] = {Vector(0.0f, 0.0f, 1.0f), Vector(1.0f, 0.0f, 0.0f), Vector(0.6f, -0.8f, 0.0f),
                           Vector(0.0f, 0.0f, -1.0f)};
    for (const Vector& axis : axes) {
        Vector out;
        AI_RandomDirectionInCone(&out, axis, 0.0f);
        EXPECT_NEAR(Dot(out, axis), 1.0f, 1e-5f) << "a cone of 0 degrees is its axis";
        float widest = 0.0f;
        float minSide = 1.0f, maxSide = -1.0f;
        for (int32_t i = 0; i < 200; ++i) {
            AI_RandomDirectionInCone(&out, axis, 30.0f);
            EXPECT_NEAR(Length(out), 1.0f, 1e-5f);
            // Rounding can push the dot product just above 1, where acos gives NaN, hence the
            // clamp. The factor turns radians into degrees.
            const float angle = std::acos(std::fmin(1.0f, Dot(out, axis))) * 57.29578f;
            EXPECT_LE(angle, 30.0f + 1e-3f);
            widest = std::fmax(widest, angle);
            // Spread: the component along some direction across the axis
            // takes both signs.
            const Vector across = std::fabs(axis.z) > 0.9f ? Vector(1.0f, 0.0f, 0.0f) : Vector(0.0f, 0.0f, 1.0f);
            // The across vector is perpendicular to the axis in use: x for the two along z, z for
            // the other two. A draw on the axis scores 0, so the sign tells which side it fell on.
            minSide = std::fmin(minSide, Dot(out, across));
            maxSide = std::fmax(maxSide, Dot(out, across));
        }
        EXPECT_GT(widest, 25.0f) << "the draws reach out toward the rim";
        EXPECT_LT(minSide, 0.0f);
        EXPECT_GT(maxSide, 0.0f);
    }
}

TEST_F(EnemyServiceRoutinesTest, TheConeDrawsTheGeneratorTwice) {
    g_randSeed = 99;
    enemytest::RandModel model{99};
    Vector out;
    AI_RandomDirectionInCone(&out, Vector(0.0f, 0.0f, 1.0f), 10.0f);
    model.Next();
    model.Next();
    // Both sides now give their third value from seed 99. A cone that drew once or three times
    // would leave the generator out of step with the model.
    EXPECT_EQ(RAND_Next(), model.Next());
}

TEST_F(EnemyServiceRoutinesTest, ALaunchRisesToTheHeightOfItsVerticalSpeedAndStops) {
    Instance* e = Enemy();
    // Under a gravity of 3 a body thrown up at v rises v^2 / 6.
    e->velocity = Vector(40.0f, 0.0f, 60.0f);
    // Only the vertical speed counts: 60 * 60 / 6 = 600, and the 40 along x adds nothing.
    EXPECT_FLOAT_EQ(ENEMY_GetLaunchApexHeight(e), 600.0f);
    e->velocity.z = -60.0f;
    EXPECT_FLOAT_EQ(ENEMY_GetLaunchApexHeight(e), 600.0f);
    // Gives the acceleration something to lose, so the check below shows that stopping clears it
    // as well as the velocity.
    e->acceleration = Vector(0.0f, 0.0f, -3.0f);
    ENEMY_StopMotion(e);
    EXPECT_EQ(Length(e->velocity), 0.0f);
    EXPECT_EQ(Length(e->acceleration), 0.0f);
}

TEST_F(EnemyServiceRoutinesTest, ForcedReachAndAttackWeightsCountTheirOwnSlots) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int16_t>> weights;  // slot, weight
        bool forced, attacks;
    };
    // A weight of 0 counts as no weight, and an unweighted record at 92 does not hide the weight
    // of 2 at 136. Slot 136 counts only toward reach and 140 only toward attacks.
    const Case cases[] = {
        {"none", {}, false, false},
        {"a forced-reach record without weight", {{88, 0}}, false, false},
        {"weight on a forced-reach slot", {{92, 0}, {136, 2}}, true, false},
        {"weight on an attack slot only", {{140, 5}}, false, true},
        {"both", {{96, 1}, {100, 1}}, true, true},
    };
    for (const Case& c : cases) {
        // A new record without a parent for each case, so no slot is left over from the case
        // before or inherited.
        TuningRecord* root = kit.Record(0);
        for (const auto& [slot, weight] : c.weights) {
            EnemyAttackRecord attack{};
            attack.weight = weight;
            kit.Sub(root, slot, attack);
        }
        Instance* e = Enemy();
        Record(e)->chain.current = root;
        EXPECT_EQ(ENEMY_HasForcedReach(e), c.forced) << c.what;
        EXPECT_EQ(ENEMY_HasAttackWeights(e), c.attacks) << c.what;
    }
}

uint32_t Sum(uint32_t a, uint32_t b) {
    return a + b;
}

TEST_F(EnemyServiceRoutinesTest, ARecordCallbackAnswersOrZeroWithoutOne) {
    const RecordCallback with{Sum};
    const RecordCallback without{nullptr};
    EXPECT_EQ(AI_CallRecordCallback(&with, 3, 4), 7u);
    EXPECT_EQ(AI_CallRecordCallback(&without, 3, 4), 0u);
    EXPECT_EQ(AI_CallRecordCallback(nullptr, 3, 4), 0u);
}

// A spawned object comes at the enemy, at one of its segments or at one of
// its attachment points; a lookup that fails keeps the enemy's position. A
// loose spawn drops from 110 above with the enemy's turn, an exact one sits
// on the point unturned.
TEST_F(EnemyServiceRoutinesTest, ASpawnStandsAtItsSegmentOrPointAndALooseOneDropsFromAbove) {
    ObjectData spawned{};
    spawned.flags2 = kObjectNoAnimations;
    spawned.classIndex = -1;
    ObjectTrackerEntry* tracked = nullptr;
    for (ObjectTrackerEntry& entry : g_objectTracker)
        if (entry.state == OBJSTATE_FREE) {
            tracked = &entry;
            break;
        }
    ASSERT_NE(tracked, nullptr);
    // Filling a free row by hand makes type 4321 count as loaded without running the loader.
    tracked->data = &spawned;
    tracked->objectId = 4321;
    tracked->state = OBJSTATE_LOADED;

    Instance* e = Enemy();
    e->position = Vector(100.0f, 200.0f, 0.0f);
    e->rotation = Vector(0.0f, 0.0f, 1.5f);
    // Two buffers of four segment matrices; the current one is the first.
    std::vector<Matrix> bones(8, MATH_IdentityMatrix);
    // Row 3 of the matrix holds the translation. It lies away from the enemy's own position on all
    // three coordinates, so the result shows which of the two was used.
    bones[2].m[3][0] = 130.0f;
    bones[2].m[3][1] = 210.0f;
    bones[2].m[3][2] = 60.0f;
    e->matrixBuffers[0] = bones.data();
    e->matrixBuffers[1] = bones.data() + 4;
    e->matrices = bones.data();
    struct Case {
        const char* what;
        int32_t segment;
        bool exact;
        Vector at;
        float turn;
    };
    // A negative segment names an attachment point. For a loose spawn at segment 2 the height is
    // 60 + 110 = 170 and the turn is the enemy's 1.5; an exact one there keeps 60 and a turn of 0.
    const Case cases[] = {
        {"the enemy, exact", 0, true, Vector(100.0f, 200.0f, 0.0f), 0.0f},
        {"the enemy, loose", 0, false, Vector(100.0f, 200.0f, 110.0f), 1.5f},
        {"segment 2, exact", 2, true, Vector(130.0f, 210.0f, 60.0f), 0.0f},
        {"segment 2, loose", 2, false, Vector(130.0f, 210.0f, 170.0f), 1.5f},
        // The enemy's model has no attachment point 2: not segment 2's matrix.
        {"missing point 2", -2, true, Vector(100.0f, 200.0f, 0.0f), 0.0f},
        {"segment past the model's", 9, true, Vector(100.0f, 200.0f, 0.0f), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance* born = ENEMY_SpawnObject(e, 4321, c.segment, 0, c.exact);
        ASSERT_NE(born, nullptr);
        EXPECT_EQ(born->object, &spawned);
        EXPECT_FLOAT_EQ(born->position.x, c.at.x);
        EXPECT_FLOAT_EQ(born->position.y, c.at.y);
        EXPECT_FLOAT_EQ(born->position.z, c.at.z);
        EXPECT_FLOAT_EQ(born->rotation.z, c.turn);
        EXPECT_TRUE(born->flags2 & 0x20000);
    }
    EXPECT_EQ(ENEMY_SpawnObject(e, 4322, 0, 0, true), nullptr) << "a type that is not loaded";
    // The matrices belong to the local vector, which is freed on return, while the enemy lives
    // until the fixture is torn down.
    e->matrices = nullptr;
    e->matrixBuffers[0] = e->matrixBuffers[1] = nullptr;
    *tracked = ObjectTrackerEntry{};
}

}  // namespace
