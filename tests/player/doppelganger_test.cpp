// The mirror double: its heading away from hers, the frame bound of a
// copied layer, the reflection of her aim point, and the sections it
// copies from hers (a section she does not draw is left as it was).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "core/general_data.h"
#include "core/util/little_endian.h"
#include "objects/projectiles/projectile_payloads.h"
#include "objects/weapons/weapon.h"
#include "player/doppelganger.h"
#include "player/equipment/equipment_data.h"
#include "tests/player/player_test_kit.h"
#include "tools/player/weapon_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace playertest;

TEST(DoppelgangerTest, TheDoubleFacesAwayFromHerWrappedIntoOneTurn) {
    struct Case {
        float hers, expected;
    } cases[] = {
        {0.0f, 3.1415927f},
        {3.5f, 0.3584073f},
        {1.0f, 4.1415927f},
        {-1.5707964f, 1.5707964f},
        {7.0f, 7.0f + 3.1415927f - 6.2831853f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hers);
        const float h = PLAYER_DoubleHeading(c.hers);
        EXPECT_NEAR(h, c.expected, 2e-6f);
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, 6.2831853f);
    }
}

// (frames (k + 1) - 1) / k by hand; a second count of 0 or less bounds the
// layer at the animation's own frame count.
TEST(DoppelgangerTest, ALayerFrameIsBoundedByTheAnimationsCounts) {
    struct Case {
        int32_t frames, k, bound;
    } cases[] = {
        {10, 3, 13},   // 39 / 3
        {30, 100, 30}, // 3029 / 100
        {1, 1, 1},     // 1 / 1
        {10, 0, 10},
        {10, -4, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames, k " << c.k);
        EXPECT_EQ(PLAYER_DoubleFrameBound(c.frames, c.k), c.bound);
    }
}

// Her at the origin, the double at (100, 0): the middle is (50, 0); a point
// reflects through it in the ground plane and keeps its height.
TEST(DoppelgangerTest, HerAimPointReflectsThroughTheMiddleOfTheTwo) {
    const Vector her(0.0f, 0.0f, 0.0f), twin(100.0f, 0.0f, 30.0f);
    struct Case {
        Vector aim, mirrored;
    } cases[] = {
        {Vector(30.0f, 40.0f, 70.0f), Vector(70.0f, -40.0f, 70.0f)},
        {Vector(50.0f, 0.0f, -5.0f), Vector(50.0f, 0.0f, -5.0f)},
        {Vector(0.0f, 0.0f, 0.0f), Vector(100.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        const Vector m = PLAYER_MirrorAimPoint(c.aim, twin, her);
        EXPECT_FLOAT_EQ(m.x, c.mirrored.x);
        EXPECT_FLOAT_EQ(m.y, c.mirrored.y);
        EXPECT_FLOAT_EQ(m.z, c.mirrored.z);
    }
}

// A double of three sections with three layers each. Her first section is
// drawn with no animation playing: the double's takes its weight and keeps
// its layers (with none it would pose none of its segments); her second is
// not drawn: the double's keeps its layers and takes only the weight.
TEST_F(PlayerTest, TheDoubleCopiesOnlyTheSectionsSheDraws) {
    Birth();
    ASSERT_NE(player, nullptr);
    // Her kit object draws one section: she gets three for the test.
    AnimComponent hers{};
    ASSERT_TRUE(hers.Init(player, 3));
    AnimComponent* own = player->anim;
    player->anim = &hers;
    Instance twin{};
    AnimComponent anim{};
    ASSERT_TRUE(anim.Init(&twin, 3));
    twin.anim = &anim;
    for (int32_t s = 0; s < 3; ++s) {
        anim.sections[s].EnsureLayers(3);
        anim.sections[s].weight = 0.5f;
    }
    player->rotation.z = 3.5f;
    player->anim->sections[0].weight = 1.0f;
    player->anim->sections[1].weight = 0.0f;
    PLAYER_DoppelgangerProcess(&twin, nullptr);
    EXPECT_NEAR(twin.rotation.z, 0.3584073f, 2e-6f);
    EXPECT_EQ(anim.sections[0].weight, 1.0f);
    EXPECT_EQ(anim.sections[0].layerCount, 3);
    EXPECT_EQ(anim.sections[1].weight, 0.0f);
    EXPECT_EQ(anim.sections[1].layerCount, 3);
    anim.Destroy();
    twin.anim = nullptr;
    player->anim = own;
    hers.Destroy();
}

// A double (her model under the class name, not one of the player's
// objects) and a handgun, with general data whose weapon entry for the
// double is set by the test.
class DoubleWeaponTest : public PlayerTest {
public:
    static constexpr int32_t kDouble = 41, kGun = 40, kNotLoaded = 55;

    void SetUp() override {
        ObjectDesc twin = PLAYERKIT_Object("doppelganger", kDouble);
        twin.flags &= ~kObjectCharacter;
        twin.dataBlock = nullptr;
        const ObjectDesc gun = PLAYERKIT_StartingEquipment(kGun, 1200, PLAYERKIT_SEGMENTS)[0];
        Birth({}, Vector(0.0f, 0.0f, 0.0f), {twin, gun});
        gunObject = Load(kGun);
        twinObject = Load(kDouble);
        memset(general, 0, sizeof general);
        saved = g_generalGameData;
        g_generalGameData = general;
    }
    void TearDown() override { g_generalGameData = saved; }

    Instance* BornDouble(int32_t weaponEntry, Vector at) {
        LE_Put32(general, kGeneralDoubleWeaponOffset, uint32_t(weaponEntry));
        return Born(twinObject, at);
    }
    // Her shot at the point, as the double hears it.
    static void Shoot(Instance* twin, const Vector& aim) {
        auto* shot = static_cast<FireRecord*>(MSG_Alloc(sizeof(FireRecord)));
        ASSERT_NE(shot, nullptr);
        memset(static_cast<void*>(shot), 0, sizeof *shot);
        shot->aim = aim;
        PLAYER_DoppelgangerMessage(twin, kMsgItemUse.code, MSG_Word(shot));
    }

    alignas(16) uint8_t general[kGeneralGameDataSize];
    uint8_t* saved = nullptr;
    ObjectData* gunObject = nullptr;
    ObjectData* twinObject = nullptr;
};

// The entry names the object the double's weapon is born of: held in the
// double's hand (the segment the gun's item data names), kept out of the
// saves. No entry, or an object that is not loaded, leaves it unarmed.
TEST_F(DoubleWeaponTest, TheDoubleIsBornHoldingTheWeaponTheGeneralDataNames) {
    ASSERT_NE(gunObject, nullptr);
    ASSERT_NE(twinObject, nullptr);
    struct Case {
        int32_t entry;
        bool armed;
    } cases[] = {{kGun, true}, {0, false}, {kNotLoaded, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Instance* twin = BornDouble(c.entry, Vector(300.0f, 0.0f, 0.0f));
        ASSERT_NE(twin, nullptr);
        EXPECT_EQ(g_doppelganger, twin);
        Instance* weapon = INSTANCE_RefGet(&g_doppelgangerRecord.weapon);
        EXPECT_EQ(weapon != nullptr, c.armed);
        if (weapon) {
            EXPECT_EQ(weapon->object, gunObject);
            EXPECT_EQ(weapon->parent, twin);
            EXPECT_EQ(weapon->parentSegment, PLAYERKIT_RIGHT_HAND);
            EXPECT_NE(weapon->flags2 & INSTANCE_FLAG2_NOT_SAVED, 0u);
        }
        INSTANCE_Remove(twin, 0, 1);
        EXPECT_EQ(g_doppelganger, nullptr);
    }
}

// Born, the eight layers of the double's first section each pose the range
// of segments its birth gave them (here the fixture's section has no model:
// one segment), none an empty one. A layer that posed no segment left the
// double's hand, and the gun in it, at no number at all.
TEST_F(DoubleWeaponTest, TheDoubleIsBornWithLayersThatPoseItsSegments) {
    Instance* twin = BornDouble(kGun, Vector(300.0f, 0.0f, 0.0f));
    ASSERT_NE(twin, nullptr);
    ASSERT_NE(twin->anim, nullptr);
    const AnimSection& own = twin->anim->sections[0];
    const int32_t segments = own.model ? own.model->segmentCount : 1;
    EXPECT_EQ(own.layerCount, kDoubleLayers - 1);
    for (int32_t i = 0; i < own.layerCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(own.layers[i].firstSegment, 0);
        EXPECT_EQ(own.layers[i].segmentCount, segments);
    }
    INSTANCE_Remove(twin, 0, 1);
}

// Her shot makes the double's gun fire (its shot line comes) only
// while the two are in the same unit; the shot's follow-up reaches the gun
// as a record it can read.
TEST_F(DoubleWeaponTest, TheDoublesGunFiresOnlyInHerUnit) {
    struct Case {
        int32_t unit;
        bool fires;
    } cases[] = {{1, true}, {2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        Instance* twin = BornDouble(kGun, Vector(300.0f, 0.0f, 0.0f));
        ASSERT_NE(twin, nullptr);
        Instance* weapon = INSTANCE_RefGet(&g_doppelgangerRecord.weapon);
        ASSERT_NE(weapon, nullptr);
        twin->unitId = int16_t(c.unit);
        testing::internal::CaptureStderr();
        Shoot(twin, Vector(0.0f, -200.0f, 100.0f));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("Object event: handgun_rbweapon#") != std::string::npos, c.fires) << said;
        EXPECT_EQ(said.find("Mirror shot: aim (300.0, 200.0, 100.0)") != std::string::npos, c.fires) << said;
        EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
        INSTANCE_Remove(twin, 0, 1);
    }
}

// What the double's gun is told of a shot: the speed of the shot record.
float s_toldSpeed = -1.0f;
uint64_t RecordShotSpeed(Instance*, uint32_t code, uint32_t payload) {
    if (code == kMsgItemUse.code && payload)
        s_toldSpeed = reinterpret_cast<const FireRecord*>(uintptr_t(payload))->speed;
    return 0;
}

// A thrown item (kind 3) makes the double's throw take the item's own throw
// value (the word at byte 26 of its descriptor); any other kind keeps the
// speed of her shot. The item's data is read, never written.
TEST_F(DoubleWeaponTest, TheDoublesThrowTakesItsItemsThrowValueAndLeavesItsDataAlone) {
    constexpr uint32_t kDescriptor = 8, kThrowValue = 26;
    constexpr float kHerSpeed = 5.0f;
    struct Case {
        uint8_t kind;
        float expected;
    } cases[] = {{3, 321.0f}, {1, kHerSpeed}, {4, kHerSpeed}};
    Instance* twin = BornDouble(kGun, Vector(300.0f, 0.0f, 0.0f));
    ASSERT_NE(twin, nullptr);
    Instance* weapon = INSTANCE_RefGet(&g_doppelgangerRecord.weapon);
    ASSERT_NE(weapon, nullptr);
    auto* data = const_cast<EquipmentData*>(EQUIP_GetData(weapon));
    ASSERT_NE(data, nullptr);
    auto* bytes = reinterpret_cast<uint8_t*>(data);
    std::vector<uint8_t> loaded(bytes, bytes + sizeof(EquipmentData));
    const uint16_t value = 321;
    memcpy(bytes + kDescriptor + kThrowValue, &value, sizeof value);
    weapon->messageHandler = RecordShotSpeed;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        data->kind = c.kind;
        const std::vector<uint8_t> before(bytes, bytes + sizeof(EquipmentData));
        s_toldSpeed = -1.0f;
        auto* shot = static_cast<FireRecord*>(MSG_Alloc(sizeof(FireRecord)));
        ASSERT_NE(shot, nullptr);
        memset(static_cast<void*>(shot), 0, sizeof *shot);
        shot->aim = Vector(0.0f, -200.0f, 100.0f);
        shot->speed = kHerSpeed;
        PLAYER_DoppelgangerMessage(twin, kMsgItemUse.code, MSG_Word(shot));
        EXPECT_EQ(s_toldSpeed, c.expected);
        EXPECT_EQ(shot->speed, kHerSpeed) << "her own record is left as she sent it";
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof(EquipmentData)), before);
    }
    memcpy(bytes, loaded.data(), loaded.size());
    INSTANCE_Remove(twin, 0, 1);
}

}  // namespace
