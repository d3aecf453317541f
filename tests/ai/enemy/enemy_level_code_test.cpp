// Level code posting enemy messages with what it likes: null words, wild
// addresses, engine records, its own bytes and a removed instance. The
// enemy refuses what level code may not read and never follows a wild
// word; the sanitizers see nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_registries.h"
#include "ai/jobs/ai_scheduler.h"
#include "core/memory/heap.h"
#include "tests/world/eventcode/module_test_kit.h"
#include "tests/world/units/world_test_kit.h"
#include "world/eventcode/event_module.h"
#include "world/eventcode/event_services.h"
#include "world/instance/instance.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"

namespace {

// The attack of the hostile test module that posts event variable 1 with
// the word in variable 2 to the instance of the intro in variable 3.
constexpr int32_t kPostToInstance = 10;
constexpr int32_t kEnemyIntro = 78;

uint32_t Low(const void* p) {
    return uint32_t(uintptr_t(p));
}

uint64_t Deliver(Instance* instance, uint32_t code, uint32_t payload) {
    const uint32_t message[2] = {code, payload};
    return ENEMY_DeliverMessage(instance, message) ? 1 : 0;
}

class EnemyLevelCodeTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        SAVE_InitSavedMemory();
        AI_CreateScheduler();
        AI_CreateEnemyKindRegistry();
        v = EVENT_GetEventVariables();
        ASSERT_NE(v, nullptr);
        UnitDesc unit = worldtest::Unit("hall", 5);
        unit.eventModule = moduletest::ReadModuleFile("hostile");
        kit.units.push_back(unit);
        Open();
        slot = LoadStart("hall");
        ASSERT_NE(slot, nullptr);
        data = EnemyData{};
        data.tag = kEnemyDataTag;
        data.objectType = 5;
        object = ObjectData{};
        object.flags = kObjectCharacter;
        object.flags2 = kObjectNoAnimations | kObjectEnemy;
        object.classIndex = -1;
        object.dataBlock = reinterpret_cast<uint8_t*>(&data);
        enemy = INSTANCE_Alloc();
        INSTANCE_InitFromObject(enemy, &object, 0, kEnemyIntro);
        record = std::make_unique<EnemyRecord>(enemy);
        enemy->classData = record.get();
        enemy->messageHandler = Deliver;
        ENEMY_SetDefaultMessageHandler(record.get());
        record->health = 100.0f;
        record->vulnerable = 1;
        removed = INSTANCE_Alloc();
        INSTANCE_InitFromObject(removed, &object, 0, 0);
        removed->flags |= INSTANCE_FLAG_DEAD;
    }
    void TearDown() override {
        enemy->classData = nullptr;
        record.reset();
        AI_DestroyEnemyKindRegistry();
        AI_DestroyScheduler();
    }
    void Post(uint32_t id, uint32_t word) {
        v[0] = kPostToInstance;
        v[1] = int32_t(id);
        v[2] = int32_t(word);
        v[3] = kEnemyIntro;
        EVENT_RunUnitEventCode();
    }

    int32_t* v = nullptr;
    StreamUnit* slot = nullptr;
    EnemyData data;
    ObjectData object;
    Instance* enemy = nullptr;
    Instance* removed = nullptr;
    std::unique_ptr<EnemyRecord> record;
};

constexpr uint32_t kIds[] = {0x40003, 0x4000A, 0x100006D, 0x2000004, 0x2000013, 0x1000000, 0x800302};

TEST_F(EnemyLevelCodeTest, NullAndRefusedWordsChangeNothing) {
    const struct {
        const char* what;
        uint32_t word;
    } words[] = {
        {"null", 0},
        {"wild", 0x41414141},
        {"the main heap's record", Low(MEM_GetMainHeap())},
    };
    const Vector at = enemy->position;
    for (uint32_t id : kIds)
        for (const auto& w : words) {
            SCOPED_TRACE(std::string(w.what) + " to " + std::to_string(id));
            const int32_t frames = v[5];
            Post(id, w.word);
            EXPECT_EQ(v[5], frames + 1) << "the module ran";
            EXPECT_EQ(record->health, 100.0f);
            EXPECT_EQ(enemy->position.x, at.x);
            EXPECT_EQ(enemy->position.z, at.z);
            EXPECT_EQ(record->stateMachine.channels[0].pending, -1);
            EXPECT_EQ(record->stations.count, 0);
            EXPECT_EQ(record->tactical.boxCount, 0);
        }
}

// What level code may read is taken as the record, whatever it holds: the
// bytes of an instance, a removed one's, its own image. A word in it that
// is no live instance counts as none, and nothing is followed further.
TEST_F(EnemyLevelCodeTest, ReadableRecordsOfAnyContentAreReadWithoutHarm) {
    const uint32_t readable[] = {Low(enemy), Low(removed), Low(EVENTMODULE_UnitImage(slot)) + 0x400};
    for (uint32_t id : kIds)
        for (uint32_t word : readable) {
            SCOPED_TRACE(std::to_string(id) + " with " + std::to_string(word));
            const int32_t frames = v[5];
            Post(id, word);
            EXPECT_EQ(v[5], frames + 1) << "the module ran and the game goes on";
        }
    // A contact record holds the physics step's pointers: level code's is
    // never followed.
    EXPECT_EQ(record->ragdoll.impulseCount, 0);
}

}  // namespace
