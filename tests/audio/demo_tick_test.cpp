// The demo's pendulum, loaded as ./run loads it, ticks at the bottom of its
// swing: one tick per swing reaches the WAV output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "camera/camera.h"
#include "platform/host/host.h"
#include "tests/anim/anim_test_kit.h"
#include "tests/audio/audio_test_kit.h"
#include "tools/demo/demo_data.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/sound_stream_slots.h"

namespace {

class DemoTickTest : public animtest::AnimWorldTest {};

// Onsets: a loud sample after a quiet stretch (a tick dies to a twentieth
// within a frame of 1/30 s, so the next one stands out); the tick's own
// first cycle, rising to the loud sample, is not part of the stretch.
int CountOnsets(const int16_t* frames, size_t count, int loud, int quiet) {
    constexpr size_t kStretch = 300, kRise = 40;
    int onsets = 0;
    size_t lastOnset = 0;
    for (size_t k = 0; k < count; ++k) {
        if (std::abs(int(frames[2 * k])) <= loud || (onsets && k - lastOnset < kStretch)) continue;
        int before = 0;
        for (size_t j = k > kStretch ? k - kStretch : 0; j + kRise < k; ++j)
            before = std::max(before, std::abs(int(frames[2 * j])));
        if (before >= quiet) continue;
        ++onsets;
        lastOnset = k;
    }
    return onsets;
}

TEST_F(DemoTickTest, ThePendulumTicksOncePerSwing) {
    TempFolder folder;
    const std::string path = folder / "demo.wav";
    audiotest::StartWavLayer(path);
    audiotest::SoundInfoScope info;
    for (const ObjectDesc& o : DEMO_World().objects)
        if (o.name == "pendulum") kit.objects = {o};
    ASSERT_EQ(kit.objects.size(), 1u);
    Start();
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 60; ++frame) {
        instance->processHandler(instance, &g_gameTracker);
        INSTANCE_UpdateAllMatrices(instance);
        SNDDRV_Update(2.0f);
        HOST_FlushDebugOutput();  // the event lines, written at each frame's end
    }
    const std::string said = testing::internal::GetCapturedStderr();
    int swings = 0;
    for (size_t at = said.find("pendulum code 6 "); at != std::string::npos; at = said.find("pendulum code 6 ", at + 1))
        ++swings;
    SOUND_StopAll();
    INSTANCE_FreeAttachedSounds(instance);
    SOUND_Shutdown();
    const std::vector<uint8_t> bytes = ReadTestFile(path);
    ASSERT_GT(bytes.size(), 44u);
    const size_t frames = (bytes.size() - 44) / 4;
    EXPECT_EQ(frames, 60u * 1470u);
    EXPECT_GT(swings, 30);
    // Loud and quiet against the loudest sample, whatever level the tick has.
    const int16_t* left = reinterpret_cast<const int16_t*>(bytes.data() + 44);
    int peak = 0;
    for (size_t k = 0; k < frames; ++k) peak = std::max(peak, std::abs(int(left[2 * k])));
    ASSERT_GT(peak, 1000);
    EXPECT_EQ(CountOnsets(left, frames, peak / 2, peak / 6), swings);
}

}  // namespace
