// The grapple from the air on the kit's heroine: in the flight (local 1)
// and the fall (local 2), the grapple's press (action 186) takes the
// grapple in hand when either grapple category (3 or 8) has a best target;
// in the fall the jump press (action 85) does too, while in the flight it
// is the jump's own press and leaves the grapple alone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/general_data.h"
#include "player/equipment/equipment.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/states/player_state_registry.h"
#include "player/targets/target_lists.h"
#include "player/weapon_state.h"
#include "tests/player/equipment_test_kit.h"
#include "tests/player/player_test_kit.h"
#include "tools/player/equipment_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

using namespace playertest;

constexpr int32_t kFlight = 1;
constexpr int32_t kFall = 2;
constexpr int32_t kGrappleObject = 30;
constexpr uint32_t kGrapplePress = 0x80000000u | 186;
constexpr uint32_t kJumpPress = 0x80000000u | 85;

// What she aims her grapple at answers that it may be targeted (query 29),
// and nothing else.
uint64_t TargetableQuery(Instance*, uint32_t code) {
    return code == 29 ? 1 : 0;
}

class AirGrappleTest : public PlayerTest {
public:
    ~AirGrappleTest() override { g_generalGameData = savedGeneral; }
    void Ready() {
        savedGeneral = g_generalGameData;
        general.assign(kGeneralGameDataSize, 0);
        g_generalGameData = general.data();
        Birth({}, Vector(0.0f, 0.0f, 300.0f),
              {PLAYERKIT_EquipmentObject("grapple_hook", kGrappleObject, equiptest::Item(4, 1, 1))});
        ASSERT_NE(machine, nullptr);
        for (int32_t n : {kFlight, kFall}) machine->localFactoryTable[n] = g_playerLocalFactories[n];
        grapple = equiptest::MakeEquipment(Born(Load(kGrappleObject)), false, 1, 0);
        ASSERT_NE(grapple, nullptr);
        PLAYER_SetSlotInstance(kPlayerGrappleSlot, 0, grapple);
        hook = Born(Load(kCrate), Vector(0.0f, -400.0f, 600.0f));
        ASSERT_NE(hook, nullptr);
        hook->queryHandler = TargetableQuery;
        ASSERT_NE(g_playerTargets, nullptr);
        gPlayer->markupTarget = nullptr;
        gPlayer->grabKind = 0;
        gPlayer->grabMarkup = nullptr;
        gPlayer->prevMarkupLink = nullptr;
        gPlayer->jumpKind = 1;
    }
    // The hook point becomes the held best target of category n (-1: of
    // none).
    void Offer(int32_t n) {
        for (int32_t c : {3, 8}) {
            PlayerTargetCategory* category = PLAYER_GetTargetCategory(c);
            ASSERT_NE(category, nullptr);
            category->RemoveInstance(hook, -1);
            category->SetCurrent(nullptr);
        }
        if (n < 0) return;
        PlayerTargetCategory* category = PLAYER_GetTargetCategory(n);
        ASSERT_TRUE(category->AddCandidate(hook, 1u << n, -1));
        PLAYER_SelectCategoryTarget(n, PLAYER_FindTargetCandidate(hook, n));
        ASSERT_NE(PLAYER_GetCategoryBestTarget(n), nullptr);
    }
    bool Tell(uint32_t code) {
        StateMessage m{code, 0};
        StateRunning running(object->top);
        return object->top->HandleMessage(object, &m) == nullptr;
    }

    Instance* grapple = nullptr;
    Instance* hook = nullptr;
    uint8_t* savedGeneral = nullptr;
    std::vector<uint8_t> general;
};

TEST_F(AirGrappleTest, ThePressesThatTakeTheGrappleInTheAir) {
    Ready();
    struct Case {
        int32_t state;
        uint32_t code;
        int32_t category;  // holding the best target; -1 none
        bool grappled;
    } cases[] = {
        {kFlight, kGrapplePress, -1, false}, {kFlight, kGrapplePress, 3, true}, {kFlight, kGrapplePress, 8, true},
        {kFlight, kJumpPress, 3, false},     {kFlight, kJumpPress, 8, false},   {kFall, kGrapplePress, -1, false},
        {kFall, kGrapplePress, 3, true},     {kFall, kGrapplePress, 8, true},   {kFall, kJumpPress, -1, false},
        {kFall, kJumpPress, 3, true},        {kFall, kJumpPress, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " code 0x" << std::hex << c.code << std::dec
                                        << " category " << c.category);
        Offer(c.category);
        Base(kGroundMove);
        gPlayer->launchVelocity = Vector(0.0f, 10.0f, 20.0f);
        gPlayer->velocity = Vector(0.0f, -10.0f, 0.0f);
        Base(c.state, c.state == kFall ? 1 : 0);
        ASSERT_EQ(c.state, object->top->index);
        gPlayer->heldSlot = -1;
        gPlayer->weaponState = WEAPON_NONE;
        EXPECT_TRUE(Tell(c.code)) << "the press is the air state's";
        EXPECT_EQ(c.grappled, gPlayer->heldSlot == kPlayerGrappleSlot);
    }
}

}  // namespace
