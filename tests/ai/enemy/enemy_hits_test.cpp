/*
 * Checks what a hit does to an enemy: the health it loses, the reaction it asks for, the meter it
 * fills, and the broadcasts that follow. Tests hang hand-built tuning under one root record, make
 * enemies with 100 health whose chain points at that root, deliver a hit message and read the
 * enemy's record straight afterwards. The player, the last enemy hit, the one-hit kill and the
 * call log are globals, so the fixture resets them around the tests. The contact tests start one
 * step earlier: a hand-built physics contact becomes a hit, which returns through the instance's
 * message handler and takes the same path.
 */
#include "ai/enemy/enemy_hits.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_queries.h"
#include "ai/states/services/voice_death.h"
#include "core/trace/call_record.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/contact.h"
#include "physics/rigid_body.h"
#include "world/instance/collision_lists.h"
#include "core/util/random.h"
#include "player/player_tuning.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"
#include "world/messages/message_payloads.h"

namespace {

std::vector<std::string> g_calls;
void RecordCall(const char* name) {
    g_calls.emplace_back(name);
}
// Counts the calls that start with the prefix: rfind with position 0 can match only at the start.
// A bare function name therefore counts calls with whatever arguments, while a name with arguments
// narrows the count to one of them.
int32_t Count(const std::string& prefix) {
    int32_t n = 0;
    for (const std::string& c : g_calls) n += c.rfind(prefix, 0) == 0;
    return n;
}

// The +72 hit settings with the fields hits read.
struct HitSettings {
    // Raw bytes, zeroed, so a test fills in just the fields it needs at their offsets. A block
    // left at zero has both of its switches off.
    alignas(4) uint8_t bytes[sizeof(TuningHealth)] = {};
    // The offset is where a kind's block starts; its two switches lie 20 and 21 bytes in.
    // Block(180, 1, 1) thus writes bytes 200 and 201.
    void Block(size_t offset, uint8_t reacts, uint8_t weakHits) {
        bytes[offset + 20] = reacts;
        bytes[offset + 21] = weakHits;
    }
    // Copied bytewise because the fields live in a byte array, which holds no int16_t or float
    // object to assign to.
    void Sneak(int16_t radius, float multiplier) {
        std::memcpy(bytes + 630, &radius, 2);
        std::memcpy(bytes + 636, &multiplier, 4);
    }
};

class EnemyHitsTest : public enemytest::EnemyFixture {
protected:
    // Runs before each test's own setup, so a test may still add records under root afterwards, as
    // Meter does.
    EnemyHitsTest() {
        AI_ResetClocks();
        g_calls.clear();
        g_callRecorder = RecordCall;
        g_enemyHitNotes = false;
        ENEMY_SetOneHitKill(false);
        root = kit.Record(0);
        HitSettings settings;
        settings.Block(32, 1, 0);    // kind 0: reacts, not to weak hits
        settings.Block(180, 1, 1);   // kinds 1-4, 6, 10, 11: reacts to any
        settings.Block(476, 0, 1);   // kind 8: never
        hitSettings = kit.Sub(root, 72, settings);
        kit.List({root}, root);
    }
    // These globals outlive the fixture. The recorder, the player and the last enemy hit are
    // cleared so that nothing in a later test reaches this test's instances or logs its calls
    // here.
    ~EnemyHitsTest() override {
        g_callRecorder = nullptr;
        g_gameTracker.playerInstance = nullptr;
        g_playerLastEnemyHit = InstanceRef{nullptr, 0};
        g_enemyHitNotes = true;
    }
    // The type goes into the fixture's shared data before Enemy() runs, so the order of these two
    // lines matters. Health of 100 lets expected values read as 100 less the damage, and a meter
    // limit of 10 makes a meter of 1 a tenth of the limit.
    Instance* Make(int32_t type) {
        kit.data.objectType = type;
        Instance* e = Enemy();
        EnemyRecord* r = EnemyFixture::Record(e);
        r->chain.current = root;
        r->health = 100.0f;
        r->vulnerable = 1;
        r->tactical.meterLimit = 10.0f;
        ENEMY_SetDefaultMessageHandler(r);
        return e;
    }
    // Hangs the meter settings at +256 under root. Both gain factors are 1, so the distance to the
    // attacker does not alter the gain and a hit of scale 1 adds exactly the given amount. The
    // reduction is a percentage: 40 leaves a damage factor of 0.6.
    TuningRolledCount* Meter(float gain) {
        TuningRolledCount m{};
        m.meterGain = gain;
        m.damageReduction[0] = m.damageReduction[1] = 40.0f;
        m.countdown = 3.0f;
        m.distances[0] = 100.0f;
        m.distances[1] = 1100.0f;
        m.gainFactors[0] = m.gainFactors[1] = 1.0f;
        return kit.Sub(root, 256, m);
    }
    // Neutral defaults: a scale of 1 keeps the meter gain as tuned, and -1 in wordE is outside the
    // sub-kinds 0..3, so armour applies no sub-kind factor. A null source means a hit without an
    // attacker.
    HitPayload Hit(float amount, int32_t kind, Instance* source) {
        HitPayload hit{};
        hit.amount = amount;
        hit.kind = kind;
        hit.source = source;
        hit.scale = 1.0f;
        hit.wordD = hit.wordE = -1;
        return hit;
    }
    // The message carries the record's 32-bit address, not a copy. A temporary passed straight
    // from Hit() is still good here, since it lives until the full call expression ends.
    void Deliver(Instance* to, const HitPayload& hit) {
        const uint32_t message[2] = {0x1000000, PTR32_Address(&hit)};
        ENEMY_DeliverMessage(to, message);
    }

    TuningRecord* root = nullptr;
    HitSettings* hitSettings = nullptr;
};

// Damage and reaction are decided apart: each case loses its full amount, while the reaction
// depends on the block for the hit's kind. An amount below 1.0 is weak, so 0.5 of kind 0 costs
// health without a reaction and 1.0 of the same kind brings one.
TEST_F(EnemyHitsTest, AWeakHitHurtsButReactsOnlyWhereTheBlockAllowsWeakHits) {
    struct Case {
        int32_t kind;
        float amount;
        bool reacts;
    };
    const Case cases[] = {
        {0, 0.5f, false},  // the kind-0 block ignores weak hits
        {0, 1.0f, true},   // 1.0 is no longer weak
        {1, 0.5f, true},   // the mixed block takes weak hits
        {8, 5.0f, false},  // the kind-8 block never reacts
        {5, 0.1f, true},   // kinds without a block always may
    };
    // A fresh enemy for each case, since lost health and a pending reaction would carry over into
    // the next one.
    for (const Case& c : cases) {
        Instance* e = Make(5);
        EnemyRecord* r = EnemyFixture::Record(e);
        Deliver(e, Hit(c.amount, c.kind, nullptr));
        EXPECT_FLOAT_EQ(r->health, 100.0f - c.amount) << "kind " << c.kind;
        // The reaction is read as row 10 waiting in channel 0. The state machine's update is not
        // run, so the request is still pending when it is checked.
        EXPECT_EQ(r->stateMachine.channels[0].pending == 10, c.reacts) << "kind " << c.kind << " " << c.amount;
    }
}

TEST_F(EnemyHitsTest, NoReactionWhileTheMeterRisesOrWhenForbidden) {
    Instance* e = Make(5);
    EnemyRecord* r = EnemyFixture::Record(e);
    r->tactical.meterRising = 1;
    // The countdown must be zero here: while it runs the hit would be swallowed whole, and neither
    // the missing reaction nor the halved damage could be told from that.
    r->tactical.countdown = 0.0f;
    r->meterDamageFactor = 0.5f;
    Deliver(e, Hit(10.0f, 1, nullptr));
    EXPECT_EQ(r->stateMachine.channels[0].pending, -1);
    EXPECT_FLOAT_EQ(r->health, 95.0f) << "the rising meter halves the damage";

    Instance* f = Make(5);
    EnemyRecord* fr = EnemyFixture::Record(f);
    // This flag forbids the reaction alone. The same hit of kind 1 that would bring one still
    // takes its full 10, leaving 90.
    fr->flags |= 0x400000;
    Deliver(f, Hit(10.0f, 1, nullptr));
    EXPECT_EQ(fr->stateMachine.channels[0].pending, -1);
    EXPECT_FLOAT_EQ(fr->health, 90.0f);
}

// Follows one hit across the moment the meter fills. 1 + 9 reaches the limit of 10, which sets the
// rising mark, the countdown and the damage factor before the hit's own damage is taken, so 10
// costs 6 and not 10.
TEST_F(EnemyHitsTest, FillingTheMeterStartsTheCountdownAndTheReduction) {
    Meter(9.0f);
    Instance* player = Make(5);
    g_gameTracker.playerInstance = player;
    Instance* e = Make(5);
    EnemyRecord* r = EnemyFixture::Record(e);
    r->tactical.meter = 1.0f;  // 0.1 of the limit; 9 more fills it
    Deliver(e, Hit(10.0f, 5, player));
    EXPECT_TRUE(r->tactical.meterRising);
    EXPECT_FLOAT_EQ(r->tactical.meter, 10.0f);
    EXPECT_FLOAT_EQ(r->tactical.countdown, 3.0f);
    EXPECT_FLOAT_EQ(r->meterDamageFactor, 0.6f) << "a 40% reduction";
    EXPECT_FLOAT_EQ(r->health, 94.0f) << "the filling hit already takes the reduction: 10 x 0.6";
    EXPECT_EQ(r->meterNotices[0], 1);

    // The countdown now swallows hits before anyone sees them.
    Deliver(e, Hit(10.0f, 5, player));
    // A second hit that got through would cost another 6 and leave 88; 94 shows it was dropped.
    EXPECT_FLOAT_EQ(r->health, 94.0f);
}

// Calls the factor function directly, with no enemy or hit. Inside a proper band the factor slides
// between the two ends: 600 lies 500 into a band 1000 wide, hence one half. An empty or reversed
// band has no usable width to divide by and must fall back to the near factor.
TEST_F(EnemyHitsTest, MeterGainFollowsTheDistanceBand) {
    struct Case {
        float distance, nearD, farD, nearF, farF, factor;
    };
    const Case cases[] = {
        {50.0f, 100.0f, 1100.0f, 2.0f, 0.5f, 2.0f},    // inside the near distance
        {600.0f, 100.0f, 1100.0f, 2.0f, 0.5f, 1.25f},  // half way: 2 + 0.5 x (0.5 - 2)
        {5000.0f, 100.0f, 1100.0f, 2.0f, 0.5f, 0.5f},  // beyond the far one
        {600.0f, 700.0f, 700.0f, 2.0f, 0.5f, 2.0f},    // no band: the near factor
        {600.0f, 900.0f, 100.0f, 2.0f, 0.5f, 2.0f},    // a reversed band likewise
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ENEMY_MeterDistanceFactor(c.distance, c.nearD, c.farD, c.nearF, c.farF), c.factor)
            << c.distance << " in " << c.nearD << ".." << c.farD;
}

// A type 9 enemy fires an event as its meter passes a mark, at most one for each hit. The jump
// from 0.1 to 1.0 also crosses the 0.8 mark of the first case, yet just the first mark fires.
TEST_F(EnemyHitsTest, TypeNineFiresOneMarkPerHit) {
    Meter(1.0f);
    Instance* player = Make(5);
    g_gameTracker.playerInstance = player;
    struct Case {
        float before, gain;
        const char* fired;  // null: none
        bool rising;
    };
    const Case cases[] = {
        {7.5f, 1.0f, "PHYSOB_TriggerEvent 98 255", false},  // 0.75 -> 0.85 passes 0.8 only
        {1.0f, 9.0f, "PHYSOB_TriggerEvent 95 255", true},   // 0.1 -> 1.0: the first mark, then full
        {2.5f, 0.5f, nullptr, false},                       // 0.25 -> 0.3 passes none
    };
    for (const Case& c : cases) {
        Instance* e = Make(9);
        EnemyRecord* r = EnemyFixture::Record(e);
        r->tactical.meter = c.before;
        HitPayload hit = Hit(5.0f, 5, player);
        // The tuned gain is 1, so the hit's scale becomes the amount added: 7.5 with a scale of 1
        // gives 8.5 of 10.
        hit.scale = c.gain;
        // Cleared after Make, so that the count covers this delivery alone.
        g_calls.clear();
        Deliver(e, hit);
        // The bare name proves that no second event fired; the full string then tells which one
        // did. The guard on the next check matters too, because Count builds a std::string, which
        // must not be made from a null pointer.
        EXPECT_EQ(Count("PHYSOB_TriggerEvent"), c.fired ? 1 : 0) << c.before;
        if (c.fired) EXPECT_EQ(Count(c.fired), 1) << c.before;
        EXPECT_EQ(r->tactical.meterRising != 0, c.rising) << c.before;
    }
}

TEST_F(EnemyHitsTest, TheCappedTypeElevenStopsShortOfTheLimit) {
    // A gain of 50 would overshoot the limit of 10 at once, so the stop at 9 can only come from
    // the cap. Short of the limit, the meter does not enter its rising phase either.
    Meter(50.0f);
    Instance* player = Make(5);
    g_gameTracker.playerInstance = player;
    Instance* e = Make(11);
    EnemyRecord* r = EnemyFixture::Record(e);
    // The variant has to be created before its type 11 data can be fetched and marked.
    ENEMY_CreateType11Variant(&r->variant);
    ENEMY_GetType11Data(&r->variant)->meterCap = 1;
    Deliver(e, Hit(5.0f, 5, player));
    EXPECT_FALSE(r->tactical.meterRising);
    EXPECT_FLOAT_EQ(r->tactical.meter, 9.0f);
    EXPECT_FLOAT_EQ(r->health, 100.0f) << "type 11 loses no health to hits";
}

// These two types ignore the amount of a hit: 30 leaves 100 rather than 70. With the one-hit kill
// on, the same hit takes everything and leaves 0.
TEST_F(EnemyHitsTest, HealthOfTypesElevenAndTwelveFallsOnlyToTheOneHitKill) {
    for (int32_t type : {11, 12}) {
        for (bool oneHit : {false, true}) {
            ENEMY_SetOneHitKill(oneHit);
            Instance* e = Make(type);
            EnemyRecord* r = EnemyFixture::Record(e);
            Deliver(e, Hit(30.0f, 5, nullptr));
            EXPECT_FLOAT_EQ(r->health, oneHit ? 0.0f : 100.0f) << "type " << type;
        }
    }
    ENEMY_SetOneHitKill(false);
}

// Being invulnerable protects health alone. The hit still adds 1 to the meter and counts as the
// player's hit on this enemy, which moves her last-hit reference from the other enemy and drops
// that one's count from 4 to 0.
TEST_F(EnemyHitsTest, AnInvulnerableEnemyTakesNothingButTheMeterAndCountStillRise) {
    Meter(1.0f);
    Instance* player = Make(5);
    g_gameTracker.playerInstance = player;
    Instance* other = Make(5);
    EnemyFixture::Record(other)->hitCount = 4;
    INSTANCE_RefSet(&g_playerLastEnemyHit, other);
    Instance* e = Make(5);
    EnemyRecord* r = EnemyFixture::Record(e);
    r->vulnerable = 0;
    Deliver(e, Hit(25.0f, 5, player));
    EXPECT_FLOAT_EQ(r->health, 100.0f);
    EXPECT_FLOAT_EQ(r->tactical.meter, 1.0f);
    EXPECT_EQ(r->hitCount, 1);
    EXPECT_EQ(EnemyFixture::Record(other)->hitCount, 0) << "the enemy she hit before loses its count";
    EXPECT_EQ(INSTANCE_RefGet(&g_playerLastEnemyHit), e);
    EXPECT_EQ(g_playerHitSomething, 1);
}

// The attacker's object id is compared with the one in the player's tuning: 77 against 77 adds
// nothing to the meter, while 78 and 0 let the gain of 1 through. Damage does not depend on it, so
// health is 95 in all three cases.
TEST_F(EnemyHitsTest, RoundsOfHerMountedGunDoNotFillTheMeter) {
    Meter(1.0f);
    // The attacker stands for her, with the fixture's object id, 77.
    struct Case {
        int16_t mounted;  // her data's object id of the mounted gun's rounds
        float meter;
    };
    const Case cases[] = {{77, 0.0f}, {78, 1.0f}, {0, 1.0f}};
    // The global tuning is pointed at a local block for this test. It has to be put back before
    // the test returns, since the block's storage ends with it.
    const PlayerTuning saved = g_playerTuningBlock;
    std::vector<uint8_t> block(kPlayerTuningSize, 0);
    g_playerTuningBlock = PlayerTuning{block.data()};
    for (const Case& c : cases) {
        std::memcpy(block.data() + kTuningTurretProjectileId.offset, &c.mounted, sizeof c.mounted);
        Instance* attacker = Make(5);
        Instance* e = Make(5);
        Deliver(e, Hit(5.0f, 5, attacker));
        EXPECT_FLOAT_EQ(EnemyFixture::Record(e)->tactical.meter, c.meter) << c.mounted;
        EXPECT_FLOAT_EQ(EnemyFixture::Record(e)->health, 95.0f) << "the hit itself still counts";
    }
    g_playerTuningBlock = saved;
}

// Calls the scaling function directly, with the damage passed in and out, so health plays no part.
// Percentages are what gets through: class 1 with sub-kind 2 gives 20 x 0.5 x 0.5 = 5. The
// sub-kind counts for class 1 only among these cases: class 2 with sub-kind 0 keeps 16, though
// that sub-kind's percentage is zero.
TEST_F(EnemyHitsTest, ArmourScalesHitsItCovers) {
    TuningArmour armour{};
    armour.segment = 1;
    armour.classPercent[0] = 50;  // class 1
    armour.classPercent[1] = 20;  // class 3
    armour.classPercent[2] = 80;  // class 2
    armour.kind8Percent = 10;
    armour.subKindPercent[2] = 50;
    armour.wholeBody = 1;
    TuningArmour* a = kit.Sub(root, 204, armour);
    struct Case {
        int32_t kind, weaponClass, subKind;
        float damage;
    };
    const Case cases[] = {
        {5, 1, 0, 20.0f * 0.5f * 0.0f},  // class 1, sub-kind 0 lets nothing through
        {5, 1, 2, 20.0f * 0.5f * 0.5f},
        {5, 1, 7, 20.0f * 0.5f},         // a sub-kind outside 0..3: the class alone
        {5, 2, 0, 20.0f * 0.8f},
        {5, 3, 0, 20.0f * 0.2f},
        {5, 4, 0, 20.0f},                // no class: no factor
        {8, 3, 0, 20.0f * 0.1f},         // kind 8 wins over the class
    };
    for (const Case& c : cases) {
        Instance* e = Make(5);
        HitPayload hit = Hit(20.0f, c.kind, nullptr);
        // wordL carries the weapon class and wordE the sub-kind.
        hit.wordL = c.weaponClass;
        hit.wordE = c.subKind;
        float damage = 20.0f;
        ENEMY_ScaleHitDamage(&damage, e, &hit);
        EXPECT_FLOAT_EQ(damage, c.damage) << "class " << c.weaponClass << " sub-kind " << c.subKind;
    }
    // Without the whole-body flag a hit needs its segment to count.
    a->wholeBody = 0;
    Instance* e = Make(5);
    HitPayload hit = Hit(20.0f, 5, nullptr);
    hit.wordL = 2;
    float damage = 20.0f;
    ENEMY_ScaleHitDamage(&damage, e, &hit);
    EXPECT_FLOAT_EQ(damage, 20.0f);
}

// At 300 the player is within the sneak radius of 500 and the enemy has no perception slot for her
// yet, so 10 x 3 = 30 is taken and 70 remains. The second enemy is hit from 600, outside the
// radius, and loses the plain 10.
TEST_F(EnemyHitsTest, ASneakHitMultipliesAndTellsTheOthers) {
    reinterpret_cast<HitSettings*>(hitSettings)->Sneak(500, 3.0f);
    Instance* player = Make(5);
    g_gameTracker.playerInstance = player;
    Instance* e = Make(5);
    EnemyRecord* r = EnemyFixture::Record(e);
    player->position = Vector(300.0f, 0.0f, 0.0f, 0.0f);
    e->position = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    g_calls.clear();
    Deliver(e, Hit(10.0f, 5, player));
    EXPECT_FLOAT_EQ(r->health, 70.0f);
    EXPECT_EQ(Count("AI_BroadcastMessage"), 2) << "the attack on an ally and the attacker's name";
    EXPECT_NE(r->perception.FindSlot(player), nullptr) << "it notices her";

    // Seen now, or out of the radius: no bonus, and the others hear it.
    Instance* f = Make(5);
    EnemyRecord* fr = EnemyFixture::Record(f);
    f->position = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    player->position = Vector(600.0f, 0.0f, 0.0f, 0.0f);
    g_calls.clear();
    Deliver(f, Hit(10.0f, 5, player));
    EXPECT_FLOAT_EQ(fr->health, 90.0f);
    EXPECT_EQ(Count("AI_BroadcastMessage"), 1) << "no slot of hers yet: only her name";
    g_calls.clear();
    // The first hit gave this enemy a slot for her, so the same hit now sends a second broadcast.
    Deliver(f, Hit(10.0f, 5, player));
    EXPECT_FLOAT_EQ(fr->health, 80.0f);
    EXPECT_EQ(Count("AI_BroadcastMessage"), 2) << "now a noise from her slot, and her name";
}

}  // namespace

// Physics contacts between the enemy's geometry and a toucher's: what the
// physics step posts as 0x800302, built by hand.
class EnemyContactTest : public EnemyHitsTest {
protected:
    // Has the form of an instance's message handler, which is why it is static. It hides the
    // two-argument Deliver of the base fixture, so the contact tests deliver their messages
    // through Touch.
    static uint64_t Deliver(Instance* instance, uint32_t code, uint32_t payload) {
        const uint32_t message[2] = {code, payload};
        return ENEMY_DeliverMessage(instance, message) ? 1 : 0;
    }
    // The item keeps a raw pointer to the shape's bytes, so the vector is sized before its address
    // is taken and must not be resized later. An inverse mass of 0.5 doubles a closing speed into
    // an impulse.
    EnemyContactTest() {
        damageShape.assign(64, 0);
        toucherItem.enable = kItemEnabled;
        toucherItem.kind = kItemSphere;
        toucherItem.shape = damageShape.data();
        mineGeom.surface = 0;
        otherGeom.surface = 3;
        otherGeom.body = &otherBody;
        otherBody.inverseMass = 0.5f;  // 2 units of mass
    }
    // Changes the shape in place, so the item already pointing at it shows the new damage.
    void SetDamage(int16_t amount) { std::memcpy(damageShape.data() + kSphereDamage, &amount, 2); }
    // One point: the enemy's geometry on the given side, the toucher's on the
    // other; the normal points from the first geometry to the second.
    void Touch(Instance* enemy, Instance* toucher, bool enemyFirst, const Vector& relativeVelocity) {
        // The contact is answered by a hit posted to the instance, so the enemy needs a handler
        // that leads back to its message code. Without it the contact would not reach the health.
        enemy->messageHandler = Deliver;
        mine = GeomOwner{enemy, nullptr, 0, nullptr};
        other = GeomOwner{toucher, &toucherItem, 0, nullptr};
        mineGeom.userData = &mine;
        otherGeom.userData = &other;
        point = ContactPoint{};
        point.position = Vector(1.0f, 2.0f, 3.0f);
        // With the normal along z, the z of the relative velocity alone is the closing speed:
        // negative closes in, positive parts.
        point.normal = Vector(0.0f, 0.0f, 1.0f);
        point.relativeVelocity = relativeVelocity;
        point.firstGeometry = enemyFirst ? &mineGeom : &otherGeom;
        point.secondGeometry = enemyFirst ? &otherGeom : &mineGeom;
        point.secondBody = &otherBody;
        const ContactMessage m{PTR32_Address(&point), 1};
        const uint32_t message[2] = {0x800302, PTR32_Address(&m)};
        ENEMY_DeliverMessage(enemy, message);
    }

    std::vector<uint8_t> damageShape;
    CollisionItem toucherItem{};
    GeomOwner mine{}, other{};
    CollisionGeometry mineGeom{}, otherGeom{};
    RigidBody otherBody{};
    ContactPoint point{};
};

// The hit takes the damage stored on the toucher's shape, 12 of 100, whichever geometry comes
// first. Parting bodies, a shape without damage, the enemy's own child and a toucher marked as
// dealing none are left out. Status 0x7F still hurts, so the exempting bit is not among the low
// seven.
TEST_F(EnemyContactTest, ADamagingToucherPostsAHitOfItsDamage) {
    struct Case {
        const char* what;
        int16_t damage;
        bool enemyFirst;
        float closing;  // relative velocity along the normal
        bool child;
        float health;
        uint8_t toucherStatus = 0;
    };
    // The normal points from the first geometry to the second: the toucher
    // closes in when the relative velocity runs against it.
    const Case cases[] = {
        {"closing, enemy first", 12, true, -5.0f, false, 88.0f},
        {"closing, enemy second", 12, false, -5.0f, false, 88.0f},
        {"resting contact counts", 12, true, 0.0f, false, 88.0f},
        {"parting", 12, true, 5.0f, false, 100.0f},
        {"no damage on the shape", 0, true, -5.0f, false, 100.0f},
        {"its own carried child", 12, true, -5.0f, true, 100.0f},
        {"a toucher that deals no contact damage", 12, true, -5.0f, false, 100.0f, INSTANCE_STATUS_NO_CONTACT_DAMAGE},
        {"other status bits do not spare it", 12, true, -5.0f, false, 88.0f, 0x7F},
    };
    for (const Case& c : cases) {
        SetDamage(c.damage);
        Instance* e = Make(5);
        Instance* toucher = Enemy();
        toucher->status = c.toucherStatus;
        if (c.child) toucher->parent = e;
        Touch(e, toucher, c.enemyFirst, Vector(0.0f, 0.0f, c.closing));
        EXPECT_FLOAT_EQ(EnemyFixture::Record(e)->health, c.health) << c.what;
        if (c.health < 100.0f)
            EXPECT_EQ(EnemyFixture::Record(e)->lastHitPoint.z, 3.0f) << c.what << ": the hit lands at the contact";
    }
}

// Two limits work together, and their edges differ. A speed of exactly 100 is enough, but an
// impulse of exactly 50 is not. Speed is the length of the body's own velocity, while the impulse
// comes from the closing speed at the contact, so the cases vary them separately.
TEST_F(EnemyContactTest, AFastBodyKillsAPlainEnemyOnlyPastTheImpulseLimit) {
    TuningDeathB limits{};
    limits.impactLimits[0] = 50.0f;   // impulse
    limits.impactLimits[1] = 100.0f;  // speed
    kit.Sub(root, 84, limits);
    // With no damage on the shape, a death here can come from the impact alone.
    SetDamage(0);
    struct Case {
        const char* what;
        int32_t type;
        float speed;
        float closing;
        bool dies;
        uint8_t toucherStatus = 0;
    };
    // Impulse = closing speed / (1/2), the toucher's mass being 2 and the
    // enemy side static: 30 gives 60, 25 exactly the limit.
    const Case cases[] = {
        {"fast, hard", 0, 150.0f, -30.0f, true},
        {"fast, at the impulse limit", 0, 150.0f, -25.0f, false},
        {"slow, hard", 0, 90.0f, -30.0f, false},
        {"speed exactly at the limit", 0, 100.0f, -30.0f, true},
        {"not a plain enemy", 5, 150.0f, -30.0f, false},
        {"a body that deals no contact damage", 0, 150.0f, -30.0f, false, INSTANCE_STATUS_NO_CONTACT_DAMAGE},
    };
    for (const Case& c : cases) {
        Instance* e = Make(c.type);
        EnemyRecord* r = EnemyFixture::Record(e);
        otherBody.linearVelocity = Vector(c.speed, 0.0f, 0.0f);
        Instance* toucher = Enemy();
        toucher->status = c.toucherStatus;
        Touch(e, toucher, true, Vector(0.0f, 0.0f, c.closing));
        EXPECT_EQ(r->health <= 0.0f, c.dies) << c.what;
        EXPECT_EQ(r->ragdoll.impulseCount, c.dies ? 1 : 0) << c.what;
        if (c.dies) {
            // 30 / 0.5 = 60 along the normal. The size is checked without its sign, and the push
            // must start at the contact point, whose x is 1.
            EXPECT_FLOAT_EQ(std::fabs(r->ragdoll.impulseEnds[0].z), 60.0f) << c.what;
            EXPECT_EQ(r->ragdoll.impulseStarts[0].x, 1.0f) << c.what;
        }
    }
}
