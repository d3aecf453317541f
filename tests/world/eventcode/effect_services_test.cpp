// Level code's effect entry points and weather levels, directly and through
// the services table from a level-code module.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fx/cine_fx_calls.h"
#include "fx/effect_commands.h"
#include "fx/effect_primitives.h"
#include "fx/weather.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/units/world_test_kit.h"
#include "world/eventcode/event_module.h"
#include "world/game_tracker.h"
#include "world/units/object_tracker.h"

namespace {

using slotcall::InGameMemory;
using slotcall::Path;
using slotcall::SlotCaller;

// Log of the effect starts in call order, one line each. RecordStart appends, SetUp clears, and
// the tests compare the whole list, so a missing, extra or reordered start fails as surely as a
// wrong argument.
std::vector<std::string> s_starts;
// Who tells instances apart by address against s_host and s_attach, so both have to be set before
// an effect starts; an instance that is neither is recorded as "?".
Instance* s_host;
Instance* s_attach;
const char* Who(const Instance* i) {
    return i == nullptr ? "none" : i == s_host ? "host" : i == s_attach ? "attach" : "?";
}
ObjectData* s_object;

// Records the object effects started, and answers a primitive of its own.
EffectPrimitive s_started;
// Has the signature of the startObjectEffect hook and takes that entry's place in
// g_effectCommandCalls. Since a plain function pointer carries no state, it reports through the
// file's statics. An object equal to s_object is logged as "given" before the test for "own" is
// made. It returns a real primitive, so a caller can mark what it started; the cinematic test
// reads that mark back from s_started.
EffectPrimitive* RecordStart(Instance* i, ObjectData* o, int32_t row, int32_t segment, int32_t, int32_t, Instance* a,
                             bool birth) {
    char line[120];
    std::snprintf(line, sizeof line, "%s object %s row %d seg %d attach %s birth %d", Who(i),
                  o == s_object ? "given" : o == (i ? i->object : nullptr) ? "own" : "?", row, segment, Who(a), birth);
    s_starts.push_back(line);
    return &s_started;
}

class EffectServicesTest : public testing::WithParamInterface<Path>, public worldtest::WorldTest {
protected:
    // The hook table is copied from kEffectCommandCalls first, so all entries but
    // startObjectEffect keep their normal functions.
    void SetUp() override {
        call = SlotCaller(GetParam());
        calls = kEffectCommandCalls;
        calls.startObjectEffect = RecordStart;
        g_effectCommandCalls = calls;
        s_starts.clear();
        s_started = EffectPrimitive{};
        g_gameTracker.cinePlayback = nullptr;
        s_host = worldtest::Bare(1);
        s_attach = worldtest::Bare(1);
        // The copy is a member of the fixture and so has an address of its own. RecordStart can
        // therefore tell the object handed in by a test from the one the instance carries.
        other = *worldtest::BareObject();
        s_object = &other;
        // Takes the first free tracker entry and leaves those in use alone. Entering the object
        // there as loaded is what lets the effect calls accept it; TheChecksRefuseWhatIsNotTheirs
        // passes one that was not entered.
        for (ObjectTrackerEntry& entry : g_objectTracker)
            if (entry.state == OBJSTATE_FREE) {
                tracked = &entry;
                break;
            }
        ASSERT_NE(tracked, nullptr);
        tracked->data = &other;
        tracked->state = OBJSTATE_LOADED;
    }
    // These globals outlive the fixture. The tracker entry in particular points at the member
    // "other", so it must be emptied before the fixture is destroyed.
    void TearDown() override {
        *tracked = ObjectTrackerEntry{};
        g_effectCommandCalls = kEffectCommandCalls;
        g_gameTracker.cinePlayback = nullptr;
        g_gameTracker.playerInstance = nullptr;
        FX_SetRain(0);
        FX_SetSnow(0);
    }
    // A script command of type 5 (an object effect) with the row and segment.
    static ScriptEffectCommand* Script(uint16_t row, uint8_t segment) {
        // The command is put in the game's memory because a command lying elsewhere starts
        // nothing, as the last call of TheChecksRefuseWhatIsNotTheirs shows.
        return InGameMemory(ScriptEffectCommand{5, row, segment, 0, 0, 0});
    }
    SlotCaller call{Path::Native};
    EffectCommandCalls calls{};
    ObjectData other{};
    ObjectTrackerEntry* tracked = nullptr;
};

// Each TEST_P runs once per path, so an expectation has to hold both for the direct call and for
// the call through the module.
INSTANTIATE_TEST_SUITE_P(Paths, EffectServicesTest, testing::Values(Path::Native, Path::Module), slotcall::PathName);

using Lines = std::vector<std::string>;

TEST_P(EffectServicesTest, InstanceEffectsRunWithTheInstancesObject) {
    // Row 0x0102 has two different non-zero bytes: it must arrive as 258, where a cut to one byte
    // would give 2 and swapped bytes 513.
    call.Checked(26, FX_ScriptInstanceEffect, s_host, Script(0x0102, 3), s_attach, 1);
    call.Checked(26, FX_ScriptInstanceEffect, s_host, Script(7, 0), static_cast<Instance*>(nullptr), 0);
    EXPECT_EQ(s_starts, (Lines{"host object own row 258 seg 3 attach attach birth 1",
                               "host object own row 7 seg 0 attach none birth 0"}));
}

TEST_P(EffectServicesTest, CinematicEntryPointsRunOnlyDuringACinematicAndMarkTheirStarts) {
    call.Checked(27, FX_ScriptCinematicInstanceEffect, s_host, Script(1, 0), static_cast<Instance*>(nullptr), 0);
    call.Checked(194, FX_ScriptCinematicObjectEffect, s_host, s_object, Script(2, 0));
    EXPECT_TRUE(s_starts.empty());
    // Only a non-null cinePlayback is wanted here. The buffer is static and so starts zeroed.
    static uint8_t playing[64];
    g_gameTracker.cinePlayback = reinterpret_cast<CineSource*>(playing);
    call.Checked(27, FX_ScriptCinematicInstanceEffect, s_host, Script(1, 0), static_cast<Instance*>(nullptr), 0);
    EXPECT_TRUE(s_started.segmentId & kFxCineOwnedSegment);
    // Both starts get the same s_started back, so the mark of the first call is cleared; otherwise
    // the next check would pass without the second call setting it.
    s_started.segmentId = 0;
    call.Checked(194, FX_ScriptCinematicObjectEffect, s_host, s_object, Script(2, 0));
    EXPECT_TRUE(s_started.segmentId & kFxCineOwnedSegment);
    EXPECT_EQ(s_starts, (Lines{"host object own row 1 seg 0 attach none birth 0",
                               "host object given row 2 seg 0 attach none birth 0"}));
}

TEST_P(EffectServicesTest, ObjectAndPlayerEffectsTakeTheGivenObject) {
    call.Checked(193, FX_ScriptObjectEffect, s_host, s_object, Script(4, 1));
    call.Checked(129, FX_ScriptPlayerEffect, 0, s_object, Script(5, 0));  // no player: nothing
    g_gameTracker.playerInstance = s_host;
    // The instance comes from playerInstance, hence "host" in the record; the first argument, 77,
    // leaves no trace there.
    call.Checked(129, FX_ScriptPlayerEffect, 77, s_object, Script(6, 0));
    EXPECT_EQ(s_starts, (Lines{"host object given row 4 seg 1 attach none birth 0",
                               "host object given row 6 seg 0 attach none birth 0"}));
}

TEST_P(EffectServicesTest, TheChecksRefuseWhatIsNotTheirs) {
    // Has the same contents as a valid object but no tracker entry, so the refusal must come from
    // the lookup and not from the data.
    ObjectData unloaded = *worldtest::BareObject();
    Instance fake{};
    testing::internal::CaptureStderr();
    call.Checked(193, FX_ScriptObjectEffect, s_host, &unloaded, Script(4, 1));
    call.Checked(26, FX_ScriptInstanceEffect, &fake, Script(1, 0), static_cast<Instance*>(nullptr), 0);
    call.Checked(26, FX_ScriptInstanceEffect, s_host, Script(1, 0), &fake, 0);
    // A command outside level code's memory.
    static ScriptEffectCommand outside{5, 1, 0, 0, 0, 0};
    call.Checked(26, FX_ScriptInstanceEffect, s_host, &outside, static_cast<Instance*>(nullptr), 0);
    const std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(s_starts.empty());
    EXPECT_NE(warned.find("no loaded object"), std::string::npos) << warned;
}

TEST_P(EffectServicesTest, WeatherSlotsSetRainAndSnow) {
    call(50, FX_SetRain, 60);
    // The expected levels fit a scale of 1024 for 100: 60 * 1024 / 100 is 614.4, kept as 614, and
    // 50 gives 512.
    EXPECT_EQ(g_weather.rainLevel, 614);
    call(51, FX_SetSnow, 50);
    EXPECT_EQ(g_weather.snowLevel, 512);
    // Setting snow also put the rain level of 614 back to 0.
    EXPECT_EQ(g_weather.rainLevel, 0);
}

}  // namespace

namespace {

class WeatherProbeTest : public worldtest::WorldTest {
protected:
    void TearDown() override {
        g_effectCommandCalls = kEffectCommandCalls;
        g_gameTracker.playerInstance = nullptr;
        FX_SetRain(0);
    }
};

TEST_F(WeatherProbeTest, LevelCodeStartsAnObjectEffectAndRain) {
    UnitDesc u = worldtest::Unit("hall", 5);
    // The module belongs to the unit's description, so it has to be set before the unit is added
    // to the kit and loaded.
    u.eventModule = moduletest::ReadModuleFile("weather_probe");
    kit.units.push_back(u);
    Open();
    ASSERT_NE(LoadStart("hall"), nullptr);
    s_host = worldtest::Bare(5);
    // The statics keep their pointers from earlier tests, so the unused one is cleared.
    s_attach = nullptr;
    g_gameTracker.playerInstance = s_host;
    EffectCommandCalls calls = kEffectCommandCalls;
    calls.startObjectEffect = RecordStart;
    // The recorder goes in after the unit is loaded, so the log holds just what the event code
    // starts in the frames below.
    g_effectCommandCalls = calls;
    s_starts.clear();
    // Three frames run but one start is expected: the module must not start the effect again each
    // time its code runs.
    for (int frame = 0; frame < 3; ++frame) EVENT_RunUnitEventCode();
    EXPECT_EQ(s_starts, (Lines{"host object own row 1 seg 2 attach none birth 0"}));
    EXPECT_EQ(g_weather.rainLevel, 614);
}

}  // namespace
