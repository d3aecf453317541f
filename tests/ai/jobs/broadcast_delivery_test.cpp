// A broadcast through the proximity set reaches the message systems of the
// enemies in it: every receiver but the sender, one shared record, nobody
// who cannot hear, and nobody who left the set while it was delivered.
#include <gtest/gtest.h>

#include <vector>

#include "ai/jobs/proximity_set.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/messages/message_ring.h"

namespace {

struct Delivery {
    Instance* to;
    uint32_t id;
    uint32_t word;
};
std::vector<Delivery> s_deliveries;
ProximitySet* s_set = nullptr;
Instance* s_removeOnHearing = nullptr;

uint64_t Hear(Instance* instance, const void* message) {
    const auto* m = static_cast<const uint32_t*>(message);
    s_deliveries.push_back(Delivery{instance, m[0], m[1]});
    // The first hearer makes another member leave, as a dying enemy does.
    if (s_removeOnHearing && s_set) {
        s_set->Remove(s_removeOnHearing);
        s_removeOnHearing = nullptr;
    }
    return 1;
}

class BroadcastDeliveryTest : public enemytest::EnemyFixture {
protected:
    BroadcastDeliveryTest() {
        object.flags = kObjectCharacter;
        deafObject = object;
        deafObject.flags = 0;
        s_set = &set;
        s_deliveries.clear();
    }
    ~BroadcastDeliveryTest() override {
        s_set = nullptr;
        s_removeOnHearing = nullptr;
    }
    Instance* Member(bool hears = true) {
        Instance* e = Enemy();
        if (!hears) e->object = &deafObject;
        Record(e)->messageCallback = Hear;
        EXPECT_TRUE(set.Add(e, e->position, false));
        return e;
    }
    ObjectData deafObject;
    ProximitySet set;
};

TEST_F(BroadcastDeliveryTest, EveryReceiverButTheSenderHearsTheOneRecord) {
    Instance* sender = Member();
    Instance* a = Member();
    Instance* deaf = Member(false);
    Instance* b = Member();
    // A receiver without a message system (the player) is passed over.
    Instance plain{};
    plain.object = &object;
    ASSERT_TRUE(set.Add(&plain, Vector(0.0f, 0.0f, 0.0f), false));
    void* payload = MSG_Alloc(16);
    ASSERT_NE(payload, nullptr);
    set.Broadcast(sender, 0x40021, payload);
    ASSERT_EQ(s_deliveries.size(), 2u);
    EXPECT_EQ(s_deliveries[0].to, a);
    EXPECT_EQ(s_deliveries[1].to, b);
    for (const Delivery& d : s_deliveries) {
        EXPECT_EQ(d.id, 0x40021u);
        EXPECT_EQ(d.word, uint32_t(reinterpret_cast<uintptr_t>(payload)));
    }
    (void)deaf;
    // Without a payload the word is 0, and the sender hears it when another
    // member sends.
    s_deliveries.clear();
    set.Broadcast(a, 0x40022, nullptr);
    ASSERT_EQ(s_deliveries.size(), 2u);
    EXPECT_EQ(s_deliveries[0].to, sender);
    EXPECT_EQ(s_deliveries[0].word, 0u);
    set.Remove(&plain);
}

TEST_F(BroadcastDeliveryTest, AMemberThatLeavesDuringDeliveryHearsNothing) {
    Member();
    Instance* b = Member();
    Instance* c = Member();
    s_removeOnHearing = c;
    set.Broadcast(nullptr, 0x40021, nullptr);
    ASSERT_EQ(s_deliveries.size(), 2u);
    EXPECT_NE(s_deliveries[1].to, c);
    EXPECT_EQ(s_deliveries[1].to, b);
    EXPECT_EQ(set.SlotOf(c), -1);
}

}  // namespace
