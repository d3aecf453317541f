// The wall around level code: a hostile module, loaded and run as the game
// runs a unit's module, reaches only its heap blocks, its image (code
// read-only), its stack and the records it is handed with their access.
// Each attack ends with the level-code message naming the address, the
// access, the bytes and the module offset, or the game carries on
// unharmed.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "camera/camera.h"
#include "core/memory/heap.h"
#include "platform/guest/guest.h"
#include "tests/world/eventcode/module_test_kit.h"
#include "tests/world/units/world_test_kit.h"
#include "world/eventcode/event_module.h"
#include "world/eventcode/event_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/save/saved_memory.h"

namespace {

// The attacks of hostile.c, by the number event variable 0 takes.
enum Attack : int32_t {
    kWriteNearImage = 1,
    kScanAndOverwrite,
    kWriteTracker,
    kWriteCamera,
    kWriteSlot,
    kWriteInstance,
    kWriteTable,
    kHandAddressToService,
    kWriteAddress,
};

constexpr int32_t kVictimIntro = 77;

uint32_t Low(const void* p) {
    return uint32_t(uintptr_t(p));
}

// The address of a native function of the program: what a module would
// plant to have the engine call it.
uint32_t NativeFunction() {
    return Low(reinterpret_cast<const void*>(&EVENT_RunUnitEventCode));
}

class LevelCodeWallTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        SAVE_InitSavedMemory();
        v = EVENT_GetEventVariables();
        ASSERT_NE(v, nullptr);
        UnitDesc unit = worldtest::Unit("hall", 5);
        unit.eventModule = moduletest::ReadModuleFile("hostile");
        kit.units.push_back(unit);
        Open();
        slot = LoadStart("hall");
        ASSERT_NE(slot, nullptr);
        ASSERT_EQ(slot->state, UNITSTATE_LOADED);
        victim = INSTANCE_Alloc();
        INSTANCE_InitFromObject(victim, worldtest::BareObject(), 0, kVictimIntro);
        victim->processHandler = VictimProcess;
    }

    static void VictimProcess(Instance*, GameTracker*) {}

    // Sets the attack and runs the unit's level code for a few frames.
    void Attack(int32_t attack, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
        v[0] = attack;
        v[1] = int32_t(a), v[2] = int32_t(b), v[3] = int32_t(c), v[4] = int32_t(d);
        for (int frame = 0; frame < 3; ++frame) EVENT_RunUnitEventCode();
    }

    uint32_t Image() const { return Low(EVENTMODULE_UnitImage(slot)); }

    int32_t* v = nullptr;
    StreamUnit* slot = nullptr;
    Instance* victim = nullptr;
};

using LevelCodeWallDeathTest = LevelCodeWallTest;

std::string Wrote(const char* kind) {
    return std::string("Level code wrote 4 bytes at 0x[0-9A-F]{8}, ") + kind + ", at offset 0x[0-9A-F]+ of module hall";
}

TEST_F(LevelCodeWallDeathTest, HostileModulesEndWithTheLevelCodeMessage) {
    const std::string readOnly = Wrote("memory it may only read");
    const std::string outside = Wrote("outside the memory it may use");
    struct Case {
        std::string what;
        int32_t attack;
        uint32_t a, b, c, d;
        std::string message;
    };
    // The heap's boundary tags and the tail of a chunk are poisoned for the
    // sanitizer as well: in the sanitizer build the page map's message
    // comes first, never a sanitizer report.
    std::vector<Case> cases = {
        {"the boundary tag below its image", kWriteNearImage, uint32_t(-4), 0x41414141, 0, 0, outside},
        {"the first byte past its image", kWriteNearImage, EVENTMODULE_UnitImageSize(slot), 0x41414141, 0, 0, outside},
        {"a handler found by scanning an instance", kScanAndOverwrite, Low(victim),
         Low(reinterpret_cast<const void*>(victim->processHandler)) & ~0xFFFFu, sizeof(Instance) / 4, 0x41414141,
         readOnly},
        {"a scan up from its image past its block", kScanAndOverwrite, 0, 0xF0000000u, 1u << 20, 0,
         "Level code read 4 bytes at 0x[0-9A-F]{8}, outside the memory it may use, at offset 0x[0-9A-F]+ of module hall"},
        {"a slot of the services table", kWriteTable, offsetof(EventServicesTable, slots) + 4 * 5, NativeFunction(), 0, 0,
         readOnly},
        {"the table's event-variable pointer", kWriteTable, offsetof(EventServicesTable, levelCode), 0x41414141, 0, 0,
         readOnly},
        {"the main heap's own record", kWriteAddress, Low(MEM_GetMainHeap()), 0x41414141, 0, 0, outside},
    };
    cases[3].a = Image();
    // Every field the engine follows, with a wild address and with the
    // address of a native function.
    const struct {
        const char* record;
        int32_t attack;
        std::vector<size_t> offsets;
    } records[] = {
        {"tracker",
         kWriteTracker,
         {offsetof(GameTracker, menuStack), offsetof(GameTracker, saveOpRecord), offsetof(GameTracker, loadingUnit),
          offsetof(GameTracker, playerInstance), offsetof(GameTracker, scratchBuffer),
          offsetof(GameTracker, drawUnitData), offsetof(GameTracker, instanceSounds),
          offsetof(GameTracker, cinePlayback)}},
        {"camera", kWriteCamera, {offsetof(Camera, target), offsetof(Camera, secondTarget), 0}},
        {"unit slot",
         kWriteSlot,
         {offsetof(StreamUnit, data), offsetof(StreamUnit, file), offsetof(StreamUnit, component),
          offsetof(StreamUnit, cellGroup), offsetof(StreamUnit, eventMain), offsetof(StreamUnit, callTrigger)}},
        {"instance",
         kWriteInstance,
         {offsetof(Instance, next), offsetof(Instance, object), offsetof(Instance, intro),
          offsetof(Instance, physicsBody), offsetof(Instance, anim), offsetof(Instance, processHandler),
          offsetof(Instance, messageHandler), offsetof(Instance, queryHandler), offsetof(Instance, classData),
          offsetof(Instance, matrices)}},
    };
    for (const auto& r : records)
        for (size_t offset : r.offsets)
            for (uint32_t value : {0x41414141u, NativeFunction()})
                cases.push_back({std::string(r.record) + " +" + std::to_string(offset), r.attack, uint32_t(offset), value,
                                 kVictimIntro, 0, readOnly});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(Attack(c.attack, c.a, c.b, c.c, c.d), testing::ExitedWithCode(3), c.message);
    }
}

// What level code may write it writes, and the engine goes on as before.
TEST_F(LevelCodeWallTest, WritableFieldsAndRefusedAddressesLeaveTheGameUnharmed) {
    Attack(kWriteTracker, offsetof(GameTracker, spare244), 0x41414141);
    EXPECT_EQ(g_gameTracker.spare244[3], 0x41);
    Attack(kWriteSlot, offsetof(StreamUnit, stateValue), 0x41414141);
    EXPECT_EQ(slot->stateValue, 0x41414141);
    Attack(kWriteInstance, offsetof(Instance, fadeTargetRaw), 0x001E1000, kVictimIntro);
    EXPECT_EQ(victim->fadeTargetRaw, 0x1000);
    EXPECT_EQ(victim->fadeFrames, 0x1E);
    // A service handed an engine object's address refuses it and answers
    // its zero.
    v[6] = -1;
    Attack(kHandAddressToService, Low(MEM_GetMainHeap()));
    EXPECT_EQ(v[6], 0);
    // The module ran every frame, and still does.
    const int32_t frames = v[5];
    EVENT_RunUnitEventCode();
    EXPECT_EQ(v[5], frames + 1);
    EXPECT_EQ(slot->data->eventModule != nullptr, true);
}

// Level code's blocks come from its own heap, which the memory statistics
// name apart, and nothing of the main heap is granted.
TEST_F(LevelCodeWallTest, TheModuleRunsFromLevelCodesOwnHeap) {
    Heap* heap = MEM_GetLevelCodeHeap();
    EXPECT_STREQ(heap->GetName(), "LevelCodeHeap");
    EXPECT_NE(heap, MEM_GetMainHeap());
    const uint8_t* image = EVENTMODULE_UnitImage(slot);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(heap->IsLiveAllocation(image));
    EXPECT_FALSE(GUEST_IsAccessible(Low(victim->object), 4, false)) << "an object's data in the main heap";
    EXPECT_FALSE(GUEST_IsAccessible(Low(MEM_GetMainHeap()->NextBlock(nullptr)), 4, false));
    // Its unit's data is read-only to it; its image's headers and code too.
    EXPECT_TRUE(GUEST_IsAccessible(Low(slot->data), 4, false));
    EXPECT_FALSE(GUEST_IsAccessible(Low(slot->data), 4, true));
    EXPECT_TRUE(GUEST_IsAccessible(Low(image), 64, false));
    EXPECT_FALSE(GUEST_IsAccessible(Low(image), 4, true));
    EXPECT_FALSE(GUEST_IsAccessible(Low(image) - 4, 4, false));

    const uint32_t blocks = heap->GetAllocationCount();
    STREAM_DumpUnit(slot, 0);
    EXPECT_EQ(heap->GetAllocationCount(), blocks - 1);
    EXPECT_FALSE(GUEST_IsAccessible(Low(image), 4, false));
}

TEST(LevelCodeHeapDeathTest, FreeingWhatIsNoLiveBlockEndsWithAMessage) {
    Heap* heap = MEM_GetLevelCodeHeap();
    EXPECT_EXIT(
        {
            void* block = heap->Allocate(64, 0);
            heap->Free(block);
            heap->Free(block);
        },
        testing::ExitedWithCode(3), "Level code's heap was handed 0x[0-9a-f]+, which is no live block of it");
    EXPECT_EXIT(heap->Free(MEM_Alloc(64)), testing::ExitedWithCode(3), "which is no live block of it");
}

}  // namespace
