// Thunder beside level code's sound streams: a stream level code plays
// keeps the slot (the clap is silent), one that is only held halves the
// thunder's volume, and a clap waits while the last one still sounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/stream/multiplex_stream.h"
#include "core/loop/main_loop.h"
#include "fx/effect_manager.h"
#include "fx/weather.h"
#include "tests/audio/stream/stream_test_kit.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/units/world_test_kit.h"
#include "world/eventcode/sound_stream_services.h"
#include "world/units/unit_format.h"

namespace {

class ThunderStreamTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        EVENT_StopAllSoundStreams();
        g_mainLoop.soundOff = 0;
        g_gameTracker.timeMult = 1.0f;
        std::vector<std::string> names = {"boom"};
        for (int n = 1; n <= 15; ++n) {
            char name[32];
            snprintf(name, sizeof name, "ambience\\thndr%.3d", n);
            names.push_back(name);
        }
        AddStreams(names);
        OpenArchive();
        FX_Init();
        FX_Update();  // a whole frame passes: the clock the thunder timer runs by
        FX_SetRain(50);
        unit = StreamUnitData{};
        g_weather.playerUnit = &unit;
    }
    void TearDown() override {
        FX_ResetAll();
        EVENT_StopAllSoundStreams();
        FILE_GetFileSystem()->WaitAll();
    }
    // The timer runs out and the rain step runs once.
    static void ClapDue() {
        g_weather.thunderTimer = 0;
        FX_UpdateThunder();
    }
    static float ThunderGain() { return g_weather.thunderStream->channels[0].gainLeft; }

    StreamUnitData unit;
};

TEST_F(ThunderStreamTest, LevelCodesStreamKeepsTheSlotOrHalvesTheThunder) {
    const float full = float(int32_t(0.6f * 32767.0f)) / 32767.0f;
    const float half = float(int32_t(0.3f * 32767.0f)) / 32767.0f;

    // Playing: the clap comes (its flash and its timer) without a stream.
    const int32_t id = EVENT_CreateSoundStreamDefault(slotcall::InGameMemory("boom"), 0);
    ASSERT_NE(id, 0);
    EVENT_PlaySoundStream(id);
    FILE_GetFileSystem()->WaitAll();
    ASSERT_TRUE(EVENT_GetSoundStreamObject(id)->IsActive());
    g_weather.flashPattern = 0;
    ClapDue();
    EXPECT_EQ(g_weather.thunderStream, nullptr);
    EXPECT_GE(g_weather.flashPattern, 1);
    EXPECT_GT(g_weather.thunderTimer, 0);

    // Held but stopped: the thunder sounds at half its volume.
    EVENT_GetSoundStreamObject(id)->Stop();
    ASSERT_FALSE(EVENT_GetSoundStreamObject(id)->IsActive());
    ASSERT_TRUE(EVENT_AnySoundStream());
    ClapDue();
    ASSERT_NE(g_weather.thunderStream, nullptr);
    EXPECT_EQ(ThunderGain(), half);
    EXPECT_TRUE(audiotest::StreamStarted(g_weather.thunderStream));

    // While that clap sounds the next one waits, its timer still running down.
    MultiplexStream* sounding = g_weather.thunderStream;
    g_weather.thunderTimer = 0;
    const int32_t frames = FX_GetWholeTicks();
    ASSERT_GT(frames, 0);
    FX_UpdateThunder();
    EXPECT_EQ(g_weather.thunderStream, sounding);
    EXPECT_EQ(g_weather.thunderTimer, -frames);

    // Level code's stream gone and the clap over: full volume.
    EVENT_DestroySoundStream(id);
    sounding->Stop();
    FX_ReleaseFinishedThunderStream();
    ASSERT_EQ(g_weather.thunderStream, nullptr);
    ASSERT_FALSE(EVENT_AnySoundStream());
    FILE_GetFileSystem()->WaitAll();  // a busy file system also holds a clap back
    ClapDue();
    ASSERT_NE(g_weather.thunderStream, nullptr);
    EXPECT_EQ(ThunderGain(), full);
}

}  // namespace
