// Level code's value fades: three heights moved over a number of frames, a
// second fade on the same record replacing the first, both channels in one
// frame, the shifts of the unit code, the level reset, the wave-table mode,
// and the same calls through the services table.
#include "world/eventcode/value_fades.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/units/world_test_kit.h"
#include "world/units/unit_animation.h"

namespace {

using slotcall::Path;
using slotcall::SlotCaller;
using slotcall::Word;

class ValueFadesTest : public worldtest::WorldTest {
protected:
    ValueFadesTest() {
        EVENT_ResetValueFadeState();
        g_gameTracker.timeMult = 1.0f;
    }
    ~ValueFadesTest() override { EVENT_ResetValueFadeState(); }

    static void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) EVENT_UpdateValueFades();
    }

    // Level code hands its own records.
    ValueFadeHeights& a = *slotcall::InGameMemory(ValueFadeHeights{5.0f, 100.0f});
    ValueFadeMarkedHeight& b = *slotcall::InGameMemory(ValueFadeMarkedHeight{0x10, 50.0f});
};

TEST_F(ValueFadesTest, AFadeMovesThreeHeightsToItsTarget) {
    EVENT_StartValueFade(&a, &b, 200, 10);
    EXPECT_EQ(EVENT_GetValueFadeFlags(0), 3);
    EXPECT_TRUE(EVENT_AnyValueFadeActive());
    for (int32_t frame = 1; frame <= 10; ++frame) {
        EVENT_UpdateValueFades();
        const float g = 100.0f * float(frame) / 10.0f;
        EXPECT_FLOAT_EQ(a.first, 5.0f + g) << frame;
        EXPECT_FLOAT_EQ(a.second, 100.0f + g) << frame;
        EXPECT_FLOAT_EQ(b.value, 50.0f + g) << frame;
    }
    EXPECT_EQ(b.flags, 0x11u);
    EXPECT_EQ(a.second, 200.0f);
    EXPECT_EQ(EVENT_GetValueFadeFlags(0), 0);
    EXPECT_FALSE(EVENT_AnyValueFadeActive());
    Frames(3);
    EXPECT_EQ(a.second, 200.0f);
}

TEST_F(ValueFadesTest, LongFramesStopExactlyAtTheTarget) {
    g_gameTracker.timeMult = 4.0f;
    EVENT_StartValueFade(&a, nullptr, 40, 10);
    Frames(2);
    EXPECT_FLOAT_EQ(a.second, 100.0f - 60.0f * 0.8f);
    EVENT_UpdateValueFades();
    EXPECT_EQ(a.second, 40.0f);
    EXPECT_EQ(a.first, -55.0f);
    EXPECT_FALSE(EVENT_AnyValueFadeActive());
    // Without a second record only the first moves.
    EXPECT_EQ(b.value, 50.0f);
    EXPECT_EQ(b.flags, 0x10u);
}

// Frames of 0 would divide by zero: the heights reach the target at the
// next update instead of becoming not-a-number.
TEST_F(ValueFadesTest, AFadeWithoutFramesArrivesAtOnce) {
    for (int32_t frames : {0, -5}) {
        a = {5.0f, 100.0f};
        EVENT_StartValueFade(&a, &b, 30, frames);
        EVENT_UpdateValueFades();
        EXPECT_EQ(a.first, -65.0f) << frames;
        EXPECT_EQ(a.second, 30.0f) << frames;
        EXPECT_FALSE(std::isnan(b.value)) << frames;
        EXPECT_FALSE(EVENT_AnyValueFadeActive()) << frames;
    }
}

TEST_F(ValueFadesTest, ASecondFadeOnTheSameRecordReplacesTheFirst) {
    EVENT_StartValueFade(&a, &b, 200, 10);
    Frames(5);
    ASSERT_EQ(a.second, 150.0f);
    EVENT_StartValueFade(&a, &b, 0, 3);
    EXPECT_EQ(EVENT_GetValueFadeFlags(0), 3);
    EXPECT_EQ(EVENT_GetValueFadeFlags(1), 0);
    Frames(3);
    // From where the first left it, in three frames.
    EXPECT_EQ(a.second, 0.0f);
    EXPECT_EQ(a.first, 55.0f - 150.0f);
    Frames(10);
    EXPECT_EQ(a.second, 0.0f);
}

TEST_F(ValueFadesTest, BothChannelsRunInOneFrameAndAThirdFadeWaits) {
    ValueFadeHeights& other = *slotcall::InGameMemory(ValueFadeHeights{0.0f, 0.0f});
    ValueFadeHeights& third = *slotcall::InGameMemory(ValueFadeHeights{1.0f, 1.0f});
    EVENT_StartValueFade(&a, &b, 200, 4);
    EVENT_StartValueFade(&other, nullptr, 8, 2);
    EVENT_StartValueFade(&third, nullptr, 9, 1);
    EXPECT_EQ(EVENT_GetValueFadeFlags(1), 1);
    EVENT_UpdateValueFades();
    EXPECT_EQ(a.second, 125.0f);
    EXPECT_EQ(other.second, 4.0f);
    EXPECT_EQ(third.second, 1.0f);
    EVENT_UpdateValueFades();
    EXPECT_EQ(other.second, 8.0f);
    EXPECT_TRUE(EVENT_AnyValueFadeActive());
    Frames(2);
    EXPECT_EQ(a.second, 200.0f);
    EXPECT_FALSE(EVENT_AnyValueFadeActive());
}

// The unit code moves a fade's second record: the fade's heights keep their
// place relative to the move.
TEST_F(ValueFadesTest, MovedRecordsCarryTheirFadesAlong) {
    ValueFadeMarkedHeight& elsewhere = *slotcall::InGameMemory(ValueFadeMarkedHeight{0, 0.0f});
    EVENT_StartValueFade(&a, &b, 200, 10);
    EVENT_AdjustValueFade(&elsewhere, Vector(0.0f, 0.0f, 1000.0f));
    EVENT_AdjustValueFade(&b, Vector(7.0f, 7.0f, 30.0f));
    EVENT_UpdateValueFades();
    EXPECT_EQ(a.first, 5.0f + 30.0f + 10.0f);
    EXPECT_EQ(b.value, 50.0f + 30.0f + 10.0f);
    EXPECT_EQ(a.second, 110.0f);

    // A unit that moves carries the fades whose second record lies in its
    // data.
    kit.units = {worldtest::Unit("pool", 4)};
    kit.rows = {{}, {}, {}, {}, {"pool", {}}};
    Open();
    StreamUnit* pool = LoadStart("pool");
    ValueFadeMarkedHeight* inUnit = reinterpret_cast<ValueFadeMarkedHeight*>(&pool->data->height);
    EVENT_ResetValueFadeState();
    a = {5.0f, 100.0f};
    const float height = inUnit->value;
    EVENT_StartValueFade(&a, inUnit, 200, 10);
    EVENT_MoveUnitFades(3, 500.0f);  // another unit
    EVENT_MoveUnitFades(4, -20.0f);
    EVENT_UpdateValueFades();
    EXPECT_EQ(a.first, 5.0f - 20.0f + 10.0f);
    EXPECT_EQ(inUnit->value, height - 20.0f + 10.0f);
}

// The level reset stops the fades: their records go with the level, and a
// fade started in the next level must not move them.
TEST_F(ValueFadesTest, TheLevelResetStopsEveryFade) {
    EVENT_StartValueFade(&a, &b, 200, 10);
    EVENT_UpdateValueFades();
    EVENT_ResetValueFadeState();
    const ValueFadeHeights left = a;
    ValueFadeHeights& next = *slotcall::InGameMemory(ValueFadeHeights{0.0f, 0.0f});
    EVENT_StartValueFade(&next, nullptr, 10, 10);
    EXPECT_EQ(EVENT_GetValueFadeFlags(0), 1);  // the first channel is free again
    Frames(10);
    EXPECT_EQ(next.second, 10.0f);
    EXPECT_EQ(a.first, left.first);
    EXPECT_EQ(a.second, left.second);
}

TEST_F(ValueFadesTest, RecordsOutsideTheGamesMemoryAreRefused) {
    auto* high = reinterpret_cast<ValueFadeHeights*>(uintptr_t(0x7FFFFFFF00ull));
    auto* highB = reinterpret_cast<ValueFadeMarkedHeight*>(uintptr_t(0x7FFFFFFF00ull));
    testing::internal::CaptureStderr();
    EVENT_StartValueFade(high, nullptr, 1, 1);
    EVENT_StartValueFade(nullptr, nullptr, 1, 1);
    EVENT_StartValueFade(&a, highB, 1, 1);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(EVENT_AnyValueFadeActive());
    EXPECT_NE(warnings.find("WARNING: EVENT_StartValueFade was handed"), std::string::npos) << warnings;
}

TEST_F(ValueFadesTest, TheWaveModeAndItsRestart) {
    g_waveTable.mode = 0;
    g_waveTable.counter = 77;
    EVENT_SetWaveMode(123, 8);
    EXPECT_EQ(g_waveTable.mode, 8);
    EXPECT_EQ(g_waveTable.counter, 77);
    EVENT_SetWaveMode(0, 2);
    EXPECT_EQ(g_waveTable.mode, 2);
    EXPECT_EQ(g_waveTable.counter, 0);
    g_waveTable.counter = 12;
    // The level reset leaves the counter running.
    EVENT_ResetValueFadeState();
    EXPECT_EQ(g_waveTable.mode, 0);
    EXPECT_EQ(g_waveTable.counter, 12);
}

TEST_F(ValueFadesTest, LevelCodeGetsTheSameFadesThroughTheTable) {
    SlotCaller call(Path::Module);
    const auto run = [&](bool throughTable) {
        EVENT_ResetValueFadeState();
        a = {5.0f, 100.0f};
        b = {0x10, 50.0f};
        ValueFadeHeights other{0.0f, 0.0f};
        if (throughTable) {
            call(105, EVENT_StartValueFade, &a, &b, 200, 10);
            call(105, EVENT_StartValueFade, &other, nullptr, -8, 4);
            call(104, EVENT_SetWaveMode, 0, 2);
        } else {
            EVENT_StartValueFade(&a, &b, 200, 10);
            EVENT_StartValueFade(&other, nullptr, -8, 4);
            EVENT_SetWaveMode(0, 2);
        }
        Frames(3);
        return std::vector<float>{
            a.first, a.second, b.value, float(b.flags), other.first, other.second, float(g_waveTable.mode)};
    };
    const std::vector<float> native = run(false);
    EXPECT_EQ(native, run(true));
    EXPECT_EQ(native[1], 130.0f);
}

}  // namespace
