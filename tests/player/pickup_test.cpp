// Taking items found in the world: a new weapon becomes the slot's own and
// brings what it held beyond its clip to the reserve; ammunition and a
// second item of a kind are absorbed by what she carries; a one-shot pickup
// heals her; a pickup's hint shows once.
#include <gtest/gtest.h>

#include <cstring>

#include "core/game_variables.h"
#include "objects/physical_objects.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/equipment_slots.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/reach_slots.h"
#include "player/weapon_state.h"
#include "tests/player/equipment_test_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace playertest;

constexpr int32_t kGunObject = 50, kOtherGunObject = 51, kBoxObject = 52, kKeyObject = 53, kPairObject = 54,
                  kHealObject = 55, kMedkitObject = 56;
constexpr int16_t kWeaponFamily = 0, kItemFamily = 35, kOneShotFamily = 38;
constexpr uint32_t kAbsorbed = 0x2000001, kReplaced = 0x800008, kAttach = 0x800002;
constexpr uint32_t kOwned = INSTANCE_FLAG2_CARRIED | INSTANCE_FLAG2_NOT_SAVED;
constexpr float kUnset = -77.0f;

// The physical object's header in the block's first eight bytes.
EquipmentData OfFamily(EquipmentData data, int16_t family) {
    PhysObData head{};
    head.family = family;
    head.magic = kPhysObMagic;
    memcpy(data.spare0, &head, sizeof head);
    return data;
}

// Every hint has text 1000 + n, except hint 6, which has none.
bool HintTexts(int32_t hint, int32_t* text) {
    if (hint == 6) return false;
    *text = 1000 + hint;
    return true;
}

// A one-shot pickup answers no equipment record: it heals 25 over 30
// frames.
uint64_t OneShotQuery(Instance*, uint32_t code) {
    switch (code) {
        case kQueryCollectable:
            return 1;
        case kQueryAmount:
            return 25;
        case 75:
            return 30;
        default:
            return 0;
    }
}

class PickupTest : public PlayerTest {
public:
    void Start() {
        // A gun of slot 2 (ammunition type 2, clip 6) that states 12
        // cartridges; another gun of slot 2; a box of type-2 ammunition; a
        // key of slot 8 (at most 3); a pair of slot 1; a medkit of slot 5.
        EquipmentData gun = equiptest::Weapon(2, 2, 6);
        gun.statedContent = 12;
        kit.objects = {
            PLAYERKIT_Object("nyra", kNyra, PlayerKitTuning{}),
            PLAYERKIT_EquipmentObject("gun", kGunObject, OfFamily(gun, kWeaponFamily)),
            PLAYERKIT_EquipmentObject("gun2", kOtherGunObject, OfFamily(equiptest::Weapon(2, 2, 6), kWeaponFamily)),
            PLAYERKIT_EquipmentObject("box", kBoxObject,
                                      OfFamily(equiptest::Weapon(2, 2, 0, WEAPONFLAG_AMMO_ONLY), kWeaponFamily)),
            PLAYERKIT_EquipmentObject("key", kKeyObject, OfFamily(equiptest::Item(8, 3, 1), kItemFamily)),
            PLAYERKIT_EquipmentObject("pair", kPairObject,
                                      OfFamily(equiptest::Weapon(1, 0, 10, WEAPONFLAG_SECOND_OBJECT), kWeaponFamily)),
            PLAYERKIT_EquipmentObject("heal", kHealObject, OfFamily(PLAYERKIT_EmptyEquipment(), kOneShotFamily)),
            PLAYERKIT_EquipmentObject("medkit", kMedkitObject, OfFamily(equiptest::Item(5, 4, 1), kItemFamily))};
        Open();
        player = Born(Load(kNyra), Vector(0.0f, 0.0f, 0.0f));
        ASSERT_NE(gPlayer, nullptr);
        gPlayer->weaponsAllowed = 1;
        gPlayer->eventFlags = 0;
        for (uint16_t& r : gPlayer->ammoReserve) r = 0;
        g_playerProgress = PlayerProgress{};
        PLAYER_SetHintLookup(HintTexts);
        GAMEVAR_Set(kVariableHint, kUnset, true);
    }
    void TearDown() override { PLAYER_SetHintLookup(nullptr); }

    Instance* Found(int32_t object, bool weapon, int16_t count = 0, uint8_t loaded = 0) {
        return equiptest::MakeEquipment(Born(Load(object)), weapon, count, loaded);
    }
    static equiptest::TestEquipment* Record(Instance* item) { return equiptest::RecordOf(item); }
};

// What a new weapon brings beyond its clip joins the reserve of its type,
// never beyond the type's most (300 for type 3 in the kit).
// What a new weapon brings beyond its clip joins the reserve of its type,
// never beyond the type's most (300 for type 2 in the kit).
TEST_F(PickupTest, ANewWeaponBecomesTheSlotsOwnAndFillsTheReserve) {
    struct Case {
        uint16_t before;
        uint8_t loaded;
        uint16_t after;
        const char* what;
    } cases[] = {
        {40, 6, 46, "12 stated, 6 loaded: 6 more"},
        {297, 6, 300, "capped at the type's most"},
        {40, 12, 40, "loaded as stated: nothing more"},
    };
    Start();
    for (const Case& c : cases) {
        PLAYER_RemoveSlotObjects(2);
        gPlayer->weaponSlot = gPlayer->hudSlot = -1;
        gPlayer->eventFlags = 0;
        gPlayer->ammoReserve[2] = c.before;
        Instance* gun = Found(kGunObject, true, 0, c.loaded);
        PLAYER_PickUpItem(player, gun);
        EXPECT_EQ(gPlayer->ammoReserve[2], c.after) << c.what;
        EXPECT_EQ(PLAYER_GetSlotInstance(2, 0), gun) << c.what;
        EXPECT_EQ(PLAYER_GetSlotInstance(2, 1), nullptr) << c.what;
        EXPECT_EQ(gun->flags2 & kOwned, kOwned) << c.what;
        // No weapon was selected: this one is.
        EXPECT_EQ(gPlayer->weaponSlot, 2) << c.what;
        EXPECT_TRUE(gPlayer->eventFlags & 0x100) << c.what;
    }
}

TEST_F(PickupTest, APairGetsItsSecondHandAndAnotherSelectionStays) {
    Start();
    Instance* gun = Found(kGunObject, true, 0, 6);
    PLAYER_PickUpItem(player, gun);
    ASSERT_EQ(gPlayer->weaponSlot, 2);
    Instance* pair = Found(kPairObject, true, 0, 5);
    PLAYER_PickUpItem(player, pair);
    EXPECT_EQ(PLAYER_GetSlotInstance(1, 0), pair);
    Instance* second = PLAYER_GetSlotInstance(1, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, pair);
    EXPECT_EQ(second->object, pair->object);
    EXPECT_EQ(gPlayer->weaponSlot, 2) << "the weapon already chosen stays chosen";
}

// Ammunition and a second item of a kind are absorbed: the world object is
// told so and what she carries counts it; a full slot refuses the pickup.
TEST_F(PickupTest, AmmunitionAndRepeatedItemsAreAbsorbed) {
    Start();
    gPlayer->ammoReserve[2] = 10;
    Instance* box = Found(kBoxObject, true, 0, 15);  // a weapon tells its cartridges (query 74)
    PLAYER_PickUpItem(player, box);
    EXPECT_EQ(gPlayer->ammoReserve[2], 25);
    EXPECT_EQ(Record(box)->lastMessage, kAbsorbed);
    EXPECT_EQ(PLAYER_GetSlotInstance(2, 0), nullptr) << "ammunition never fills the slot";

    Instance* first = Found(kKeyObject, false, 1);
    PLAYER_PickUpItem(player, first);
    ASSERT_EQ(PLAYER_GetSlotInstance(8, 0), first);
    for (int16_t expected : {2, 3}) {
        Instance* again = Found(kKeyObject, false, 1);
        PLAYER_PickUpItem(player, again);
        EXPECT_EQ(Record(again)->lastMessage, kAbsorbed);
        EXPECT_EQ(Record(first)->record.count, expected);
        EXPECT_EQ(PLAYER_GetSlotInstance(8, 0), first);
    }
    Instance* beyond = Found(kKeyObject, false, 1);
    PLAYER_PickUpItem(player, beyond);
    EXPECT_EQ(Record(beyond)->messages, 0) << "refused: the slot is at its most";
    EXPECT_EQ(Record(first)->record.count, 3);
}

// An object of another slot in the place is told it is replaced and goes.
TEST_F(PickupTest, AForeignObjectInTheSlotIsReplaced) {
    Start();
    Instance* stray = Found(kKeyObject, false, 1);
    PLAYER_SetSlotInstance(2, 0, stray);
    equiptest::TestEquipment* strayRecord = Record(stray);
    Instance* gun = Found(kOtherGunObject, true, 0, 6);
    PLAYER_PickUpItem(player, gun);
    EXPECT_EQ(strayRecord->lastMessage, kReplaced);
    EXPECT_EQ(PLAYER_GetSlotInstance(2, 0), gun);
}

TEST_F(PickupTest, AOneShotPickupHealsOnlyWhenSheIsHurt) {
    Start();
    const float most = PLAYER_GetMaxHealth();
    struct Case {
        float health;
        bool taken;
    } cases[] = {{most - 50.0f, true}, {most, false}};
    for (const Case& c : cases) {
        gPlayer->health = c.health;
        gPlayer->healAmount = 0;
        gPlayer->healTime = 0.0f;
        Instance* heal = Found(kHealObject, false);
        heal->queryHandler = OneShotQuery;
        PLAYER_PickUpItem(player, heal);
        EXPECT_EQ(gPlayer->healAmount, c.taken ? 25 : 0) << c.health;
        EXPECT_EQ(gPlayer->healTime, c.taken ? 30.0f : 0.0f) << c.health;
        EXPECT_EQ(Record(heal)->lastMessage, c.taken ? kAttach : 0u) << c.health;
        if (c.taken) {
            // It rides her segment 7.
            const uint32_t* words = reinterpret_cast<const uint32_t*>(uintptr_t(Record(heal)->lastPayload));
            ASSERT_NE(words, nullptr);
            EXPECT_EQ(uintptr_t(words[0]), uintptr_t(player));
            EXPECT_EQ(words[1], 7u);
        }
    }
}

// The hint of a kind of pickup shows the first time only; a hint without a
// text shows nothing, yet counts as seen.
TEST_F(PickupTest, HintsShowOnce) {
    Start();
    gPlayer->health = 1.0f;
    struct Step {
        int32_t object;
        float hint;  // variable 51 after the pickup; kUnset: no hint shown
        const char* what;
    } steps[] = {
        {kMedkitObject, 7.0f, "the first medkit shows hint 7"},
        {kMedkitObject, kUnset, "the second shows nothing"},
        {kGunObject, kUnset, "a weapon of ammunition type 2 has hint 2 + 4 = 6, which has no text"},
        {kBoxObject, 2.0f, "ammunition of type 2 shows hint 2"},
        {kBoxObject, kUnset, "once"},
    };
    for (const Step& s : steps) {
        GAMEVAR_Set(kVariableHint, kUnset, true);
        GAMEVAR_SetCounter(kCounterHintText, 0);
        PLAYER_PickUpItem(player, Found(s.object, s.object != kMedkitObject, 1, 6));
        EXPECT_EQ(GAMEVAR_Get(kVariableHint), s.hint) << s.what;
        EXPECT_EQ(GAMEVAR_GetCounter(kCounterHintText), s.hint == kUnset ? 0 : int16_t(1000 + int32_t(s.hint)))
            << s.what;
    }
    EXPECT_TRUE(gPlayer->eventFlags & 0x200) << "a health item was taken";

    EXPECT_TRUE(g_playerProgress.hintMask & (1u << 6)) << "seen though it had no text";
    GAMEVAR_Set(kVariableHint, kUnset, true);
    EXPECT_FALSE(PLAYER_ShowHint(6));
    EXPECT_EQ(GAMEVAR_Get(kVariableHint), kUnset);
    PLAYER_SetHintLookup(nullptr);
    EXPECT_FALSE(PLAYER_ShowHint(9)) << "no lookup: no hint has a text";
}

// The pickup state takes the item of her pickup reach: it tells the item
// she is reaching for it, and (her kit has no pickup animation) takes it as
// she goes back to moving. An item that lost its record on the way is not
// taken, and nothing stays pending.
TEST_F(PickupTest, ThePickupStateTakesTheItemOfHerReach) {
    Start();
    PlayerStateMachine* machine = g_playerStateMachine;
    ASSERT_NE(machine, nullptr);
    for (bool keepsRecord : {true, false}) {
        SCOPED_TRACE(keepsRecord);
        PLAYER_RemoveSlotObjects(8);
        Instance* key = Found(kKeyObject, false, 1);
        const ReachCandidate candidate{Vector(0.0f, 50.0f, 0.0f), key, 50.0f, 0.0f, 0.0f, 0};
        ASSERT_EQ(PLAYER_OfferReachSlot(gPlayer, &candidate, 5), 1);
        PLAYER_SetState(machine, 9, 0);
        ASSERT_EQ(machine->BaseIndex(), 9);
        EXPECT_EQ(Record(key)->lastMessage, 0x800077u);
        EXPECT_TRUE(gPlayer->contactFlags & PLAYERSTATUS_HELD_ITEM);
        equiptest::TestEquipment* record = Record(key);
        if (!keepsRecord) key->classData = nullptr;
        for (int frame = 0; frame < 3 && machine->BaseIndex() == 9; ++frame) machine->Step();
        EXPECT_EQ(machine->BaseIndex(), 33);
        EXPECT_FALSE(gPlayer->contactFlags & PLAYERSTATUS_HELD_ITEM);
        EXPECT_EQ(PLAYER_GetSlotInstance(8, 0), keepsRecord ? key : nullptr);
        if (keepsRecord) EXPECT_EQ(record->lastMessage, 0x800078u) << "told the pickup is over";
        key->classData = record;
        gPlayer->interactionMask = 0;
    }
}

}  // namespace
