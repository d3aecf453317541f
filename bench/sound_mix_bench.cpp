// The sound kit's mix against a plain mixing loop written here: one second
// of output from 64 looped channels at 11025 to 48000 Hz with distinct
// levels, half of them through the effects unit and the reverb at preset 4.
// Reports milliseconds per second of audio (10 ms is 1 % of a core), the
// reverb's share, and ours over the plain loop with and without the reverb.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/driver/sound_driver.h"
#include "audio/effects/reverb.h"
#include "bench/paired.h"
#include "platform/host/host.h"
#include "platform/host/sound_kit.h"
#include "tools/audio/audio_kit.h"

namespace {

constexpr int32_t kFrames = kSoundKitRate;  // one second
constexpr uint32_t kSampleLength = 8192;

struct Voice {
    const int16_t* data;
    uint32_t length;
    int32_t frequency;
    int32_t left, right;  // 0 to 255
};

void Lost(int32_t) {
}

// The 64 channels through the driver, as the game starts them.
std::vector<Voice> StartVoices(std::vector<DriverSample*>* samples) {
    std::vector<Voice> voices;
    for (int32_t k = 0; k < kSoundChannels; ++k) {
        const std::vector<uint8_t> adpcm =
            AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(200.0f + 37.0f * float(k), kSampleLength, 44100, 0.3f));
        DriverSample* sample = SNDDRV_CreateSample(adpcm.data(), uint32_t(adpcm.size()), 0, kSampleLength);
        samples->push_back(sample);
        const int32_t ch = SNDDRV_AllocChannel(k < 32 ? 0 : 1, 100, Lost);
        const int32_t frequency = 11025 + (48000 - 11025) * k / (kSoundChannels - 1);
        const int32_t left = 40 + 3 * k, right = 230 - 3 * k;
        SNDDRV_SetRoute(ch, k < 32 ? 0 : 255);  // the upper half through the effects unit
        SNDDRV_SetSample(ch, sample);
        SNDDRV_SetFrequency(ch, float(frequency));
        SNDDRV_PlayChannel(ch);
        SNDKIT_SetLevels(ch, left, right);
        voices.push_back({SNDKIT_GetSampleData(sample->kitSample), kSampleLength, frequency, left, right});
    }
    return voices;
}

// The plain loop: per channel a position stepped by frequency / rate, linear
// interpolation, two gains, the loop wrapped, float sums.
void PlainMix(const std::vector<Voice>& voices, std::vector<double>* positions, float* out, int32_t frames) {
    for (int32_t k = 0; k < 2 * frames; ++k) out[k] = 0.0f;
    for (size_t v = 0; v < voices.size(); ++v) {
        const Voice& voice = voices[v];
        const double step = double(voice.frequency) / double(kSoundKitRate);
        const float gl = float(voice.left) / 255.0f, gr = float(voice.right) / 255.0f;
        double pos = (*positions)[v];
        for (int32_t f = 0; f < frames; ++f) {
            const uint32_t i = uint32_t(pos);
            const uint32_t j = i + 1 < voice.length ? i + 1 : 0;
            const float t = float(pos - double(i));
            const float a = voice.data[i];
            const float s = a + (float(voice.data[j]) - a) * t;
            out[2 * f] += s * gl;
            out[2 * f + 1] += s * gr;
            pos += step;
            if (pos >= double(voice.length)) pos -= double(voice.length);
        }
        (*positions)[v] = pos;
    }
}

void BM_MixOneSecond(benchmark::State& state) {
    setenv("HALCYRA_AUDIO", "null", 1);
    SNDDRV_Init();
    SNDDRV_SetReverbLevel(1, 32767);
    SNDDRV_SetReverbPreset(1, 4);
    std::vector<DriverSample*> samples;
    const std::vector<Voice> voices = StartVoices(&samples);
    std::vector<int16_t> out(2 * size_t(kFrames));
    std::vector<float> plain(2 * size_t(kSoundKitBlockFrames));
    std::vector<double> positions(voices.size(), 0.0);
    BENCH_RunPaired(
        state, 1.0, "ours", "plain", [&] { SNDKIT_Render(out.data(), kFrames); },
        [&] {
            for (int32_t done = 0; done < kFrames; done += kSoundKitBlockFrames) {
                const int32_t n = std::min(kSoundKitBlockFrames, kFrames - done);
                PlainMix(voices, &positions, plain.data(), n);
                benchmark::DoNotOptimize(plain.data());
            }
        });
    // The reverb alone over a second of what the effects unit mixed.
    std::vector<float> block(2 * size_t(kSoundKitBlockFrames), 1000.0f);
    const uint64_t t0 = HOST_MonotonicNanoseconds();
    for (int32_t done = 0; done < kFrames; done += kSoundKitBlockFrames)
        g_reverb.MixType(kSoundKitMixerFloat, block.data(), block.data(),
                         std::min(kSoundKitBlockFrames, kFrames - done));
    const double reverbMs = double(HOST_MonotonicNanoseconds() - t0) * 1e-6;
    const double oursMs = state.counters["ours_ns_per_op"] * 1e-6;
    const double plainMs = state.counters["plain_ns_per_op"] * 1e-6;
    state.counters["ours_ms_per_s"] = oursMs;
    state.counters["plain_ms_per_s"] = plainMs;
    state.counters["reverb_ms_per_s"] = reverbMs;
    state.counters["reverb_share"] = reverbMs / oursMs;
    state.counters["ours_without_reverb_over_plain"] = (oursMs - reverbMs) / plainMs;
    for (int32_t ch = 0; ch < kSoundChannels; ++ch) SNDDRV_ReleaseChannel(ch);
    for (DriverSample* s : samples) SNDDRV_FreeSample(s);
    SNDDRV_Shutdown();
    unsetenv("HALCYRA_AUDIO");
}
BENCHMARK(BM_MixOneSecond)->Name("SoundMix/OneSecond64Channels")->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
