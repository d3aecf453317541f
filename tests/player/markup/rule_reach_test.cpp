// The rule search's reach test: a link she can reach by her reach record for
// its kind (near enough across, not too high above her feet, before her) is
// taken at once, whatever the rule's groups say.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/markup/markup_search.h"
#include "player/markup_reach.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"

namespace {

using markuptest::Records;
using namespace playertest;

constexpr uint32_t kLedge = 0x40000000;
constexpr uint32_t kLedgeReachSlot = 1464;  // the reach record of a ledge (and of any kind without its own)

class RuleReachTest : public PlayerTest {
public:
    ~RuleReachTest() override {
        if (player && player->objectBlock) memcpy(player->objectBlock + kLedgeReachSlot, &savedSlot, 4);
        gMarkupSearchHolder = InstanceRef{};
        if (made && made == g_markupManager) MARKUP_Destroy(made);
    }
    // Her at the origin, heading 0 (she looks down -y), a holder whose links
    // the search scans, and her reach record for ledges: 90 degrees wide,
    // 100 across, 50 above her feet.
    void Start() {
        Birth();
        ASSERT_EQ(g_gameTracker.playerInstance.Get(), player);
        holder = Born(Load(kCrate), Vector(0.0f, 0.0f, 0.0f));
        INSTANCE_RefSet(&gMarkupSearchHolder, holder);
        player->position = Vector(0.0f, 0.0f, 0.0f);
        player->rotation.z = 0.0f;
        memcpy(&savedSlot, player->objectBlock + kLedgeReachSlot, 4);
        reach.facingAngle = 90.0f;
        reach.maxDistance = 100.0f;
        reach.maxHeightGap = 50.0f;
        UseReach(&reach);
    }
    MarkupLink* Add(uint32_t flags, std::vector<Vector> points) {
        if (!g_markupManager) made = MARKUP_Create(2, 200);
        MARKUP_AddRecords(g_markupManager, &records.Line(flags, std::move(points)), 1, kMarkupAllKinds, holder);
        return g_markupManager->usedList.previous;
    }
    void UseReach(const PlayerMarkupReach* record) {
        const uint32_t address = uint32_t(uintptr_t(record));
        memcpy(player->objectBlock + kLedgeReachSlot, &address, 4);
    }

    PlayerMarkupReach reach{};
    Records records;
    MarkupManager* made = nullptr;
    Instance* holder = nullptr;
    uint32_t savedSlot = 0;
};

// A ledge along x, `ahead` before her (her -y) at height `z`, her heading
// turned by `heading`: its nearest point is (0, -ahead, z), straight ahead
// of her heading 0.
TEST_F(RuleReachTest, ALinkIsWithinReachByItsKindsRecord) {
    Start();
    if (HasFatalFailure()) return;
    struct Case {
        const char* what;
        float ahead, z, heading;
        bool reached;
    } cases[] = {
        {"80 ahead, 40 up", 80.0f, 40.0f, 0.0f, true},
        {"at the record's distance", 100.0f, 0.0f, 0.0f, true},
        {"beyond it", 101.0f, 0.0f, 0.0f, false},
        {"at the record's height gap", 80.0f, 50.0f, 0.0f, true},
        {"above it", 80.0f, 51.0f, 0.0f, false},
        {"far below her feet", 80.0f, -300.0f, 0.0f, true},
        {"behind her", -80.0f, 0.0f, 0.0f, false},
        // Half of 90 degrees either side of her heading (0.7854 rad).
        {"40 degrees off her heading", 80.0f, 0.0f, 0.6981f, true},
        {"40 degrees the other way", 80.0f, 0.0f, -0.6981f, true},
        {"50 degrees off", 80.0f, 0.0f, 0.8727f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkupLink* link = Add(kLedge, {Vector(-200, -c.ahead, c.z), Vector(200, -c.ahead, c.z)});
        player->rotation.z = c.heading;
        EXPECT_EQ(PLAYER_TestMarkupReach(link), c.reached);
    }
    player->rotation.z = 0.0f;

    // A record of no facing angle lets any heading pass; no record, nothing.
    MarkupLink* behind = Add(kLedge, {Vector(-200, 80, 0), Vector(200, 80, 0)});
    reach.facingAngle = 0.0f;
    EXPECT_TRUE(PLAYER_TestMarkupReach(behind));
    UseReach(nullptr);
    EXPECT_FALSE(PLAYER_TestMarkupReach(behind));
}

// The search takes the first candidate within reach at once, though its
// one group never passes; without the record it finds nothing.
TEST_F(RuleReachTest, TheSearchTakesALinkWithinReachAtOnce) {
    Start();
    if (HasFatalFailure()) return;
    std::vector<uint8_t> storage(256, 0);
    MarkupRule* rule = reinterpret_cast<MarkupRule*>(storage.data());
    rule->requiredKinds = kLedge;
    rule->groupCount = 1;
    MarkupRuleGroup* group = reinterpret_cast<MarkupRuleGroup*>(storage.data() + 64);
    const_cast<Ptr32<MarkupRuleGroup>*>(rule->Groups())[0] = group;
    group->kindMask = kLedge;
    group->conditionCount = 1;
    MarkupRuleCondition* never = reinterpret_cast<MarkupRuleCondition*>(storage.data() + 128);
    *never = MarkupRuleCondition{9, kRulePointSubject, kRulePointClosest, 1e9f};  // no such test
    const_cast<Ptr32<MarkupRuleCondition>*>(group->Conditions())[0] = never;

    Add(kLedge, {Vector(-200, -300, 0), Vector(200, -300, 0)});  // too far
    MarkupLink* near = Add(kLedge, {Vector(-200, -60, 20), Vector(200, -60, 20)});
    EXPECT_EQ(PLAYER_FindMarkupByRule(rule, player), near);
    UseReach(nullptr);
    EXPECT_EQ(PLAYER_FindMarkupByRule(rule, player), nullptr);
}

}  // namespace
