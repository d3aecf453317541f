// The demo hall's sound marker plays the looping wind stream once the
// player is near, and the pendulum creaks through its sound definitions;
// both reach the WAV output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "audio/effects/instance_sounds.h"
#include "audio/effects/sound_markers.h"
#include "camera/camera.h"
#include "core/loop/main_loop.h"
#include "platform/host/host.h"
#include "tests/anim/anim_test_kit.h"
#include "tests/audio/audio_test_kit.h"
#include "tools/audio/mul_writer.h"
#include "tools/demo/demo_data.h"
#include "tools/units/world_kit.h"

namespace {

class DemoSoundsTest : public animtest::AnimWorldTest {};

double Rms(const int16_t* frames, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t k = from; k < to; ++k) sum += double(frames[2 * k]) * double(frames[2 * k]);
    return std::sqrt(sum / double(to - from));
}

TEST_F(DemoSoundsTest, TheHallsWindAndThePendulumsCreakReachTheOutput) {
    TempFolder folder;
    const std::string path = folder / "demo.wav";
    audiotest::StartWavLayer(path);
    audiotest::SoundInfoScope info;
    g_mainLoop.state = MAINSTATE_PLAY;
    g_gameTracker.playState = PLAYSTATE_RUNNING;
    SOUND_ResetInstanceData();
    const WorldKit demo = DEMO_World();
    for (const ObjectDesc& o : demo.objects)
        if (o.name == "pendulum") kit.objects = {o};
    // The hall alone: its sound marker and the wind's record, without its
    // level code and intros.
    UnitDesc hall = demo.units[0];
    hall.eventModule.clear();
    hall.intros.clear();
    hall.objectIds.clear();
    kit.units = {hall};
    AddStreams({kDemoWindStream}, DEMO_Wind());
    ASSERT_NE(Start(), nullptr);
    StreamUnit* unit = LoadStart(kDemoStartUnit);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->data->soundMarkerCount, 1);
    UnitSoundMarker* marker = &unit->data->soundMarkers[0];
    ASSERT_NE(instance->soundData, nullptr);
    Instance player{};
    player.position = Vector(600.0f, 0.0f, 0.0f);
    g_gameTracker.playerInstance = &player;

    constexpr int kFrames = 120;
    std::set<int32_t> creaks;
    for (int frame = 0; frame < kFrames; ++frame) {
        SOUND_UpdateMarker(marker);
        SOUND_UpdateInstanceSounds(instance->soundData, instance->position, 0, instance);
        const SoundInstance& creak = instance->soundData->entries[SOUNDLIST_TRIGGERED][0];
        if (creak.record != kNoSoundRecord && SOUND_GetInstanceSoundRecord(creak.record)->handle)
            creaks.insert(SOUND_GetInstanceSoundRecord(creak.record)->handle);
        FILE_GetFileSystem()->WaitAll();
        SNDDRV_Update(2.0f);
    }
    const SoundInstance& wind = marker->soundData->entries[SOUNDLIST_LOOP][0];
    ASSERT_NE(wind.record, kNoSoundRecord);
    EXPECT_TRUE(SOUND_IsPlaying(SOUND_GetInstanceSoundRecord(wind.record)->handle));
    // The creak starts after 20 frames and again every 40: at frames 21, 61
    // and 101.
    EXPECT_EQ(creaks.size(), 3u);
    g_gameTracker.playerInstance = nullptr;
    SOUND_StopAll();
    STREAM_DumpAllExcept(0, 0);
    SOUND_Shutdown();
    const std::vector<uint8_t> bytes = ReadTestFile(path);
    ASSERT_GT(bytes.size(), 44u);
    const size_t frames = (bytes.size() - 44) / 4;
    ASSERT_EQ(frames, size_t(kFrames) * 1470u);
    const int16_t* pcm = reinterpret_cast<const int16_t*>(bytes.data() + 44);
    // The wind fills the last second.
    EXPECT_GT(Rms(pcm, frames - 44100, frames), 300.0);
}

}  // namespace
