// Messages and queries between instances: delivery, waking, broadcasts and
// finding instances by intro id and by object name.
#include <gtest/gtest.h>

#include "tests/world/instance/instance_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace instancetest;
using namespace worldtest;

struct Heard {
    Instance* to;
    uint32_t code;
    uint32_t payload;
};
std::vector<Heard> s_heard;

uint64_t Listen(Instance* self, uint32_t code, uint32_t payload) {
    s_heard.push_back({self, code, payload});
    return code + 1;
}

class InstanceMessagesTest : public InstanceTest {
public:
    InstanceMessagesTest() {
        kit.objects = {Object("crate", 1), Object("Lamp", 2)};
        UnitDesc alpha = Unit("alpha", 1);
        alpha.intros = {{1, 20, {}, 0}};
        UnitDesc beta = Unit("beta", 2);
        beta.intros = {{2, 20, {}, 0}, {2, 21, {}, 0}};
        kit.units = {alpha, beta};
        Open();
        crate = Load(1);
        lamp = Load(2);
        s_heard.clear();
    }

    ObjectData* crate = nullptr;
    ObjectData* lamp = nullptr;
};

TEST_F(InstanceMessagesTest, MessagesReachTheHandlerWithTheirPayloadAndWakeASleeper) {
    Instance* a = Born(crate);
    a->messageHandler = Listen;
    a->flags2 |= INSTANCE_FLAG2_ASLEEP | INSTANCE_FLAG2_SUSPENDED;
    a->flags |= INSTANCE_FLAG_SUSPEND_SAVED;
    void* payload = MSG_PushInstanceInts(a, 3, 4);
    EXPECT_EQ(INSTANCE_Post(a, 0x800020, MSG_Word(payload)), 0x800021u);
    ASSERT_EQ(s_heard.size(), 2u);
    EXPECT_EQ(s_heard[0].code, kMsgWoken);
    EXPECT_EQ(s_heard[0].payload, 1u);
    EXPECT_EQ(s_heard[1].code, 0x800020u);
    const uint32_t* words = reinterpret_cast<const uint32_t*>(uintptr_t(s_heard[1].payload));
    EXPECT_EQ(words[0], MSG_Word(a));
    EXPECT_EQ(words[2], 4u);
    EXPECT_EQ(a->flags2 & INSTANCE_FLAG2_ASLEEP, 0u);
    EXPECT_NE(a->flags2 & INSTANCE_FLAG2_SUSPENDED, 0u);  // kept by the saved bit
    EXPECT_EQ(a->flags & INSTANCE_FLAG_SUSPEND_SAVED, 0u);

    // Awake, the message comes alone; without a handler nothing is heard.
    s_heard.clear();
    INSTANCE_Post(a, 7, 0);
    EXPECT_EQ(s_heard.size(), 1u);
    a->messageHandler = nullptr;
    EXPECT_EQ(INSTANCE_Post(a, 7, 0), 0u);
}

TEST_F(InstanceMessagesTest, QueriesWithDataAndBroadcastsByKind) {
    Instance* a = Born(crate);
    a->queryHandler = [](Instance*, uint32_t code) -> uint64_t { return code * 1000 + INSTANCE_GetQueryData(); };
    EXPECT_EQ(INSTANCE_QueryWithData(a, 3, 7), 3007u);
    EXPECT_EQ(INSTANCE_Query(a, 4), 4007u);  // the word keeps its last value

    // Every instance of the default kind hears the broadcast, but the sender
    // and those without a message handler.
    s_heard.clear();
    Instance* sender = Born(crate);
    Instance* b = Born(crate);
    Instance* c = Born(lamp);
    Instance* deaf = Born(crate);
    for (Instance* i : {sender, b, c}) i->messageHandler = Listen;
    deaf->messageHandler = nullptr;
    INSTANCE_Broadcast(sender, 0x80000000u, 0x800094, 5);
    std::vector<Instance*> reached;
    for (const Heard& h : s_heard) reached.push_back(h.to);
    EXPECT_EQ(reached, (std::vector<Instance*>{c, b}));  // active-list order, newest first
    s_heard.clear();
    INSTANCE_Broadcast(sender, 0x40, 0x800094, 5);
    EXPECT_TRUE(s_heard.empty());
}

TEST_F(InstanceMessagesTest, FindingByIntroIdAndByObjectName) {
    StreamUnit* alpha = LoadStart("alpha");
    STREAM_RequestUnit("beta");
    PumpUntilIdle();
    StreamUnit* beta = STREAM_FindUnit(2);
    // Intro id 20 in both units: one is born, the other only when forced;
    // the first pool slot holding the id decides.
    Instance* first = INSTANCE_BirthFromIntro(&alpha->data->intros[0], 1, 0);
    EXPECT_EQ(INSTANCE_BirthFromIntro(&beta->data->intros[0], 2, 0), nullptr);
    Instance* second = INSTANCE_BirthFromIntro(&beta->data->intros[0], 2, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(INSTANCE_FindByIntroId(20), first);
    INSTANCE_Kill(first);
    EXPECT_EQ(INSTANCE_FindByIntroId(20), nullptr);
    EXPECT_EQ(INSTANCE_FindByIntroId(0), nullptr);

    EXPECT_EQ(INSTANCE_FindByObjectName(0, "LAMP", nullptr), second);
    EXPECT_EQ(INSTANCE_FindByObjectName(1, "lamp", nullptr), nullptr);
    EXPECT_EQ(INSTANCE_FindByObjectName(1, "Crate", nullptr), first);
    EXPECT_EQ(INSTANCE_FindByObjectName(0, "crate", first), nullptr);  // first is the last of the list

    // The highest slot holding an intro id wins across the loaded units.
    ASSERT_LT(STREAM_SlotIndex(alpha), STREAM_SlotIndex(beta));
    int32_t unit = -1;
    EXPECT_EQ(STREAM_FindIntroInLoadedUnits(20, &unit), &beta->data->intros[0]);
    EXPECT_EQ(unit, 2);
    EXPECT_EQ(STREAM_FindIntroInLoadedUnits(99, &unit), nullptr);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(STREAM_FindIntro(2, 21), &beta->data->intros[1]);
    EXPECT_EQ(STREAM_FindIntro(3, 21), nullptr);
}

}  // namespace
