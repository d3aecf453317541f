#pragma once
#include <cstdint>

struct MultiplexStream;

// The level's background wave stream: one sound stream at a time that
// changes from one file to the next by fading out to silence and starting
// the next at full volume. A request that names the file playing while it
// fades out turns the fade around.
constexpr int32_t kWaveStreamNameSize = 256;
constexpr float kWaveStreamFull = 32767.0f;
constexpr float kWaveStreamResetVolume = 4096.0f;
// A fade takes at least this many frames.
constexpr int32_t kWaveStreamMinimumFrames = 15;

enum WaveStreamState : int32_t {
    WAVESTREAM_IDLE = 0,
    WAVESTREAM_FADING_OUT = 1,
    WAVESTREAM_START_PENDING = 2,  // the pending name starts at the next update
    WAVESTREAM_FADING_IN = 3,
};

struct WaveStream {
    char current[kWaveStreamNameSize];
    char pending[kWaveStreamNameSize];
    MultiplexStream* stream;
    float volume;  // 0 to 32767
    int32_t rate;  // volume units per frame
    int32_t state;  // WaveStreamState
};

// Level code asks for a file (frames: the fade-out); names compare without
// regard to case. Nothing while the sound is off.
void EVENT_SetWaveStream(const char* name, int32_t frames);
// Once per frame: the stream's levels, then the fade.
void EVENT_UpdateWaveStream();
// End of play and level reset: the stream released, both names cleared, the
// volume back to 4096 and nothing pending.
void EVENT_ResetWaveStream();
const WaveStream& EVENT_GetWaveStream();
