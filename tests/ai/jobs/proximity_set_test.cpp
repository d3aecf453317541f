// The proximity set: its neighbour queries against a brute-force model of
// random members, its slots through removal and compaction, the receiver
// test and the shift with the player's unit.
#include "ai/jobs/proximity_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "physics/sweep_and_prune.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"
#include "world/units/unit_format.h"

namespace {

// A small generator of our own, so the cases do not depend on the game's.
struct Lcg {
    uint32_t s;
    float Next(float lo, float hi) {
        s = s * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(s >> 8) / float(1u << 24);
    }
};

ObjectData s_receiver{};  // flags set in the fixture
ObjectData s_deaf{};

class ProximitySetTest : public testing::Test {
protected:
    ProximitySetTest() {
        s_receiver.flags = kObjectCharacter;
        s_deaf.flags = 0;
        for (Instance& i : things) i = Instance{};
    }
    ~ProximitySetTest() override { g_gameTracker.playerInstance = nullptr; }

    Instance* At(int32_t i, float x, float y, float z, bool hears = true) {
        things[i].position = Vector(x, y, z, 0.0f);
        things[i].object = hears ? &s_receiver : &s_deaf;
        return &things[i];
    }

    static std::set<Instance*> Query(ProximitySet& s, Instance* centre, float radius) {
        std::set<Instance*> out;
        s.BeginNeighbours(centre, radius);
        while (Instance* i = s.NextNeighbour(centre)) EXPECT_TRUE(out.insert(i).second) << "returned twice";
        return out;
    }
    std::set<Instance*> Query(Instance* centre, float radius) { return Query(set, centre, radius); }

    static Instance things[64];
    ProximitySet set;
};

Instance ProximitySetTest::things[64];

float Distance(const Vector& a, const Vector& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Random members (some keeping pairs, some passive) in a 30000-wide field,
// moved and partly removed; every query must answer exactly the other
// members closer than the radius (a negative radius: all of them),
// whichever mode it runs in.
TEST_F(ProximitySetTest, NeighbourQueriesAgreeWithABruteForceModel) {
    for (uint32_t seed : {1u, 7u, 1234u, 99991u}) {
        SCOPED_TRACE(seed);
        auto fresh = std::make_unique<ProximitySet>();
        ProximitySet& set = *fresh;
        Lcg g{seed};
        std::vector<Instance*> live;
        for (int32_t i = 0; i < 40; ++i) {
            Instance* m = At(i, g.Next(0, 30000), g.Next(0, 30000), g.Next(-500, 500));
            ASSERT_TRUE(set.Add(m, m->position, i % 3 != 0));
            live.push_back(m);
        }
        for (int32_t round = 0; round < 6; ++round) {
            // Move some, remove one, compact on odd rounds.
            for (Instance* m : live) {
                if (g.Next(0, 1) < 0.5f) continue;
                m->position = Vector(m->position.x + g.Next(-1500, 1500), m->position.y + g.Next(-1500, 1500),
                                     m->position.z, 0.0f);
                set.MoveBox(set.SlotOf(m), m->position, -1.0f);
            }
            Instance* gone = live[size_t(g.Next(0, float(live.size()) - 0.01f))];
            set.Remove(gone);
            live.erase(std::find(live.begin(), live.end(), gone));
            if (round & 1) set.Compact();
            ASSERT_LE(set.world->pairCount, 2 * ProximitySet::kPairs);
            for (Instance* centre : live) {
                for (float radius : {-1.0f, 0.0f, 800.0f, 1999.0f, 2000.0f, 5000.0f}) {
                    std::set<Instance*> expected;
                    for (Instance* m : live)
                        if (m != centre && (radius < 0.0f || Distance(m->position, centre->position) < radius))
                            expected.insert(m);
                    EXPECT_EQ(Query(set, centre, radius), expected) << "radius " << radius;
                }
            }
        }
    }
}

// Slot 0 is often the player: a pair-list query must find it.
TEST_F(ProximitySetTest, PairListQueriesFindTheFirstMember) {
    Instance* first = At(0, 0, 0, 0);
    Instance* guard = At(1, 300, 400, 0);  // 500 away
    ASSERT_TRUE(set.Add(first, first->position, false));
    ASSERT_TRUE(set.Add(guard, guard->position, true));
    set.BeginNeighbours(guard, 600.0f);
    EXPECT_TRUE(set.flags & ProximitySet::kPairListQuery);
    EXPECT_EQ(set.NextNeighbour(guard), first);
    EXPECT_EQ(set.NextNeighbour(guard), nullptr);
    EXPECT_EQ(Query(guard, 500.0f), std::set<Instance*>{}) << "500 is not below 500";
}

// Set-up adds every enemy passively before its membership joins keeping
// pairs: the second add must give it an overlap list, or its queries would
// run linear forever (and a passive box lists no passive neighbours).
TEST_F(ProximitySetTest, APassiveMemberRejoiningWithPairsKeepsThem) {
    Instance* a = At(0, 0, 0, 0);
    Instance* b = At(1, 100, 0, 0);
    ASSERT_TRUE(set.Add(a, a->position, false));
    ASSERT_TRUE(set.Add(b, b->position, false));
    ASSERT_TRUE(set.Add(b, b->position, true));
    EXPECT_EQ(set.count, 2);
    set.BeginNeighbours(b, 500.0f);
    EXPECT_TRUE(set.flags & ProximitySet::kPairListQuery);
    EXPECT_EQ(set.NextNeighbour(b), a);
    // A plain second add moves the member.
    ASSERT_TRUE(set.Add(a, Vector(50.0f, 0.0f, 0.0f, 0.0f), false));
    EXPECT_EQ(set.count, 2);
    EXPECT_EQ(set.slots[0].position.x, 50.0f);
}

// A full set with one hole refuses until the compaction packs the slots;
// the order and the boxes' user words agree with the slots afterwards.
TEST_F(ProximitySetTest, AFullSetRefusesUntilCompacted) {
    for (int32_t i = 0; i < ProximitySet::kMembers; ++i)
        ASSERT_TRUE(set.Add(At(i, float(i) * 10.0f, 0, 0), things[i].position, i % 2 == 0));
    Instance* extra = At(60, 0, 0, 0);
    EXPECT_FALSE(set.Add(extra, extra->position, true));
    set.Remove(&things[3]);
    EXPECT_FALSE(set.Add(extra, extra->position, true)) << "a hole is reused only after compaction";
    set.Compact();
    EXPECT_EQ(set.count, ProximitySet::kMembers - 1);
    for (int32_t i = 0; i < set.count; ++i) {
        const int32_t original = i < 3 ? i : i + 1;
        EXPECT_EQ(set.members[i], &things[original]);
        ASSERT_NE(set.slots[i].box, nullptr);
        EXPECT_EQ(AI_ProximitySlotOfWord(set.slots[i].box->userData), i);
    }
    EXPECT_TRUE(set.Add(extra, extra->position, true));
    EXPECT_EQ(set.SlotOf(extra), ProximitySet::kMembers - 1);
}

// Moving to the same place changes nothing, not even the half-size.
TEST_F(ProximitySetTest, MovingToTheSamePlaceKeepsTheHalfSize) {
    Instance* a = At(0, 10, 20, 30);
    ASSERT_TRUE(set.Add(a, a->position, true));
    EXPECT_FALSE(set.MoveBox(0, a->position, 50.0f));
    EXPECT_EQ(set.slots[0].halfSize, 2000.0f);
    EXPECT_TRUE(set.MoveBox(0, Vector(11.0f, 20.0f, 30.0f, 0.0f), 50.0f));
    EXPECT_EQ(set.slots[0].box->max.x - set.slots[0].box->min.x, 100.0f);
    EXPECT_FALSE(set.MoveBox(-1, a->position, -1.0f));
}

// Near a point: below 2000 through the boxes with the 3D distance and the
// 320 band, from 2000 on through every slot with the horizontal distance
// and the given height; members that do not hear broadcasts never count.
TEST_F(ProximitySetTest, ReceiverNearAPoint) {
    ASSERT_TRUE(set.Add(At(0, 0, 90, 100), things[0].position, false));
    ASSERT_TRUE(set.Add(At(1, 0, -10, 0, false), things[1].position, false));
    struct Case {
        Vector point;
        float radius, height;
        bool near;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 135.0f, 0.0f, true},      // 3D 134.5: the height is not used below 2000
        {{0, 0, 0, 0}, 134.0f, 0.0f, false},     // and the deaf member 10 away never counts
        {{0, 0, 0, 0}, 2000.0f, 101.0f, true},   // horizontal 90, 100 up
        {{0, 0, 0, 0}, 2000.0f, 100.0f, false},  // the height band is strict
        {{0, 0, 0, 0}, -1.0f, 500.0f, false},    // a negative radius holds nothing
        {{0, 90, -219, 0}, 400.0f, 0.0f, true},  // 319 below
        {{0, 90, -220, 0}, 400.0f, 0.0f, false}, // 320 below is outside the band
    };
    for (const Case& c : cases)
        EXPECT_EQ(set.IsReceiverNear(c.point, c.radius, c.height), c.near)
            << c.point.x << " " << c.point.y << " " << c.point.z << " r " << c.radius;
}

// The set follows the world only when the player's unit moves.
TEST_F(ProximitySetTest, ShiftFollowsOnlyThePlayersUnit) {
    Instance* player = At(0, 0, 0, 0);
    player->unitId = 4;
    g_gameTracker.playerInstance = player;
    Instance* other = At(1, 500, 0, 0);
    ASSERT_TRUE(set.Add(player, player->position, false));
    ASSERT_TRUE(set.Add(other, other->position, true));
    StreamUnitData unit{};
    unit.unitId = 5;
    set.Shift(&unit, Vector(1000.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(set.slots[1].position.x, 500.0f);
    EXPECT_EQ(set.slots[1].box->min.x, -1500.0f);
    unit.unitId = 4;
    set.Shift(&unit, Vector(1000.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(set.slots[1].position.x, 1500.0f);
    EXPECT_EQ(set.slots[1].box->min.x, -500.0f);
}

// A neighbour query asked with another centre answers nothing and leaves
// the running one alone.
TEST_F(ProximitySetTest, AnotherCentreDoesNotDisturbTheQuery) {
    Instance* a = At(0, 0, 0, 0);
    Instance* b = At(1, 10, 0, 0);
    Instance* c = At(2, 20, 0, 0);
    for (Instance* m : {a, b, c}) ASSERT_TRUE(set.Add(m, m->position, true));
    set.BeginNeighbours(a, 100.0f);
    EXPECT_EQ(set.NextNeighbour(b), nullptr);
    std::set<Instance*> got;
    while (Instance* i = set.NextNeighbour(a)) got.insert(i);
    EXPECT_EQ(got, (std::set<Instance*>{b, c}));
}

}  // namespace
