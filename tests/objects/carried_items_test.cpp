// Carried items: pickup, uses, cooldown, health packs, keys and energy.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "objects/families/carried_items.h"
#include "player/player_object.h"
#include "tests/objects/block_writes.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

// An item block: every animation none, then the writes.
std::vector<uint8_t> ItemBlock(const std::vector<Write>& writes) {
    // The block is built in two layers. The kit block carries zeroed family bytes, 8 fewer than
    // CarriedItemData, and the offsets passed to At then overwrite single fields in the finished
    // bytes.
    KitPhysObData d = Block(kFamilyCarriedItem);
    d.familyBytes.assign(sizeof(CarriedItemData) - 8, 0);
    std::vector<uint8_t> block = PHYSOBKIT_DataBlock(d);
    Apply(&block, {At<int8_t>(8, -1), At<int8_t>(10, -1), At<int8_t>(11, -1), At<int8_t>(12, -1),
                   At<int8_t>(13, -1), At<int8_t>(15, -1)});
    // Applied after the defaults, so a test that writes one of the same offsets wins.
    Apply(&block, writes);
    return block;
}

// What the player (or a holder) heard.
struct Told {
    uint32_t code, data;
};
// The handlers below are plain functions without access to the fixture, so they reach the running
// test through these statics. Null means nobody listens, and Listen then drops what it hears.
std::vector<Told>* s_told;
// The reply to query 40. While it is not 0, a health pack refuses to be used.
uint64_t s_query40 = 0;
uint32_t s_kind = 0;

uint64_t Listen(Instance*, uint32_t code, uint32_t data) {
    if (s_told) s_told->push_back({code, data});
    return 0;
}
// Every query other than the two the tests steer is answered with 0.
uint64_t Answer(Instance*, uint32_t code) {
    if (code == 40) return s_query40;
    if (code == kQueryKind) return s_kind;
    return 0;
}

class ItemTest : public PhysObTest {
public:
    ItemTest() {
        s_told = &told;
        s_query40 = 0;
        s_kind = 0;
    }
    ~ItemTest() override {
        // Cleared here because told is destroyed before the base class destructor runs. A message
        // sent to the player during that later teardown must not be pushed into a dead vector.
        s_told = nullptr;
        g_gameTracker.playerInstance = nullptr;
    }
    // One item of each block, born with the player (object 100).
    std::vector<Instance*> Items(const std::vector<std::vector<Write>>& blocks) {
        // Replaces the kit's whole object list, so a test calls this once. The items take ids 1, 2
        // and so on, well short of the hero's 100.
        kit.objects = {Object("hero", 100)};
        for (size_t i = 0; i < blocks.size(); ++i)
            kit.objects.push_back(Physical("medkit" + std::to_string(i), int32_t(i + 1), ItemBlock(blocks[i])));
        Open();
        // The player is born, given its handlers and entered in the tracker before the first item
        // is born.
        player = Born(Load(100));
        player->messageHandler = Listen;
        player->queryHandler = Answer;
        g_gameTracker.playerInstance = player;
        std::vector<Instance*> items;
        for (size_t i = 0; i < blocks.size(); ++i) items.push_back(Born(Load(int32_t(i + 1))));
        return items;
    }
    Instance* Item(const std::vector<Write>& writes) { return Items({writes})[0]; }
    static InstancePairPayload* PickUp(Instance* holder) { return MSG_PushInstancePair(nullptr, 0, 0, holder, 0); }
    // The cast to 32 bits keeps the sign: an answer of 0xFFFFFFFF reads as -1, the count that
    // stands for unlimited uses, and not as 4294967295.
    static int64_t Uses(Instance* item) { return int32_t(MSG_Query<kQueryAmount>(item)); }
    // One call of the process handler is one frame. The tracker is passed as the test left it; no
    // time is advanced here.
    void Step(Instance* item, int32_t frames = 1) {
        for (int32_t f = 0; f < frames; ++f) item->processHandler(item, &g_gameTracker);
    }
    // Filters by code and keeps the order of arrival, so other messages the player hears do not
    // disturb the counts.
    std::vector<Told> TellsOf(uint32_t code) const {
        std::vector<Told> out;
        for (const Told& t : told)
            if (t.code == code) out.push_back(t);
        return out;
    }
    Instance* player = nullptr;
    std::vector<Told> told;
};

TEST_F(ItemTest, AQualifiedHolderGetsUnlimitedUsesAndGivesThemBackOnDrop) {
    const struct {
        // The holder's kind decides. 0x100 qualifies: the count of 3 turns into -1 while held, and
        // the drop sets it to the 2 at offset 102. 0x1 does not, so the 3 survives both steps.
        uint32_t kind;
        int64_t held, dropped;
    } cases[] = {{0x100, -1, 2}, {0x1, 3, 3}};
    const std::vector<Write> block = {At<uint16_t>(98, kItemAttachToPoint), At<int16_t>(100, 5), At<int16_t>(102, 2)};
    const std::vector<Instance*> items = Items({block, block});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case has an item of its own, found by the case's position in the array, so no count
        // carries over.
        Instance* item = items[size_t(&c - cases)];
        MSG_Post<kMsgItemSetCount>(item, 3);  // apart from the 2 a drop gives back
        s_kind = c.kind;
        MSG_Post<kMsgAttach>(item, PickUp(player));
        EXPECT_EQ(item->parent, player);
        EXPECT_EQ(Uses(item), c.held);
        EXPECT_EQ(MSG_Query<kQueryCollectable>(item), 0u);
        MSG_Post<kMsgDrop>(item, 0);
        EXPECT_EQ(item->parent, nullptr);
        EXPECT_EQ(Uses(item), c.dropped);
        EXPECT_EQ(MSG_Query<kQueryCollectable>(item), 1u);
    }
}

TEST_F(ItemTest, AUseInTheCooldownIsIgnored) {
    Instance* item = Item({At<int16_t>(100, 5), At<int16_t>(102, 5), At<uint16_t>(104, 10)});
    INSTANCE_Post(item, kMessageItemUse, 0);
    EXPECT_EQ(Uses(item), 4);
    EXPECT_EQ(MSG_Query<kQueryUsable>(item), 0u);
    // Nine of the ten cooldown frames pass, so the next use is still refused. The refused use does
    // not start the cooldown again: a single further frame makes the item usable.
    Step(item, 9);
    INSTANCE_Post(item, kMessageItemUse, 0);
    EXPECT_EQ(Uses(item), 4);
    Step(item);
    EXPECT_EQ(MSG_Query<kQueryUsable>(item), 1u);
    INSTANCE_Post(item, kMessageItemUse, 0);
    EXPECT_EQ(Uses(item), 3);
}

TEST_F(ItemTest, AHealthPackHealsOnlyWhenThePlayerMayBeHealed) {
    Instance* item = Item({At<uint16_t>(96, 2), At<int16_t>(100, 1), At<int16_t>(102, 1), At<float>(112, 30.0f)});
    MSG_Post<kMsgAttach>(item, PickUp(player));
    EXPECT_NE(item->flags & 0x800u, 0u) << "carried out of sight";
    s_query40 = 1;
    INSTANCE_Post(item, kMessageItemUse, 0);
    // A refused heal costs nothing; the pack keeps its one use for later.
    EXPECT_EQ(Uses(item), 1);
    EXPECT_TRUE(TellsOf(kMsgHeal).empty());
    s_query40 = 0;
    INSTANCE_Post(item, kMessageItemUse, 0);
    EXPECT_EQ(Uses(item), 0);
    ASSERT_EQ(TellsOf(kMsgHeal).size(), 1u);
    // The heal amount is stored as the float 30.0 and arrives as the whole number 30, not as the
    // float's bits.
    EXPECT_EQ(TellsOf(kMsgHeal)[0].data, 30u);
    INSTANCE_Post(item, kMessageItemUse, 0);  // none left
    EXPECT_EQ(TellsOf(kMsgHeal).size(), 1u);
}

TEST_F(ItemTest, AKeyReportsItsLastUseToThePlayer) {
    // The byte at offset 77 is the slot the player is told to clear. Of the two uses, the first
    // leaves one and reports nothing; the second leaves none and sends the 9. The key has no
    // holder here, so the report does not depend on being carried.
    Instance* key = Item({At<uint16_t>(96, 7), At<uint8_t>(77, 9), At<int16_t>(100, 2), At<int16_t>(102, 2)});
    INSTANCE_Post(key, kMessageItemUse, 0);
    EXPECT_TRUE(TellsOf(kMsgRemoveSlot).empty());
    MSG_Post<kMsgDrop>(key, 0);  // a key is never dropped
    INSTANCE_Post(key, kMessageItemUse, 0);
    ASSERT_EQ(TellsOf(kMsgRemoveSlot).size(), 1u);
    EXPECT_EQ(TellsOf(kMsgRemoveSlot)[0].data, 9u);
    EXPECT_EQ(Uses(key), 0);
    EXPECT_EQ(MSG_Query<kQueryInteractionFlags>(key), 1u);
}

// Using or readying the grappling gun (row 4) while another item is selected
// asks the player to select slot 4; with the gun selected nothing is asked.
TEST_F(ItemTest, TheGrapplingGunAsksToBeSelectedUnlessItIs) {
    struct Case {
        uint32_t code;
        int8_t selected;
        size_t asks;
    };
    const Case cases[] = {{0x80000062, 2, 1}, {0x800000d2, -1, 1}, {0x80000062, 4, 0}, {0x800000d2, 4, 0}};
    const std::vector<Write> gunBlock = {At<uint16_t>(96, 4), At<uint8_t>(77, 4)};
    // A gun for each case, so that an earlier request cannot influence a later one.
    const std::vector<Instance*> guns = Items({gunBlock, gunBlock, gunBlock, gunBlock});
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << std::hex << c.code << std::dec << " with " << int(c.selected));
        PlayerData data{};
        data.itemSlot = c.selected;
        gPlayer = &data;
        told.clear();
        INSTANCE_Post(guns[i], c.code, 0);
        // Reset before the assertion, which may leave the test early, because data lives only for
        // this pass of the loop.
        gPlayer = nullptr;
        const std::vector<Told> asks = TellsOf(0x40075);
        ASSERT_EQ(asks.size(), c.asks);
        if (c.asks) {
            EXPECT_EQ(asks[0].data, 4u);
        }
    }
}

// Drain 30 frames at a factor of 1: empty on the 30th, which switches it off.
TEST_F(ItemTest, AnEnergyItemEmptiesInItsDrainFramesAndSwitchesOff) {
    Instance* lamp = Item({At<uint16_t>(98, kItemEnergy), At<int16_t>(100, 9), At<int16_t>(102, 9),
                           At<int16_t>(108, 30), At<int16_t>(110, 60)});
    g_gameTracker.timeMult = 1.0f;
    INSTANCE_Post(lamp, kMessageItemUse, 1);
    EXPECT_EQ(MSG_Query<kQueryHeldSlot>(lamp), 1u) << "on";
    Step(lamp, 29);
    EXPECT_EQ(MSG_Query<kQueryHeldSlot>(lamp), 1u);
    // One frame of thirty is left, about 3 percent.
    EXPECT_GT(MSG_Query<kQueryEnergyPercent>(lamp), 0u);
    Step(lamp);
    EXPECT_EQ(MSG_Query<kQueryHeldSlot>(lamp), 0u) << "off when empty";
    EXPECT_EQ(MSG_Query<kQueryEnergyPercent>(lamp), 0u);
    Step(lamp, 30);  // recharging over 60 frames: half way
    EXPECT_EQ(MSG_Query<kQueryEnergyPercent>(lamp), 50u);
}

TEST_F(ItemTest, AnItemOutlivesItsHolder) {
    Instance* item = Item({At<uint16_t>(98, kItemAttachToPoint), At<int16_t>(100, 5), At<int16_t>(102, 2)});
    // A second instance of the hero, so the holder can be removed while the tracker's player
    // stays.
    Instance* holder = Born(Load(100));
    s_kind = 0x200;
    holder->queryHandler = Answer;
    MSG_Post<kMsgAttach>(item, PickUp(holder));
    EXPECT_EQ(Uses(item), -1);
    INSTANCE_Remove(holder, 0, 0);
    // The payload still names the removed instance, so the item has to notice by itself that the
    // holder is gone.
    MSG_Post<kMsgAttachAlso>(item, PickUp(holder));  // nobody to hang on
    MSG_Post<kMsgDrop>(item, 0);
    EXPECT_EQ(Uses(item), -1) << "the refill goes only through a holder that is there";
    EXPECT_EQ(MSG_Query<kQueryCollectable>(item), 1u);
    // No result is checked; the frames only have to run without following the old holder.
    Step(item, 3);
}

TEST_F(ItemTest, AnItemsDataBlockIsCheckedWhereItLoads) {
    // Row 36 is the last one accepted and 37 the first refused. A null message marks the case that
    // must load.
    const struct {
        const char* what;
        std::vector<Write> writes;
        const char* message;
    } cases[] = {
        {"a whole block", {At<uint16_t>(96, 36)}, nullptr},
        {"a row beyond the table", {At<uint16_t>(96, 37)}, "object medkit: item data names a row"},
        {"a body outside the file", {At<uint32_t>(116, 0x10)}, "object medkit: item body description"},
        {"an endless heal", {At<float>(112, 1.0f / 0.0f)}, "object medkit: item data holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each load runs in a child process, since a refusal ends the process with code 3. A load
        // that merely returns null exits with 1, which fails either kind of case.
        EXPECT_EXIT(
            {
                kit.objects = {Physical("medkit", 1, ItemBlock(c.writes))};
                Open();
                exit(Load(1) ? 0 : 1);
            },
            testing::ExitedWithCode(c.message ? 3 : 0), c.message ? c.message : "");
    }
}

}  // namespace
