// Streams and music on the kit's own threads (SDL's dummy audio driver):
// a looping stream and a sequence play for a second while the game thread
// takes, plays and gives back channels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/driver/sound_driver.h"
#include "audio/music/music.h"
#include "audio/music/music_sequencer.h"
#include "audio/sound.h"
#include "audio/stream/multiplex_stream.h"
#include "core/files/file_loader.h"
#include "tests/audio/audio_test_kit.h"
#include "tools/audio/mul_writer.h"
#include "tools/audio/music_writer.h"

namespace {

// Mixing runs beside the game thread for one second, fed by a two-channel looping stream and a
// small music bank written to a temporary folder. Meanwhile the loop pumps file reads, updates
// driver and music, and passes one short sample through a driver channel. The checks then ask that
// stream, sequence and short plays all made progress. File system, data prefix and stream folders
// are global, so they are swapped first and put back last.
TEST(AudioThreads, AStreamAndASequencePlayBesideTheGameThread) {
    // Both variables must be set before SOUND_Init; they are cleared right after it so later tests
    // in this process do not inherit them.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("HALCYRA_AUDIO", "sdl", 1);
    SOUND_Init();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("HALCYRA_AUDIO");
    {
        audiotest::SoundInfoScope info;
        TempFolder folder;
        FileLoader loader(HOST_CreateFileDevice(folder.Path().c_str()));
        FileSystem* previous = FILE_GetFileSystem();
        FILE_SetFileSystem(&loader);
        // Copied before the prefix is replaced, so restoring it does not depend on the returned
        // pointer's storage.
        char prefix[64];
        snprintf(prefix, sizeof prefix, "%s", FILE_GetDataPrefix());
        FILE_SetDataPrefix("");
        MUL_SetFolders("sndstrm\\", "");

        const std::vector<uint8_t> block = AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(300.0f, 64 * 32, 22050, 0.3f));
        MulDesc d;
        d.loopStart = 0;
        d.adpcm.assign(2, {});
        // Blocks decode on their own, so copies can simply be joined: 20 times 2048 samples gives
        // each channel 40960.
        for (int i = 0; i < 20; ++i)
            for (std::vector<uint8_t>& a : d.adpcm) a.insert(a.end(), block.begin(), block.end());
        WriteTestFile(folder / "sndstrm/loop.mul", AUDIOKIT_MulFile(d));
        MusicBankDesc m;
        m.sequences = {
            {1, 200000, 96, "0 meta 46 0; 0 on 0 60 100; 24 off 0 60; 0 on 0 67 100; 24 off 0 67; 0 meta 47"}};
        m.samples = {{AUDIOKIT_Tone(441.0f, 64 * 20, 22050, 0.5f), 22050, 69, 0, 64 * 20}};
        m.instruments = {{AUDIOKIT_MusicZone(0, 0.05f)}};
        m.presets = {{0, 0, {{0, 127, 0, 127, 0, 0}}}};
        const MusicFiles f = AUDIOKIT_MusicFiles(m);
        WriteTestFile(folder / "music/tune.mus", f.bank);
        WriteTestFile(folder / "music/tune.sam", f.samples);

        MultiplexStream* stream = MultiplexStream::CreateSoundStream("loop");
        ASSERT_NE(stream, nullptr);
        // Asked for before the file is read: playing begins once the loop's pumping has let the
        // reads complete.
        stream->Start();
        MUSIC_Play(0, "tune", 0, 0);
        DriverSample* sample = SNDDRV_CreateSample(block.data(), uint32_t(block.size()), 0, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        int played = 0;
        while (std::chrono::steady_clock::now() < end) {
            loader.Pump();
            SNDDRV_Update(0.0f);
            MUSIC_Update();
            // A negative result means no channel was free, and that pass plays nothing.
            const int32_t ch = SNDDRV_AllocChannel(kSoundAnyChannel, 100, [](int32_t) {});
            if (ch >= 0) {
                SNDDRV_SetSample(ch, sample);
                SNDDRV_SetFrequency(ch, 22050.0f);
                played += SNDDRV_PlayChannel(ch);
                SNDDRV_StopChannel(ch);
                SNDDRV_ReleaseChannel(ch);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_GT(played, 0);
        EXPECT_EQ(stream->state, MULSTATE_PLAYING);
        EXPECT_TRUE(stream->IsActive()) << "a loop plays on";
        EXPECT_GT(stream->PositionSamples(), 0u) << "the stream thread filled it";
        const MusicState* state = MUSIC_GetPlayerState(0);
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(state->active && !state->ended);
        EXPECT_GT(SNDKIT_GetMixedFrames(), 0u);
        stream->Release();
        MUSIC_StopAll();
        SNDDRV_FreeSample(sample);
        // A stream released during a read lives until that read completes, so reads must finish
        // while the loader still exists.
        loader.WaitAll();
        MUL_SetFolders("", "");
        FILE_SetDataPrefix(prefix);
        FILE_SetFileSystem(previous);
    }
    // The inner scope has already destroyed the loader and sound info.
    SOUND_Shutdown();
}

}  // namespace
