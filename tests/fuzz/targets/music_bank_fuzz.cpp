// Music banks: the input is a ".mus" and ".sam" pair (a 32-bit size of the
// bank first, then the bank, then the sample data), loaded by a music
// player through the file loader (the samples in the loader's pieces);
// every sequence of the bank is opened and advanced for three seconds with
// its voices and stream tracks on the null output.
#include <cstring>
#include <vector>

#include "audio/music/music.h"
#include "audio/music/music_sequencer.h"
#include "audio/sound.h"
#include "core/files/file_system.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/audio/music_writer.h"
#include "tools/demo/demo_data.h"

namespace {

std::vector<uint8_t> Pair(const MusicFiles& f) {
    std::vector<uint8_t> out(4);
    const uint32_t n = uint32_t(f.bank.size());
    memcpy(out.data(), &n, 4);
    out.insert(out.end(), f.bank.begin(), f.bank.end());
    out.insert(out.end(), f.samples.begin(), f.samples.end());
    return out;
}

}  // namespace

void FUZZ_Start() {
    SOUND_Init();
    FUZZ_UseMemoryFiles();
    FILE_SetDataPrefix("");
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    if (size < 4) return;
    uint32_t bankSize;
    memcpy(&bankSize, data, 4);
    data += 4;
    size -= 4;
    if (bankSize > size) bankSize = uint32_t(size);
    FUZZ_PutFile("music\\fuzz.mus", data, bankSize);
    FUZZ_PutFile("music\\fuzz.sam", data + bankSize, size - bankSize);
    MUSIC_Play(0, "fuzz", 0, 0);
    FUZZ_PumpFiles();
    MusicState* state = MUSIC_GetPlayerState(0);
    if (!state) return;
    MUSIC_Lock();
    const MusicBank* bank = state->bank;
    const uint32_t count = bank->Header().sequenceCount;
    for (uint32_t i = 0; i < count && i < 64; ++i) {
        uint32_t id;
        memcpy(&id, bank->data.data() + sizeof(MusicBankHeader) + 8 * i, 4);
        if (MusicSequence* s = MUSIC_OpenSequence(state, int32_t(id), 1)) MUSIC_StartSequence(s);
        for (int step = 0; step < 60; ++step) MUSIC_Advance(0.05f);
    }
    MUSIC_Unlock();
    MUSIC_StopAll();
}

void FUZZ_Finish(const char*) {
    MUSIC_StopAll();
    FUZZ_ClearFiles();
}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("hall_theme", Pair(DEMO_HallMusic()));
    MusicBankDesc d;
    d.sequences = {{1, 500000, 96,
                    "0 meta 46 2; 10 on 0 60 100; 10 off 0 60; 0 meta 53 1 30; 0 meta 47; 0 meta 57 30 2 1; "
                    "label 1; 0 meta 65; 0 meta 51 30 31; 0 ctl 0 7 90; 0 bend 0 4000; 0 meta 2 2; 5 end"},
                   {2, 400000, 48, "0 on 1 64 80; 20 on 1 64 0; 0 meta 7 50; 0 meta 10; 0 end|0 prog 1 0; 0 end"}};
    d.samples = {{std::vector<int16_t>(640, 1000), 22050, 60, 0, 576}};
    d.instruments = {{AUDIOKIT_MusicZone(0)}};
    d.presets = {{0, 0, {{0, 127, 0, 127, 0, 0}}}};
    FUZZ_WriteSeed("meta_codes", Pair(AUDIOKIT_MusicFiles(d)));
    MusicBankDesc t;
    t.sequences = {{1, 500000, 96,
                    "0 meta 96 0 100; 0 meta 97 1 20 0; 0 meta 100 0 7 161 32; 0 meta 98 0 2 30; "
                    "0 meta 103 1 16 64; 48 meta 101 1 1; 0 meta 102 0 8 127; 0 meta 99 3 1 0; "
                    "0 meta 65; 0 meta 96 5 80; 96 meta 104 1; 96 end"}};
    t.streamTracks = {{2, 0, 1.0f, 0.5f, 500.0f}, {1, 4, 0.8f, 0.25f, 250.0f}};
    t.reverbLevel = 20000;
    t.reverbPreset = 3;
    FUZZ_WriteSeed("stream_tracks", Pair(AUDIOKIT_MusicFiles(t)));
}
