// Level code in loaded units: modules relocated at the unit's load, run each
// frame in slot order with their difficulty defaults, posting to instances
// through the table, and their triggers.
#include <gtest/gtest.h>

#include "core/game_variables.h"
#include "tests/world/eventcode/module_test_kit.h"
#include "tests/world/units/world_test_kit.h"
#include "world/eventcode/event_module.h"
#include "world/eventcode/event_services.h"
#include "world/game_tracker.h"
#include "world/messages/message_payloads.h"
#include "world/save/saved_memory.h"
#include "world/messages/message_catalogue.h"

namespace {

using worldtest::Unit;

uint32_t s_receivedCode, s_receivedPayload;
int s_received;

uint64_t RecordMessage(Instance*, uint32_t code, uint32_t payload) {
    ++s_received;
    s_receivedCode = code;
    s_receivedPayload = payload;
    return 0x5151;
}

class LevelCodeTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        SAVE_InitSavedMemory();
        v = EVENT_GetEventVariables();
        ASSERT_NE(v, nullptr);
        level = moduletest::ReadModuleFile("level");
        s_received = 0;
        GAMEVAR_Set(GV_DIFFICULTY, 1.0f, false);
    }
    void TearDown() override { GAMEVAR_Set(GV_DIFFICULTY, 1.0f, false); }

    UnitDesc LevelUnit(const std::string& name, int32_t id) {
        UnitDesc u = Unit(name, id);
        u.eventModule = level;
        return u;
    }

    int32_t* v = nullptr;
    std::vector<uint8_t> level;
};

TEST_F(LevelCodeTest, TenUnitsRunInSlotOrderAndSeeEachOthersWrites) {
    for (int i = 0; i < kStreamUnitCount; ++i) kit.units.push_back(LevelUnit("u" + std::to_string(i), 20 + i));
    Open();
    for (int i = 0; i < kStreamUnitCount; ++i) ASSERT_NE(STREAM_RequestUnit(("u" + std::to_string(i)).c_str()), nullptr);
    PumpUntilIdle();
    ASSERT_EQ(LiveSlots(), kStreamUnitCount);

    EVENT_RunUnitEventCode();
    EXPECT_EQ(v[100], kStreamUnitCount);
    for (int s = 0; s < kStreamUnitCount; ++s) {
        const StreamUnit& slot = g_streamUnits[s];
        ASSERT_EQ(slot.state, UNITSTATE_LOADED);
        EXPECT_EQ(v[101 + s], slot.unitId) << "run " << s;
        EXPECT_EQ(v[200 + slot.unitId], s) << "unit " << slot.unitId;
        // Each module was told where it lies.
        EXPECT_NE(slot.eventMain, 0u);
    }
    EXPECT_EQ(v[20], kStreamUnitCount);
}

TEST_F(LevelCodeTest, AModulePostsToAnInstanceThroughTheTable) {
    kit.units.push_back(LevelUnit("hall", 5));
    Open();
    StreamUnit* slot = LoadStart("hall");
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->state, UNITSTATE_LOADED);

    Instance* target = INSTANCE_Alloc();
    INSTANCE_InitFromObject(target, worldtest::BareObject(), 0, 77);
    target->messageHandler = RecordMessage;
    v[10] = 77;
    v[11] = int32_t(kMsgPlaybackRate.code);  // a value, which level code may post as it likes
    v[12] = 99;
    EVENT_RunUnitEventCode();
    EXPECT_EQ(s_received, 1);
    EXPECT_EQ(s_receivedCode, kMsgPlaybackRate.code);
    EXPECT_EQ(s_receivedPayload, 99u);
    EXPECT_EQ(v[13], 0x5151);
    EXPECT_EQ(v[20], 1);
    // EventRelocate was given the address of the image it runs from: a copy
    // in level code's heap, not the unit's data.
    ASSERT_NE(EVENTMODULE_UnitImage(slot), nullptr);
    EXPECT_EQ(uint32_t(v[21]), PTR32_Address(EVENTMODULE_UnitImage(slot)));
    EXPECT_NE(EVENTMODULE_UnitImage(slot), slot->data->eventModule);

    // A unit that is not loaded runs nothing.
    slot->state = UNITSTATE_DUMPED;
    EVENT_RunUnitEventCode();
    slot->state = UNITSTATE_LOADED;
    EXPECT_EQ(v[20], 1);
}

TEST_F(LevelCodeTest, DifficultyDefaultsAreWrittenBeforeEachRun) {
    UnitDesc unit = LevelUnit("hall", 3);
    const auto entry = [](uint16_t variable, int32_t normal, int32_t easiest, int32_t hardest) {
        UnitDifficultyDefault e{};
        e.variable = variable, e.normal = normal, e.easiest = easiest, e.hardest = hardest;
        return e;
    };
    unit.difficultyDefaults = {entry(43, 100, 0, 300), entry(44, 5, 6, 7)};
    kit.units.push_back(unit);
    Open();
    ASSERT_NE(LoadStart("hall"), nullptr);
    const struct {
        float difficulty;
        int32_t variable43, variable44;
    } cases[] = {{0.0f, 100, 6}, {1.0f, 100, 5}, {2.0f, 300, 7}, {3.0f, 100, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.difficulty);
        GAMEVAR_Set(GV_DIFFICULTY, c.difficulty, false);
        v[43] = v[44] = -1;
        EVENT_RunUnitEventCode();
        EXPECT_EQ(v[43], c.variable43);  // the module read it (v[30]) after the defaults were written
        EXPECT_EQ(v[30], c.variable43);
        EXPECT_EQ(v[44], c.variable44);
    }
}

TEST_F(LevelCodeTest, TriggersOfLoadedUnits) {
    kit.units.push_back(LevelUnit("hall", 4));
    kit.units.push_back(Unit("plain", 6));
    Open();
    ASSERT_NE(LoadStart("hall"), nullptr);
    ASSERT_NE(STREAM_RequestUnit("plain"), nullptr);
    PumpUntilIdle();
    EXPECT_EQ(EVENT_IsUnitTriggerActive(4, 3), 0);
    EXPECT_EQ(EVENT_CallUnitTrigger(4, 3), 30);
    EXPECT_EQ(EVENT_IsUnitTriggerActive(4, 3), 1);
    EXPECT_EQ(EVENT_IsUnitTriggerActive(4, 2), 0);
    // No module, no such unit: nothing runs.
    const StreamUnit* plain = STREAM_FindUnit(6);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->eventMain, 0u);
    EXPECT_EQ(EVENT_CallUnitTrigger(6, 3), 0);
    EXPECT_EQ(EVENT_CallUnitTrigger(99, 3), 0);
    EXPECT_EQ(EVENT_IsUnitTriggerActive(99, 3), 0);
}

TEST_F(LevelCodeTest, DifficultyDefaultsOutsideTheirSectionOrTheEventVariablesAreBadData) {
    struct Case {
        const char* what;
        uint16_t variable;
        // Where the list is moved: bytes added to its pointer, or (when
        // negative) bytes before the end of its section.
        int32_t move;
        const char* message;
    };
    const Case cases[] = {
        {"a variable past the event variables", 2800, 0,
         "Bad data in unit bad: difficulty default 0 names event variable 2800"},
        {"a misaligned list", 5, 2, "Bad data in unit bad: difficulty defaults are misaligned"},
        {"a list past its section", 5, -8,
         "Bad data in unit bad: difficulty defaults run past the end of their section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                UnitDesc unit = LevelUnit("bad", 1);
                UnitDifficultyDefault entry{};
                entry.variable = c.variable;
                unit.difficultyDefaults.push_back(entry);
                AddUnit(unit, [&](UnitFile& file) {
                    ResourceSection& section = file.Section();
                    const uint32_t at = file.settings + kSettingsDifficultyList;
                    const uint32_t end = uint32_t(section.data.size());
                    section.PutWord(at, c.move >= 0 ? section.GetWord(at) + uint32_t(c.move) : end - uint32_t(-c.move));
                });
                Open();
                LoadStart("bad");
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

TEST_F(LevelCodeTest, TheLevelResetStoresTheCameraAgainAndAnswersZero) {
    g_eventServicesTable.camera = nullptr;
    EXPECT_EQ(EVENT_ResetLevelState(), 0);
    EXPECT_EQ(g_eventServicesTable.camera.Get(), &g_camera);
}

}  // namespace

namespace {

// The demo hall's level code pushes the instance of intro 4 up and towards
// −y (the z axis turned 0.5 rad about x) with 1000, first after 3 s of game
// time (90 frames of 1/30 s), then every 5 s, counted in game time; every
// 10 s it moves the charge (intro 7) 40 below it for a radial push (which
// needs the game world, absent here).
std::vector<std::pair<int, Vector>> s_pushes;
int s_frame;
uint64_t RecordPush(Instance*, uint32_t code, uint32_t payload) {
    if (code == 0x800083)
        if (const MessageScratch* scratch = MSG_ScratchOf(payload)) s_pushes.push_back({s_frame, scratch->vecA});
    return 0;
}

TEST_F(LevelCodeTest, TheDemoHallPushesTheCrateEveryFiveSecondsOfGameTimeAndBlastsEveryTen) {
    UnitDesc hall = Unit("hall", 5);
    hall.eventModule = moduletest::ReadModuleFile("demo_hall");
    kit.units = {hall};
    Open();
    ASSERT_NE(LoadStart("hall"), nullptr);
    Instance* crate = INSTANCE_Alloc();
    INSTANCE_InitFromObject(crate, worldtest::BareObject(), 0, 4);
    crate->messageHandler = RecordPush;
    crate->position = Vector(100.0f, 200.0f, 50.0f);
    // The charge goes 40 below the crate every 10 s, first at frame 300.
    Instance* charge = INSTANCE_Alloc();
    INSTANCE_InitFromObject(charge, worldtest::BareObject(), 0, 7);
    std::vector<int> chargeMoved;
    s_pushes.clear();
    // Whole frames: 90, 240, 390 (game time 400, the next push due at 540);
    // half frames: 280 of them reach 540 (due at 690); one frame of 400
    // passes 690 and 840 but pushes once, and the next is due at 990.
    struct Phase {
        float frameTime;
        int frames;
    };
    const float saved = g_gameTracker.timeMult;
    s_frame = 0;
    for (const Phase& phase : {Phase{1.0f, 400}, Phase{0.5f, 300}, Phase{400.0f, 1}, Phase{1.0f, 1}}) {
        g_gameTracker.timeMult = phase.frameTime;
        for (int f = 0; f < phase.frames; ++f) {
            ++s_frame;
            charge->position = Vector(0.0f, 0.0f, 0.0f);
            EVENT_RunUnitEventCode();
            if (charge->position.z != 0.0f) {
                chargeMoved.push_back(s_frame);
                EXPECT_EQ(charge->position.x, 100.0f);
                EXPECT_EQ(charge->position.y, 200.0f);
                EXPECT_EQ(charge->position.z, 10.0f);
            }
        }
    }
    g_gameTracker.timeMult = saved;
    EXPECT_EQ(chargeMoved, (std::vector<int>{300, 701}));
    const std::vector<int> expected = {90, 240, 390, 680, 701};
    ASSERT_EQ(s_pushes.size(), expected.size());
    for (size_t i = 0; i < s_pushes.size(); ++i) {
        EXPECT_EQ(s_pushes[i].first, expected[i]);
        EXPECT_NEAR(s_pushes[i].second.x, 0.0f, 1e-3f);
        EXPECT_NEAR(s_pushes[i].second.y, -1000.0f * sinf(0.5f), 1e-2f);
        EXPECT_NEAR(s_pushes[i].second.z, 1000.0f * cosf(0.5f), 1e-2f);
    }
}

}  // namespace
