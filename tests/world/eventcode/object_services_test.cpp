// Level code's work on objects, natively and from level code: births beside
// instances, at their points and at markers; attachments to intro instances;
// messages, queries and hits; filter and animation-layer bits; model entries;
// positions; geometry groups riding on instances born from intros; and
// addresses outside game memory refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "ai/enemy_records.h"
#include "physics/physics_world.h"
#include "physics/ragdoll.h"
#include "physics/rigid_body.h"
#include "platform/host/host.h"
#include "tests/anim/anim_test_kit.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/markers/wave_test_kit.h"
#include "world/eventcode/object_services.h"
#include "world/eventcode/service_headers.h"
#include "world/instance/attachment.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lite_instance.h"
#include "world/instance/model_queries.h"
#include "world/markup/markup.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_catalogue.h"

namespace {

using slotcall::BothWays;
using slotcall::CopyOf;
using slotcall::InGameMemory;
using slotcall::SlotCaller;

// The untyped query, as slot 0 binds it.
constexpr uint64_t (*kInstanceQuery)(Instance*, uint32_t) = &INSTANCE_Query;
using namespace wavetest;
using namespace worldtest;

constexpr int32_t kCrate = 1, kHero = 2, kStatue = 3;
// Shared by the statue's intro and by the yard's geometry groups 0 and 2. Group 1 has 301 instead,
// to show that a group with another id stays without a rider.
constexpr int32_t kStatueIntro = 300;
// A quarter turn in radians. The rotations expected below are multiples of it, such as 3 *
// kQuarter for an enemy turned to -x.
constexpr float kQuarter = 1.5707964f;

// A payload that is a record travels as its 32-bit address. No copy is made here, so the reference
// is good only while that memory still holds the record.
template <class T>
const T& PayloadAs(uint32_t payload) {
    return *reinterpret_cast<const T*>(uintptr_t(payload));
}

// The query data as the handler saw it during the call, kept so that a test can look at it after
// the query has returned.
uint32_t s_queryData;
// Puts the code in the high half and 0x5A in the low half, so a result cut to 32 bits would show.
// Code 31 answers 0x1F0000005A.
uint64_t AnswerQuery(Instance*, uint32_t code) {
    s_queryData = INSTANCE_GetQueryData();
    return uint64_t(code) << 32 | 0x5A;
}

// Records the message as Listen does, but returns a known number, so a test can tell that the
// handler's answer comes back through the service.
uint64_t AnswerHit(Instance* self, uint32_t code, uint32_t payload) {
    Listen(self, code, payload);
    return 0x1234;
}

// A yard (unit 1) with marker 5, attack wave 9 and a statue's intro whose id
// two geometry groups share; crates with two segments and collision lists
// (so points can be added) and model entries; the player's hero.
class ObjectServicesTest : public WaveTest {
public:
    // The objects and the yard are described first, then LoadUnits brings them in, and only then
    // can Load hand out the object data that the tests give birth from.
    ObjectServicesTest() {
        ObjectDesc crate = Object("crate", kCrate);
        crate.flags2 = kObjectNoAnimations;
        crate.segments = 2;
        // One collision list for each of the two segments.
        crate.collision = {{1, 0, 0, 0}, {1, 0, 0, 0}};
        // The values have fractions on both sides of zero, so that reading them as whole numbers
        // shows truncation and not rounding down: 12.75 gives 12 and -2.5 gives -2.
        crate.entries = {{7, 12.75f}, {-3, -2.5f}};
        ObjectDesc hero = Object("hero", kHero);
        hero.flags = kObjectCharacter;
        kit.objects.push_back(crate);
        kit.objects.push_back(hero);
        kit.objects.push_back(Object("statue", kStatue));
        UnitDesc yard = Unit("yard", 1);
        yard.markers = {Marker(5, {100.0f, 200.0f, 0.0f})};
        // Turned by a quarter, so a birth at the marker must take over its rotation as well as its
        // place.
        yard.markers[0].rotation = {0.0f, 0.0f, kQuarter};
        yard.waves = {Wave(9, 4, 2)};
        yard.intros = {{kStatue, kStatueIntro, {7.0f, 8.0f, 9.0f}, 0}};
        yard.groups = {{kStatueIntro, 0, {}, false}, {301, 0, {}, false}, {kStatueIntro, 0, {}, false}};
        LoadUnits({yard});
        LITE_InitPool();
        crate_ = Load(kCrate);
        hero_ = Load(kHero);
        statue_ = Load(kStatue);
    }
    // A test that stops at a failed ASSERT skips its own reset, so the player is cleared here too
    // and the next test does not find a stale pointer.
    ~ObjectServicesTest() override {
        g_gameTracker.playerInstance = nullptr;
    }

    // Gives birth to a crate in unit 1 that listens for messages. Its matrices are set by hand
    // without rotation: segment 0 stands at the given place, segment 1 stands 100 further along y.
    // For a crate at (10, 20, 30), segment 1 is at (10, 120, 30).
    Instance* Crate(Vector at = Vector(0.0f, 0.0f, 0.0f)) {
        Instance* c = INSTANCE_BirthObject(1, at, Vector(0.0f, 0.0f, 0.0f), nullptr, crate_, 0, 0);
        c->messageHandler = Listen;
        for (int s = 0; s < 2; ++s) {
            c->matrices[s] = MATH_IdentityMatrix;
            c->matrices[s].SetTranslation(Vector(at.x, at.y + 100.0f * float(s), at.z));
        }
        return c;
    }
    // Picks one receiver's messages out of the shared s_heard, in the order they came. The result
    // is a copy, so clearing s_heard later does not touch it. It is empty if nothing came, so
    // tests check the size before they index it.
    static std::vector<Heard> HeardBy(const Instance* instance) {
        std::vector<Heard> heard;
        for (const Heard& h : s_heard)
            if (h.to == instance) heard.push_back(h);
        return heard;
    }

    ObjectData* crate_ = nullptr;
    ObjectData* hero_ = nullptr;
    ObjectData* statue_ = nullptr;
};

// Follows two ways of birth from one maker: at an offset from its own place, and at one of its
// points. Either way the new intro id goes to the caller's variable, and a name that matches no
// object gives 0 there.
TEST_F(ObjectServicesTest, BirthsBesideAnInstanceAndAtItsPoints) {
    BothWays([&](SlotCaller& c) {
        Instance* maker = Crate(Vector(10.0f, 20.0f, 30.0f));
        const BirthOffsetRequest& above = *InGameMemory(BirthOffsetRequest{InGameMemory("crate"), 99, 0, 5, 50});
        // Starts at -1, which is neither a new id nor the 0 of a failed birth, so a service that
        // wrote nothing would be noticed.
        int32_t& introId = *InGameMemory(int32_t(-1));
        c(355, EVENT_BirthObjectAtOffset, maker, &above, &introId);
        Instance* born = INSTANCE_FindByIntroId(introId);
        ASSERT_NE(born, nullptr);
        EXPECT_EQ(born->object, crate_);
        EXPECT_EQ(born->unitId, 1);
        // The request's 50 is added to the maker's height of 30, while x stays at the maker's 10.
        EXPECT_FLOAT_EQ(born->position.z, 80.0f);
        EXPECT_FLOAT_EQ(born->position.x, 10.0f);
        EXPECT_NEAR(born->rotation.z, float(M_PI), 1e-5f) << "turned to +y";
        EXPECT_EQ(born->introBlock, nullptr);
        // The id is optional: a null in its place must not stop the birth or be written through.
        c(355, EVENT_BirthObjectAtOffset, maker, &above, static_cast<int32_t*>(nullptr));

        // Counted after the successful births, so the two failing ones must leave the number as it
        // is.
        const int32_t live = g_instanceLiveCount;
        for (const char* name : {"nobody", "absent"}) {
            const BirthOffsetRequest& missing = *InGameMemory(BirthOffsetRequest{InGameMemory(name), 0, 1, 0, 0});
            introId = -1;
            c(355, EVENT_BirthObjectAtOffset, maker, &missing, &introId);
            EXPECT_EQ(introId, 0) << name;
        }
        EXPECT_EQ(g_instanceLiveCount, live);

        // Near the maker's point 3, which stands 40 up its segment 1; the
        // maker adopts the new enemy.
        const int32_t point = INSTANCE_AddAttachPoint(maker, AttachPoint{1, 0, {0.0f, 0.0f, 40.0f}, {0, 0, 0}});
        // A point id of 0 would mean that the point was not added, and the births below would then
        // test nothing.
        ASSERT_GT(point, 0);
        s_heard.clear();
        const BirthNearRequest& near = *InGameMemory(BirthNearRequest{InGameMemory("grunt"), point, -1, 0});
        Instance* enemy = c(356, EVENT_BirthObjectNear, maker, &near, &introId);
        ASSERT_NE(enemy, nullptr);
        EXPECT_EQ(enemy->introId, introId);
        // The point lies on segment 1, whose y is 20 + 100 = 120. Its offset of 40 along z is
        // added to the maker's 30, which gives 70.
        EXPECT_FLOAT_EQ(enemy->position.y, 120.0f);
        EXPECT_FLOAT_EQ(enemy->position.z, 70.0f);
        EXPECT_NEAR(enemy->rotation.z, 3.0f * kQuarter, 1e-5f) << "turned to -x";
        // The adoption is done by message alone: the enemy itself names no creator, neither by
        // pointer nor by intro id.
        EXPECT_EQ(enemy->creator, nullptr);
        EXPECT_EQ(enemy->creatorIntroId, 0);
        ASSERT_NE(enemy->introBlock, nullptr);
        EXPECT_EQ(*static_cast<const uint32_t*>(enemy->introBlock), 15u) << "an enemy's birth record";
        ASSERT_EQ(HeardBy(maker).size(), 1u);
        EXPECT_EQ(HeardBy(maker)[0].code, kMsgChildAttached);
        EXPECT_EQ(HeardBy(maker)[0].payload, PTR32_Address(enemy));
        // A failed birth must not announce a child, so the maker's count of messages stays at one.
        const BirthNearRequest& nobody = *InGameMemory(BirthNearRequest{InGameMemory("nobody"), point, 0, 1});
        EXPECT_EQ(c(356, EVENT_BirthObjectNear, maker, &nobody, &introId), nullptr);
        EXPECT_EQ(introId, 0);
        EXPECT_EQ(HeardBy(maker).size(), 1u);
    });
}

// Marker 5 of the yard stands at (100, 200, 0) and is turned by a quarter. A birth there takes
// over both; a missing marker or a missing object gives null, and a missing marker also sets the
// id to 0.
TEST_F(ObjectServicesTest, BirthsAtMarkers) {
    BothWays([&](SlotCaller& c) {
        int32_t& introId = *InGameMemory(int32_t(-1));
        Instance* born = c(357, EVENT_BirthObjectAtMarker, InGameMemory("grunt"), 5, 1, &introId);
        ASSERT_NE(born, nullptr);
        EXPECT_EQ(born->introId, introId);
        EXPECT_FLOAT_EQ(born->position.x, 100.0f);
        EXPECT_FLOAT_EQ(born->position.y, 200.0f);
        EXPECT_NEAR(born->rotation.z, kQuarter, 1e-5f);
        EXPECT_EQ(born->creatorIntroId, 0);
        EXPECT_EQ(c(357, EVENT_BirthObjectAtMarker, InGameMemory("grunt"), 6, 1, &introId), nullptr);
        EXPECT_EQ(introId, 0);
        EXPECT_EQ(c(357, EVENT_BirthObjectAtMarker, InGameMemory("absent"), 5, 1, &introId), nullptr);

        // Filled with nines so that the failed lookup below can be seen to clear the vector, its w
        // included, instead of leaving the old values.
        Vector& at = *InGameMemory(Vector(9.0f, 9.0f, 9.0f, 9.0f));
        EXPECT_TRUE(c(360, EVENT_GetMarkerPosition, &at, 5, 1));
        EXPECT_FLOAT_EQ(at.y, 200.0f);
        EXPECT_FALSE(c(360, EVENT_GetMarkerPosition, &at, 6, 1));
        EXPECT_EQ(at.x, 0.0f);
        EXPECT_EQ(at.w, 0.0f);
    });
}

// The last argument chooses what the child hangs on: 1 is a segment, and a negative number is an
// attach point's id with its sign turned. The child is detached between the calls, so each result
// comes from its own attachment.
TEST_F(ObjectServicesTest, AttachmentsToIntroInstances) {
    BothWays([&](SlotCaller& c) {
        Instance* parent = Crate();
        const int32_t point = INSTANCE_AddAttachPoint(parent, AttachPoint{1, 0, {0.0f, 0.0f, 5.0f}, {0, 0, 0}});
        Instance* child = Crate(Vector(3.0f, 0.0f, 0.0f));
        EXPECT_EQ(c(108, EVENT_AttachToIntroInstance, child, parent->introId, 1), 1);
        EXPECT_EQ(child->parent, parent);
        EXPECT_EQ(child->parentSegment, 1);
        INSTANCE_Detach(child);
        EXPECT_EQ(c(108, EVENT_AttachToIntroInstance, child, parent->introId, -point), 1);
        EXPECT_EQ(child->parent, parent);
        EXPECT_EQ(child->attachPoint, point);
        INSTANCE_Detach(child);
        // No live instance has the intro id 0x3FFF, so the service answers 0 and the child stays
        // without a parent.
        EXPECT_EQ(c(108, EVENT_AttachToIntroInstance, child, 0x3FFF, 1), 0);
        EXPECT_EQ(child->parent, nullptr);

        Instance* lite = INSTANCE_BirthLite(1, Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f), crate_, 0, 0, 1);
        ASSERT_NE(lite, nullptr);
        EXPECT_EQ(c(108, EVENT_AttachToIntroInstance, lite, parent->introId, 0), 1);
        EXPECT_EQ(lite->parent, parent);
        EXPECT_EQ(parent->firstChild, nullptr) << "light-weight children are not linked in";
        INSTANCE_RemoveLite(lite);

        EXPECT_EQ(c(109, EVENT_AttachKeepPlacement, child, parent->introId, 1), 1);
        EXPECT_EQ(child->parent, parent);
        INSTANCE_Detach(child);
        // Keeping the placement needs the child's matrices, so without them the service must
        // answer 0. The pointer is set aside and put back afterwards, because the crate is used
        // again below.
        Matrix* matrices = child->matrices;
        child->matrices = nullptr;
        EXPECT_EQ(c(109, EVENT_AttachKeepPlacement, child, parent->introId, 1), 0);
        child->matrices = matrices;
        EXPECT_EQ(c(109, EVENT_AttachKeepPlacement, child, 0x3FFF, 1), 0);
        EXPECT_EQ(child->parent, nullptr);

        EXPECT_FALSE(c(358, EVENT_IsIntroRemovalRecorded, child->introId));
        // The answer for a live instance follows this flag: the same id is first answered false
        // and then true.
        child->flags |= INSTANCE_FLAG_RECORD_DEATH;
        EXPECT_TRUE(c(358, EVENT_IsIntroRemovalRecorded, child->introId));
        EXPECT_FALSE(c(358, EVENT_IsIntroRemovalRecorded, 0x3FFF));
    });
}

// Goes through the kinds of message level code sends, each checked by what the receiver hears and
// by what the service returns. The crate serves as a receiver by intro id and as the one that a
// message to player objects must pass over.
TEST_F(ObjectServicesTest, MessagesQueriesAndHits) {
    BothWays([&](SlotCaller& c) {
        s_heard.clear();
        // Two heroes, because the post goes to every live instance of a character object and not
        // just to the current player, which is not set at this point.
        Instance* heroes[2] = {INSTANCE_BirthObject(1, MATH_VectorZero, MATH_VectorZero, nullptr, hero_, 0, 0),
                               INSTANCE_BirthObject(1, MATH_VectorZero, MATH_VectorZero, nullptr, hero_, 0, 0)};
        for (Instance* h : heroes) h->messageHandler = Listen;
        Instance* crate = Crate();
        c(359, EVENT_PostToPlayerObjects, int32_t(kMsgHeal.code), 42);
        for (Instance* h : heroes) {
            ASSERT_EQ(HeardBy(h).size(), 1u);
            EXPECT_EQ(HeardBy(h)[0].code, kMsgHeal.code);
            EXPECT_EQ(HeardBy(h)[0].payload, 42u);
        }
        EXPECT_TRUE(HeardBy(crate).empty());

        s_heard.clear();
        EXPECT_EQ(c(112, EVENT_PostToIntroA, heroes[0], 5, crate->introId, -6), 1);
        EXPECT_EQ(c(113, EVENT_PostToIntroB, heroes[0], 7, crate->introId, 8), 1);
        // A post to an unknown intro answers 0 and reaches nobody, so the crate has two messages
        // and not three.
        EXPECT_EQ(c(112, EVENT_PostToIntroA, heroes[0], 5, 0x3FFF, -6), 0);
        const std::vector<Heard> heard = HeardBy(crate);
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0].code, 0x800046u);
        EXPECT_EQ(heard[1].code, 0x800048u);
        // The payload is a record of three words: the sender's address, then the service's second
        // argument and its last one.
        const uint32_t* words = &PayloadAs<uint32_t>(heard[1].payload);
        EXPECT_EQ(words[0], PTR32_Address(heroes[0]));
        EXPECT_EQ(words[1], 7u);
        EXPECT_EQ(words[2], 8u);

        crate->messageHandler = AnswerHit;
        // The return value is the handler's own 0x1234, so the crate's answer has come back
        // through the service.
        EXPECT_EQ(c(173, EVENT_PostHit, crate, 0x99), 0x1234);
        EXPECT_EQ(HeardBy(crate).back().code, 0x1000017u);
        EXPECT_EQ(HeardBy(crate).back().payload, 0x99u);

        crate->queryHandler = AnswerQuery;
        // The whole 64-bit answer must survive the way back from level code: the code 31 sits in
        // the high half and would be lost if only 32 bits were read.
        EXPECT_EQ(c(288, EVENT_QueryWithData, crate, 31, 0xBEEF), (uint64_t(31) << 32 | 0x5A));
        // The data does not travel as an argument of the handler, so it must already be in place
        // while the query runs.
        EXPECT_EQ(s_queryData, 0xBEEFu);

        // The player hurts herself.
        c(381, EVENT_DamagePlayer, 25, 3);  // no player: nothing
        // From here on there is a player. The count of one message below also shows that the
        // earlier call, made without a player, sent this hero nothing.
        g_gameTracker.playerInstance = heroes[1];
        c(381, EVENT_DamagePlayer, 25, 3);
        ASSERT_EQ(HeardBy(heroes[1]).size(), 1u);
        const Heard hit = HeardBy(heroes[1]).back();
        EXPECT_EQ(hit.code, 0x1000000u);
        const HitPayload& p = PayloadAs<HitPayload>(hit.payload);
        // Both instance fields of the record name the player, since she is the source of the hit
        // as well as its target.
        EXPECT_EQ(p.source.Get(), heroes[1]);
        EXPECT_EQ(p.second.Get(), heroes[1]);
        EXPECT_EQ(p.amount, 25.0f);
        EXPECT_EQ(p.kind, 3);
        EXPECT_EQ(p.wordK, -1);
        EXPECT_EQ(p.hasHitPoint, 0);
        EXPECT_EQ(p.scale, 1.0f);
        // The next pass starts with a call that expects no player, so this must be cleared before
        // the body ends.
        g_gameTracker.playerInstance = nullptr;
    });
}

// The hit reaches the wave's members and is kept for members born later,
// until level code forgets the wave's messages.
TEST_F(ObjectServicesTest, HitsToAttackWaves) {
    BothWays([&](SlotCaller& c) {
        AttackWave* wave = WaveOf(1, 9);
        Instance* member = Member(1);
        // The member is seated before the hit is posted, as only then can it hear the hit at once;
        // the wave's own count shows that the message is also kept.
        Seat(wave, 0, member);
        s_heard.clear();
        c(174, EVENT_PostWaveHit, Data(1), 9, 0x55);
        EXPECT_EQ(CodesHeardBy(member), std::vector<uint32_t>{0x1000017});
        EXPECT_EQ(wave->messageCount, 1u);
        c.Checked(350, ATTACKWAVE_ForgetMessages, Data(1), 9);
        EXPECT_EQ(wave->messageCount, 0u);
        // The yard has no wave 8, so the answer is 0.
        EXPECT_EQ(c(174, EVENT_PostWaveHit, Data(1), 8, 0x55), 0);
        Seat(wave, 0, member, 0);
    });
}

// Bit n stands for 1 << (n - 1). Bit 5 is therefore 0x10: clearing it turns 0xFFFFFFFF into
// 0xFFFFFFEF and 0xF0F0F0F0 into 0xF0F0F0E0. Bit 32 is the top bit, 0x80000000, and the highest
// one the mask has.
TEST_F(ObjectServicesTest, FilterBitsAreNumberedFromOne) {
    const struct {
        int32_t bit, value;
        uint32_t before, first, second;
    } cases[] = {
        {1, 0, 0x0, 0x1, 0xF0F0F0F0},                // 0 sets, in the first mask only
        {5, 1, 0xFFFFFFFF, 0xFFFFFFEF, 0xF0F0F0E0},  // anything else clears, in both
        {32, 2, 0xFFFFFFFF, 0x7FFFFFFF, 0x70F0F0F0},
    };
    BothWays([&](SlotCaller& c) {
        Instance* crate = Crate();
        for (const auto& k : cases) {
            SCOPED_TRACE(k.bit);
            crate->filterMask = k.before;
            // Set again for each case, because the clearing cases change it and the expected
            // values count from this pattern.
            crate->filterMask2 = 0xF0F0F0F0;
            c(276, EVENT_SetFilterBits, crate, k.bit, k.value);
            EXPECT_EQ(crate->filterMask, k.first);
            EXPECT_EQ(crate->filterMask2, k.second);
        }
    });
}

// Entries are found by id in the object's model, and their values and the instance positions reach
// level code as whole numbers, cut toward zero. The last part needs the statue's intro and runs
// once, natively.
TEST_F(ObjectServicesTest, ModelEntriesPositionsAndRidingGroups) {
    BothWays([&](SlotCaller& c) {
        const ModelEntry* seven = c(259, EVENT_FindModelEntry, crate_, 7);
        ASSERT_NE(seven, nullptr);
        EXPECT_EQ(c(260, EVENT_GetModelEntryValue, seven), 12);
        // The result of one slot is passed straight to the next, as level code would do it, and
        // -2.5 is cut to -2.
        EXPECT_EQ(c(260, EVENT_GetModelEntryValue, c(259, EVENT_FindModelEntry, crate_, -3)), -2);
        EXPECT_EQ(c(259, EVENT_FindModelEntry, crate_, 8), nullptr);
        EXPECT_EQ(c(259, EVENT_FindModelEntry, hero_, 7), nullptr) << "a model without entries";

        Instance* crate = Crate();
        c(428, EVENT_SetInstancePosition, crate, -5, 6, 7000);
        EXPECT_EQ(crate->position.x, -5.0f);
        EXPECT_EQ(crate->position.z, 7000.0f);
        PhysicsWorld* world = PHYS_CreateWorld(PhysicsLimits{1, 0, 0, 0, 0, 0, 0});
        crate->physicsBody = PHYS_CreateBody(world);
        // An instance with a physics body must have the body moved too, otherwise the two would
        // stand in different places.
        c(428, EVENT_SetInstancePosition, crate, 1, 2, 3);
        const Vector at = PHYS_GetBodyPosition(crate->physicsBody);
        EXPECT_EQ(at.x, 1.0f);
        EXPECT_EQ(at.y, 2.0f);
        EXPECT_EQ(at.z, 3.0f);
        // Taken off the crate before the world is destroyed, so the instance does not keep a
        // pointer to a body that is gone.
        crate->physicsBody = nullptr;
        PHYS_DestroyWorld(world);

        // Chosen for the conversion to whole numbers: -2.75 becomes -2, 3.5 becomes 3, and 1e10
        // does not fit into 32 bits and comes out as INT32_MIN.
        crate->position = Vector(-2.75f, 3.5f, 1e10f);
        int32_t& x = *InGameMemory(0);
        int32_t& y = *InGameMemory(0);
        int32_t& z = *InGameMemory(0);
        // Two slots are bound to the same service, so both are run with the same expectations.
        for (int32_t slot : {426, 427}) {
            c(slot, EVENT_GetInstancePosition, crate, &x, &y, &z);
            EXPECT_EQ(x, -2);
            EXPECT_EQ(y, 3);
            EXPECT_EQ(z, INT32_MIN) << "beyond 32 bits";
        }
    });
    // Born from its intro, the statue carries both groups of its id.
    StreamUnit* yard = STREAM_FindUnit(1);
    Instance* statue = INSTANCE_BirthFromIntro(&yard->data->intros[0], 1, 1);
    ASSERT_NE(statue, nullptr);
    // The lookup by id gives one group only, so the second group with the same id is checked by
    // its index below. The group with id 301 must stay without a rider.
    EXPECT_EQ(STREAM_FindGeometryGroup(yard, kStatueIntro)->rideInstance.Get(), statue);
    const UnitGeometry* geometry = yard->data->geometry;
    EXPECT_EQ(geometry->groups[2].rideInstance.Get(), statue);
    EXPECT_EQ(geometry->groups[1].rideInstance.Get(), nullptr);
}

// Addresses beyond game memory are refused with a warning; the service goes
// on as with null.
TEST_F(ObjectServicesTest, AddressesOutsideGameMemoryAreRefused) {
    Instance* far = reinterpret_cast<Instance*>(uintptr_t(HOST_LowLimit()));
    // Starts two bytes before the limit, so the first bytes of the four lie within game memory and
    // the last ones beyond it. A check of the start address alone would let it through.
    int32_t* farOut = reinterpret_cast<int32_t*>(uintptr_t(HOST_LowLimit() - 2));
    Instance* crate = Crate(Vector(1.0f, 2.0f, 3.0f));
    testing::internal::CaptureStderr();
    EVENT_SetInstancePosition(far, 1, 2, 3);
    EXPECT_EQ(EVENT_PostHit(far, 1), 0);
    int32_t& y = *InGameMemory(0);
    int32_t& z = *InGameMemory(0);
    EVENT_GetInstancePosition(crate, farOut, &y, &z);
    // Only the refused x is left out: the other coordinates are still written, so one bad pointer
    // does not stop the whole service.
    EXPECT_EQ(y, 2);
    EXPECT_EQ(EVENT_BirthObjectAtMarker(reinterpret_cast<const char*>(uintptr_t(HOST_LowLimit())), 5, 1, nullptr),
              nullptr);
    const std::string warnings = testing::internal::GetCapturedStderr();
    // The warning names the service that was handed the address, which tells whoever reads the log
    // which call to look at.
    EXPECT_NE(warnings.find("WARNING: EVENT_SetInstancePosition was handed"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("EVENT_GetInstancePosition"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("EVENT_BirthObjectAtMarker"), std::string::npos) << warnings;
}

// A message to the player objects whose data the catalogue names a record,
// an instance or a unit name is posted only when level code could hand
// that data over; a plain number always is; a code the catalogue does not
// know never is.
TEST_F(ObjectServicesTest, PlayerMessagesCarryOnlyDataLevelCodeMayHand) {
    // Each case posts one code with one data word to a listening hero, who must hear it unchanged
    // or not at all. Whether an address counts as bad depends on the code: the same word is posted
    // as a plain number and refused as a record.
    Instance* hero = INSTANCE_BirthObject(1, MATH_VectorZero, MATH_VectorZero, nullptr, hero_, 0, 0);
    hero->messageHandler = Listen;
    Instance* crate = Crate();
    const uint32_t far = HOST_LowLimit();
    // Level code hands data over as a signed 32-bit word, so the pointer is narrowed first and
    // then takes the sign it would have there.
    const auto address = [](const void* p) { return int32_t(uint32_t(reinterpret_cast<uintptr_t>(p))); };
    const int32_t hit = address(InGameMemory(HitPayload{}));
    const int32_t vector = address(InGameMemory(Vector(1.0f, 2.0f, 3.0f)));
    const int32_t unit = address(InGameMemory("yard"));
    struct Case {
        uint32_t code;
        int32_t data;
        bool posted;
    } cases[] = {
        {kMsgHeal, 42, true},
        {kMsgHeal, int32_t(far), true},  // a number, whatever it looks like
        {0x777, 42, false},              // no code of the catalogue
        {0x1000000, hit, true},
        {0x1000000, int32_t(far), false},
        {0x1000000, 0, true},  // no record
        {0x100008, vector, true},
        {0x100008, int32_t(far - 4), false},  // its end lies past game memory
        {0x800200, address(crate), true},
        {0x800200, address(CopyOf(crate)), false},
        {0x40011, unit, true},
        {0x40011, 0, true},  // no unit named
        {0x40011, int32_t(far), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " with " << uint32_t(c.data));
        s_heard.clear();
        testing::internal::CaptureStderr();
        EVENT_PostToPlayerObjects(int32_t(c.code), c.data);
        const std::string warnings = testing::internal::GetCapturedStderr();
        const std::vector<Heard> heard = HeardBy(hero);
        // Must stop the test on failure, because the payload of the first message is read next.
        ASSERT_EQ(heard.size(), c.posted ? 1u : 0u);
        if (c.posted) EXPECT_EQ(heard[0].payload, uint32_t(c.data));
        // The warning and the refusal go together: a posted message gives none, and a refused one
        // is never dropped silently.
        EXPECT_EQ(warnings.find("refused") != std::string::npos, !c.posted) << warnings;
    }
}

// A pointer into a record of a pool, at a multiple of 16 bytes.
Instance* Inside(Instance* record) {
    // 48 is three times 16, so a check of the alignment alone would accept this address; it has to
    // be compared with where the records start.
    return reinterpret_cast<Instance*>(reinterpret_cast<uint8_t*>(record) + 48);
}

// A copy of a record is refused, and so are a pointer into one and a
// light-weight record, which has no fade.
TEST_F(ObjectServicesTest, FadesStartAndAreSetOnFullInstancesOnly) {
    // Fixes the length of a frame, so that the expected fade speed does not depend on an earlier
    // test.
    g_gameTracker.timeMult = 1.0f;
    BothWays([&](SlotCaller& c) {
        Instance* crate = Crate();
        crate->flags |= INSTANCE_FLAG_HIDDEN;
        crate->fadeTargetRaw = 2048;
        crate->fadeFrames = 4;
        c(65, EVENT_StartInstanceFade, crate);
        // Starting the fade shows the instance again and marks it as fading, in one call.
        EXPECT_EQ(crate->flags & (INSTANCE_FLAG_HIDDEN | INSTANCE_FLAG_FADING), INSTANCE_FLAG_FADING);
        // The raw target counts 4096 as 1.0, so 2048 is 0.5. A change of 0.5 spread over 4 frames
        // gives the speed 0.125.
        EXPECT_EQ(crate->fadeTarget, 0.5f);
        EXPECT_EQ(crate->fadeSpeed, 0.125f);
        c(64, EVENT_SetInstanceFadeNow, crate, 0.75f);
        EXPECT_EQ(crate->fade, 0.75f);
        // The target is moved along with the fade and the fading flag is dropped, so a fade that
        // was running does not pull the value away again.
        EXPECT_EQ(crate->fadeTarget, 0.75f);
        EXPECT_EQ(crate->flags & INSTANCE_FLAG_FADING, 0u);

        Instance* lite = INSTANCE_BirthLite(1, Vector(), Vector(), crate_, 0, 0, 0);
        ASSERT_NE(lite, nullptr);
        // Copied after the fade was set to 0.75, which is why the refused call with 0.25 must
        // leave exactly 0.75 in the copy.
        Instance* copy = CopyOf(crate);
        testing::internal::CaptureStderr();
        c(65, EVENT_StartInstanceFade, lite);
        c(65, EVENT_StartInstanceFade, copy);
        c(65, EVENT_StartInstanceFade, Inside(crate));
        c(64, EVENT_SetInstanceFadeNow, copy, 0.25f);
        c(64, EVENT_SetInstanceFadeNow, static_cast<Instance*>(nullptr), 0.25f);
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lite->flags & INSTANCE_FLAG_FADING, 0u);
        EXPECT_EQ(copy->flags & INSTANCE_FLAG_FADING, 0u);
        EXPECT_EQ(copy->fade, 0.75f);
        EXPECT_NE(warnings.find("INSTANCE_StartFade was handed the light-weight instance"), std::string::npos)
            << warnings;
        EXPECT_NE(warnings.find("INSTANCE_SetFadeNow was handed"), std::string::npos) << warnings;
        INSTANCE_RemoveLite(lite);
    });
}

// The first pool slot holding the intro id answers, dead or not, until the
// record is removed; full instances are not looked at.
TEST_F(ObjectServicesTest, LightWeightRecordsAreFoundByIntroId) {
    BothWays([&](SlotCaller& c) {
        Intro intro{};
        intro.objectId = kCrate;
        intro.introId = 77;
        Instance* lite = INSTANCE_BirthLiteFromIntro(&intro, 1);
        ASSERT_NE(lite, nullptr);
        // A full instance with the id 78, there to show that the lookup does not find it.
        INSTANCE_InitFromObject(INSTANCE_Alloc(), crate_, 0, 78);
        const struct {
            int32_t introId;
            Instance* found;
        } cases[] = {{77, lite}, {78, nullptr}, {0, nullptr}, {79, nullptr}};
        for (const auto& k : cases) EXPECT_EQ(c(131, LITE_FindByIntroId, k.introId), k.found) << k.introId;
        LITE_Kill(lite);
        // Death alone does not free the slot: the record still answers to its id here, and only
        // after the removal below is it gone.
        EXPECT_EQ(c(131, LITE_FindByIntroId, 77), lite);
        INSTANCE_RemoveLite(lite);
        EXPECT_EQ(c(131, LITE_FindByIntroId, 77), nullptr);
    });
}

// Layer flags on a door with three animation layers; the player's objects
// answer the mark question themselves (query 334).
class LayerServicesTest : public animtest::AnimWorldTest {
public:
    LayerServicesTest() {
        AnimEntryDesc first;
        first.anims = {0};
        kit.objects = {Animated("door", 1, 3, {animtest::Still(3, 8, 100)}, {first})};
        Start();
        // The door gets three animation sections, so the tests can use layers 0 to 2, while 3 and
        // 7 stand for a layer that does not exist.
        INSTANCE_SetAnimSectionCount(instance, 3);
    }
};

// Says yes to query 334 alone, so a service that asked with another code would get 0 and fail the
// test.
uint64_t AnswerMark(Instance*, uint32_t code) {
    return code == 334 ? 1 : 0;
}

// Setting adds bits and clearing removes them: 0x0F0 with 0x201 becomes 0x2F1, and without 0x210
// that is 0x0E1. The mark is bit 0x200, which is why the layer counts as unmarked only after the
// clearing.
TEST_F(LayerServicesTest, LayerFlagsAndTheirMark) {
    BothWays([&](SlotCaller& c) {
        Layer(1).eventFlags = 0x0F0;
        c(97, EVENT_SetAnimLayerFlags, instance, 1, 0x201);
        EXPECT_EQ(Layer(1).eventFlags, 0x2F1u);
        EXPECT_FALSE(c(119, EVENT_IsAnimLayerUnmarked, instance, 1));
        c(96, EVENT_ClearAnimLayerFlags, instance, 1, 0x210);
        EXPECT_EQ(Layer(1).eventFlags, 0x0E1u);
        EXPECT_TRUE(c(119, EVENT_IsAnimLayerUnmarked, instance, 1));
        // Must change nothing, and a layer that does not exist then counts as unmarked.
        c(97, EVENT_SetAnimLayerFlags, instance, 7, 0x200);  // no such layer
        EXPECT_TRUE(c(119, EVENT_IsAnimLayerUnmarked, instance, 7));

        Layer(1).eventFlags = 0x200;
        // For a character object the layer's own flag no longer decides: it is marked here, yet
        // the handler's yes to the query makes the answer true. Without a handler the answer is
        // false.
        object->flags |= kObjectCharacter;
        instance->queryHandler = AnswerMark;
        EXPECT_TRUE(c(119, EVENT_IsAnimLayerUnmarked, instance, 1));
        instance->queryHandler = nullptr;
        EXPECT_FALSE(c(119, EVENT_IsAnimLayerUnmarked, instance, 1));
        // The object outlives the pass, so the flag is taken off again; the next pass starts with
        // the layer's own flags as the answer.
        object->flags &= ~kObjectCharacter;
    });
}

// The layer questions and the mark through their slots, for a full record
// and a light-weight one of the door; a record outside the pools is refused
// however right its pointers look.
TEST_F(LayerServicesTest, LayerModesFrameCountsAndTheMarkOfFullAndLightWeightRecords) {
    LITE_InitPool();
    Instance* lite = INSTANCE_BirthLite(1, Vector(), Vector(), object, 0, 0, 0);
    ASSERT_NE(lite, nullptr);
    // Played once, so the light-weight record's layer 0 has mode 2 and the same 8 frames as the
    // door's animation 0.
    ASSERT_EQ(INSTANCE_PlayAnimOnce(lite, 0), 1);
    AnimLayer& liteLayer = lite->anim->sections[0].layers[0];
    Instance* copy = CopyOf(instance);
    BothWays([&](SlotCaller& c) {
        // Three different modes on the three layers, so an answer taken from the wrong layer would
        // be noticed.
        INSTANCE_SetAnimMode(instance, 0, 0);
        INSTANCE_SetAnimMode(instance, 1, 2);
        INSTANCE_SetAnimMode(instance, 2, 1);
        // Animation 0: 8 frames of 100 ticks count (8 x 101 - 1) / 100 = 8;
        // the added layers play nothing yet.
        const struct {
            const char* what;
            Instance* who;
            int32_t layer, mode, count;
        } cases[] = {
            {"held", instance, 0, 0, 8},           {"to its end", instance, 1, 2, 0},
            {"playing", instance, 2, 1, 0},        {"no such layer", instance, 3, 0, 0},
            {"light-weight, once", lite, 0, 2, 8}, {"null", nullptr, 0, 0, 0},
        };
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            EXPECT_EQ(c(101, EVENT_GetAnimLayerMode, k.who, k.layer), k.mode);
            EXPECT_EQ(c(103, EVENT_GetAnimFrameCount, k.who, k.layer), k.count);
        }

        Layer(1).eventFlags = 0x2F1;
        liteLayer.eventFlags = 0x200;
        c(120, EVENT_ClearAnimLayerBit, instance, 1);
        c(120, EVENT_ClearAnimLayerBit, lite, 0);
        // Only bit 0x200 goes and the others stay: 0x2F1 becomes 0x0F1.
        EXPECT_EQ(Layer(1).eventFlags, 0x0F1u);
        EXPECT_EQ(liteLayer.eventFlags, 0u);

        // Marks the door's real layer, so that a refused record which still led to it would be
        // found out by the missing bit.
        Layer(0).eventFlags = 0x200;
        testing::internal::CaptureStderr();
        c(120, EVENT_ClearAnimLayerBit, copy, 0);
        c(120, EVENT_ClearAnimLayerBit, Inside(instance), 0);
        c(120, EVENT_ClearAnimLayerBit, Inside(lite), 0);
        // The door's layer 1 has mode 2 and its layer 0 has 8 frames, so the two zeros show that
        // the copy was refused and not read.
        EXPECT_EQ(c(101, EVENT_GetAnimLayerMode, copy, 1), 0);
        EXPECT_EQ(c(103, EVENT_GetAnimFrameCount, copy, 0), 0);
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Layer(0).eventFlags, 0x200u);
        for (const char* service :
             {"INSTANCE_ClearAnimLayerBit", "INSTANCE_GetAnimLayerMode", "INSTANCE_GetAnimFrameCount"})
            EXPECT_NE(warnings.find(std::string(service) + " was handed"), std::string::npos) << warnings;
    });
    INSTANCE_RemoveLite(lite);
}

// Addresses level code may hand over that lie in no record: one in the first
// 64 KB, where nothing of the game lies.
Instance* const kLowAddress = reinterpret_cast<Instance*>(uintptr_t(0x1000));

// One service under test. The call passes the given instance at the place under test, with good
// values elsewhere, and checks the result that stands for a refusal.
struct InstanceRow {
    int32_t slot;
    // The name the warning must carry. It can differ from the function called: slot 1 goes through
    // EVENT_PostMessage, but the warning names INSTANCE_Post.
    const char* name;
    std::function<void(SlotCaller&, Instance*)> call;
};

// Engine services bound to instance arguments run only on records of the
// instance pool: a pointer into a record, a copy of one and a low address
// are refused with a warning and reach nothing.
TEST_F(ObjectServicesTest, InstanceServicesRefuseWhatIsNoPoolRecord) {
    // A valid partner for the services that take two instances, so a refusal can only come from
    // the other one. It stands 5 from the origin, which gives the distance checked below.
    Instance* other = Crate(Vector(5.0f, 0.0f, 0.0f));
    const AnglesRecord& angles = *InGameMemory(AnglesRecord{});
    const BirthOffsetRequest& offsetRequest = *InGameMemory(BirthOffsetRequest{});
    const BirthNearRequest& nearRequest = *InGameMemory(BirthNearRequest{});
    const EnemyBlendRecord& blend = *InGameMemory(EnemyBlendRecord{});
    int32_t& born = *InGameMemory(0);
    // Start at -1, so that a position written for a refused instance would show.
    int32_t& x = *InGameMemory(-1);
    int32_t& y = *InGameMemory(-1);
    int32_t& z = *InGameMemory(-1);
    const InstanceRow rows[] = {
        {0, "INSTANCE_Query", [](SlotCaller& c, Instance* i) { EXPECT_EQ(c.Checked(0, kInstanceQuery, i, 1u), 0u); }},
        {1, "INSTANCE_Post", [](SlotCaller& c, Instance* i) { EXPECT_EQ(c(1, EVENT_PostMessage, i, 7, 0), 0u); }},
        {12, "SPLINE_GetInstanceDuration",
         [](SlotCaller& c, Instance* i) { EXPECT_EQ(c.Checked(12, SPLINE_GetInstanceDuration, i), 0); }},
        {30, "SAVE_ClearInstanceIntroDead",
         [](SlotCaller& c, Instance* i) { c.Checked(30, SAVE_ClearInstanceIntroDead, i); }},
        {63, "FX_EndInstanceEffects", [](SlotCaller& c, Instance* i) { c.Checked(63, FX_EndInstanceEffects, i, -1); }},
        {102, "INSTANCE_GetAnimTime",
         [](SlotCaller& c, Instance* i) { EXPECT_EQ(c.Checked(102, INSTANCE_GetAnimTime, i, 0), 0.0f); }},
        {107, "INSTANCE_GetAnimFrame",
         [](SlotCaller& c, Instance* i) { EXPECT_EQ(c.Checked(107, INSTANCE_GetAnimFrame, i, 0), 0); }},
        {110, "INSTANCE_Detach", [](SlotCaller& c, Instance* i) { c.Checked(110, INSTANCE_Detach, i); }},
        {115, "INSTANCE_MoveChild", [](SlotCaller& c, Instance* i) { c.Checked(115, INSTANCE_MoveChild, i, 0, 1); }},
        {116, "INSTANCE_SetUnit", [](SlotCaller& c, Instance* i) { c.Checked(116, INSTANCE_SetUnit, i, 1); }},
        {258, "INSTANCE_SetModel", [](SlotCaller& c, Instance* i) { c.Checked(258, INSTANCE_SetModel, i, 0); }},
        {277, "INSTANCE_SetAllFilterMask",
         [](SlotCaller& c, Instance* i) { c.Checked(277, INSTANCE_SetAllFilterMask, i); }},
        {372, "EVENT_InstanceDistance",
         [&](SlotCaller& c, Instance* i) { EXPECT_EQ(c.Checked(372, EVENT_InstanceDistance, i, other), 0); }},
        {374, "EVENT_DistanceToPoint",
         [&](SlotCaller& c, Instance* i) { EXPECT_EQ(c.Checked(374, EVENT_DistanceToPoint, other, i, 0), 0); }},
        {387, "EVENT_HeadingToInstance",
         [&](SlotCaller& c, Instance* i) { EXPECT_EQ(c.Checked(387, EVENT_HeadingToInstance, other, i), 0); }},
        {394, "EVENT_GetRotationZDegrees",
         [](SlotCaller& c, Instance* i) { EXPECT_EQ(c.Checked(394, EVENT_GetRotationZDegrees, i), 0); }},
        // Services that check their instance themselves.
        {108, "EVENT_AttachToIntroInstance",
         [](SlotCaller& c, Instance* i) { EXPECT_EQ(c(108, EVENT_AttachToIntroInstance, i, kStatueIntro, 0), 0); }},
        {109, "EVENT_AttachKeepPlacement",
         [](SlotCaller& c, Instance* i) { EXPECT_EQ(c(109, EVENT_AttachKeepPlacement, i, kStatueIntro, 0), 0); }},
        // The message goes out without a sender.
        {112, "EVENT_PostToIntroA",
         [&](SlotCaller& c, Instance* i) { EXPECT_EQ(c(112, EVENT_PostToIntroA, i, 5, other->introId, 6), 1); }},
        {113, "EVENT_PostToIntroB",
         [&](SlotCaller& c, Instance* i) { EXPECT_EQ(c(113, EVENT_PostToIntroB, i, 5, other->introId, 6), 1); }},
        {173, "EVENT_PostHit", [](SlotCaller& c, Instance* i) { EXPECT_EQ(c(173, EVENT_PostHit, i, 1), 0); }},
        {256, "EVENT_ApplyImpulseAt", [](SlotCaller& c, Instance* i) { c(256, EVENT_ApplyImpulseAt, i, 1, 1); }},
        {261, "EVENT_ThrowFromPlayer", [](SlotCaller& c, Instance* i) { c(261, EVENT_ThrowFromPlayer, i, 1); }},
        {276, "EVENT_SetFilterBits", [](SlotCaller& c, Instance* i) { c(276, EVENT_SetFilterBits, i, 1, 1); }},
        {288, "EVENT_QueryWithData",
         [](SlotCaller& c, Instance* i) { EXPECT_EQ(c(288, EVENT_QueryWithData, i, 1, 2), 0u); }},
        {294, "EVENT_AddForceAlongAngles",
         [&](SlotCaller& c, Instance* i) { c(294, EVENT_AddForceAlongAngles, i, &angles, 1); }},
        {297, "EVENT_AddTorqueAlongPoint",
         [](SlotCaller& c, Instance* i) { c(297, EVENT_AddTorqueAlongPoint, i, 0, 1); }},
        {303, "EVENT_ApplyImpulseAlongPointAt",
         [](SlotCaller& c, Instance* i) { c(303, EVENT_ApplyImpulseAlongPointAt, i, 0, 1, 0); }},
        {310, "EVENT_SendPartPointAlongAngles",
         [&](SlotCaller& c, Instance* i) { c(310, EVENT_SendPartPointAlongAngles, i, 0, &angles, 1); }},
        {355, "EVENT_BirthObjectAtOffset",
         [&](SlotCaller& c, Instance* i) { c(355, EVENT_BirthObjectAtOffset, i, &offsetRequest, &born); }},
        {356, "EVENT_BirthObjectNear",
         [&](SlotCaller& c, Instance* i) {
             // A refused maker gives no birth, so null is returned.
             EXPECT_EQ(c(356, EVENT_BirthObjectNear, i, &nearRequest, &born), nullptr);
         }},
        {361, "EVENT_PairEnemies",
         [&](SlotCaller& c, Instance* i) { EXPECT_FALSE(c(361, EVENT_PairEnemies, i, other)); }},
        {369, "EVENT_IsPlayerAhead",
         [](SlotCaller& c, Instance* i) { EXPECT_FALSE(c(369, EVENT_IsPlayerAhead, i, 0)); }},
        {397, "EVENT_TouchPlayerMarkPoint",
         [](SlotCaller& c, Instance* i) { EXPECT_FALSE(c(397, EVENT_TouchPlayerMarkPoint, 1000, i)); }},
        {424, "EVENT_MoveEnemyPart", [](SlotCaller& c, Instance* i) { c(424, EVENT_MoveEnemyPart, i, 1, 2, 3); }},
        {426, "EVENT_GetInstancePosition",
         [&](SlotCaller& c, Instance* i) { c(426, EVENT_GetInstancePosition, i, &x, &y, &z); }},
        {428, "EVENT_SetInstancePosition",
         [](SlotCaller& c, Instance* i) { c(428, EVENT_SetInstancePosition, i, 1, 2, 3); }},
        {429, "EVENT_BlendEnemyPart", [&](SlotCaller& c, Instance* i) { c(429, EVENT_BlendEnemyPart, i, &blend); }},
        {432, "EVENT_SetProxyActive", [](SlotCaller& c, Instance* i) { c(432, EVENT_SetProxyActive, i, 1); }},
    };
    BothWays([&](SlotCaller& c) {
        Instance* crate = Crate();
        crate->queryHandler = AnswerQuery;
        // Valid records go first: they show that these slots do work, so the refusals that follow
        // are due to the instance and not to the call.
        EXPECT_EQ(c.Checked(0, kInstanceQuery, crate, 3u), uint64_t(3) << 32 | 0x5A);
        EXPECT_EQ(c.Checked(372, EVENT_InstanceDistance, crate, other), 5);
        for (const InstanceRow& row : rows) {
            SCOPED_TRACE(row.name);
            // Three ways to be wrong: inside a real record, a copy with the right contents at
            // another place, and an address where no record can lie.
            for (Instance* bad : {Inside(crate), CopyOf(crate), kLowAddress}) {
                // Captured anew for each call, so a warning from one row cannot satisfy the check
                // of another.
                testing::internal::CaptureStderr();
                row.call(c, bad);
                const std::string warnings = testing::internal::GetCapturedStderr();
                EXPECT_NE(warnings.find(std::string(row.name) + " was handed"), std::string::npos) << warnings;
            }
        }
        EXPECT_EQ(crate->unitId, 1);
        EXPECT_EQ(born, 0);
        // Slot 426 was called with these variables for each bad instance and must not have written
        // to them; likewise slot 428 must not have moved the crate, whose x would then be 1.
        EXPECT_EQ(x, -1);
        EXPECT_EQ(crate->position.x, 0.0f);

        // A light-weight record has a placement to read, but no body to move.
        Instance* lite = INSTANCE_BirthLite(1, Vector(4.0f, 5.0f, 6.0f), Vector(), crate_, 0, 0, 0);
        ASSERT_NE(lite, nullptr);
        c(426, EVENT_GetInstancePosition, lite, &x, &y, &z);
        EXPECT_EQ(x, 4);
        EXPECT_EQ(z, 6);
        testing::internal::CaptureStderr();
        c(428, EVENT_SetInstancePosition, lite, 1, 2, 3);
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_NE(warnings.find("EVENT_SetInstancePosition was handed the light-weight"), std::string::npos)
            << warnings;
        EXPECT_EQ(lite->position.x, 4.0f);
        INSTANCE_RemoveLite(lite);
        // The light-weight record's position was written here, and the next pass again expects -1
        // after its refusals.
        x = y = z = -1;
    });
}

// The same idea as InstanceRow for services that take data: the call gets an untyped address and
// casts it to what the service expects.
struct DataRow {
    // Also picks the second bad address in the test, which differs for slots 420 and 373.
    int32_t slot;
    const char* name;
    std::function<void(SlotCaller&, const void*)> call;
};

template <class T>
const T* As(const void* p) {
    return static_cast<const T*>(p);
}

// Services bound to vectors, records, texts, unit data and markup links read
// nothing that lies outside level code's memory, and a link must be one of
// the markup manager's own.
TEST_F(ObjectServicesTest, DataServicesRefuseWhatTheyCannotRead) {
    // The two points and the origin form a right triangle with sides 3 and 4, so the distance is
    // 5. A refused vector gives 0 instead, which cannot be mistaken for it.
    const Vector& a = *InGameMemory(Vector(3.0f, 0.0f, 0.0f));
    const Vector& b = *InGameMemory(Vector(0.0f, 4.0f, 0.0f));
    const DataRow rows[] = {
        {28, "MSG_PushPoint",
         [](SlotCaller& c, const void* p) { EXPECT_EQ(c.Checked(28, MSG_PushPoint, As<Vector>(p)), nullptr); }},
        {371, "EVENT_Distance",
         [&](SlotCaller& c, const void* p) { EXPECT_EQ(c.Checked(371, EVENT_Distance, &a, As<Vector>(p)), 0); }},
        {439, "EVENT_GetVectorZDegrees",
         [](SlotCaller& c, const void* p) { EXPECT_EQ(c.Checked(439, EVENT_GetVectorZDegrees, As<Vector>(p)), 0); }},
        {373, "EVENT_PointDistance",
         [](SlotCaller& c, const void* p) { EXPECT_EQ(c.Checked(373, EVENT_PointDistance, As<int32_t>(p)), 0); }},
        {144, "VMARKER_IsEnabled",
         [](SlotCaller& c, const void* p) {
             EXPECT_FALSE(c.Checked(144, VMARKER_IsEnabled, const_cast<StreamUnitData*>(As<StreamUnitData>(p)), 5));
         }},
        {174, "EVENT_PostWaveHit",
         [](SlotCaller& c, const void* p) {
             EXPECT_EQ(c(174, EVENT_PostWaveHit, const_cast<StreamUnitData*>(As<StreamUnitData>(p)), 9, 1), 0);
         }},
        {272, "ATTACKWAVE_AddBoxZone",
         [](SlotCaller& c, const void* p) { c.Checked(272, ATTACKWAVE_AddBoxZone, As<int32_t>(p)); }},
        {196, "CHAPTER_IsCurrent",
         [](SlotCaller& c, const void* p) { EXPECT_FALSE(c.Checked(196, CHAPTER_IsCurrent, As<char>(p))); }},
        {205, "STREAM_FindUnitByName",
         [](SlotCaller& c, const void* p) { EXPECT_EQ(c.Checked(205, STREAM_FindUnitByName, As<char>(p)), nullptr); }},
        {420, "MARKUP_GetLinkFlags",
         [](SlotCaller& c, const void* p) { EXPECT_FALSE(c.Checked(420, MARKUP_GetLinkFlags, As<MarkupLink>(p))); }},
    };
    // The test puts a manager of its own in place, so it has links whose addresses it knows, and
    // gives the old one back at the end.
    MarkupManager* saved = g_markupManager;
    g_markupManager = MARKUP_Create(2, 20);
    BothWays([&](SlotCaller& c) {
        EXPECT_EQ(c.Checked(371, EVENT_Distance, &a, &b), 5);
        EXPECT_EQ(c.Checked(205, STREAM_FindUnitByName, InGameMemory("yard")), STREAM_FindUnitByName("yard"));
        MarkupLink* link = &g_markupManager->links[1];
        EXPECT_TRUE(c.Checked(420, MARKUP_GetLinkFlags, static_cast<const MarkupLink*>(link)));
        // Equal in content to a link that was just accepted, but not one of the manager's: the
        // address decides, not what is stored there.
        MarkupLink copy = *link;
        EXPECT_FALSE(c.Checked(420, MARKUP_GetLinkFlags, static_cast<const MarkupLink*>(&copy)));
        // A test record whose instances are no pool records.
        Instance* crate = Crate();
        // A record that can be read but whose instances are bad: A is a copy and B points into a
        // record. So the service must check the instances it finds there, not only the record's
        // own address.
        const int32_t copied[4] = {int32_t(PTR32_Address(CopyOf(crate))), 0, int32_t(PTR32_Address(Inside(crate))), 0};
        for (const DataRow& row : rows) {
            SCOPED_TRACE(row.name);
            const void* second = kLowAddress;
            // Eight bytes into a real link: within the manager's memory, but not the start of a
            // link.
            if (row.slot == 420) second = reinterpret_cast<const uint8_t*>(link) + 8;
            if (row.slot == 373) second = copied;
            const void* bad[] = {kLowAddress, second};
            for (const void* p : bad) {
                testing::internal::CaptureStderr();
                row.call(c, p);
                const std::string warnings = testing::internal::GetCapturedStderr();
                EXPECT_NE(warnings.find(std::string(row.name) + " was handed"), std::string::npos) << warnings;
            }
        }
    });
    // Destroyed while the global still points to the test's manager; after the next line that
    // pointer would be lost.
    MARKUP_Destroy(g_markupManager);
    g_markupManager = saved;
}

}  // namespace
