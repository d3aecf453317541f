// Where an enemy aims, the points of its model that others ask it for, and
// the type-10 enemy's own messages and queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/enemy/boss_types.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_queries.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/type_variants.h"
#include "ai/states/perception.h"
#include "core/math/matrix.h"
#include "objects/physob_queries.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "ui/hud/hud.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"

namespace {

// One full turn in radians, used to work out the expected side of a sway part of the way through
// its swing.
constexpr float kTurn = 6.2831855f;

// Sets up one enemy with the default message and query handlers, plus a weapon and a firing record
// that the tests alter field by field. The enemy, its object and the firing record hold plain
// pointers into the members below, so the fixture keeps those buffers itself and they outlast each
// query.
class EnemyAimTest : public enemytest::EnemyFixture {
protected:
    EnemyAimTest() {
        // Comes before wobbleStart copies AI_Clock further down, so the wobble starts at the
        // clock's present reading and no time has passed since.
        AI_ResetClocks();
        enemy = Enemy();
        r = Record(enemy);
        ENEMY_SetDefaultMessageHandler(r);
        ENEMY_SetDefaultQueryHandler(r);
        enemy->position = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        weapon = TuningWeaponAim{};
        weapon.aimFactor = 1.0f;
        // A negative tolerance turns the height limit off. With 0 as the reference height, a point
        // at z 50 still comes back as 50.
        weapon.heightTolerance = -1.0f;
        firing = EnemyFiringRecord{};
        // The record points at the member instead of holding a copy, so a test can change weapon
        // afterwards and the next call sees the change.
        firing.weapon = &weapon;
        firing.wobbleStart = AI_Clock;
    }
    // Segment matrices of the enemy: n translations, in one buffer of two
    // halves as the instance keeps them.
    void GiveSegments(const std::vector<Vector>& at) {
        const size_t n = at.size();
        // Only the first n matrices are given translations. The other n are there because the
        // instance expects a second half, and index 0 below selects the first.
        buffer.assign(2 * n, Matrix{});
        for (size_t i = 0; i < n; ++i) {
            buffer[i].SetIdentity();
            buffer[i].SetTranslation(Vector(at[i].x, at[i].y, at[i].z, 1.0f));
        }
        // Set again on each call, because assigning to the vector may move its storage and leave
        // earlier pointers dangling.
        enemy->matrixBuffers[0] = buffer.data();
        enemy->matrixBuffers[1] = buffer.data() + n;
        enemy->matrixBufferIndex = 0;
        enemy->matrices = buffer.data();
    }
    // One model whose hooks are the given markers.
    void GiveHooks(const std::vector<ModelMarker>& hooks) {
        // Copied into the member first: the model keeps only a pointer and a count, and the
        // caller's list is usually a temporary.
        markers = hooks;
        model = ObjectModel{};
        model.markerCount = int32_t(markers.size());
        model.markers = markers.data();
        // The object wants an array of model pointers, so this single slot serves as an array of
        // one and must live as long as the object uses it.
        modelSlot = &model;
        object.models = &modelSlot;
        object.modelCount = 1;
    }
    // Gives the enemy a current tuning record with hit settings and returns the settings in place,
    // so a test can go on changing them between queries.
    TuningHealth* GiveHitSettings() {
        TuningRecord* root = kit.Record(0);
        kit.List({root}, root);
        r->chain.current = root;
        return kit.Sub(root, 72, TuningHealth{});
    }
    // The query with its data word, as another instance asks it.
    uint64_t Ask(uint32_t code, const void* data) {
        // The data word has to be stored first, since the delivery that follows takes only the
        // code. It is 32 bits wide, so the data must lie at an address that fits. Answers such as
        // a point are written back through that address.
        INSTANCE_QueryWithData(enemy, code, uint32_t(reinterpret_cast<uintptr_t>(data)));
        return ENEMY_DeliverQuery(enemy, code);
    }

    Instance* enemy = nullptr;
    EnemyRecord* r = nullptr;
    TuningWeaponAim weapon;
    EnemyFiringRecord firing;
    std::vector<Matrix> buffer;
    std::vector<ModelMarker> markers;
    ObjectModel model{};
    Ptr32<ObjectModel> modelSlot;
};

// The side offset is the amplitude times the cosine of the phase, so the sway begins at its full
// width and not on the line of fire.
TEST_F(EnemyAimTest, TheSwaySwingsAcrossTheLineOfFireOverTwiceTheHalfPeriod) {
    weapon.wobbleAmplitude = 40;
    weapon.wobbleHalfPeriod = 2;  // a full swing every 4 s
    // Aiming along +x from the origin: the side is +y.
    const Vector aim(500.0f, 0.0f, 0.0f, 0.0f);
    struct Case {
        int32_t ticks;  // since the wobble started (30 a second)
        float side;
    };
    // A swing of 4 s is 120 ticks. After 30 ticks a quarter turn has passed and the side is 0,
    // after 60 half a turn and it is -40, and after 120 it is back at 40.
    const Case cases[] = {{0, 40.0f}, {30, 40.0f * std::cos(kTurn / 4.0f)}, {60, -40.0f}, {90, 0.0f}, {120, 40.0f}};
    for (const Case& c : cases) {
        // Taken afresh from the clock for each case, so the shift of the case before does not add
        // up. Moving the start back gives the elapsed time without touching the clock.
        firing.wobbleStart = AI_Clock;
        firing.wobbleStart.whole -= uint32_t(c.ticks);
        Vector out;
        ENEMY_GetAimOffset(&out, &firing, aim, enemy);
        // Aiming along x, the sway has no part along the aim. The sides are compared with a margin
        // because the float cosine of a quarter turn is not exactly 0.
        EXPECT_NEAR(out.x, 0.0f, 1e-3f) << c.ticks;
        EXPECT_NEAR(out.y, c.side, 1e-3f) << c.ticks;
        EXPECT_EQ(out.z, 0.0f) << c.ticks;
    }
}

TEST_F(EnemyAimTest, NoSwayWithoutAWeaponThatSwaysOrStraightAbove) {
    struct Case {
        const char* what;
        int16_t amplitude, halfPeriod;
        Vector aim;
        bool withRecord;
    };
    // Each case removes one thing the sway needs. The last aims along z alone, so its horizontal
    // part has length 0 and scaling that to a unit side would divide by zero.
    const Case cases[] = {
        {"no firing record", 40, 2, Vector(500.0f, 0.0f, 0.0f, 0.0f), false},
        {"amplitude 0", 0, 2, Vector(500.0f, 0.0f, 0.0f, 0.0f), true},
        {"half period 0", 40, 0, Vector(500.0f, 0.0f, 0.0f, 0.0f), true},
        {"aim straight above: no side to sweep to", 40, 2, Vector(0.0f, 0.0f, 300.0f, 0.0f), true},
    };
    for (const Case& c : cases) {
        weapon.wobbleAmplitude = c.amplitude;
        weapon.wobbleHalfPeriod = c.halfPeriod;
        // Starts at 9 so that a call which returns without writing fails: no sway has to be
        // written as 0, not left out.
        Vector out(9.0f, 9.0f, 9.0f, 9.0f);
        ENEMY_GetAimOffset(&out, c.withRecord ? &firing : nullptr, c.aim, enemy);
        EXPECT_EQ(out.x, 0.0f) << c.what;
        EXPECT_EQ(out.y, 0.0f) << c.what;
        EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y)) << c.what;
    }
}

TEST_F(EnemyAimTest, TheAimPointTakesTheSlotsPointByKindAndKeepsWithinTheTolerance) {
    PerceptionTarget slot;
    slot.position = Vector(300.0f, 400.0f, 50.0f, 0.0f);
    slot.point = Vector(300.0f, 400.0f, 250.0f, 0.0f);
    struct Case {
        const char* what;
        int32_t kind;
        float tolerance, reference;
        bool answered;
        float z;
    };
    // The height is held between the reference minus and plus the tolerance. With 100 around 120
    // the range is 20 to 220, so 250 comes down to 220; with 10 around 100 it is 90 to 110, so 50
    // goes up to 90.
    const Case cases[] = {
        {"kind 0: the tracked point", 0, -1.0f, 0.0f, true, 50.0f},
        {"kind 3: the second point", 3, -1.0f, 0.0f, true, 250.0f},
        {"kept within 100 of 120", 3, 100.0f, 120.0f, true, 220.0f},
        {"kept within 10 of 100, from below", 0, 10.0f, 100.0f, true, 90.0f},
        {"kind 4 has no point", 4, -1.0f, 0.0f, false, -7.0f},
    };
    for (const Case& c : cases) {
        firing.aimKind = c.kind;
        weapon.heightTolerance = c.tolerance;
        firing.referenceHeight = c.reference;
        // The -7 marks an output nobody wrote. Kind 4 expects it back in z, which shows that a
        // refused request leaves the point as it was.
        Vector out(-7.0f, -7.0f, -7.0f, 0.0f);
        EXPECT_EQ(ENEMY_GetAimPoint(&out, enemy, &slot, &firing), c.answered) << c.what;
        EXPECT_EQ(out.z, c.z) << c.what;
        if (c.answered) EXPECT_EQ(out.x, 300.0f) << c.what;
    }
    Vector out(-7.0f, -7.0f, -7.0f, 0.0f);
    EXPECT_FALSE(ENEMY_GetAimPoint(&out, enemy, nullptr, &firing));
    EXPECT_EQ(out.x, -7.0f) << "a missing slot leaves the output alone";
}

TEST_F(EnemyAimTest, APointIdTheTuningNamesAnswersTheNearerOfItsTwoSegments) {
    // Segments 1 and 2 stand at either side; her aim segment's matrix is
    // not there, so the second segment is taken, as on a tie.
    GiveSegments({Vector(0.0f, 0.0f, 0.0f, 0.0f), Vector(-50.0f, 0.0f, 100.0f, 0.0f), Vector(50.0f, 0.0f, 100.0f, 0.0f)});
    TuningHealth* h = GiveHitSettings();
    // The keys hold segments and the values hold point ids. Either id stands for the pair: the id
    // asked for is 32 throughout, yet once the second segment is gone the answer comes from
    // segment 1.
    h->overrideKeys[0] = 1;
    h->overrideKeys[1] = 2;
    h->overrideValues[0] = 31;
    h->overrideValues[1] = 32;
    ModelPointRequest request{{-1.0f, -1.0f, -1.0f, -1.0f}, 32};
    EXPECT_EQ(Ask(215, &request), 1u);
    EXPECT_EQ(request.point[0], 50.0f);
    EXPECT_EQ(request.point[2], 100.0f);

    // Only one segment named: that one.
    h->overrideKeys[1] = -1;
    request.point[0] = -1.0f;
    EXPECT_EQ(Ask(215, &request), 1u);
    EXPECT_EQ(request.point[0], -50.0f);

    // An id neither the tuning nor a hook names: 0, the output untouched.
    ModelPointRequest unknown{{-1.0f, -1.0f, -1.0f, -1.0f}, 99};
    EXPECT_EQ(Ask(215, &unknown), 0u);
    EXPECT_EQ(unknown.point[0], -1.0f);
}

TEST_F(EnemyAimTest, HooksGiveTheirPointThroughTheirSegment) {
    GiveSegments({Vector(0.0f, 0.0f, 0.0f, 0.0f), Vector(100.0f, 200.0f, 300.0f, 0.0f)});
    ModelMarker plain{};
    plain.segment = 1;
    plain.point[0] = 5.0f;
    plain.key = 40;
    // Copied after segment and x were set, so this hook also sits on segment 1 at x 5. Through the
    // segment's translation it lands at 100 + 5 = 105 and 300 + 7 = 307.
    ModelMarker flagged = plain;
    flagged.targetBits = 0x1;
    flagged.point[2] = 7.0f;
    flagged.key = 41;
    ModelMarker beyond = plain;
    beyond.segment = 9;  // the instance has two segment matrices
    beyond.key = 42;
    // The hook without flag bits stands first, so query 343 has to pass over it; taking the first
    // hook of the list would give z 300 instead of 307.
    GiveHooks({plain, flagged, beyond});

    ModelPointRequest byId{{}, 40};
    EXPECT_EQ(Ask(215, &byId), 1u);
    EXPECT_EQ(byId.point[0], 105.0f);
    EXPECT_EQ(byId.point[2], 300.0f);
    ModelPointRequest outside{{-1.0f, -1.0f, -1.0f, -1.0f}, 42};
    EXPECT_EQ(Ask(215, &outside), 0u) << "a hook on a segment the instance lacks";
    EXPECT_EQ(outside.point[0], -1.0f);

    // Query 343 writes straight to four floats, with no id behind them as in the request of query
    // 215.
    float first[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    EXPECT_EQ(Ask(343, first), 1u) << "the first hook whose flags carry bit 1";
    EXPECT_EQ(first[0], 105.0f);
    EXPECT_EQ(first[2], 307.0f);
    EXPECT_EQ(Ask(343, nullptr), 0u);
}

TEST_F(EnemyAimTest, WithoutATargetTheAimPointQueryAnswersNothing) {
    EXPECT_EQ(ENEMY_DeliverQuery(enemy, 330), 0u) << "no target, no point";
}

// Adds the type-10 variant, its callbacks and its tuning to the enemy of the base fixture. The
// boss reference and the meter source are global, so they are cleared both before and after each
// test, lest one test's enemy show up in the next.
class EnemyType10Test : public EnemyAimTest {
protected:
    EnemyType10Test() {
        kit.data.objectType = 10;
        ENEMY_CreateType10Variant(&r->variant);
        // Runs after the base constructor has put the default handlers in place, so the type's
        // callbacks are installed on a record that already has them.
        ENEMY_InstallTypeCallbacks(r, 10);
        TuningRecord* root = kit.Record(0);
        kit.List({root}, root);
        r->chain.current = root;
        TuningType10 t{};
        t.weakPointId = 700;
        t.ignoredAttackers[0] = 55;
        t.ignoredAttackers[1] = 56;
        tuning = kit.Sub(root, 244, t);
        r->health = 100.0f;
        r->vulnerable = 1;
        BossReference = InstanceRef{nullptr, 0};
        g_hud.SetBossMeterSource(nullptr);
        g_gameTracker.debugFlags2 = 0;
    }
    // Runs before the base fixture is torn down, so the record that holds the variant still exists
    // when the variant is released.
    ~EnemyType10Test() override {
        ENEMY_ReleaseTypeVariant(&r->variant);
        BossReference = InstanceRef{nullptr, 0};
        g_hud.SetBossMeterSource(nullptr);
    }
    // A message is two words, the id and then its payload, which is either a plain number or an
    // address narrowed to 32 bits.
    bool Deliver(uint32_t id, uint32_t payload) {
        const uint32_t message[2] = {id, payload};
        return ENEMY_DeliverMessage(enemy, message);
    }
    TuningType10* tuning = nullptr;
};

TEST_F(EnemyType10Test, HitsOfTheAttackersItsTuningNamesAreNotFelt) {
    struct Case {
        int32_t attackerId;
        float health;
    };
    // The fixture's tuning names 55 and 56, so their hits of 25 leave the health at 100. Attacker
    // 57 is not named and brings it down to 75.
    const Case cases[] = {{55, 100.0f}, {56, 100.0f}, {57, 75.0f}};
    for (const Case& c : cases) {
        // Restored for each case, so a hit that was felt does not carry over into the next
        // comparison.
        r->health = 100.0f;
        ObjectData attackerObject{};
        attackerObject.objectId = c.attackerId;
        attackerObject.flags = kObjectCharacter;
        Instance* attacker = INSTANCE_Alloc();
        INSTANCE_InitFromObject(attacker, &attackerObject, 0, 0);
        HitPayload* hit = MSG_NewHit(attacker, attacker, 0, 25.0f, 0, 0, 0, -1, 1, 0, -1, 0, nullptr, nullptr, 0, -1,
                                     0, nullptr, 0, 1.0f);
        Deliver(0x1000000, uint32_t(reinterpret_cast<uintptr_t>(hit)));
        EXPECT_EQ(r->health, c.health) << c.attackerId;
    }
}

TEST_F(EnemyType10Test, ItShowsItsMeterWhateverTheTrackerSaysAndTakesItsHolds) {
    Deliver(0x2000025, 1);
    EXPECT_EQ(INSTANCE_RefGet(&BossReference), enemy);
    // The query and the action are each read before and after a message, so the change from 0 to 1
    // can only come from the message delivered in between.
    EXPECT_EQ(ENEMY_DeliverQuery(enemy, 359), 0u);
    Deliver(0x1000072, 0);
    EXPECT_EQ(ENEMY_DeliverQuery(enemy, 359), 1u);
    EXPECT_EQ(ENEMY_GetType10Data(&r->variant)->action, 0);
    Deliver(0x201000E, 0);
    EXPECT_EQ(ENEMY_GetType10Data(&r->variant)->action, 1);
}

TEST_F(EnemyType10Test, ItsWeakPointIsOpenUntilItIsFlaggedAndArmoured) {
    EnemyType10Data* d = ENEMY_GetType10Data(&r->variant);
    struct Case {
        uint8_t armour, flagged;
        uint64_t answer;
    };
    // Created flagged (its third byte 1).
    const Case cases[] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    // The point closes only when both bytes are set; either one alone leaves it open.
    for (const Case& c : cases) {
        d->carryReady = c.armour;
        d->partnerFlag = c.flagged;
        // Here the data word is the point id itself, the 700 of the fixture's tuning, and not an
        // address.
        INSTANCE_QueryWithData(enemy, 193, 700);
        EXPECT_EQ(ENEMY_DeliverQuery(enemy, 193), c.answer) << int(c.armour) << int(c.flagged);
    }
}

TEST_F(EnemyType10Test, WithoutAWeaponBehindTheShotItAimsWhereSheStandsAtItsOwnHeight) {
    ObjectData herObject{};
    Instance* her = INSTANCE_Alloc();
    INSTANCE_InitFromObject(her, &herObject, 0, 0);
    her->position = Vector(1000.0f, 0.0f, 40.0f, 0.0f);
    // She has moved 30 along x since the previous frame. The aim point expected below is still her
    // present x of 1000, so her velocity adds no lead to it.
    her->previousPosition = Vector(970.0f, 0.0f, 40.0f, 0.0f);
    g_gameTracker.playerInstance = her;
    g_gameTracker.timeMult = 1.0f;
    enemy->position = Vector(0.0f, 0.0f, 300.0f, 0.0f);
    INSTANCE_QueryWithData(enemy, 213, 0);
    // The answer is the address of the point, carried in the query's integer result. It is checked
    // for null before the floats are read.
    const auto* aim = reinterpret_cast<const float*>(uintptr_t(ENEMY_DeliverQuery(enemy, 213)));
    ASSERT_NE(aim, nullptr);
    EXPECT_EQ(aim[0], 1000.0f);
    EXPECT_EQ(aim[1], 0.0f);
    // The height is the enemy's own 300, not her 40.
    EXPECT_EQ(aim[2], 300.0f);
    const Vector v = ENEMY_PlayerVelocity();
    EXPECT_NEAR(v.x, 900.0f, 1e-2f) << "30 units in a frame of 1/30 s";
    g_gameTracker.timeMult = 0.0f;
    EXPECT_EQ(ENEMY_PlayerVelocity().x, 0.0f) << "a frame of no time gives no velocity";
    // The tracker is global and would otherwise keep pointing at her, whose object data is a local
    // of this test.
    g_gameTracker.playerInstance = nullptr;
}

}  // namespace
