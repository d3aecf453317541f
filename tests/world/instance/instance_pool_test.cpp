// The instance pool and the lifecycle of instances: births, kills, the
// removal of the dead and what a removal does in which order.
#include <gtest/gtest.h>

#include <cstring>

#include "core/general_data.h"
#include "tests/world/instance/instance_test_kit.h"
#include "tools/anim/key_track_writer.h"
#include "world/instance/attachment.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_passes.h"
#include "world/instance/lite_instance.h"
#include "world/instance/object_classes.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace instancetest;
using namespace worldtest;

// Saved records of instances: the compact one of an intro's instance (with
// position, rotation and two words for its class) and the full one of an
// instance made by code.
struct alignas(4) Compact {
    uint16_t head, unit;
    uint32_t flags, flags2, key;
    float position[3], rotation[3];
    uint32_t data[2];
};
static_assert(sizeof(Compact) == 48);
struct alignas(4) Full {
    uint16_t head, unit, object, home, creator, intro;
    uint32_t flags, flags2;
    float position[3], rotation[3];
};
static_assert(sizeof(Full) == 44);

class InstancePoolTest : public InstanceTest {
public:
    InstancePoolTest() {
        ObjectDesc statue = Object("statue", 3);
        statue.modelCount = 2;
        statue.segments = 2;
        statue.collision = {{1, 0, 2, 0}, {0, 1, 0, 1}};
        statue.boxes = {{{10.0f, 10.0f, 10.0f}, 5}};
        kit.objects = {Object("crate", 1), Object("nyra", 2), statue};
        UnitDesc alpha = Unit("alpha", 1);
        alpha.intros = {{1, 10, {5.0f, 6.0f, 7.0f}, 0}, {1, 11, {}, 0}};
        kit.units = {alpha};
        Open();
        crate = Load(1);
    }

    ObjectData* crate = nullptr;
};

TEST_F(InstancePoolTest, TheBirthPastThePoolIsRefusedWithAWarningUntilARecordIsFree) {
    std::vector<Instance*> born;
    for (int i = 0; i < kInstancePoolSize; ++i) born.push_back(Born(crate));
    EXPECT_EQ(g_instanceLiveCount, kInstancePoolSize);
    EXPECT_EQ(g_instanceActiveList, born.back());  // newest first

    testing::internal::CaptureStderr();
    EXPECT_EQ(Born(crate), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("instance pool is full"), std::string::npos);

    const uint32_t highest = born.back()->serial;
    INSTANCE_Remove(born[5], 0, 0);
    Instance* again = Born(crate);
    ASSERT_EQ(again, born[5]);  // the freed record
    EXPECT_GT(again->serial, highest);
}

// A record of a pool is one at a record's start inside the pool; level code
// hands pointers that are not, and a pointer into a record must not be taken
// for any record.
TEST_F(InstancePoolTest, OnlyTheRecordsOfAPoolAreItsRecords) {
    LITE_InitPool();
    Instance* const records[] = {Born(crate), LITE_Alloc()};
    const auto at = [](const Instance* record, intptr_t bytes) {
        return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(record) + uintptr_t(bytes));
    };
    const intptr_t size = sizeof(Instance);
    const int32_t pools[] = {kInstancePoolSize, kLitePoolSize};
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p == 0 ? "instances" : "light-weight instances");
        Instance* first = records[p];  // the first record of a fresh pool
        Instance* (*validate)(const void*) = p == 0 ? INSTANCE_Validate : LITE_Validate;
        const struct {
            const char* what;
            const void* pointer;
            const void* record;
        } cases[] = {
            {"the first record", first, first},
            {"the next", at(first, size), at(first, size)},
            {"the last", at(first, size * (pools[p] - 1)), at(first, size * (pools[p] - 1))},
            {"past the last", at(first, size * pools[p]), nullptr},
            {"before the first", at(first, -size), nullptr},
            {"16 bytes into a record", at(first, size + 16), nullptr},
            {"its last byte", at(first, size - 1), nullptr},
            {"null", nullptr, nullptr},
        };
        for (const auto& c : cases) EXPECT_EQ(validate(c.pointer), c.record) << c.what;
        EXPECT_EQ((p == 0 ? LITE_Validate : INSTANCE_Validate)(first), nullptr) << "the other pool's";
    }
    // A pointer into a record changes no record's unit. The record it points
    // into is free; its bytes are cleared so that the fields the call reads
    // through the pointer are blank whatever earlier tests left there.
    INSTANCE_SetUnit(records[0], 4);
    memset(const_cast<void*>(at(records[0], size)), 0, size_t(size));
    INSTANCE_SetUnit(static_cast<Instance*>(const_cast<void*>(at(records[0], size + 16))), 9);
    EXPECT_EQ(INSTANCE_GetSlotUnitId(records[0]), 4);
    LITE_InitPool();
}

TEST_F(InstancePoolTest, AKilledInstanceAnswersUntilItIsRemoved) {
    Instance* a = Born(crate);
    const int32_t id = a->introId;
    EXPECT_EQ(INSTANCE_FindByIntroId(id), a);
    INSTANCE_Kill(a);
    EXPECT_EQ(INSTANCE_Query(a, 104), 0xFFFFFFFFu);  // still answering
    EXPECT_EQ(INSTANCE_FindByIntroId(id), nullptr);  // but not found
    EXPECT_NE(a->flags & INSTANCE_FLAG_RECORD_DEATH, 0u);

    // Killing once more is a no-op: a persistent flag set since stays.
    a->flags |= INSTANCE_FLAG_PERSISTENT;
    INSTANCE_KillIfAlive(a);
    EXPECT_NE(a->flags & INSTANCE_FLAG_PERSISTENT, 0u);

    // A persistent instance marked dead directly survives the removal...
    INSTANCE_RemoveDead(0);
    EXPECT_EQ(a->flags & INSTANCE_FLAG_DEAD, 0u);
    EXPECT_EQ(g_instanceActiveList, a);
    // ...but not a kill.
    INSTANCE_Kill(a);
    INSTANCE_RemoveDead(0);
    EXPECT_EQ(g_instanceActiveList, nullptr);
    EXPECT_EQ(a->serial, 0u);
    EXPECT_EQ(g_instanceLiveCount, 0);
}

// The removal notice comes while the instance still has its children, and
// its class's de-init after the children have gone.
TEST_F(InstancePoolTest, RemovalNotifiesBeforeItDetachesAndDeinitialises) {
    Instance* parent = Born(Load(2));
    ASSERT_NE(parent->flags & INSTANCE_FLAG_CLASS_INIT, 0u);  // the player class initialised it
    Instance* child = Born(crate);
    INSTANCE_Attach(child, parent, 0);
    static Instance* s_parent;
    s_parent = parent;
    parent->messageHandler = [](Instance* self, uint32_t code, uint32_t payload) -> uint64_t {
        if (code == kMsgRemoved) Note(self->firstChild ? "removed with its child" : "removed alone");
        if (code == kMsgChildDetached && self == s_parent && payload) Note("child detached");
        return 0;
    };
    Record();
    INSTANCE_Remove(parent, 0, 0);
    EXPECT_EQ(NotedOf({"removed with its child", "removed alone", "child detached", "PLAYER_InitDeinit deinit"}),
              (std::vector<std::string>{"removed with its child", "child detached", "PLAYER_InitDeinit deinit"}));
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_NE(child->serial, 0u);  // detached, not removed
    EXPECT_EQ(INSTANCE_GetSlotIntroId(parent), 0);
}

TEST_F(InstancePoolTest, WeakReferencesGoStaleWhenTheRecordIsRemovedOrReused) {
    Instance* a = Born(crate);
    InstanceRef ref{};
    INSTANCE_RefSet(&ref, a);
    EXPECT_EQ(INSTANCE_RefGet(&ref), a);
    INSTANCE_Remove(a, 0, 0);
    EXPECT_EQ(INSTANCE_RefGet(&ref), nullptr);
    ASSERT_EQ(Born(crate), a);  // the same record, another serial
    EXPECT_EQ(INSTANCE_RefGet(&ref), nullptr);
    INSTANCE_RefSet(&ref, nullptr);
    EXPECT_EQ(INSTANCE_RefGet(&ref), nullptr);
}

TEST_F(InstancePoolTest, IntroBirthsAreRefusedWhileTheirInstanceLives) {
    StreamUnitData* data = LoadStart("alpha")->data;
    Intro* intro = &data->intros[0];
    Instance* a = INSTANCE_BirthFromIntro(intro, 1, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->intro, intro);
    EXPECT_EQ(a->position.x, 5.0f);
    EXPECT_EQ(a->scale.x, 1.0f);
    EXPECT_NE(intro->flags & kIntroBorn, 0u);
    EXPECT_EQ(a->flags & INSTANCE_FLAG_DYNAMIC, 0u);
    EXPECT_EQ(INSTANCE_BirthFromIntro(intro, 1, 0), nullptr);
    Instance* forced = INSTANCE_BirthFromIntro(intro, 1, 1);
    EXPECT_NE(forced, nullptr);

    // A removal clears the mask's bits in the intro of an intro instance;
    // a dynamic child of it leaves that intro alone.
    Instance* child = INSTANCE_BirthFromParent(a, crate, 0, 0);
    EXPECT_EQ(child->intro, intro);
    EXPECT_NE(child->flags & INSTANCE_FLAG_DYNAMIC, 0u);
    EXPECT_GE(child->introId, kFirstDynamicIntroId);
    intro->flags |= 0x40000000;
    INSTANCE_Remove(child, 0x40000000, 0);
    EXPECT_NE(intro->flags & 0x40000000, 0u);
    INSTANCE_Remove(a, 0x40000000, 0);
    EXPECT_EQ(intro->flags & 0x40000000, 0u);
    EXPECT_NE(intro->flags & kIntroBorn, 0u);

    // Spawns share intro id -1: one at a time.
    Instance* spawned = INSTANCE_SpawnAt(1, 1.0f, 2.0f, 3.0f, 1);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->position.y, 2.0f);
    EXPECT_EQ(INSTANCE_SpawnAt(1, 4.0f, 5.0f, 6.0f, 1), nullptr);
}

TEST_F(InstancePoolTest, ModelsKeepTheirMatricesAndCollisionLists) {
    ObjectData* statue = Load(3);
    Instance* a = Born(statue);
    ASSERT_NE(a->collisionLists, nullptr);
    EXPECT_EQ(a->flags2 & INSTANCE_FLAG2_NO_COLLISION_LISTS, 0u);
    const CollisionListHeader& model0 = a->collisionLists[0];
    ASSERT_EQ(model0.count, 5);  // per segment, by group: 1 + 2, then 1 + 1
    const uint8_t expected[5][4] = {{47, 118, 1, 0}, {129, 0, 8, 0}, {129, 0, 8, 0}, {29, 36, 5, 1}, {47, 118, 10, 1}};
    for (int i = 0; i < 5; ++i) {
        const CollisionItem& e = model0.entries[i];
        EXPECT_EQ(std::vector<int>({e.enable, e.role, e.kind, e.segment}),
                  std::vector<int>(expected[i], expected[i] + 4))
            << i;
    }
    EXPECT_EQ(a->centreSegment, 1);

    // Model 1 needs as many matrices: the buffers stay.
    Matrix* buffers = a->matrixBuffers[0];
    INSTANCE_SetModel(a, 1);
    EXPECT_EQ(a->matrixBuffers[0], buffers);
    EXPECT_EQ(a->model, 1);
    EXPECT_EQ(a->drawModel, 1);

    EXPECT_NE(Born(crate)->flags2 & INSTANCE_FLAG2_NO_COLLISION_LISTS, 0u);
}

// The process pass kills what falls below the general data's kill height,
// unless it is the player, hangs on the player or is not processed.
TEST_F(InstancePoolTest, FallingBelowTheKillHeightKills) {
    alignas(16) static uint8_t general[kGeneralGameDataSize];
    const float killHeight = -100.0f;
    memcpy(general + kGeneralKillHeightOffset, &killHeight, 4);
    g_generalGameData = general;
    const Vector below(0.0f, 0.0f, -101.0f);
    Instance* plain = Born(crate, below);
    Instance* player = Born(crate, below);
    Instance* carried = Born(crate, below);
    Instance* unprocessed = Born(crate, below);
    Instance* above = Born(crate, Vector(0.0f, 0.0f, -99.0f));
    g_gameTracker.playerInstance = player;
    INSTANCE_Attach(carried, player, 0);
    unprocessed->flags |= INSTANCE_FLAG_NO_PROCESS;
    INSTANCE_ProcessAll();
    g_generalGameData = nullptr;
    EXPECT_NE(plain->flags & INSTANCE_FLAG_DEAD, 0u);
    for (const Instance* i : {player, carried, unprocessed, above}) EXPECT_EQ(i->flags & INSTANCE_FLAG_DEAD, 0u);
    EXPECT_EQ(plain->previousPosition.z, -101.0f);
}

// The post-move handler runs unless switched off or suspended; a third bit
// forces it.
TEST_F(InstancePoolTest, PostMoveHandlersRunByTheirGatingBits) {
    struct Case {
        uint32_t flags2;
        bool runs;
    };
    const Case cases[] = {
        {0, true},
        {INSTANCE_FLAG2_POST_MOVE_OFF, false},
        {INSTANCE_FLAG2_SUSPENDED, false},
        {INSTANCE_FLAG2_SUSPENDED | INSTANCE_FLAG2_POST_MOVE_FORCED, true},
    };
    static int s_runs;
    for (const Case& c : cases) {
        Instance* a = Born(crate);
        a->flags2 |= c.flags2;
        a->postMoveHandler = [](Instance*, GameTracker*) { ++s_runs; };
        s_runs = 0;
        INSTANCE_PostMoveAll();
        EXPECT_EQ(s_runs, c.runs ? 1 : 0) << c.flags2;
        INSTANCE_Remove(a, 0, 0);
    }
}

// A compact record brings an intro's instance back with its saved position,
// rotation and flags, and hands it the bytes behind them; a full record
// waits while its object is not loaded and refuses an instance that lives.
TEST_F(InstancePoolTest, SavedRecordsBringInstancesBack) {
    StreamUnit* slot = LoadStart("alpha");
    const int32_t slotIndex = STREAM_SlotIndex(slot);
    Compact compact{};
    compact.head = uint16_t((sizeof(Compact) / 4) << 4 | 4);
    compact.unit = 1;
    compact.flags = 0x10;
    compact.flags2 = INSTANCE_FLAG2_ASLEEP;
    compact.key = 11u << 15 | 1u << 30 | 1u << 31;
    const float position[3] = {1.0f, 2.0f, 3.0f}, rotation[3] = {0.0f, 0.0f, 0.5f};
    memcpy(compact.position, position, sizeof position);
    memcpy(compact.rotation, rotation, sizeof rotation);
    // The default handler takes the posted bytes as the two flag words.
    compact.data[0] = 0x12345;
    compact.data[1] = INSTANCE_FLAG2_SAVE_FLAGS;
    int32_t unsaved = -1;
    Instance* a = INSTANCE_RestoreFromIntro(reinterpret_cast<uint8_t*>(&compact), slotIndex, &unsaved);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(unsaved, 0);
    EXPECT_EQ(a->introId, 11);
    EXPECT_EQ(a->intro, &slot->data->intros[1]);
    EXPECT_EQ(std::vector<float>({a->position.x, a->position.y, a->position.z, a->rotation.z}),
              std::vector<float>({1.0f, 2.0f, 3.0f, 0.5f}));
    EXPECT_EQ(a->flags, 0x12345u);
    EXPECT_EQ(a->flags2, INSTANCE_FLAG2_SAVE_FLAGS);
    EXPECT_EQ(INSTANCE_RestoreFromIntro(reinterpret_cast<uint8_t*>(&compact), slotIndex, &unsaved), nullptr);

    Full full{};
    full.head = uint16_t((sizeof(Full) / 4) << 4 | 3);
    full.unit = full.home = 1;
    full.object = 3;  // not loaded yet: the record waits
    full.intro = 0x4100;
    EXPECT_EQ(INSTANCE_RestoreDynamic(reinterpret_cast<uint8_t*>(&full), slotIndex, &unsaved), nullptr);
    EXPECT_EQ(unsaved, 0);
    PumpUntilIdle();
    Instance* b = INSTANCE_RestoreDynamic(reinterpret_cast<uint8_t*>(&full), slotIndex, &unsaved);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->object->objectId, 3);
    EXPECT_EQ(b->introId, 0x4100);
    EXPECT_FALSE(INSTANCE_IsRestoring());
    EXPECT_EQ(INSTANCE_RestoreDynamic(reinterpret_cast<uint8_t*>(&full), slotIndex, &unsaved), nullptr);
}

// Restored from its compact record, an intro's instance plays its spline on
// as it was saved (a platform keeps moving after a load); an instance made
// by code, restored from a full record, plays none.
TEST_F(InstancePoolTest, RestoredIntroInstancesPlayTheirSplinesOn) {
    StreamUnit* slot = LoadStart("alpha");
    const int32_t slotIndex = STREAM_SlotIndex(slot);
    KitSplineSet desc;
    desc.position =
        KitVectorTrack{0, {{0.0f, Vector(0.0f, 0.0f, 0.0f, 0.0f)}, {20.0f, Vector(200.0f, 0.0f, 0.0f, 0.0f)}}, {}};
    KitSplineMemory set(desc);
    slot->data->intros[1].splineSet = set.Set();
    slot->data->intros[1].flags |= 0x200;  // a platform: its spline moves from the start
    Compact compact{};
    compact.head = uint16_t((offsetof(Compact, position) / 4) << 4 | 4);
    compact.unit = 1;
    compact.flags = INSTANCE_FLAG_SPLINE_PLAYING;
    compact.key = 11u << 15;
    int32_t unsaved = -1;
    Instance* a = INSTANCE_RestoreFromIntro(reinterpret_cast<uint8_t*>(&compact), slotIndex, &unsaved);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u);
    EXPECT_EQ(a->flags & INSTANCE_FLAG_NO_SPLINE, 0u);
    slot->data->intros[1].splineSet = nullptr;

    Full full{};
    full.head = uint16_t((sizeof(Full) / 4) << 4 | 3);
    full.unit = full.home = 1;
    full.object = 1;
    full.intro = 0x4100;
    full.flags = INSTANCE_FLAG_SPLINE_PLAYING;
    Instance* b = INSTANCE_RestoreDynamic(reinterpret_cast<uint8_t*>(&full), slotIndex, &unsaved);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u);
    EXPECT_NE(b->flags & INSTANCE_FLAG_NO_SPLINE, 0u);
}

}  // namespace
