// Hand-held weapons: spread against the angle it must make, the bullet's
// line against its range, the rounds and messages of a trigger pull, and
// how each family is picked up, dropped and lands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "core/util/random.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "objects/projectiles/projectile_payloads.h"
#include "objects/weapons/weapon.h"
#include "objects/weapons/weapon_fire.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/game_world.h"
#include "world/instance/collision_lists.h"
#include "physics/instance_physics.h"
#include "physics/rigid_body.h"
#include "player/equipment/equipment.h"
#include "player/player_object.h"
#include "tests/objects/block_writes.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lite_instance.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

// Object ids in the opened data. Weapon i takes id kPistol + i, and the bolts below use kCrate and
// kCrate + 1, so a world with both has room for eight weapons, ids 2 to 9.
constexpr int32_t kHolder = 1, kPistol = 2, kCrate = 10;


// A weapon's data block: bullets, range 500, clip 6, one shot a pull, no
// animations, spread limits 180 and 180 (a deviation is never redrawn).
std::vector<uint8_t> WeaponBlock(int16_t family, const std::vector<Write>& writes) {
    // Builds a zeroed block, writes the defaults, then the caller's writes at byte offsets into
    // the same block. Whatever is left out of both lists stays as the zeroed family data had it,
    // such as the byte at offset 116.
    KitPhysObData d;
    d.family = family;
    d.familyBytes.assign(sizeof(WeaponData) - 8, 0);
    std::vector<uint8_t> block = PHYSOBKIT_DataBlock(d);
    std::vector<Write> all = {At<int8_t>(8, -1),      At<int8_t>(9, -1),      At<int8_t>(10, -1),
                              At<int8_t>(11, -1),     At<int8_t>(14, -1),     At<int8_t>(15, -1),
                              At<float>(40, 500.0f),  At<uint8_t>(117, 1),    At<uint8_t>(121, 6),
                              At<uint8_t>(122, 2),    At<int8_t>(120, -1),    At<float>(216, 180.0f),
                              At<float>(220, 180.0f), At<float>(92, -1.0f)};
    // The caller's writes go after the defaults, so one at the same offset wins: At<float>(40,
    // 0.0f) replaces the range of 500.
    all.insert(all.end(), writes.begin(), writes.end());
    Apply(&block, all);
    return block;
}

// Handlers are plain functions with no link to the fixture, so they reach its log through this
// pointer. It is null while no fixture lives.
std::map<const Instance*, std::vector<uint32_t>>* s_heard;
uint32_t s_holderKind;
// Stands in for an instance's message handler: it logs the code, drops the parameter and answers
// 0, so the instance does not react to what it is told.
uint64_t Recording(Instance* instance, uint32_t code, uint32_t) {
    if (s_heard) (*s_heard)[instance].push_back(code);
    return 0;
}
// Answers the kind query from s_holderKind, which a test can change between drops, and passes
// other queries on to the default.
uint64_t HolderQuery(Instance* instance, uint32_t code) {
    if (code == kQueryKind) return s_holderKind;
    return PHYSOB_DefaultQuery(instance, code);
}

float AngleBetween(const Vector& a, const Vector& b) {
    const float c = (a.x * b.x + a.y * b.y + a.z * b.z) /
                    (std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z) * std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z));
    // Rounding can carry the cosine of near-parallel vectors slightly past 1, where acos gives
    // NaN, hence the clamp. A zero vector makes c NaN, fmin then picks 1, and the angle reads as
    // 0.
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c)));
}

// Common ground for the weapon tests: a holder that records its messages, and helpers that birth,
// hand over and fire weapons. A test fills the world first, then births a weapon, picks it up and
// posts messages to it.
class WeaponTest : public PhysObTest {
public:
    // Members are built before this body runs, so the log's address is already good. The kind is a
    // static that outlives a test and has to be reset here.
    WeaponTest() {
        s_heard = &heard;
        s_holderKind = 0;
    }
    ~WeaponTest() override { s_heard = nullptr; }

    // The holder, and weapons of the given blocks (ids kPistol on).
    void World(const std::vector<std::pair<int16_t, std::vector<Write>>>& weapons) {
        // The objects must be listed before Open, and the holder and weapons are loaded after it.
        // The second weapon listed becomes "pistol1" with id 3.
        kit.objects = {Physical("holder", kHolder, PHYSOBKIT_DataBlock(Block(4)))};
        for (size_t i = 0; i < weapons.size(); ++i)
            kit.objects.push_back(Physical("pistol" + std::to_string(i), kPistol + int32_t(i),
                                           WeaponBlock(weapons[i].first, weapons[i].second)));
        Open();
        holder = Born(Load(kHolder));
        // Replaced on the born instance, not on its object, so the weapons keep their own handlers
        // and react as usual.
        holder->messageHandler = Recording;
        holder->queryHandler = HolderQuery;
    }
    // Births a new instance at each call, even for the same i. It stands at z = 100, so an aim at
    // z = 100 makes a level line.
    Instance* Weapon(int32_t i = 0) { return Born(Load(kPistol + i), Vector(0, 0, 100)); }
    void PickUp(Instance* weapon) {
        // The attach point 0 of the holder, as the holder's pick-up sends it.
        MSG_Post<kMsgAttach>(weapon, MSG_PushInstancePair(nullptr, 0, 0, holder, 0));
    }
    // Makes a record in message storage for one pull. Clearing it first leaves the target, height
    // offset and vertical limit at zero unless the test sets them afterwards.
    FireRecord* Fire(const Vector& aim, float spread = 0.0f, float damage = 5.0f) {
        auto* record = static_cast<FireRecord*>(MSG_Alloc(sizeof(FireRecord)));
        memset(static_cast<void*>(record), 0, sizeof *record);
        record->aim = aim;
        record->spread = spread;
        record->damage = damage;
        return record;
    }
    // An instance that has heard nothing gets an empty list from the map's operator[], so its
    // count is 0.
    int32_t Count(const Instance* who, uint32_t code) {
        int32_t n = 0;
        for (uint32_t c : heard[who]) n += c == code;
        return n;
    }
    // Names the weapon's state by comparing its state function, so a failed check prints a word
    // instead of an address. A function outside the list reads "?". The instance must have a
    // weapon record.
    static std::string StateOf(Instance* weapon) {
        const PhysObStateFn s = PHYSOB_WeaponRecord(weapon)->header.stateFn;
        return s == PHYSOB_WeaponResting ? "resting"
               : s == PHYSOB_WeaponHeld  ? "held"
               : s == PHYSOB_WeaponFalling ? "falling"
               : s == PHYSOB_DroppedWeapon ? "dropped"
               : s == PHYSOB_DroppableWeaponHeld ? "held39"
                                                 : "?";
    }

    // Message codes by receiver, in order of arrival, for instances whose handler is Recording.
    // Tests clear it between steps so that counts start from zero.
    std::map<const Instance*, std::vector<uint32_t>> heard;
    Instance* holder = nullptr;
};

// The line from muzzle to aim is (0, -1000, 0), so both the angle of a deviated aim and its
// distance are easy to check.
TEST_F(WeaponTest, SpreadDeviatesByItsAngle) {
    World({{kFamilyWeapon, {}}});
    Instance* pistol = Weapon();
    const Vector muzzle(10, 20, 30), aim(10, -980, 30);
    const Vector d(0, -1000, 0);
    // A fixed seed makes the random draws the same on each run.
    g_randSeed = 4242;
    Vector exact = aim;
    PHYSOB_WeaponSpread(&exact, muzzle, pistol, 0.0f);
    EXPECT_EQ(exact.y, aim.y);
    EXPECT_EQ(exact.x, aim.x);
    // The direction of the turn is drawn at random but its angle is not: a spread of -5 must give
    // 5 degrees, about 0.0873 radians, on each of the twenty draws. The aim turns about the
    // muzzle, so its distance stays 1000.
    for (int i = 0; i < 20; ++i) {
        Vector five = aim;
        PHYSOB_WeaponSpread(&five, muzzle, pistol, -5.0f);
        const Vector turned(five.x - muzzle.x, five.y - muzzle.y, five.z - muzzle.z);
        EXPECT_NEAR(AngleBetween(turned, d), 5.0f * float(M_PI) / 180.0f, 1e-4f);
        EXPECT_NEAR(std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z), 1000.0f, 1e-2f);
    }
    // A positive spread is judged by its widest draw. The 200 is beyond the 180 limits in the
    // block, and one of sixty draws has to pass 90 degrees.
    float widest = 0.0f;
    for (int i = 0; i < 60; ++i) {
        Vector any = aim;
        PHYSOB_WeaponSpread(&any, muzzle, pistol, 200.0f);
        widest = std::fmax(widest, AngleBetween(Vector(any.x - muzzle.x, any.y - muzzle.y, any.z - muzzle.z), d));
    }
    EXPECT_GT(widest, float(M_PI) / 2);  // behind the muzzle too
}

TEST_F(WeaponTest, ABulletIsTracedToItsRangeOrOnToIt) {
    World({{kFamilyWeapon, {}}, {kFamilyWeapon, {At<float>(40, 0.0f)}}});
    Instance* pistol = Weapon();
    // The weapon stands at (0, 0, 100) with range 500. The third aim is 300 across and 400 up, and
    // the root of 300² + 400² is 500, so it must come back unchanged. The fourth aim is the
    // weapon's own position, which gives no direction to follow.
    const struct {
        Vector aim;
        Vector end;
    } cases[] = {
        {{0, -1000, 100}, {0, -500, 100}},  // beyond the range: cut to it
        {{0, -100, 100}, {0, -500, 100}},   // short of it, nothing hit: on to it
        {{300, 0, 500}, {300, 0, 500}},     // exactly at the range
        {{0, 0, 100}, {0, -500, 100}},      // no aim: along the weapon's forward axis
    };
    for (const auto& c : cases) {
        BulletTrace shot{};
        shot.aim = c.aim;
        EXPECT_FALSE(PHYSOB_WeaponTraceShot(pistol, &shot));
        EXPECT_NEAR(shot.end.x, c.end.x, 1e-2f);
        EXPECT_NEAR(shot.end.y, c.end.y, 1e-2f);
        EXPECT_NEAR(shot.end.z, c.end.z, 1e-2f);
        EXPECT_EQ(shot.hit, nullptr);
        // With nothing struck the surface value reads 255, where a struck sphere gives the byte
        // from its shape record.
        EXPECT_EQ(shot.surfaceA, 255);
    }
    // Without a range the line ends at the aim.
    Instance* unlimited = Weapon(1);
    BulletTrace shot{};
    // An aim 2000 away tells the two rules apart: a range of 500 would have stopped the line at y
    // = -500.
    shot.aim = Vector(0, -2000, 100);
    PHYSOB_WeaponTraceShot(unlimited, &shot);
    EXPECT_NEAR(shot.end.y, -2000.0f, 1e-2f);
}

TEST_F(WeaponTest, ATriggerPullSpendsARoundAndTellsTheHolder) {
    World({{kFamilyWeapon, {}}, {kFamilyWeapon, {At<uint8_t>(117, 0)}}});
    Instance* pistol = Weapon();
    PickUp(pistol);
    EXPECT_EQ(StateOf(pistol), "held");
    // The holder's log keeps codes without their data, so the end of the line is read from what
    // the weapon prints to stderr. The aim is 300 away, and the line still runs on to 500.
    testing::internal::CaptureStderr();
    MSG_Post<kMsgItemUse>(pistol, Fire(Vector(0, -300, 100)));
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("shot missed, end (0.0, -500.0, 100.0)"), std::string::npos) << lines;
    // One pull takes the clip from 6 to 5. The target-hit message is expected once even though the
    // shot missed.
    EXPECT_EQ(MSG_Query<kQueryAmount>(pistol), 5u);
    EXPECT_EQ(Count(holder, kMsgShotLanded), 1);
    EXPECT_EQ(Count(holder, kMsgWeaponTargetHit), 1);
    EXPECT_EQ(Count(holder, kMsgWeaponFired), 1);

    // No shots per pull: nothing leaves, but the round and the messages go.
    heard.clear();
    // Offset 117 is 0 here, so the pull makes no shot and no shot-landed message, while the clip
    // still goes from 6 to 5.
    Instance* dud = Weapon(1);
    PickUp(dud);
    MSG_Post<kMsgItemUse>(dud, Fire(Vector(0, -300, 100)));
    EXPECT_EQ(MSG_Query<kQueryAmount>(dud), 5u);
    EXPECT_EQ(Count(holder, kMsgShotLanded), 0);
    EXPECT_EQ(Count(holder, kMsgWeaponTargetHit), 1);
    EXPECT_EQ(Count(holder, kMsgWeaponFired), 1);

    // Empty: a dry fire, no shot.
    heard.clear();
    // Five rounds are left after the first pull, so these five empty the clip, and the pull after
    // them is the dry one. The fired count therefore stays at 5.
    for (int i = 0; i < 5; ++i) MSG_Post<kMsgItemUse>(dud, Fire(Vector(0, -300, 100)));
    EXPECT_EQ(MSG_Query<kQueryAmount>(dud), 0u);
    MSG_Post<kMsgItemUse>(dud, Fire(Vector(0, -300, 100)));
    EXPECT_EQ(Count(holder, kMsgWeaponFired), 5);
    EXPECT_EQ(Count(holder, kMsgWeaponDry), 1);
}

TEST_F(WeaponTest, AFireRecordWithANonFiniteAimOrAStrangeTargetIsRefused) {
    World({{kFamilyWeapon, {}}});
    Instance* pistol = Weapon();
    PickUp(pistol);
    // The first record has NaN as its spread, the second an infinite y in its aim. Both are
    // allocated before either is posted.
    FireRecord* const bad[] = {Fire(Vector(0, -300, 100), std::nanf("")), Fire(Vector(0, 1.0f / 0.0f, 100))};
    for (FireRecord* record : bad) MSG_Post<kMsgItemUse>(pistol, record);
    FireRecord* strange = Fire(Vector(0, -300, 100));
    // A raw target value that belongs to no instance this test has born. The record is otherwise
    // good, so the target alone must get it refused.
    strange->target.SetRaw(0x1234);
    MSG_Post<kMsgItemUse>(pistol, strange);
    EXPECT_EQ(Count(holder, kMsgWeaponFired), 0);
    // The clip is still full after three pulls, so a record has to be refused before a round is
    // spent.
    EXPECT_EQ(MSG_Query<kQueryAmount>(pistol), 6u);
}

TEST_F(WeaponTest, AFamilyZeroWeaponDroppedWithHowTwoRestsElseItFallsAndLands) {
    World({{kFamilyWeapon, {}}});
    Instance* kept = Weapon();
    PickUp(kept);
    // The drop message carries a pointer to its "how" value, so each drop takes its own four bytes
    // of message storage.
    auto* how = static_cast<int32_t*>(MSG_Alloc(4));
    *how = 2;
    MSG_Post<kMsgWeaponDrop>(kept, how);
    EXPECT_EQ(StateOf(kept), "resting");
    EXPECT_EQ(kept->parent, holder);

    // A second instance of the same object, because the first is already resting and still has the
    // holder as its parent.
    Instance* dropped = Weapon();
    PickUp(dropped);
    how = static_cast<int32_t*>(MSG_Alloc(4));
    *how = 0;
    MSG_Post<kMsgWeaponDrop>(dropped, how);
    EXPECT_EQ(StateOf(dropped), "falling");
    EXPECT_EQ(dropped->parent, nullptr);
    EXPECT_EQ(dropped->acceleration.z, -3.0f);
    // Falling: 0, -3, -6 ... until it sinks faster than 30 a frame against
    // ground that no longer gives.
    int frames = 0;
    // The limit of 40 frames ends the loop if the weapon does not speed up. After 10 frames the
    // speed is exactly -30, which is not yet below it, so an eleventh frame is needed.
    while (dropped->velocity.z >= -30.0f && frames < 40) {
        dropped->processHandler(dropped, &g_gameTracker);
        ++frames;
    }
    EXPECT_EQ(frames, 11);  // -3 x 11 = -33
    // Equal positions make the weapon look as if it did not move in the last frame, the sign that
    // the ground has stopped it.
    dropped->previousPosition = dropped->position;
    // Landing takes two steps: this message sets the landed flag and stops the fall, and the next
    // processed frame changes the state to resting.
    MSG_Post<kMsgNoGround>(dropped, 0);
    EXPECT_TRUE(PHYSOB_WeaponRecord(dropped)->header.flags & kWeaponLanded);
    EXPECT_EQ(dropped->velocity.z, 0.0f);
    dropped->processHandler(dropped, &g_gameTracker);
    EXPECT_EQ(StateOf(dropped), "resting");
}

// A weapon with a sphere primitive, held and then let fall.
class FallingWeaponTest : public WeaponTest {
public:
    // Built by hand instead of through World, because the gun needs a sphere and the holder has to
    // stand away from the origin for the pose shift to show its x part.
    void SetUp() override {
        ObjectDesc gun = Physical("gun", kPistol, WeaponBlock(kFamilyWeapon, {}));
        gun.collision = {{1, 0, 0, 0}};
        KitSphere sphere;
        sphere.radius = 5;
        gun.spheres = {sphere};
        kit.objects = {Physical("holder", kHolder, PHYSOBKIT_DataBlock(Block(4))), gun};
        Open();
        holder = Born(Load(kHolder), Vector(40, 0, 0));
        holder->messageHandler = Recording;
        holder->queryHandler = HolderQuery;
    }
};

TEST_F(FallingWeaponTest, ALetFallWeaponMovesLastFramesPoseClearsItsPrimitivesBit20AndItsCollisionHandlers) {
    Instance* gun = Weapon();
    PickUp(gun);
    ASSERT_EQ(gun->parent, holder);
    ASSERT_NE(gun->previousMatrices, nullptr);
    ASSERT_NE(gun->collisionLists, nullptr);
    CollisionItem& item = gun->collisionLists[gun->model].entries.Get()[0];
    // Bit 0x20 is set beside a second bit in both fields, so the checks after the drop can tell
    // clearing that one bit from clearing the whole field.
    item.enable |= 0x20 | kItemEnabled;
    item.role |= 0x20 | kItemHitsTerrain;
    gun->position = Vector(50, 0, 100);
    // Nonzero in all four parts, w included, so that the clearing can be seen.
    gun->previousRotation = Vector(0.5f, -0.25f, 2.0f, 21.0f);
    // Both handlers must be present before the drop, or finding them null afterwards would prove
    // nothing.
    ASSERT_NE(gun->collideHandler, nullptr);
    ASSERT_NE(gun->postMoveHandler, nullptr);
    // Copied before the drop is posted, because the drop changes the matrix in place.
    const Vector before = MATH_VectorFromFloat3(gun->previousMatrices[0].m[3]);
    auto* how = static_cast<int32_t*>(MSG_Alloc(4));
    *how = 0;
    MSG_Post<kMsgWeaponDrop>(gun, how);
    ASSERT_EQ(StateOf(gun), "falling");
    // Let go at (50, 0, 100) from a holder standing at (40, 0, 0): its pose
    // of last frame moves by the difference.
    const Vector after = MATH_VectorFromFloat3(gun->previousMatrices[0].m[3]);
    EXPECT_NEAR(after.x - before.x, 10.0f, 1e-4f);
    EXPECT_NEAR(after.y - before.y, 0.0f, 1e-4f);
    EXPECT_NEAR(after.z - before.z, 100.0f, 1e-4f);
    EXPECT_FALSE(item.enable & 0x20);
    EXPECT_FALSE(item.role & 0x20);
    EXPECT_TRUE(item.enable & kItemEnabled);
    EXPECT_TRUE(item.role & kItemHitsTerrain);
    // Falling, it neither hurts what it touches nor settles on the ground by
    // the common handler, and last frame's rotation is cleared.
    EXPECT_EQ(gun->collideHandler, nullptr);
    EXPECT_EQ(gun->postMoveHandler, nullptr);
    EXPECT_EQ(gun->previousRotation.x, 0.0f);
    EXPECT_EQ(gun->previousRotation.y, 0.0f);
    EXPECT_EQ(gun->previousRotation.z, 0.0f);
    EXPECT_EQ(gun->previousRotation.w, 0.0f);
}

TEST_F(WeaponTest, AQualifiedHolderLeavesItsRoundsInTheDroppedWeapon) {
    World({{kFamilyWeapon, {}}, {kFamilyDroppableWeapon, {}}});
    // Runs both weapon families under each holder kind, with a fresh weapon each time so that the
    // clip starts full at 6.
    for (uint32_t kind : {0u, 0x100u}) {
        s_holderKind = kind;
        for (int32_t i : {0, 1}) {
            Instance* weapon = Weapon(i);
            PickUp(weapon);
            auto* how = static_cast<int32_t*>(MSG_Alloc(4));
            *how = 0;
            // The two families are let go by different messages: weapon 0 takes the weapon drop,
            // weapon 1 the plain drop.
            if (i == 0)
                MSG_Post<kMsgWeaponDrop>(weapon, how);
            else
                MSG_Post<kMsgDrop>(weapon, how);
            // With kind 0 the weapon keeps its 6 rounds, and with kind 0x100 it is left with 2.
            // The index printed on failure tells which family went wrong.
            EXPECT_EQ(MSG_Query<kQueryAmount>(weapon), kind ? 2u : 6u) << i;
            if (i == 1) EXPECT_EQ(StateOf(weapon), "dropped");
        }
    }
}

}  // namespace

namespace {

using namespace physobtest;

// A launcher firing kind 2 (bolts at its speed) and a bow holding its bolt
// for 3 frames before letting it go.
class LaunchingWeaponTest : public WeaponTest {
public:
    LaunchingWeaponTest() {
        KitPhysObData bolt;
        bolt.family = 21;
        bolt.familyBytes.assign(164 - 8, 0);
        std::vector<uint8_t> block = PHYSOBKIT_DataBlock(bolt);
        const int16_t none = -1;
        memcpy(block.data() + 22, &none, 2);
        block[35] = 0xFF;
        for (uint32_t anim = 26; anim <= 34; ++anim) block[anim] = 255;
        block[114] = 255;
        // The bow's bolt stays in the hand when its launch arrives.
        std::vector<uint8_t> held = block;
        // This is the one byte in which the two bolts differ, so the bow's different behaviour at
        // launch rests on it and on the bow's own block.
        held[8] = 0x2;
        // Both weapons name their projectile's object id at offset 32 and its speed, 25, at offset
        // 34. The bow also has 3.0 at offset 44, the frames it holds the bolt.
        kit.objects = {Physical("holder", kHolder, PHYSOBKIT_DataBlock(Block(4))),
                       Physical("launcher", kPistol, WeaponBlock(kFamilyWeapon, {At<uint8_t>(28, 2), At<uint16_t>(32, kCrate),
                                                                                  At<int16_t>(34, 25)})),
                       Physical("bow", kPistol + 1,
                                WeaponBlock(kFamilyWeapon, {At<uint8_t>(28, 2), At<uint16_t>(32, kCrate + 1),
                                                            At<int16_t>(34, 25), At<float>(44, 3.0f)})),
                       Physical("bolt", kCrate, block), Physical("heldbolt", kCrate + 1, held)};
        Open();
        // The tests do not birth bolts themselves. A pull does, from the object data loaded here.
        Load(kCrate);
        Load(kCrate + 1);
        holder = Born(Load(kHolder));
        holder->messageHandler = Recording;
        holder->queryHandler = HolderQuery;
    }
};

TEST_F(LaunchingWeaponTest, AKindTwoWeaponLaunchesItsProjectileAtItsSpeed) {
    Instance* launcher = Weapon(0);
    PickUp(launcher);
    // Born 100 above the holder, level with the aim; vertical speed up to 1000.
    FireRecord* pull = Fire(Vector(0, -1000, 100));
    // The holder stands at the origin, so an offset of 100 puts the bolt at z = 100, the height of
    // the aim, and leaves no vertical part to its speed.
    pull->heightOffset = 100;
    pull->maxVerticalSpeed = 1000;
    MSG_Post<kMsgItemUse>(launcher, pull);
    // The query answers with the instance's address as a 32-bit word, which is widened back to a
    // pointer. This works as long as instances lie at addresses that fit in 32 bits.
    auto* bolt = reinterpret_cast<Instance*>(uintptr_t(uint32_t(INSTANCE_Query(launcher, 50))));
    ASSERT_NE(bolt, nullptr);
    // The bolt names the holder as its source, not the launcher that bore it.
    EXPECT_EQ(INSTANCE_Query(bolt, 244), MSG_Word(holder));
    // No gravity: the whole speed toward the aim, cut to the range.
    EXPECT_NEAR(bolt->position.z, 100.0f, 1e-3f);
    EXPECT_NEAR(bolt->velocity.y, -25.0f, 1e-3f);
    EXPECT_NEAR(bolt->velocity.x, 0.0f, 1e-3f);
    EXPECT_NEAR(bolt->velocity.z, 0.0f, 1e-3f);
    EXPECT_EQ(Count(holder, kMsgWeaponFired), 1);
}

TEST_F(LaunchingWeaponTest, APullWithoutHeightOffsetOrVerticalLimitLaunchesFromTheWeapon) {
    // The player's pull marks both words unset with 0xFFFF.
    Instance* launcher = Weapon(0);
    PickUp(launcher);
    // Once picked up, the weapon's real place is the translation row of its first matrix. The
    // position serves when it has no matrices.
    const Vector from = launcher->matrices ? MATH_VectorFromFloat3(launcher->matrices[0].m[3]) : launcher->position;
    const Vector aim(from.x, from.y - 1000.0f, from.z);
    FireRecord* pull = Fire(aim);
    // Taken as a plain height, 0xFFFF would put the bolt 65535 above the holder. It has to count
    // as unset, with the bolt born at the weapon itself.
    pull->heightOffset = 0xFFFF;
    pull->maxVerticalSpeed = 0xFFFF;
    MSG_Post<kMsgItemUse>(launcher, pull);
    auto* bolt = reinterpret_cast<Instance*>(uintptr_t(uint32_t(INSTANCE_Query(launcher, 50))));
    ASSERT_NE(bolt, nullptr);
    EXPECT_NEAR(bolt->position.x, from.x, 1e-3f);
    EXPECT_NEAR(bolt->position.y, from.y, 1e-3f);
    EXPECT_NEAR(bolt->position.z, from.z, 1e-3f);
    // Level with the aim, straight toward it.
    EXPECT_NEAR(bolt->velocity.y, -25.0f, 1e-3f);
    EXPECT_NEAR(bolt->velocity.z, 0.0f, 1e-3f);
}

TEST_F(LaunchingWeaponTest, AHeldProjectileLeavesWhenTheIntervalRunsOut) {
    Instance* bow = Weapon(1);
    PickUp(bow);
    MSG_Post<kMsgItemUse>(bow, Fire(Vector(0, -1000, 100)));
    // While it is held, the bolt is a child of the bow, which is how the test finds it. Letting go
    // clears its parent and gives it its speed.
    Instance* bolt = bow->firstChild;
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->velocity.y, 0.0f);
    // A second pull while it is held does nothing.
    MSG_Post<kMsgItemUse>(bow, Fire(Vector(0, -1000, 100)));
    // Only the first pull cost a round, 6 to 5. The refused one left the clip alone.
    EXPECT_EQ(MSG_Query<kQueryAmount>(bow), 5u);
    // Two of the three frames pass with the bolt still held, and the third lets it go.
    for (int frame = 1; frame <= 2; ++frame) bow->processHandler(bow, &g_gameTracker);
    EXPECT_EQ(bolt->parent, bow);
    bow->processHandler(bow, &g_gameTracker);
    EXPECT_EQ(bolt->parent, nullptr);
    EXPECT_NEAR(bolt->velocity.y, -25.0f, 1e-3f);
    EXPECT_EQ(INSTANCE_Query(bolt, 244), MSG_Word(holder));
}

TEST_F(PhysObTest, AWeaponsDataBlockIsCheckedWhereItLoads) {
    const float inf = 1.0f / 0.0f;
    // The field for the dropped body is the four bytes at offset 268, the end of a 272-byte block,
    // so a block of 268 bytes lacks exactly that field. A null message marks the case that must
    // load.
    const struct {
        const char* what;
        std::vector<Write> writes;
        uint32_t bytes;
        const char* message;
    } cases[] = {
        {"a whole block", {}, 272, nullptr},
        {"a block without its dropped body", {}, 268, "object gun: data block"},
        {"an endless range", {At<float>(40, inf)}, 272, "object gun: weapon data holds"},
        {"a spread limit that is not a number", {At<float>(220, std::nanf(""))}, 272, "object gun: weapon data holds"},
        {"a dropped body outside the file", {At<uint32_t>(268, 0x10)}, 272, "object gun: weapon dropped-body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block = WeaponBlock(kFamilyDroppableWeapon, c.writes);
        // Cuts the block after the writes are applied, so the short case is a good block with its
        // tail missing.
        block.resize(c.bytes);
        // A refused block ends the process with code 3, so each load runs in a child process. A
        // block that loads exits with 0, a null result with 1, and the empty pattern accepts
        // whatever was printed.
        EXPECT_EXIT(
            {
                kit.objects = {Physical("gun", 1, block)};
                Open();
                exit(Load(1) ? 0 : 1);
            },
            testing::ExitedWithCode(c.message ? 3 : 0), c.message ? c.message : "");
    }
}

}  // namespace

namespace {

using namespace physobtest;

constexpr int32_t kSpark = 20, kScorch = 21;

// Weapons with the game's impact objects loaded: a spark and a scorch.
class ImpactTest : public WeaponTest {
public:
    void SetUp() override {
        // The byte at offset 116 selects the impact: the pistol leaves it 0 and takes the first id
        // in g_impactObjects, the rifle sets 1 and takes the second.
        kit.objects = {Physical("holder", kHolder, PHYSOBKIT_DataBlock(Block(4))),
                       Physical("pistol", kPistol, WeaponBlock(kFamilyWeapon, {})),
                       Physical("rifle", kPistol + 1, WeaponBlock(kFamilyWeapon, {At<uint8_t>(116, 1)})),
                       Object("spark", kSpark), Object("scorch", kScorch)};
        Open();
        Load(kSpark);
        Load(kScorch);
        holder = Born(Load(kHolder));
        holder->messageHandler = Recording;
    }
    // The impact ids are global and would otherwise carry over into later tests.
    void TearDown() override { g_impactObjects = ImpactObjects{}; }
};

TEST_F(ImpactTest, AnImpactFacesAwayFromTheStruckSurface) {
    Instance* pistol = Weapon();
    g_impactObjects = {kSpark, kScorch};
    // Makes (r, 0, -r) a normal of length 1 that points 45 degrees downward.
    const float r = std::sqrt(0.5f);
    // The wall facing -y has heading -90 degrees, mirrored to +90, and the one facing -x has
    // heading 180, mirrored to -180. In the last case an arcsine of 1.0001 would be NaN, so the
    // elevation must be held at 90 degrees.
    const struct {
        Vector normal;
        float pitch, yaw;  // the normal's elevation, and its heading mirrored
    } cases[] = {
        {{0, 0, 1}, float(M_PI) / 2, 0.0f},           // a floor
        {{0, -1, 0}, 0.0f, float(M_PI) / 2},           // a wall facing -y
        {{-1, 0, 0}, 0.0f, -float(M_PI)},              // a wall facing -x
        {{r, 0, -r}, -float(M_PI) / 4, 0.0f},          // an overhang
        {{0, 0, 1.0001f}, float(M_PI) / 2, 0.0f},      // a normal a hair too long stays a number
    };
    for (const auto& c : cases) {
        BulletTrace shot{};
        shot.end = Vector(5, -250, 40);
        shot.normal = c.normal;
        shot.surfaceB = 17;
        Instance* impact = PHYSOB_WeaponPlaceImpact(pistol, shot);
        ASSERT_NE(impact, nullptr);
        EXPECT_EQ(impact->object, OBJECT_GetLoadedData(kSpark));
        EXPECT_NEAR(impact->rotation.x, c.pitch, 1e-5f) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
        EXPECT_NEAR(impact->rotation.y, 0.0f, 0.0f);
        EXPECT_NEAR(impact->rotation.z, c.yaw, 1e-5f);
        EXPECT_EQ(impact->position.y, -250.0f);
        ASSERT_NE(impact->matrices, nullptr);
        // No frame is processed after the birth, so the matrices must already hold the impact's
        // place when the call returns.
        EXPECT_EQ(impact->matrices[0].m[3][0], 5.0f);
        EXPECT_EQ(impact->matrices[0].m[3][1], -250.0f);
        EXPECT_EQ(impact->matrices[0].m[3][2], 40.0f);
        EXPECT_EQ(impact->surfaceMaterial, 17);
        EXPECT_EQ(impact->creator, pistol);
    }
}

TEST_F(ImpactTest, TheWeaponsSelectorPicksTheImpactAndAnUnsetOneLeavesNone) {
    Instance* pistol = Weapon(0);
    Instance* rifle = Weapon(1);
    PickUp(pistol);
    PickUp(rifle);
    const ObjectData* spark = OBJECT_GetLoadedData(kSpark);
    const ObjectData* scorch = OBJECT_GetLoadedData(kScorch);
    // Walks the list of active instances and leaves out those marked dead, so the result holds the
    // living impacts of one object.
    auto bornOf = [](const ObjectData* object) {
        std::vector<Instance*> found;
        for (Instance* i = g_instanceActiveList; i; i = i->next)
            if (i->object == object && !(i->flags & INSTANCE_FLAG_DEAD)) found.push_back(i);
        return found;
    };
    g_impactObjects = {kSpark, -1};
    MSG_Post<kMsgItemUse>(pistol, Fire(Vector(0, -300, 100)));
    ASSERT_EQ(bornOf(spark).size(), 1u);
    // Nothing struck: the impact lies at the line's end, the range's end.
    EXPECT_NEAR(bornOf(spark)[0]->position.y, -500.0f, 1e-2f);
    // The rifle selects the second id, which is -1 here. No scorch may appear, and the spark count
    // must not grow either, as it would if the first id were used instead.
    MSG_Post<kMsgItemUse>(rifle, Fire(Vector(0, -300, 100)));
    EXPECT_EQ(bornOf(scorch).size(), 0u);
    EXPECT_EQ(bornOf(spark).size(), 1u);
    g_impactObjects = {-1, kScorch};
    MSG_Post<kMsgItemUse>(rifle, Fire(Vector(0, -300, 100)));
    EXPECT_EQ(bornOf(scorch).size(), 1u);
    // An object that is not loaded is no impact.
    g_impactObjects = {999, 999};
    // Impacts from the earlier pulls are still alive, so the total is compared with what it was
    // before this pull.
    const size_t before = bornOf(spark).size() + bornOf(scorch).size();
    MSG_Post<kMsgItemUse>(pistol, Fire(Vector(0, -300, 100)));
    EXPECT_EQ(bornOf(spark).size() + bornOf(scorch).size(), before);
}

// The holder as the heroine, her control flags scripted.
class PlayerHolderTest : public WeaponTest {
public:
    // Both globals point at data of this fixture and must not outlast the test.
    void TearDown() override {
        gPlayer = nullptr;
        g_gameTracker.playerInstance = nullptr;
    }
    // Call this after World, which births the holder. The player data is static and shared between
    // tests, so it is wiped first.
    void Become() {
        s_player = PlayerData{};
        gPlayer = &s_player;
        g_gameTracker.playerInstance = holder;
    }
    static inline PlayerData s_player;
};

TEST_F(PlayerHolderTest, AnEmptyWeaponStillFiresForHerUnderControlFlag29) {
    World({{kFamilyWeapon, {At<uint8_t>(121, 1)}}});
    Become();
    Instance* pistol = Weapon();
    PickUp(pistol);
    // A clip of 1 makes the second pull the empty one. Without the flag that gives one shot and
    // one dry fire; with it, two shots and no dry fire.
    const struct {
        bool flag29;
        int32_t fired, dry;  // after the pull on the empty clip
    } cases[] = {{false, 1, 1}, {true, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag29);
        heard.clear();
        PHYSOB_WeaponRecord(pistol)->clip = 1;
        gPlayer->controlFlags = c.flag29 ? PLAYERCTRL_29 : 0;
        MSG_Post<kMsgItemUse>(pistol, Fire(Vector(0, -300, 100)));
        EXPECT_EQ(MSG_Query<kQueryAmount>(pistol), 0u);
        // No frame is processed between the two pulls, so the cooldown is cleared by hand.
        PHYSOB_WeaponRecord(pistol)->cooldown = 0.0f;
        MSG_Post<kMsgItemUse>(pistol, Fire(Vector(0, -300, 100)));
        EXPECT_EQ(Count(holder, kMsgWeaponFired), c.fired);
        EXPECT_EQ(Count(holder, kMsgShotLanded), c.fired);
        EXPECT_EQ(Count(holder, kMsgWeaponDry), c.dry);
        EXPECT_EQ(MSG_Query<kQueryAmount>(pistol), 0u);  // never below empty
    }
    // Someone else's empty weapon does not fire for her flag.
    gPlayer->controlFlags = PLAYERCTRL_29;
    // The flag stays set and the player data stays in place, but the holder is no longer the
    // player's instance. The empty weapon must go by who holds it.
    g_gameTracker.playerInstance = nullptr;
    heard.clear();
    PHYSOB_WeaponRecord(pistol)->cooldown = 0.0f;
    MSG_Post<kMsgItemUse>(pistol, Fire(Vector(0, -300, 100)));
    EXPECT_EQ(Count(holder, kMsgWeaponFired), 0);
    EXPECT_EQ(Count(holder, kMsgWeaponDry), 1);
}

// A family-39 weapon with a body (one sphere) for its dropped state.
class DroppedBodyTest : public WeaponTest {
public:
    void SetUp() override {
        // The physics world has to exist before the gun is born and dropped, because the gun's
        // body lives in it.
        PHYS_CreateGameWorld();
        ObjectDesc gun = Object("gun", kPistol);
        gun.flags = kObjectPhysical;
        gun.flags2 = kObjectMayBuildBody;
        gun.collision = {{1, 0, 0, 0}};
        KitSphere sphere;
        sphere.radius = 10;
        sphere.mass = 5;
        gun.spheres = {sphere};
        const std::vector<uint8_t> block = WeaponBlock(kFamilyDroppableWeapon, {});
        // The block is captured by value, so the builder keeps its own copy and does not depend on
        // this function's local. It also places a body for the field at offset 268.
        gun.dataBlock = [block](SectionBuilder& b) {
            return PHYSOBKIT_PutDataBlockWithBodies(b, block, {{268, KitBody{}}});
        };
        kit.objects = {Physical("holder", kHolder, PHYSOBKIT_DataBlock(Block(4))), gun};
        Open();
        holder = Born(Load(kHolder));
        holder->messageHandler = Recording;
    }
    void TearDown() override {
        // Bodies go before the world that holds them.
        for (Instance* i = g_instanceActiveList; i; i = i->next) PHYS_FreeInstancePhysics(i);
        PHYS_DestroyGameWorld();
    }
    // Returns a gun that was picked up and then let go with the plain drop message, the one the
    // droppable family takes.
    Instance* Dropped() {
        Instance* gun = Weapon();
        PickUp(gun);
        auto* how = static_cast<int32_t*>(MSG_Alloc(4));
        *how = 0;
        MSG_Post<kMsgDrop>(gun, how);
        return gun;
    }
};

TEST_F(DroppedBodyTest, ASleepingBodyIsFreedUnlessKept) {
    // The body may go only when it sleeps and was not marked to be kept. The other two cases break
    // one condition each.
    const struct {
        bool keep, asleep, freed;
    } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "keep " << c.keep << " asleep " << c.asleep);
        Instance* gun = Dropped();
        EXPECT_EQ(StateOf(gun), "dropped");
        ASSERT_NE(gun->physicsBody, nullptr);
        EXPECT_FALSE(gun->physicsBody->flags & kBodyInactive);  // woken when dropped
        // The first message with 1 marks the body to be kept. The second, posted to the gun in all
        // three cases, is the one after which a sleeping body is gone.
        if (c.keep) INSTANCE_Post(gun, 0x80008c, 1);
        if (c.asleep) PHYS_DisableBody(gun->physicsBody);
        INSTANCE_Post(gun, 0x100019, 0);
        // Compares two truth values, so one line checks both that a body is freed and that it
        // stays. The weapon remains in its dropped state either way.
        EXPECT_EQ(gun->physicsBody == nullptr, c.freed);
        EXPECT_EQ(StateOf(gun), "dropped");
    }
}

}  // namespace

namespace {

using namespace physobtest;

constexpr int32_t kTarget = 30;

// A bullet meeting a solid sphere: the line stops on its surface and the
// surface values come from the sphere's shape record.
class StruckSphereTest : public WeaponTest {
public:
    // The target is a sphere of radius 50 whose geometry lives in the physics world, so the world
    // is made before anything is born.
    void SetUp() override {
        PHYS_CreateGameWorld();
        ObjectDesc target = Object("target", kTarget);
        target.flags = 0x10;  // bullets' lines meet it
        target.collision = {{1, 0, 0, 0}};
        KitSphere sphere;
        sphere.radius = 50;
        target.spheres = {sphere};
        kit.objects = {Physical("holder", kHolder, PHYSOBKIT_DataBlock(Block(4))),
                       Physical("pistol", kPistol, WeaponBlock(kFamilyWeapon, {})), target};
        Open();
        holder = Born(Load(kHolder));
        holder->messageHandler = Recording;
    }
    void TearDown() override {
        for (Instance* i = g_instanceActiveList; i; i = i->next) PHYS_FreeInstancePhysics(i);
        PHYS_DestroyGameWorld();
    }
};

TEST_F(StruckSphereTest, TheLineStopsOnTheSphereWithItsSurfaceValues) {
    Instance* target = Born(Load(kTarget), Vector(0, -300, 100));
    ASSERT_NE(target->collisionGeometry, nullptr);
    uint8_t* shape = target->collisionLists[0].entries.Get()[0].shape.Get();
    // Bytes 3 and 20 of the shape record are given different values, so mixing up the two surface
    // results would show.
    shape[3] = 7;
    shape[20] = 42;
    Instance* pistol = Weapon();
    BulletTrace shot{};
    shot.aim = Vector(0, -300, 100);
    ASSERT_TRUE(PHYSOB_WeaponTraceShot(pistol, &shot));
    EXPECT_EQ(shot.hit, target);
    // From (0, 0, 100) along -y, the sphere's near side is at y = -250.
    EXPECT_NEAR(shot.end.y, -250.0f, 0.5f);
    // The normal points along +y, back toward the weapon that fired along -y.
    EXPECT_NEAR(shot.normal.y, 1.0f, 1e-3f);
    EXPECT_EQ(shot.surfaceA, 7);
    EXPECT_EQ(shot.surfaceB, 42);
}

// A part of a breakaway or articulated object is a light-weight instance
// born from its owner's object, which is not a light-weight object: a
// bullet striking the part hits its owner.
TEST_F(StruckSphereTest, ABulletStrikingAPartHitsThePartsOwner) {
    // The pool has to be set up before a light-weight instance can be born from it.
    LITE_InitPool();
    Instance* owner = Born(Load(kTarget), Vector(0, -300, 100));
    owner->messageHandler = Recording;
    ASSERT_NE(owner->collisionGeometry, nullptr);
    // Checks the premise: the object itself is not marked light-weight, so the part cannot be
    // recognised by its object's flags.
    ASSERT_FALSE(owner->object->flags2 & kObjectLiteInstances);
    Instance* part = INSTANCE_BirthLite(1, owner->position, Vector(0, 0, 0), owner->object, 0, 0, 1);
    ASSERT_NE(part, nullptr);
    part->parent = owner;
    // The sphere is the part's.
    static_cast<GeomOwner*>(owner->collisionGeometry->geometries[0]->userData)->instance = part;
    Instance* pistol = Weapon();
    PickUp(pistol);
    // A whole trigger pull is used instead of a bare trace, because the hit message to the owner
    // comes from the firing.
    MSG_Post<kMsgItemUse>(pistol, Fire(Vector(0, -300, 100)));
    EXPECT_EQ(Count(owner, kMsgHit), 1);
    // TearDown frees physics and the world but removes no instances, so the test gives the part
    // back itself.
    INSTANCE_RemoveLite(part);
}

}  // namespace
