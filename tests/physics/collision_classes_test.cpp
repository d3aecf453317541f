// The game's collision classes: which pairs touch, and what their contacts
// tell the instances.
#include <gtest/gtest.h>

#include <cstring>

#include "physics/character_proxy.h"
#include "physics/collision_classes.h"
#include "physics/contact.h"
#include "player/player.h"
#include "tests/physics/game_physics_kit.h"
#include "world/messages/message_ring.h"

namespace {

// Checks the pair table of the game world directly: most tests build two geometries, fill in a
// contact point by hand, run the handler registered for their two classes and read the messages
// the instances heard. The filters are called straight from the same table, and only the resting
// pickup test lets a real world step find its own contacts. The fixtures share the `heard` log,
// which has to be cleared before each handler call or step whose messages are counted. The
// knock-back tests add a player, a proxy and tuning records on top of this.
class CollisionClassesTest : public GamePhysicsTest {
public:
    // One point of the pair, the first geometry's side first.
    ContactPoint PointOf(CollisionGeometry* a, CollisionGeometry* b, const Vector& relative) {
        // Value-initialised, so a field not set below holds its default instead of stack garbage
        // when a handler reads it.
        ContactPoint p{};
        p.position = Vector(0, 0, 0);
        p.normal = Vector(0, 0, 1);
        p.depth = -0.5f;
        p.face = -1;
        p.firstGeometry = a;
        p.secondGeometry = b;
        // The bodies are read from the geometries at this moment, so a geometry must already have
        // its owner and body set up when it is passed in.
        p.firstBody = a->body;
        p.secondBody = b->body;
        p.relativeVelocity = relative;
        p.meshList = -1;
        return p;
    }
    // The first point alone picks the table entry, so `count` must be at least 1 and all points
    // must belong to the same pair of geometries in the same order. A pair without a handler gives
    // 1, the same value the prop handler returns for a contact it keeps.
    int32_t Handle(ContactPoint* points, int32_t count) {
        const PhysicsPairHandler h =
            g_gameWorld->pairTable[points[0].firstGeometry->geomClass][points[0].secondGeometry->geomClass].handler;
        return h ? h(points, count) : 1;
    }
};

TEST_F(CollisionClassesTest, ThePairTable) {
    struct Case {
        uint8_t a, b;
        bool filter, handler;
    };
    // Filter and handler are independent: 9-1 has a handler but no filter, 6-0 a filter but no
    // handler, and 2-1 neither. Only their presence is checked, not which function is registered.
    const Case cases[] = {
        {0, 0, true, false}, {1, 0, true, true},  {5, 0, true, true},  {6, 0, true, false},  {8, 0, true, true},
        {3, 0, true, true},  {7, 0, true, true},  {4, 0, true, false}, {9, 0, true, true},   {3, 1, true, true},
        {7, 1, true, true},  {9, 1, false, true}, {3, 3, true, true},  {5, 3, true, false},  {5, 5, true, false},
        {5, 1, false, true}, {5, 4, true, false}, {8, 7, true, false}, {8, 4, true, false},  {9, 8, true, false},
        {9, 7, true, true},  {3, 4, true, false}, {3, 7, true, true},  {3, 9, true, true},   {1, 1, false, true},
        {7, 6, false, true}, {8, 1, false, true}, {3, 8, false, true}, {8, 5, false, true},  {8, 6, false, true},
        {8, 8, false, true}, {9, 6, false, true}, {9, 9, false, true}, {2, 1, false, false}, {7, 7, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.a) << "-" << int(c.b));
        // Both orders are looked up because the table is indexed by first and second class
        // separately; an entry registered one way round would fail here. For equal classes such as
        // 3-3 it is the same entry twice.
        for (const PhysicsPairEntry& e : {g_gameWorld->pairTable[c.a][c.b], g_gameWorld->pairTable[c.b][c.a]}) {
            EXPECT_EQ(e.filter != nullptr, c.filter);
            EXPECT_EQ(e.handler != nullptr, c.handler);
        }
    }
}

TEST_F(CollisionClassesTest, TerrainFlagsDecideWhichClassesPass) {
    struct Case {
        uint32_t terrain;
        bool prop, enemy, player;
    };
    // The columns tell the flags apart: 0x40 and 0x2 stop all the classes tried, 0x20000000 stops
    // props and pickups, 0x2000 stops enemies alone and 0x4000 the player alone.
    const Case cases[] = {
        {0, true, true, true},           {0x40, false, false, false}, {0x2, false, false, false},
        {0x20000000, false, true, true}, {0x2000, true, false, true}, {0x4000, true, true, false},
    };
    CollisionMeshDesc desc = GAMETEST_Floor(0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terrain);
        KitMesh mesh(desc, true, c.terrain);
        auto filter = [&](uint8_t geomClass) {
            // The other two arguments are null, so the filter has to reach its answer from the
            // terrain mesh alone. Any nonzero result means the pair passes.
            return g_gameWorld->pairTable[geomClass][0].filter(mesh.mesh, nullptr, nullptr) != 0;
        };
        EXPECT_EQ(filter(kClassProp), c.prop);
        // Pickups have no column of their own: they must give the same answer as props for each of
        // these flags.
        EXPECT_EQ(filter(kClassPickup), c.prop);
        EXPECT_EQ(filter(kClassEnemy), c.enemy);
        EXPECT_EQ(filter(kClassPlayer), c.player);
    }
}

// Two props: below a relative speed of 5 only sounds; from 5 both hear of
// the contact.
TEST_F(CollisionClassesTest, PropsHearOfContactsFromSpeedFive) {
    Instance* a = NewInstance();
    Instance* b = NewInstance();
    CollisionGeometry* ga = Geometry(kClassProp, kGeomBox, Vector(0, 0, 0), NewOwner(a), true);
    CollisionGeometry* gb = Geometry(kClassProp, kGeomBox, Vector(0, 0, 19), NewOwner(b), true);
    struct Case {
        float speed;
        size_t heard;
    };
    // The two speeds bracket the limit, and the exact 5.0 pins it as inclusive. The expected count
    // is 0 or 2 because either both instances are told or neither is.
    for (const Case& c : {Case{4.9f, 0}, Case{5.0f, 2}}) {
        SCOPED_TRACE(c.speed);
        heard.clear();
        // The velocity lies along the contact normal, so its length and its speed along the normal
        // are the same 4.9 or 5.0.
        ContactPoint p = PointOf(ga, gb, Vector(0, 0, -c.speed));
        // The result is 1 at both speeds; the limit changes who is told, not what the handler
        // returns.
        EXPECT_EQ(Handle(&p, 1), 1);
        const auto contacts = HeardOf(kMessagePhysicalContact);
        ASSERT_EQ(contacts.size(), c.heard);
        if (c.heard) {
            EXPECT_EQ(contacts[0].instance, a);
            EXPECT_EQ(contacts[1].instance, b);
            // Receivers read {first point, count}.
            for (const Heard& h : contacts) {
                // The message data is an address carried as an integer, pointing at two 32-bit
                // words. The first word is the address of `p` itself, so the points must still be
                // alive when a receiver follows it.
                const auto* record = reinterpret_cast<const uint32_t*>(uintptr_t(h.data));
                EXPECT_EQ(record[0], MSG_Word(&p));
                EXPECT_EQ(record[1], 1u);
            }
        }
        EXPECT_TRUE(HeardOf(kMessageContactHit).empty());
    }
}

// Contact damage: the toucher item's damage, or, for a body faster than its
// damage speed, the impulse, or its fixed damage.
TEST_F(CollisionClassesTest, ContactDamageComesFromTheItemOrAFastBody) {
    struct Case {
        const char* what;
        int16_t itemDamage;
        float speed, fixed;
        float expected;  // 0: no hit
        // Zero by default, so only the last case has to name a status.
        uint8_t throwerStatus = 0;
    };
    // The damage speed is set to 5 below, so 2 counts as slow and 10 as fast. At speed 2 the
    // item's 12 is dealt; at speed 10 the fixed 30 replaces the item's 50 instead of adding to it
    // or losing to the larger value.
    const Case cases[] = {
        {"no damage and slow", 0, 2.0f, 30.0f, 0.0f},
        {"item damage", 12, 2.0f, 0.0f, 12.0f},
        {"fast with fixed damage", 0, 10.0f, 30.0f, 30.0f},
        {"fast with fixed damage over the item's", 50, 10.0f, 30.0f, 30.0f},
        {"a thrower that deals no contact damage", 12, 10.0f, 30.0f, 0.0f, INSTANCE_STATUS_NO_CONTACT_DAMAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        Instance* victim = NewInstance();
        Instance* thrower = NewInstance();
        thrower->status = c.throwerStatus;
        CollisionGeometry* gv = Geometry(kClassProp, kGeomBox, Vector(0, 0, 0), NewOwner(victim), true);
        CollisionGeometry* gt = Geometry(kClassProp, kGeomBox, Vector(0, 0, 19),
                                         NewOwner(thrower, NewItem(kItemBox, 0, c.itemDamage)), true);
        RigidBody* body = gt->body;
        PHYS_SetBodyDamageSwitch(body, 1);
        PHYS_SetBodyDamageSpeed(body, 5.0f);
        PHYS_SetBodyFixedDamage(body, c.fixed);
        PHYS_SetBodyLinearVel(body, Vector(0, 0, -c.speed));
        // The relative velocity stays at 10 whatever the case's speed is, so the body's own
        // velocity is what separates the slow cases from the fast ones.
        ContactPoint p = PointOf(gv, gt, Vector(0, 0, -10.0f));
        Handle(&p, 1);
        const auto hits = HeardOf(kMessageContactHit);
        if (c.expected == 0.0f) {
            EXPECT_TRUE(hits.empty());
            continue;
        }
        // One hit in all: the victim hears of the damage and the thrower gets no message of its
        // own.
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].instance, victim);
        EXPECT_EQ(hits[0].amount, c.expected);
    }
}

// A touching object with a knock-back strength knocks the player back away
// from itself, unless it is the carrier she is riding.
class KnockBackTest : public CollisionClassesTest {
public:
    KnockBackTest() {
        proxy = std::make_unique<CharacterProxy>();
        PHYS_InitCharacterProxy(proxy.get());
        gPlayer = &playerData;
    }
    // The global points into this fixture, so it is reset before `playerData` is destroyed and
    // cannot lead later tests to a dead object.
    ~KnockBackTest() override { gPlayer = nullptr; }

    // The pusher's object gets a tuning record of the strength; none below 0.
    Instance* Pusher(float strength, const Vector& at) {
        Instance* pusher = NewInstance();
        pusher->position = at;
        // A strength of 0 still makes a record, which keeps "no record" and "a record without
        // strength" as two separate cases.
        if (strength >= 0.0f) {
            // Each record has its own allocation because the object keeps a raw pointer to it;
            // growing the vector moves the owners but not the records.
            tunings.push_back(std::make_unique<ObjectTuning>(ObjectTuning{strength}));
            pusher->object->tuning = tunings.back().get();
        }
        return pusher;
    }
    GeomOwner* PlayerOwner(Instance* player) {
        GeomOwner* owner = NewOwner(player);
        // The proxy is the fixture's single one, shared by the players of all cases in a test.
        owner->proxy = proxy.get();
        return owner;
    }

    struct Knock {
        Instance* pusher;
        float strength, yaw, pitch;
        int32_t marker;
        float limits[8];
    };
    // The knock-back records the player heard.
    std::vector<Knock> KnocksOf(const Instance* player) const {
        // Decodes the raw record by byte offset: pusher at 0, eight limits at 4 to 35, strength at
        // 36, yaw at 40, pitch at 44 and marker at 48, 52 bytes in all. The pusher is a 32-bit
        // word widened back to a pointer. A change to the record's layout has to be repeated here.
        std::vector<Knock> out;
        for (const Heard& h : HeardOf(kMessageKnockBack)) {
            EXPECT_EQ(h.instance, player);
            const uint8_t* record = reinterpret_cast<const uint8_t*>(uintptr_t(h.data));
            Knock k;
            uint32_t pusher;
            memcpy(&pusher, record, 4);
            k.pusher = reinterpret_cast<Instance*>(uintptr_t(pusher));
            memcpy(k.limits, record + 4, 32);
            memcpy(&k.strength, record + 36, 4);
            memcpy(&k.yaw, record + 40, 4);
            memcpy(&k.pitch, record + 44, 4);
            memcpy(&k.marker, record + 48, 4);
            out.push_back(k);
        }
        return out;
    }
    // Pusher, strength, marker and limits must match exactly, while the yaw gets a tolerance
    // because it is an angle worked out from positions. Only pusher, strength and yaw vary between
    // knocks; the rest is expected to be the same each time.
    static void ExpectKnock(const Knock& k, Instance* pusher, float strength, float yaw) {
        EXPECT_EQ(k.pusher, pusher);
        EXPECT_EQ(k.strength, strength);
        EXPECT_NEAR(k.yaw, yaw, 1e-5f);
        EXPECT_FLOAT_EQ(k.pitch, 1.0f / 6.0f);
        EXPECT_EQ(k.marker, -1);
        const float limits[8] = {0.0f, 0.125f, 400.0f, 400.0f, 0.25f, 32000.0f, -32000.0f, 32000.0f};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(k.limits[i], limits[i]) << "limit " << i;
    }

    PlayerData playerData{};
    std::unique_ptr<CharacterProxy> proxy;
    std::vector<std::unique_ptr<ObjectTuning>> tunings;
};

// Heading h faces (sin h, -cos h): from a pusher on +x toward the player at
// the origin is -x, heading 3pi/2.
constexpr float kFromPlusX = 4.712389f;

TEST_F(KnockBackTest, APropKnocksThePlayerBackUnlessItIsTheCarrierSheRides) {
    struct Case {
        const char* what;
        float strength;  // below 0: no tuning record
        bool carrier;
        float ridingTime;
        bool knocked;
    };
    // The exemption needs both conditions: the prop is her carrier and the riding time is above 0.
    // Strength 50 is held back with carrier and time 2, but knocks her with the carrier at time 0
    // or with another prop at time 2.
    const Case cases[] = {
        {"no tuning record", -1.0f, false, 0.0f, false},
        {"no strength", 0.0f, false, 0.0f, false},
        {"a strength", 50.0f, false, 0.0f, true},
        {"the carrier she rides", 50.0f, true, 2.0f, false},
        {"the carrier after her ride", 50.0f, true, 0.0f, true},
        {"another prop while she rides", 50.0f, false, 2.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        Instance* player = NewInstance();
        Instance* prop = Pusher(c.strength, Vector(100, 0, 0));
        // Otherwise the carrier is some other instance and not null, so the handler has to compare
        // identities and not just see that a carrier exists.
        playerData.carrier = c.carrier ? prop : NewInstance();
        playerData.ridingTime = c.ridingTime;
        CollisionGeometry* gp = Geometry(kClassPlayer, kGeomCapsule, Vector(0, 0, 0), PlayerOwner(player), false);
        CollisionGeometry* gq = Geometry(kClassProp, kGeomBox, Vector(100, 0, 0), NewOwner(prop), true);
        // The pair may arrive either way round; the record must name the prop as pusher and the
        // same yaw in both orders.
        for (bool propFirst : {false, true}) {
            SCOPED_TRACE(propFirst ? "prop first" : "player first");
            // Cleared again for the second order, or the first order's knock would be counted with
            // it.
            heard.clear();
            ContactPoint p = propFirst ? PointOf(gq, gp, Vector(0, 0, 0)) : PointOf(gp, gq, Vector(0, 0, 0));
            // The result is 0 whether or not she is knocked back, unlike the 1 that two props
            // return.
            EXPECT_EQ(Handle(&p, 1), 0);
            const auto knocks = KnocksOf(player);
            ASSERT_EQ(knocks.size(), c.knocked ? 1u : 0u);
            if (c.knocked) ExpectKnock(knocks[0], prop, c.strength, kFromPlusX);
        }
    }
}

// A hit volume that does not attack pushes the player like a prop; standing
// where she stands it pushes along its own heading.
TEST_F(KnockBackTest, AHitVolumeKnocksThePlayerBackAlongItsHeadingWhenTheyCoincide) {
    struct Case {
        Vector at;
        float expectedYaw;
    };
    // The second volume is 40 above her but at the same x and y, so there is no horizontal
    // direction to push along and its own heading of 0.75 is used.
    for (const Case& c : {Case{Vector(100, 0, 0), kFromPlusX}, Case{Vector(0, 0, 40), 0.75f}}) {
        heard.clear();
        Instance* player = NewInstance();
        Instance* volume = Pusher(30.0f, c.at);
        // The heading is set in both cases, so the first one also shows that it is ignored while
        // the two stand apart.
        volume->rotation.z = 0.75f;
        CollisionGeometry* gv =
            Geometry(kClassHitVolume, kGeomSphere, c.at, NewOwner(volume, NewItem(kItemSphere, 6)), false);
        CollisionGeometry* gp = Geometry(kClassPlayer, kGeomCapsule, Vector(0, 0, 0), PlayerOwner(player), true);
        ContactPoint p = PointOf(gv, gp, Vector(0, 0, 0));
        EXPECT_EQ(Handle(&p, 1), 0);
        const auto knocks = KnocksOf(player);
        ASSERT_EQ(knocks.size(), 1u);
        ExpectKnock(knocks[0], volume, 30.0f, c.expectedYaw);
    }
}

// Hit volumes: an attacking sphere (kind 7 or 9) against a vulnerable one (6
// or 8) tells the attacker once; two attackers tell nobody; nothing becomes
// a physical contact.
TEST_F(CollisionClassesTest, AnAttackingSphereTellsItsInstanceOfTheHit) {
    struct Case {
        uint8_t first, second;
        int attackerHeard;  // 0 none, 1 the first, 2 the second
    };
    // The attacker is found on either side: 9 on 8 tells the first instance, 8 on 9 the second.
    // Two vulnerable spheres, 6 on 8, are as silent as two attackers.
    const Case cases[] = {{9, 8, 1}, {8, 9, 2}, {7, 6, 1}, {9, 9, 0}, {6, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.first) << " on " << int(c.second));
        heard.clear();
        Instance* a = NewInstance();
        Instance* b = NewInstance();
        CollisionItem* ia = NewItem(kItemSphere, c.first);
        CollisionItem* ib = NewItem(kItemSphere, c.second);
        CollisionGeometry* ga = Geometry(kClassHitVolume, kGeomSphere, Vector(0, 0, 0), NewOwner(a, ia), false);
        CollisionGeometry* gb = Geometry(kClassHitVolume, kGeomSphere, Vector(0, 0, 15), NewOwner(b, ib), false);
        ContactPoint p = PointOf(ga, gb, Vector(0, 0, 0));
        EXPECT_EQ(Handle(&p, 1), 0);
        const auto hits = HeardOf(kMessageAttackHit);
        if (c.attackerHeard == 0) {
            EXPECT_TRUE(hits.empty());
            continue;
        }
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].instance, c.attackerHeard == 1 ? a : b);
    }
}

// A pickup resting on the ground hears of it, with the terrain's class 0,
// every step it touches.
TEST_F(CollisionClassesTest, ARestingPickupHearsOfTheGroundEveryStep) {
    // The mesh is a local handed over by pointer, so it has to outlive the steps below.
    KitMesh floor(GAMETEST_Floor(0.0f), true);
    Terrain({&floor});
    Instance* pickup = NewInstance();
    Geometry(kClassPickup, kGeomSphere, Vector(0, 0, 9.5f), NewOwner(pickup), true);
    // Several steps show that the message repeats while the contact lasts; clearing the log each
    // time keeps an earlier step's message from passing for a new one.
    for (int step = 0; step < 3; ++step) {
        heard.clear();
        PHYS_StepGameWorld(1.0f);
        const auto touched = HeardOf(kMessagePickupTouched);
        // Only "at least one" is asked for, since a step may report more than one touch.
        ASSERT_FALSE(touched.empty()) << "step " << step;
        for (const Heard& h : touched) {
            EXPECT_EQ(h.instance, pickup);
            // Here the data is the class number of the touched geometry, 0 for terrain, not an
            // address as in the contact and knock-back messages.
            EXPECT_EQ(h.data, 0u);
        }
    }
}

}  // namespace
