// The reach slots: which offer a slot keeps, and the facing sector and reach
// cone that decide whether a candidate is offered at all.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/angles.h"
#include "core/math/quaternion.h"
#include "physics/collision_geometry.h"
#include "player/reach_slots.h"
#include "tests/player/player_test_kit.h"

namespace {

using namespace playertest;

constexpr float kPi = 3.14159265f;

TEST(ReachSlotTest, TheNearestUnblockedOfferHoldsTheSlot) {
    PlayerData d{};
    Instance far{}, near{}, other{};
    struct Offer {
        const char* what;
        int32_t slot;
        Instance* instance;
        float distance;
        int32_t stored;
        Instance* holder;  // the slot's instance afterwards
    } offers[] = {
        {"a free slot takes it", 4, &far, 300.0f, 1, &far},
        {"a farther one is refused", 4, &other, 400.0f, 0, &far},
        {"as near is refused too", 4, &other, 300.0f, 0, &far},
        {"a nearer one replaces it", 4, &near, 120.0f, 1, &near},
        {"a blocked slot takes nothing", 9, &near, 1.0f, 0, nullptr},
        {"past the table", 32, &near, 1.0f, 0, nullptr},
        {"before it", -1, &near, 1.0f, 0, nullptr},
    };
    d.interactionBlocked = 1u << 9;
    for (const Offer& o : offers) {
        SCOPED_TRACE(o.what);
        ReachCandidate c{Vector(1.0f, 2.0f, 3.0f), o.instance, o.distance, 11.0f, 12.0f, 13};
        EXPECT_EQ(PLAYER_OfferReachSlot(&d, &c, o.slot), o.stored);
        if (o.slot >= 0 && o.slot < kReachSlotCount) {
            const bool filled = d.interactionMask & (1u << o.slot);
            EXPECT_EQ(filled ? d.interactionSlots[o.slot].instance : nullptr, o.holder);
        }
    }
    EXPECT_EQ(d.interactionMask, 1u << 4);
    // What a store writes beside the candidate's own words.
    d.interactionSlots[4].contactPoint = Vector(5.0f, 5.0f, 5.0f);
    d.interactionSlots[4].cleared = 8;
    ReachCandidate nearest{Vector(7.0f, 8.0f, 9.0f), &other, 50.0f, 21.0f, 22.0f, 23};
    ASSERT_EQ(PLAYER_OfferReachSlot(&d, &nearest, 4), 1);
    const ReachSlot& s = d.interactionSlots[4];
    EXPECT_EQ(s.position.x, 7.0f);
    EXPECT_EQ(s.contactPoint.x, 0.0f);
    EXPECT_EQ(s.distance, 50.0f);
    EXPECT_EQ(s.horizontal, 21.0f);
    EXPECT_EQ(s.vertical, 22.0f);
    EXPECT_EQ(s.extra, 23);
    EXPECT_EQ(s.cleared, 0);
    EXPECT_EQ(s.marker, -1);
}

class ReachTestsTest : public PlayerTest {
public:
    // A candidate whose instance stands 200 from her in the direction of a
    // heading.
    ReachCandidate At(float heading) {
        Vector direction;
        MATH_DirectionFromHeading(&direction, heading);
        target.position = Vector(player->position.x + 200.0f * direction.x, player->position.y + 200.0f * direction.y,
                                 player->position.z);
        return ReachCandidate{Vector(), &target, 200.0f, 0.0f, 0.0f, 0};
    }
    Instance target{};
};

TEST_F(ReachTestsTest, FacingSectorSpansAQuarterTurnEitherSideAcrossTheWrap) {
    Birth();
    struct Case {
        float heading;    // hers
        float toward;     // of the candidate
        bool inside;
    } cases[] = {
        {1.0f, 1.7f, true},   {1.0f, 1.8f, false},       {1.0f, 0.3f, true},  {1.0f, 0.2f, false},
        {0.1f, 6.2f, true},   {0.1f, 0.8f, true},        {0.1f, 0.9f, false}, {0.1f, 5.5f, false},
        {6.2f, 0.65f, true},  {6.2f, 0.75f, false},       {6.2f, 5.5f, true},  {kPi, 0.0f, false},
    };
    for (const Case& c : cases) {
        player->rotation.z = c.heading;
        gPlayer->facing = 0.0f;
        const ReachCandidate candidate = At(c.toward);
        EXPECT_EQ(PLAYER_IsInFacingSector(&candidate), c.inside) << c.heading << " toward " << c.toward;
    }
    // While the word before it is above 3000 the stored heading counts, not
    // her instance's.
    player->rotation.z = 0.0f;
    gPlayer->heading = kPi;
    const ReachCandidate behind = At(kPi + 0.2f);
    gPlayer->facing = 3001.0f;
    EXPECT_TRUE(PLAYER_IsInFacingSector(&behind));
    gPlayer->facing = 3000.0f;
    EXPECT_FALSE(PLAYER_IsInFacingSector(&behind));
}

TEST_F(ReachTestsTest, ReachConeTakesHalfTheWidthAndTheAngleFromHerFront) {
    Birth();
    ASSERT_NE(player->matrices, nullptr);
    player->rotation.z = 0.0f;
    // Width 400 (reach 200), a 30 degree cone about her forward axis (-y of
    // her own frame).
    const float record[4] = {400.0f, 0.0f, 0.0f, 30.0f};
    const Vector front(-player->matrices[0].m[1][0], -player->matrices[0].m[1][1], 0.0f);
    const Vector side(player->matrices[0].m[0][0], player->matrices[0].m[0][1], 0.0f);
    struct Case {
        float distance;
        float forward, across, up;  // the point from her, in her frame
        bool inside;
    } cases[] = {
        {150.0f, 100.0f, 0.0f, 0.0f, true},
        {150.0f, 100.0f, 0.0f, 900.0f, true},      // any height
        {150.0f, 100.0f, 50.0f, 0.0f, true},       // 26.6 degrees
        {150.0f, 100.0f, -60.0f, 0.0f, false},     // 31 degrees
        {150.0f, -100.0f, 0.0f, 0.0f, false},      // behind her
        {200.0f, 100.0f, 0.0f, 0.0f, false},       // not nearer than half the width
    };
    for (const Case& c : cases) {
        const Vector p = player->position;
        const Vector point(p.x + c.forward * front.x + c.across * side.x, p.y + c.forward * front.y + c.across * side.y,
                           p.z + c.up);
        ReachCandidate candidate{Vector(), &target, c.distance, 0.0f, 0.0f, 0};
        EXPECT_EQ(PLAYER_IsInReachCone(&candidate, point, record), c.inside)
            << c.distance << " " << c.forward << " " << c.across;
    }
}

}  // namespace

namespace {

// Her box: 20 by 20 by 40 half sizes about (0, 0, 40), turned an eighth of a
// turn about z, against geometries placed by hand.
TEST(ShapeOverlapTest, HerBoxAgainstEachShape) {
    Quaternion eighth;
    eighth.FromEuler(Vector(0.0f, 0.0f, 0.785398f, 0.0f));
    const Vector centre(0.0f, 0.0f, 40.0f), half(20.0f, 20.0f, 40.0f);
    // Turned by an eighth, her box reaches 20 * sqrt(2) = 28.28 along x.
    struct Case {
        const char* what;
        uint8_t type;
        Vector at;
        Vector shape;  // a box's full sides
        float radius, length;
        bool overlaps;
    } cases[] = {
        {"a sphere reaching past her corner", kGeomSphere, Vector(35.0f, 0.0f, 40.0f), Vector(), 8.0f, 0.0f, true},
        {"a sphere short of her corner", kGeomSphere, Vector(40.0f, 0.0f, 40.0f), Vector(), 8.0f, 0.0f, false},
        // Upright, the capsule's axis runs 0 to 200 high beside her.
        {"a capsule beside her", kGeomCapsule, Vector(33.0f, 0.0f, 100.0f), Vector(), 6.0f, 200.0f, true},
        {"a capsule beyond her", kGeomCapsule, Vector(36.0f, 0.0f, 100.0f), Vector(), 6.0f, 200.0f, false},
        // A crate of 100 whose near face is 50 from its centre.
        {"a crate she stands against", kGeomBox, Vector(75.0f, 0.0f, 50.0f), Vector(100.0f, 100.0f, 100.0f), 50.0f,
         0.0f, true},
        {"a crate a step away", kGeomBox, Vector(85.0f, 0.0f, 50.0f), Vector(100.0f, 100.0f, 100.0f), 50.0f, 0.0f,
         false},
        {"a plane", kGeomPlane, Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f, 0.0f), 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CollisionGeometry g{};
        g.type = c.type;
        g.worldPosition = c.at;
        g.worldOrientation.SetIdentity();
        g.shape = c.shape;
        g.radius = c.radius;
        g.length = c.length;
        EXPECT_EQ(PLAYER_ShapeOverlapsGeometry(centre, eighth, half, &g), c.overlaps);
    }
    EXPECT_FALSE(PLAYER_ShapeOverlapsGeometry(centre, eighth, half, nullptr));
}

}  // namespace
