// Multiplexed stream files: the input is a ".mul" file, opened through the
// file loader, its header and chunks read and parsed, and played with its
// fills on the null output.
#include "audio/sound.h"
#include "audio/stream/multiplex_stream.h"
#include "platform/host/sound_kit.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/audio/audio_kit.h"
#include "tools/audio/mul_writer.h"
#include "tools/cine/cine_writer.h"

void FUZZ_Start() {
    SOUND_Init();
    MultiplexStream::Init();
    FUZZ_UseMemoryFiles();
    // With both folders empty, the stream name "fuzz" leads to the "fuzz.mul" that each run
    // stores.
    MUL_SetFolders("", "");
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_PutFile("fuzz.mul", data, size);
    MultiplexStream* stream = MultiplexStream::CreateSoundStream("fuzz");
    if (!stream) return;
    stream->Start();
    // Room for 2048 frames of two 16-bit samples; the 24 rounds below render 49152 frames in all.
    int16_t out[2 * 2048];
    for (int i = 0; i < 24; ++i) {
        // File reads are pumped first so that the service step can work on data that has arrived
        // before the output is rendered.
        FUZZ_PumpFiles();
        MultiplexStream::Service();
        SNDKIT_Render(out, 2048);
    }
    stream->Release();
    // Reads still under way at the release get to finish before the next input replaces the file.
    FUZZ_PumpFiles();
}

void FUZZ_Finish(const char* fatal) {
    // A run cut short by a fatal error skips its own last pump, so pending reads are pumped here
    // before the files go.
    FUZZ_PumpFiles();
    FUZZ_ClearFiles();
    if (fatal) FUZZ_RenewFileLoader();
}

void FUZZ_WriteSeeds() {
    MulDesc two;
    two.channels = {AUDIOKIT_Tone(440.0f, 64 * 120, 22050, 0.5f), AUDIOKIT_Tone(660.0f, 64 * 120, 22050, 0.5f)};
    two.blocksPerChunk = 40;
    FUZZ_WriteSeed("two_channels", AUDIOKIT_MulFile(two));
    MulDesc loop = two;
    // The loop starts at sample 3200 of 7680, so the stream has a lead-in that is not repeated.
    loop.loopStart = 64 * 50;
    loop.extra = {{1, MULCHUNK_SKIP, std::vector<uint8_t>(100, 3)}, {2, 9, {}}};
    FUZZ_WriteSeed("loop_and_skips", AUDIOKIT_MulFile(loop));
    MulDesc cine;
    cine.channels = {AUDIOKIT_Tone(300.0f, 64 * 60, 22050, 0.5f)};
    cine.cinematic = 1;
    cine.duration = 10.0f;
    cine.extra = {{0, MULCHUNK_CINE, std::vector<uint8_t>(500, 1)}};
    FUZZ_WriteSeed("cinematic", AUDIOKIT_MulFile(cine));
    CineKitChannel channel;
    channel.cameraCount = 1;
    // Each frame holds eleven floats equal to its number, so frame 2 is eleven times 2.0.
    for (int32_t f = 0; f < 6; ++f) channel.frames.push_back({f, std::vector<float>(11, float(f)), "0 words\r"});
    FUZZ_WriteSeed("cinematic_channel", CINEKIT_StreamFile(channel, 10.0f));
}
