// Thrown props: the throw, the flight and what a strike reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/math/angles.h"
#include "objects/breakables/breakable.h"
#include "objects/families/thrown_props.h"
#include "physics/collision_classes.h"
#include "physics/collision_mesh.h"
#include "tests/objects/physob_test_kit.h"
#include "tools/units/section_builder.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

// The lambda keeps its own copy of the entries. It is stored in the description and runs after
// this function has returned, when a temporary list such as the {entry} in OpenWith may be gone.
ObjectDesc PropObject(const std::string& name, int32_t id, const std::vector<KitPropEntry>& entries) {
    ObjectDesc o = Object(name, id);
    o.flags = kObjectPhysical;
    o.dataBlock = [entries](SectionBuilder& b) { return PHYSOBKIT_PutThrownProp(b, entries); };
    return o;
}

// The hit filter must admit thrown props, or a rock would do nothing to the crate. Its one stage
// has default values: a hit of 10 at factor 1 leaves 90 health, so it starts at 100.
ObjectDesc Breakable(const std::string& name, int32_t id) {
    KitBreakable k;
    k.hitFilter = kHitFilterThrownProps;
    k.stages = {{}};
    ObjectDesc o = Object(name, id);
    o.flags = kObjectPhysical;
    o.dataBlock = [k](SectionBuilder& b) { return PHYSOBKIT_PutBreakable(b, k); };
    return o;
}

// A throw along +x (launch mode 3) at the speed given.
ThrowRecord* Throw(float speed, int16_t mode = 3) {
    auto* t = static_cast<ThrowRecord*>(MSG_Alloc(sizeof(ThrowRecord)));
    // Whatever is not set below must read as zero, the target and homingFrames among them, so a
    // throw has no target until a test gives it one.
    memset(t, 0, sizeof *t);
    t->launchMode = mode;
    t->direction = Vector(1, 0, 0);
    t->speed = speed;
    t->hitAmount = 10.0f;
    return t;
}

// A message handler is a plain function and cannot carry a pointer to the fixture, so CountHit
// reaches the list through this static. PropTest sets it on construction and clears it on
// destruction. CountHit does not check for null, so install it only while a PropTest is alive.
std::vector<uint32_t>* s_hits;
uint64_t CountHit(Instance* i, uint32_t code, uint32_t data) {
    if (code == kMsgHit) s_hits->push_back(MSG_Word(i));
    // Forwarded after counting so that the object still responds to the hit. Without this the
    // crate's health would stay at 100.
    return PHYSOB_ForwardMessage(i, code, data);
}

class PropTest : public PhysObTest {
public:
    PropTest() { s_hits = &hits; }
    ~PropTest() override { s_hits = nullptr; }
    // The rock of the entry, a hand, a crate, a plain physical post and a
    // ghost that is never struck.
    void OpenWith(const KitPropEntry& entry) {
        // The ids are what the tests pass to Load, so a changed id has to be changed there too.
        kit.objects = {PropObject("rock", 1, {entry}), Object("hand", 2), Breakable("crate", 3),
                       Physical("post", 4, PHYSOBKIT_DataBlock(4)), Object("ghost", 5)};
        // This flags the last object of the list, so the ghost must stay at the end.
        kit.objects.back().flags2 = kObjectNeverStruckFlag;
        Open();
        hand = Born(Load(2));
    }
    // A rock held by the hand, thrown.
    Instance* Thrown(float speed = 20.0f) {
        // The rock is attached before the throw because a throw starts from the held state and
        // makes the holder the creator. The CREATOR case relies on that when the rock meets the
        // hand.
        Instance* rock = Born(Load(1));
        INSTANCE_Attach(rock, hand, 0);
        MSG_Post<kMsgThrow>(rock, Throw(speed));
        return rock;
    }
    // The rock meets other (null: terrain) through a shape of the class.
    void Meet(Instance* rock, Instance* other, uint8_t shapeClass = 0) {
        // The shape class goes in byte 2 and the other bytes stay zero. The storage is static
        // because the record still points at it after Meet returns.
        static uint8_t shape[64];
        shape[2] = shapeClass;
        record = CollisionRecord{};
        // Kind 1 stands for an instance and kind 3 for terrain, so a null other also changes the
        // kind.
        record.otherKind = other ? 1 : 3;
        record.otherShape = shape;
        record.otherInstance = other;
        // The collide handler takes no contact argument. It reads the one the rock points at, so
        // this must be set before the call.
        rock->currentCollision = &record;
        rock->collideHandler(rock, &g_gameTracker);
    }
    static constexpr uint32_t kObjectNeverStruckFlag = 0x80000;
    Instance* hand = nullptr;
    // A member and not a local of Meet, because the rock keeps its pointer to it after the
    // contact.
    CollisionRecord record{};
    std::vector<uint32_t> hits;
};

TEST_F(PropTest, AThrowWithoutSpeedTakesTheEntrysDefaultAndWritesItBack) {
    KitPropEntry e;
    e.defaultSpeed = 30.0f;
    kit.objects = {PropObject("rock", 1, {e}), Object("hand", 2)};
    Open();
    // This local hides the fixture's hand, which stays null here because OpenWith is not used.
    Instance* hand = Born(Load(2));
    Instance* rock = Born(Load(1));
    INSTANCE_Attach(rock, hand, 0);
    // A negative speed asks for the entry's default, here 30.
    ThrowRecord* t = Throw(-1.0f);
    testing::internal::CaptureStderr();
    MSG_Post<kMsgThrow>(rock, t);
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("Object state: rock#"), std::string::npos) << lines;
    EXPECT_NE(lines.find(" throw held -> flight"), std::string::npos) << lines;
    // Read through the sender's pointer: the handler writes the chosen speed into the posted
    // record itself.
    EXPECT_EQ(t->speed, 30.0f);
    EXPECT_EQ(rock->parent, nullptr);
    EXPECT_NEAR(rock->velocity.x, 30.0f, 1e-4f);
    // Thrown by level code, its holder became its creator.
    EXPECT_EQ(rock->creator, hand);
    // A second throw in flight changes nothing.
    MSG_Post<kMsgThrow>(rock, Throw(5.0f));
    // Had the second throw been taken, x would now be 5.
    EXPECT_NEAR(rock->velocity.x, 30.0f, 1e-4f);
}

// Whether the rock is gone and whether a hit was sent are separate results. Terrain and the post
// use the rock up without a hit, the crate does both, and the other contacts leave it flying.
TEST_F(PropTest, OnlyCountedContactsStrike) {
    enum Other { TERRAIN, CREATOR, GHOST, CLASS7, CLASS9, CRATE, POST };
    const struct {
        Other other;
        bool gone, hit;
    } cases[] = {
        {TERRAIN, true, false}, {CREATOR, false, false}, {GHOST, false, false}, {CLASS7, false, false},
        {CLASS9, false, false}, {CRATE, true, true},     {POST, true, false},  // a plain object: no hit
    };
    OpenWith(KitPropEntry{});
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.other));
        hits.clear();
        // Each case needs a new rock, since a strike removes it, and a new crate, so that its
        // health starts at 100 and one hit gives exactly 90.
        Instance* rock = Thrown();
        Instance* crate = Born(Load(3));
        crate->messageHandler = CountHit;
        Instance* post = Born(Load(4));
        post->messageHandler = CountHit;
        Instance* ghost = Born(Load(5));
        // CLASS7 and CLASS9 also meet the crate, so only the shape class separates them from the
        // CRATE case, which strikes.
        Instance* other = c.other == TERRAIN  ? nullptr
                          : c.other == CREATOR ? hand
                          : c.other == GHOST   ? ghost
                          : c.other == POST    ? post
                                               : crate;
        const uint8_t shapeClass = c.other == CLASS7 ? 7 : c.other == CLASS9 ? 9 : 0;
        testing::internal::CaptureStderr();
        Meet(rock, other, shapeClass);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ((rock->flags & INSTANCE_FLAG_DEAD) != 0, c.gone);
        EXPECT_EQ(hits.size(), c.hit ? 1u : 0u);
        if (c.hit) EXPECT_EQ(MSG_Query<kQueryObjectHealth>(crate), 90u) << "hit amount 10 x factor 1";
    }
}

TEST_F(PropTest, WithAHitAnimationThePropStopsUntilItEnds) {
    KitPropEntry e;
    // Animation 0 is a real one, not a sign for none. With the default entry, as in
    // OnlyCountedContactsStrike, the rock is removed by the strike itself.
    e.hitAnim = 0;
    OpenWith(e);
    Instance* rock = Thrown();
    Instance* crate = Born(Load(3));
    testing::internal::CaptureStderr();
    Meet(rock, crate);
    Meet(rock, crate);  // struck before: only the flags
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rock->flags & INSTANCE_FLAG_DEAD, 0u);
    EXPECT_EQ(rock->velocity.x, 0.0f);
    // A second counted strike would have left 80.
    EXPECT_EQ(MSG_Query<kQueryObjectHealth>(crate), 90u) << "one strike";
    // The animation's end removes it (an object without animations ends at
    // once).
    PHYSOB_Header(rock)->flags |= kPhysObAnimEnded;
    // The ended flag is acted on in the process step, so this call is what removes the rock.
    rock->processHandler(rock, &g_gameTracker);
    EXPECT_NE(rock->flags & INSTANCE_FLAG_DEAD, 0u);
}

// Homing needs both launch mode 1 and a frame count above 0. The last case has a target and 10
// frames, but its mode 3 keeps it on a straight course.
TEST_F(PropTest, HomingRunsOnlyForAThrowAtAnInstance) {
    const struct {
        int16_t mode;
        int32_t frames;
        bool homes;
    } cases[] = {{1, 10, true}, {1, 0, false}, {3, 10, false}};
    kit.objects = {PropObject("rock", 1, {KitPropEntry{}}), Object("hand", 2), Object("bird", 3)};
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Instance* hand = Born(Load(2));
        Instance* bird = Born(Load(3), Vector(0, -500, 0));
        Instance* rock = Born(Load(1));
        INSTANCE_Attach(rock, hand, 0);
        ThrowRecord* t = Throw(20.0f, c.mode);
        t->target = bird;
        t->direction = Vector(0, -1, 0);  // at the bird where it was
        t->homingFrames = c.frames;
        MSG_Post<kMsgThrow>(rock, t);
        // The bird flies off along +x; a homing rock turns after it.
        bird->position = Vector(500, 0, 0);
        rock->processHandler(rock, &g_gameTracker);
        // The rock leaves along -y at 20, so x starts at 0 and stays there without homing. One
        // homing step toward (500, 0, 0) must bring x above half the speed.
        EXPECT_EQ(rock->velocity.x > 10.0f, c.homes) << rock->velocity.x;
    }
}

TEST_F(PropTest, AThrowCarriesItsPastAlongAndAStrikeMarksTheGround) {
    OpenWith(KitPropEntry{});
    hand->position = Vector(100.0f, 0.0f, 0.0f);
    Instance* rock = Born(Load(1), Vector(130.0f, 40.0f, 0.0f));
    ASSERT_NE(rock->previousMatrices, nullptr);
    // Three different values, so that an offset added to the wrong axis shows.
    rock->previousMatrices[0].m[3][0] = 7.0f;
    rock->previousMatrices[0].m[3][1] = 8.0f;
    rock->previousMatrices[0].m[3][2] = 9.0f;
    INSTANCE_Attach(rock, hand, 0);
    // Taken after attaching and before the throw, so it holds the position the rock is released
    // from.
    const Vector from = rock->position;
    MSG_Post<kMsgThrow>(rock, Throw(20.0f));
    // The hand has no second segment: the rock leaves from 30, 40 off the
    // hand, and last frame's pose moves by that much with it.
    const Vector offset(from.x - 100.0f, from.y, from.z);
    EXPECT_NEAR(rock->previousMatrices[0].m[3][0], 7.0f + offset.x, 1e-4f);
    EXPECT_NEAR(rock->previousMatrices[0].m[3][1], 8.0f + offset.y, 1e-4f);
    EXPECT_NEAR(rock->previousMatrices[0].m[3][2], 9.0f + offset.z, 1e-4f);

    // The ground face it lands on is marked (0x400 of the face's flag word:
    // 0x04 of its mask byte); its own flags stay.
    CollisionFace face{};
    // The face starts with a flag and a mask bit of its own, so overwriting would show: 0x01 with
    // 0x04 added gives 0x05.
    face.flags = kFaceEdges;
    face.mask = 0x01;
    record = CollisionRecord{};
    record.otherKind = 3;
    // For a terrain contact the handler writes its mark through this pointer, into the local face.
    record.otherShape = &face;
    rock->currentCollision = &record;
    testing::internal::CaptureStderr();
    rock->collideHandler(rock, &g_gameTracker);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(face.flags, kFaceEdges);
    EXPECT_EQ(face.mask, 0x05);
    EXPECT_NE(rock->flags & INSTANCE_FLAG_DEAD, 0u);
}

TEST_F(PropTest, AnEntryOutsideTheFileIsRefused) {
    kit.objects = {PropObject("rock", 1, {KitPropEntry{}, KitPropEntry{}})};
    Open();
    Instance* rock = Born(Load(1));
    // With two entries, index 1 is the last valid one. It is set first so that the 0 found after
    // the refused call proves a fall back to the first entry, not a value left alone.
    PHYSOB_PrepareThrownProp(rock, 1, 20.0f, 3);
    EXPECT_EQ(static_cast<ThrownPropRecord*>(rock->classData)->entryIndex, 1);
    testing::internal::CaptureStderr();
    PHYSOB_PrepareThrownProp(rock, 100000, 20.0f, 3);
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("WARNING: rock#"), std::string::npos) << lines;
    EXPECT_EQ(static_cast<ThrownPropRecord*>(rock->classData)->entryIndex, 0);
}

}  // namespace
