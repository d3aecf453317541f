// Sound-bank sections: the input is a bank section's data, streamed into the
// bank resolver in pieces whose sizes the first byte picks, then played by a
// sample record to the null output.
#include <cstring>
#include <vector>

#include "audio/driver/sound_driver.h"
#include "audio/playing_sounds.h"
#include "audio/sound.h"
#include "audio/sound_banks.h"
#include "audio/sound_info.h"
#include "core/resources/dtp_data.h"
#include "core/resources/section_resolver.h"
#include "platform/host/sound_kit.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/audio/audio_kit.h"

namespace {

constexpr uint32_t kBank = 7;
constexpr uint32_t kSound = 77;
std::vector<uint8_t> g_info;
uint32_t g_bankHandle = kSectionNoHandle;
bool g_recordLoaded;

// The record through the DTP resolver, as the loader hands it over.
void LoadRecord() {
    SoundRecord record = AUDIOKIT_SampleRecord(kBank);
    record.pitchFactor = 2.0f;
    SectionResolver* dtp = SECTION_GetResolver(SECTIONTYPE_DTPDATA);
    bool already = false;
    const uint32_t handle = dtp->Begin(kSound, 0, sizeof record, &already);
    dtp->Receive(handle, &record, sizeof record, 0);
    dtp->Finished(handle, SectionHeader{});
    g_recordLoaded = true;
}

}  // namespace

void FUZZ_Start() {
    SECTION_InitResolvers();
    SOUND_Init();
    g_info = AUDIOKIT_SoundInfoBytes({});
    SOUND_RegisterSoundInfo(g_info.data(), uint32_t(g_info.size()));
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const uint8_t pieces = data[0];
    ++data;
    --size;
    LoadRecord();
    SectionResolver* banks = SECTION_GetResolver(SECTIONTYPE_SOUNDBANK);
    bool already = false;
    g_bankHandle = banks->Begin(kBank, 0, uint32_t(size), &already);
    if (!already) {
        // Piece sizes from 1 to 64 by the first byte; what is not taken is
        // offered again joined to the next piece, as the loader does.
        uint32_t offset = 0, step = 1u + (pieces & 63u), waiting = 0;
        while (offset < size) {
            const uint32_t length = std::min<uint32_t>(waiting + step, uint32_t(size) - offset);
            const uint32_t taken = banks->Receive(g_bankHandle, data + offset, length, offset);
            offset += std::min(taken, length);
            waiting = length - std::min(taken, length);
            step = 1u + ((step * 37u + pieces) & 127u);
        }
    }
    const int32_t handle = SOUND_Play(int32_t(kSound));
    const int32_t placed = SOUND_PlayAt(Vector(10.0f, 0.0f, 10.0f), int32_t(kSound), 12.0f, 90, 50, 0.0f);
    std::vector<int16_t> out(2 * 2048);
    for (int tick = 0; tick < 4; ++tick) {
        SNDDRV_Update(2.0f);
        SNDKIT_Render(out.data(), 2048);
    }
    SOUND_IsLooped(handle);
    SOUND_Stop(placed);
}

void FUZZ_Finish(const char*) {
    SOUND_StopAllInstances(0);
    if (g_bankHandle != kSectionNoHandle) SECTION_GetResolver(SECTIONTYPE_SOUNDBANK)->Release(g_bankHandle);
    g_bankHandle = kSectionNoHandle;
    if (g_recordLoaded) SECTION_GetResolver(SECTIONTYPE_DTPDATA)->Release(kSound);
    g_recordLoaded = false;
}

void FUZZ_WriteSeeds() {
    struct Seed {
        const char* name;
        std::vector<int16_t> pcm;
        uint32_t rate, loopStart, loopEnd;
        uint8_t pieces;
    };
    const Seed seeds[] = {
        {"tone-one-shot", AUDIOKIT_Tone(440.0f, 640, 22050, 0.5f), 22050, 0, 0, 5},
        {"tone-looped", AUDIOKIT_Tone(1000.0f, 1280, 44100, 0.8f), 44100, 64, 1280, 40},
        {"tick", AUDIOKIT_Tick(11025), 11025, 0, 0, 63},
    };
    for (const Seed& s : seeds) {
        const ResourceSection bank =
            AUDIOKIT_BankSection(kBank, s.rate, AUDIOKIT_EncodeAdpcm(s.pcm), s.loopStart, s.loopEnd);
        std::vector<uint8_t> bytes = {s.pieces};
        bytes.insert(bytes.end(), bank.data.begin(), bank.data.end());
        FUZZ_WriteSeed(s.name, bytes);
    }
}
