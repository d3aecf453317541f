// The sound kit's outputs: an SDL audio device with a stream thread, the
// null output and a WAV file.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/host/host.h"
#include "platform/host/sound_kit.h"
#include "platform/host/sound_kit_mixer.h"

namespace {

enum Output { OUTPUT_NONE, OUTPUT_SDL, OUTPUT_NULL, OUTPUT_WAV };

// How often the stream thread looks for room in the FIFOs: well inside the
// 186 ms that the shortest FIFO (two fills of 8192 samples at 44100 Hz) lasts.
constexpr auto kStreamPollInterval = std::chrono::milliseconds(5);
constexpr uint32_t kWavHeaderSize = 44;
// A tick covers a frame or a few; a longer step (a stalled game) is cut so
// that one call never mixes for long.
constexpr double kLongestAdvance = 1.0;

Output g_output;
bool g_silentSelected;
SDL_AudioDeviceID g_device;
FILE* g_wav;
uint64_t g_wavFrames;
int32_t g_rate = kSoundKitRate;
double g_carried;  // frames owed to the next SNDKIT_Advance
int16_t g_scratch[2 * kSoundKitBlockFrames];

std::thread g_streamThread;
std::mutex g_streamThreadLock;
std::condition_variable g_streamThreadWake;
bool g_streamThreadStop;

void DeviceCallback(void*, Uint8* stream, int length) {
    SNDKIT_MixFrames(reinterpret_cast<int16_t*>(stream), length / 4, false);
}

void StreamThread() {
    std::unique_lock<std::mutex> lock(g_streamThreadLock);
    while (!g_streamThreadStop) {
        lock.unlock();
        SNDKIT_FillStreams();
        lock.lock();
        g_streamThreadWake.wait_for(lock, kStreamPollInterval, [] { return g_streamThreadStop; });
    }
}

void PutLE(uint8_t* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(value >> (8 * i));
}

// The RIFF header of 16-bit stereo PCM holding `frames` frames.
void WavHeader(uint8_t* h, uint64_t frames) {
    const uint64_t bytes64 = frames * 4;
    const uint32_t bytes = bytes64 > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu - 36 : uint32_t(bytes64);
    memcpy(h, "RIFF", 4);
    PutLE(h + 4, 36 + bytes, 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    PutLE(h + 16, 16, 4);
    PutLE(h + 20, 1, 2);  // PCM
    PutLE(h + 22, 2, 2);
    PutLE(h + 24, uint32_t(g_rate), 4);
    PutLE(h + 28, uint32_t(g_rate) * 4, 4);
    PutLE(h + 32, 4, 2);
    PutLE(h + 34, 16, 2);
    memcpy(h + 36, "data", 4);
    PutLE(h + 40, bytes, 4);
}

bool OpenSdl() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = g_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kSoundKitBlockFrames;
    want.callback = DeviceCallback;
    SDL_AudioSpec have{};
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (g_device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    g_streamThreadStop = false;
    g_streamThread = std::thread(StreamThread);
    SDL_PauseAudioDevice(g_device, 0);
    return true;
}

void CloseSdl() {
    SDL_CloseAudioDevice(g_device);  // waits for a callback under way
    g_device = 0;
    {
        std::lock_guard<std::mutex> guard(g_streamThreadLock);
        g_streamThreadStop = true;
    }
    g_streamThreadWake.notify_all();
    if (g_streamThread.joinable()) g_streamThread.join();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The path is the user's: a link is not followed (the file it names is not
// overwritten) and only a regular file is taken (a pipe would hold the
// start-up until somebody reads it).
bool OpenWav(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ftruncate(fd, 0) != 0 ||
        !(g_wav = fdopen(fd, "wb"))) {
        if (fd >= 0) close(fd);
        char line[320];
        snprintf(line, sizeof line, "WARNING: the WAV output %.256s cannot be written as a plain file\n", path);
        HOST_DebugOutput(line);
        return false;
    }
    uint8_t header[kWavHeaderSize];
    WavHeader(header, 0);
    g_wavFrames = 0;
    if (fwrite(header, 1, sizeof header, g_wav) != sizeof header) {
        fclose(g_wav);
        g_wav = nullptr;
        return false;
    }
    return true;
}

void CloseWav() {
    uint8_t header[kWavHeaderSize];
    WavHeader(header, g_wavFrames);
    if (fseek(g_wav, 0, SEEK_SET) == 0) fwrite(header, 1, sizeof header, g_wav);
    fclose(g_wav);
    g_wav = nullptr;
}

// HALCYRA_AUDIO, or the default: the path of a WAV output goes to wavPath.
Output Chosen(const char** wavPath) {
    if (g_silentSelected) return OUTPUT_NULL;
    const char* value = getenv("HALCYRA_AUDIO");
    if (value && strcmp(value, "null") == 0) return OUTPUT_NULL;
    if (value && strcmp(value, "sdl") == 0) return OUTPUT_SDL;
    if (value && strncmp(value, "wav:", 4) == 0 && value[4]) {
        *wavPath = value + 4;
        return OUTPUT_WAV;
    }
    if (value && *value) {
        char text[224];
        snprintf(text, sizeof text, "Sound: HALCYRA_AUDIO=%.100s is not sdl, null or wav:PATH; the default is used\n",
                 value);
        HOST_DebugOutput(text);
    }
    const char* headless = getenv("HALCYRA_HEADLESS");
    return headless && strcmp(headless, "0") != 0 ? OUTPUT_NULL : OUTPUT_SDL;
}

}  // namespace

bool SNDKIT_Init(int32_t rate, int32_t channels) {
    if (g_output != OUTPUT_NONE) SNDKIT_Close();
    if (channels != kSoundKitChannels) return false;
    g_rate = rate > 0 ? rate : kSoundKitRate;
    g_carried = 0.0;
    const char* wavPath = nullptr;
    const Output output = Chosen(&wavPath);
    // The mixer is ready before the device asks for its first frames.
    SNDKIT_OpenMixer(g_rate);
    bool opened = true;
    if (output == OUTPUT_SDL)
        opened = OpenSdl();
    else if (output == OUTPUT_WAV)
        opened = OpenWav(wavPath);
    if (!opened) {
        SNDKIT_CloseMixer();
        return false;
    }
    g_output = output;
    return true;
}

void SNDKIT_SelectSilentOutput() {
    g_silentSelected = true;
}

void SNDKIT_Close() {
    if (g_output == OUTPUT_SDL)
        CloseSdl();
    else if (g_output == OUTPUT_WAV)
        CloseWav();
    if (g_output != OUTPUT_NONE) SNDKIT_CloseMixer();
    g_output = OUTPUT_NONE;
    g_silentSelected = false;
}

void SNDKIT_Advance(double seconds) {
    if (g_output != OUTPUT_NULL && g_output != OUTPUT_WAV) return;
    if (!(seconds > 0.0)) return;
    if (seconds > kLongestAdvance) seconds = kLongestAdvance;
    g_carried += seconds * double(g_rate);
    while (g_carried >= 1.0) {
        const int32_t frames = g_carried >= kSoundKitBlockFrames ? kSoundKitBlockFrames : int32_t(g_carried);
        g_carried -= frames;
        SNDKIT_MixFrames(g_scratch, frames, true);
        if (g_wav) {
            if (fwrite(g_scratch, 4, size_t(frames), g_wav) == size_t(frames)) g_wavFrames += uint64_t(frames);
        }
    }
}
