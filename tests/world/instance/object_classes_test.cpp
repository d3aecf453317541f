// Object classes: the row an object binds to, the handlers an instance gets,
// and what the default handlers answer and do.
#include <gtest/gtest.h>

#include <cstring>

#include "player/player.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_passes.h"
#include "world/instance/object_classes.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace instancetest;
using namespace worldtest;

// Loads objects through the test kit and checks which row of the class table each one binds to,
// which handlers an instance born from it receives, and what the default handlers answer and
// change. A test fills kit.objects before Open(), then Load gives the object's data by id and Born
// makes an instance of it. The handlers are reached through INSTANCE_Query and INSTANCE_Post, as
// well as by comparing the instance's handler slots. Steps within a test build on the flags and
// globals that earlier steps left, so their order matters.
ObjectDesc Flagged(const std::string& name, int32_t id, uint32_t flags, uint32_t flags2) {
    ObjectDesc o = Object(name, id);
    o.flags = flags;
    o.flags2 = flags2;
    return o;
}

// "nyra_alpine" gets row 12 although its name begins like a costume's, so the enemy flag is tried
// before the name. Without flags the name decides: "NYRA_Desert" reaches row 2 whatever its case,
// and "crate" matches nothing and gets -1.
TEST_F(InstanceTest, ObjectsBindToTheirRowByFlagsThenByNameWithoutCase) {
    struct Case {
        ObjectDesc object;
        int32_t row;
    };
    const Case cases[] = {
        {Flagged("Nyra", 1, kObjectPhysical, kObjectEnemy), 10},  // physical beats the name and enemy
        {Flagged("nyra_alpine", 2, 0, kObjectEnemy), 12},
        {Flagged("DoppelGanger", 3, 0, 0), 13},
        {Flagged("NYRA_Desert", 4, 0, 0), 2},
        {Flagged("Particle", 5, 0, 0), 11},
        {Flagged("crate", 6, 0, 0), -1},
        {Flagged("mastersystem", 7, 0, 0), 14},
    };
    for (const Case& c : cases) kit.objects.push_back(c.object);
    Open();
    for (const Case& c : cases) {
        ObjectData* data = Load(c.object.id);
        EXPECT_EQ(data->classIndex, c.row) << c.object.name;
        // Matching ignores case but must not rewrite the name: the data keeps the spelling it was
        // loaded with.
        EXPECT_STREQ(data->name, c.object.name.c_str());
    }
    OBJECT_BindClass(nullptr);  // ignored
}

// The nine costumes are the player: any of the ten names behaves alike.
TEST(ObjectClassTable, CostumeRowsShareThePlayersHandlers) {
    const ObjectClass& player = g_objectClassTable[0];
    EXPECT_STREQ(player.name, "nyra");
    for (int32_t row = 1; row <= 9; ++row) {
        const ObjectClass& c = g_objectClassTable[row];
        // Comparing five characters checks just the shared prefix, so each costume stays free to
        // have its own ending.
        EXPECT_EQ(strncmp(c.name, "nyra_", 5), 0) << c.name;
        EXPECT_EQ(c.init, player.init);
        EXPECT_EQ(c.process, player.process);
        EXPECT_EQ(c.collide, player.collide);
        EXPECT_EQ(c.query, player.query);
        EXPECT_EQ(c.message, player.message);
        EXPECT_EQ(c.postMove, player.postMove);
    }
    // The table holds one entry past its count, with a null name, so a walk over the names can
    // stop there.
    EXPECT_EQ(g_objectClassTable[kObjectClassCount].name, nullptr);
}

// Three births cover the three outcomes: a name without a row gets the defaults, a row of nulls
// stays null, and a row with handlers hands over its own.
TEST_F(InstanceTest, InstancesTakeTheirRowsHandlersOrTheDefaults) {
    kit.objects = {Object("crate", 1), Object("particle", 2), Object("nyra", 3)};
    Open();
    Instance* plain = Born(Load(1));
    EXPECT_EQ(plain->processHandler, INSTANCE_DefaultProcess);
    EXPECT_NE(plain->collideHandler, nullptr);
    EXPECT_EQ(plain->postMoveHandler, nullptr);
    EXPECT_EQ(plain->queryHandler, INSTANCE_DefaultQuery);
    EXPECT_EQ(plain->messageHandler, INSTANCE_DefaultMessage);
    // CLASS_INIT records that an init ran for this instance; the particle below, whose row has
    // none, is born without it.
    EXPECT_NE(plain->flags & INSTANCE_FLAG_CLASS_INIT, 0u);
    EXPECT_NE(plain->flags2 & INSTANCE_FLAG2_CLASS_INSTALLED, 0u);
    EXPECT_EQ(plain->acceleration.z, -10.0f);
    EXPECT_EQ(plain->speedLimits[2], 100.0f);

    // A row of null handlers leaves null slots, which callers pass over.
    Instance* particle = Born(Load(2));
    EXPECT_EQ(particle->processHandler, nullptr);
    EXPECT_EQ(particle->collideHandler, nullptr);
    EXPECT_EQ(particle->queryHandler, nullptr);
    // The default handler answers query 104 with 0xFFFFFFFF, so a 0 here shows that a null slot is
    // not quietly replaced by the default.
    EXPECT_EQ(INSTANCE_Query(particle, 104), 0u);
    EXPECT_EQ(INSTANCE_Post(particle, 0x4000A, 0), 0u);
    EXPECT_EQ(particle->flags & INSTANCE_FLAG_CLASS_INIT, 0u);  // no init, so no de-init either

    Instance* player = Born(Load(3));
    EXPECT_EQ(player->processHandler, PLAYER_Process);
    EXPECT_EQ(player->postMoveHandler, PLAYER_AfterMove);
}

// Gives each test a fresh crate whose name has no row, so the default handlers serve it. The
// object's flags and the position (1, 2, 3) are what the queries read back. The objects must be
// listed before Open().
class DefaultHandlersTest : public InstanceTest {
public:
    DefaultHandlersTest() {
        kit.objects = {Flagged("crate", 1, kObjectEnemyFamily, kObjectTargetable)};
        Open();
        a = Born(Load(1), Vector(1.0f, 2.0f, 3.0f));
    }

    Instance* a = nullptr;
};

// An answer is a single word that may be a number, a set of bits or an address, so the caller must
// know from the code how to read it.
TEST_F(DefaultHandlersTest, QueriesAnswerByTheirTable) {
    EXPECT_EQ(INSTANCE_Query(a, 1), 0x80000000u);
    EXPECT_EQ(INSTANCE_Query(a, 104), 0xFFFFFFFFu);
    EXPECT_EQ(INSTANCE_Query(a, 85), 0u);  // targetable
    // The answer to 85 is inverted: 0 while the targetable flag is set, 1 once it is cleared.
    a->flags2 &= ~INSTANCE_FLAG2_TARGETABLE;
    EXPECT_EQ(INSTANCE_Query(a, 85), 1u);
    EXPECT_EQ(INSTANCE_Query(a, 204), 1u);
    EXPECT_EQ(INSTANCE_Query(a, 11), 0u);  // an enemy-family object shows no matrices
    EXPECT_EQ(INSTANCE_Query(a, 9999), 0u);

    const float* position = reinterpret_cast<const float*>(uintptr_t(INSTANCE_Query(a, 6)));
    EXPECT_EQ(std::vector<float>(position, position + 3), std::vector<float>({1.0f, 2.0f, 3.0f}));
    const Vector* zero = reinterpret_cast<const Vector*>(uintptr_t(INSTANCE_Query(a, 211)));
    EXPECT_TRUE(zero->IsNearZero4());

    // Without SAVE_FLAGS there is nothing to save and the answer is 0; with it, the answer is the
    // address of a saved block.
    EXPECT_EQ(INSTANCE_Query(a, 23), 0u);
    a->flags2 |= INSTANCE_FLAG2_SAVE_FLAGS;
    const uint8_t* saved = reinterpret_cast<const uint8_t*>(uintptr_t(INSTANCE_Query(a, 23)));
    ASSERT_NE(saved, nullptr);
    uint32_t words[4];
    memcpy(words, saved, 8);
    // The block starts with two header words, and its data begins 16 bytes in. The bytes from 8 to
    // 15 are skipped because nothing is expected of them.
    memcpy(words + 2, saved + 16, 8);
    EXPECT_EQ(words[0], 8u);
    // The header stores the data's address in 32 bits, so the expected address is cut to the same
    // width.
    EXPECT_EQ(words[1], uint32_t(uintptr_t(saved + 16)));
    EXPECT_EQ(words[2], a->flags);
    EXPECT_EQ(words[3], a->flags2);

    // 320: the value the player's interaction holds for this intro.
    PlayerData player{};
    PlayerInteraction interaction{};
    INSTANCE_RefSet(&interaction.target, a);
    interaction.value = -7;
    player.interaction = &interaction;
    gPlayer = &player;
    // The negative value must arrive sign-extended to 64 bits; a zero-extended -7 would read as
    // 4294967289.
    EXPECT_EQ(int64_t(INSTANCE_Query(a, 320)), -7);
    EXPECT_EQ(INSTANCE_Query(Born(a->object), 320), 0u);  // another intro
    interaction.target.serial = 0;                        // a stale reference
    EXPECT_EQ(INSTANCE_Query(a, 320), 0u);
    // The record is a local of this test, so the global must let go of it before the function
    // returns.
    gPlayer = nullptr;
}

TEST_F(DefaultHandlersTest, MessagesMoveRestoreAndKill) {
    const Vector to(7.0f, 8.0f, 9.0f);
    INSTANCE_Post(a, 0x4000A, MSG_Word(MSG_PushVector(to)));
    EXPECT_EQ(a->position.y, 8.0f);

    alignas(16) static uint32_t s_flags[2] = {0x400, 0x4};
    // The 8 bytes are two words, flags first and then flags2, in the order query 23 saves them.
    // They replace the old values whole: no earlier bit survives.
    MSG_Post<kMsgRestoreState>(a, MSG_PushSavedData(8, s_flags));
    EXPECT_EQ(a->flags, 0x400u);
    EXPECT_EQ(a->flags2, 0x4u);

    // Kill by kind: an event for 256 and up, revival for 0, a fade for 4,
    // death at once otherwise.
    SAVE_InitSavedMemory();
    // The intro is marked dead first so that kind 0 has something to undo.
    SAVE_SetIntroDead(a->introId, 1);
    INSTANCE_Post(a, 0x40002, 0);
    EXPECT_FALSE(SAVE_IsIntroDead(a->introId));
    EXPECT_EQ(a->flags & INSTANCE_FLAG_DEAD, 0u);

    // Static because the handler is a plain function pointer: its lambda cannot capture, but it
    // can use a static.
    static std::vector<uint32_t> s_codes;
    s_codes.clear();
    // Records each code and then passes it on, so the default behaviour still runs and the
    // messages it posts are recorded too.
    a->messageHandler = [](Instance* self, uint32_t code, uint32_t payload) {
        s_codes.push_back(code);
        if (code == 0x40017) s_codes.push_back(payload);
        return INSTANCE_DefaultMessage(self, code, payload);
    };
    // Kind 261 becomes event 0x40017 with payload 261 - 256 = 5, posted while the kill message is
    // still being handled.
    INSTANCE_Post(a, 0x40002, 256 + 5);
    EXPECT_EQ(s_codes, (std::vector<uint32_t>{0x40002, 0x40017, 5}));

    INSTANCE_Post(a, 0x40002, 4);
    EXPECT_EQ(a->flags & INSTANCE_FLAG_DEAD, 0u);
    g_gameTracker.timeMult = 16.0f;
    INSTANCE_ProcessAll();
    // One pass at a time step of 16 brings the fade to 0.5, so the second pass completes it; the
    // instance dies then and not before.
    EXPECT_EQ(a->fade, 0.5f);
    EXPECT_EQ(a->flags & INSTANCE_FLAG_DEAD, 0u);
    INSTANCE_ProcessAll();
    g_gameTracker.timeMult = 1.0f;
    EXPECT_NE(a->flags & INSTANCE_FLAG_DEAD, 0u);

    // The first instance is dead by now, so immediate death needs a new one.
    Instance* b = Born(a->object);
    INSTANCE_Post(b, 0x40002, 1);
    EXPECT_NE(b->flags & INSTANCE_FLAG_DEAD, 0u);
}

// Registering returns 1 when the name has a row and 0 when it has none, and matches "Particle" to
// "particle" without regard to case.
TEST_F(InstanceTest, NamedObjectsAreFoundByTheirFixedRow) {
    kit.objects = {Object("Particle", 1), Object("crate", 2)};
    Open();
    ObjectData* particle = Load(1);
    EXPECT_STREQ(g_namedObjects[1].name, "particle");
    EXPECT_EQ(OBJECT_RegisterNamedObject(particle), 1);
    EXPECT_EQ(OBJECT_RegisterNamedObject(Load(2)), 0);  // no row of that name
    EXPECT_EQ(g_namedObjects[1].data, particle);
    // Counting the filled rows shows that the refused crate was not written to some other row.
    int32_t filled = 0;
    for (int32_t i = 0; i < kNamedObjectCount; ++i) filled += g_namedObjects[i].data ? 1 : 0;
    EXPECT_EQ(filled, 1);
    OBJECT_UnregisterNamed(particle);
    EXPECT_EQ(g_namedObjects[1].data, nullptr);
    // Registered again so that clearing the whole table has an entry to remove.
    OBJECT_RegisterNamedObject(particle);
    OBJECT_ClearNamed();
    EXPECT_EQ(g_namedObjects[1].data, nullptr);
    EXPECT_EQ(g_namedObjects[kNamedObjectCount].name, nullptr);
    EXPECT_STREQ(g_namedObjects[kNamedObjectCount - 1].name, "ip_lc_drillkey");
}

}  // namespace
