#pragma once
#include <cstdint>

// The sound kit: a software mixer of 16-bit mono samples and user streams
// onto 64 channels, mixed in float stereo at 44100 Hz in blocks of at most
// 1024 frames, written to one output chosen by HALCYRA_AUDIO:
//   sdl       an SDL audio device; the mixer runs on SDL's audio thread and
//             a stream thread of the kit tops up the user streams
//   null      nothing is heard; no threads: SNDKIT_Advance mixes the frames
//             a tick covers and runs the stream fills inline
//   wav:PATH  as null, the mix is written to a 16-bit stereo WAV file whose
//             header is completed when the kit closes
// Unset: sdl, or null when HALCYRA_HEADLESS=1.
//
// A block: cleared; then the mixer units in priority order, each mixing the
// channels started through it and then running its callback on what the
// buffer holds; the master volume; clamped to 16 bits. Samples are in 16-bit
// units (a full-scale sample is 32767.0).
//
// Every call is for the game thread unless it says otherwise; the kit keeps
// its own lock, which it never holds while a unit callback or a stream fill
// runs, so those may call the kit and take locks of their own.

constexpr int32_t kSoundKitRate = 44100;
constexpr int32_t kSoundKitChannels = 64;
constexpr int32_t kSoundKitBlockFrames = 1024;
// What SNDKIT_GetMixerType answers: buffers are interleaved float stereo.
constexpr int32_t kSoundKitMixerFloat = 5;
// The priority of the kit's own effects unit: before every unit of the game.
constexpr int32_t kSoundKitEffectsPriority = 100;

struct SoundKitSample;
struct SoundKitUnit;
struct SoundKitStream;

// A mixer unit's callback, on the mixing thread: reads `frames` stereo
// frames of `original` and writes them to `buffer` (the two may be one);
// answers the buffer the next unit works on (null: `buffer`).
using SoundKitUnitCallback = void* (*)(void* original, void* buffer, int32_t frames, void* user);
// A user stream's fill, on the stream thread (inline with the null and WAV
// outputs): writes `bytes` bytes of 16-bit mono PCM to `buffer`.
using SoundKitStreamFill = void (*)(SoundKitStream* stream, void* buffer, int32_t bytes, void* user);

// Opens the output and the 64 channels. False when the output cannot be
// opened (no audio device, an unwritable WAV file); the kit stays closed.
bool SNDKIT_Init(int32_t rate, int32_t channels);
// The next SNDKIT_Init opens the null output, whatever HALCYRA_AUDIO says.
void SNDKIT_SelectSilentOutput();
// Stops the output and frees every sample, unit and stream. Must not be
// called while holding a lock that a unit callback takes.
void SNDKIT_Close();
bool SNDKIT_IsOpen();
// 0 to 255, applied to the whole mix; kept while the kit is closed.
void SNDKIT_SetMasterVolume(int32_t volume);
int32_t SNDKIT_GetMasterVolume();
int32_t SNDKIT_GetMixerType();

// Samples: `length` 16-bit mono samples, zero until written through
// SNDKIT_GetSampleData; null when the kit is closed or length is 0.
SoundKitSample* SNDKIT_AllocSample(uint32_t length);
int16_t* SNDKIT_GetSampleData(SoundKitSample* sample);
uint32_t SNDKIT_GetSampleLength(const SoundKitSample* sample);
// Loop points in samples, the end inclusive; false (and the points left as
// they were) unless start <= end < length.
bool SNDKIT_SetLoopPoints(SoundKitSample* sample, uint32_t start, uint32_t end);
// Forward looping between the loop points, or a one-shot.
void SNDKIT_SetLoopMode(SoundKitSample* sample, bool loop);
// Stops every channel that plays it, then frees it; null is ignored.
void SNDKIT_FreeSample(SoundKitSample* sample);

// Starts a sample or a user stream on a channel (0-63) from its start,
// mixed through the unit, with both levels at 255 and at 22050 Hz until set;
// a channel started paused stays silent and still until unpaused. Whatever
// the channel played is dropped. False for a bad channel, no source, no unit
// or a closed kit.
bool SNDKIT_PlaySample(int32_t channel, SoundKitSample* sample, SoundKitUnit* unit, bool paused);
bool SNDKIT_PlayStream(int32_t channel, SoundKitStream* stream, SoundKitUnit* unit, bool paused);
// Hz; the channel steps through its source by frequency / 44100 per frame,
// interpolating linearly.
void SNDKIT_SetFrequency(int32_t channel, int32_t frequency);
// 0 to 255: sets both levels. SNDKIT_SetLevels sets each; the last call wins.
void SNDKIT_SetVolume(int32_t channel, int32_t volume);
void SNDKIT_SetLevels(int32_t channel, int32_t left, int32_t right);
void SNDKIT_SetPaused(int32_t channel, bool paused);
void SNDKIT_StopChannel(int32_t channel);
// True from the start until the channel is stopped or its one-shot ends
// (paused channels still play).
bool SNDKIT_IsPlaying(int32_t channel);
// The sample the channel is at, 0 when it plays nothing.
uint32_t SNDKIT_GetPosition(int32_t channel);

// Mixer units, inactive when made; null when all 16 are taken or the kit is
// closed. Freeing a unit stops the channels started through it; it waits
// for a block being mixed, so it must not be called while holding a lock
// that a unit callback takes.
SoundKitUnit* SNDKIT_CreateUnit(SoundKitUnitCallback callback, int32_t priority, void* user);
void SNDKIT_SetUnitActive(SoundKitUnit* unit, bool active);
void SNDKIT_FreeUnit(SoundKitUnit* unit);
// The kit's own effects unit (priority kSoundKitEffectsPriority, active).
SoundKitUnit* SNDKIT_GetEffectsUnit();

// User streams: a FIFO of 2 x bufferBytes of 16-bit mono PCM at `rate`,
// topped up through the fill `bufferBytes` at a time (an even count). A
// channel reading an empty FIFO plays silence and waits. Closing stops the
// stream's channel and waits for a fill under way.
SoundKitStream* SNDKIT_CreateStream(SoundKitStreamFill fill, int32_t bufferBytes, int32_t rate, void* user);
void SNDKIT_CloseStream(SoundKitStream* stream);

// The tick: with the null and WAV outputs, mixes the frames that `seconds`
// cover (the fraction of a frame is carried to the next call); nothing with
// the SDL output, whose device asks for its frames itself.
void SNDKIT_Advance(double seconds);
// Mixes `frames` stereo frames into out (interleaved 16-bit), running the
// stream fills first: for tests on the null output, which is pumped by hand.
void SNDKIT_Render(int16_t* out, int32_t frames);
// Frames mixed since the kit opened.
uint64_t SNDKIT_GetMixedFrames();

// For tests: what a channel holds now, and an observer that hears every
// channel call with its values (null: none), a recording double of the
// kit's surface laid over the real one.
struct SoundKitChannelState {
    bool active;
    bool paused;
    int32_t frequency;
    int32_t left, right;
    const SoundKitUnit* unit;
    const SoundKitSample* sample;
};
SoundKitChannelState SNDKIT_GetChannelState(int32_t channel);
enum SoundKitCall {
    SNDKITCALL_PLAY,
    SNDKITCALL_FREQUENCY,
    SNDKITCALL_VOLUME,
    SNDKITCALL_LEVELS,
    SNDKITCALL_PAUSED,
    SNDKITCALL_STOP
};
using SoundKitObserver = void (*)(SoundKitCall call, int32_t channel, int32_t a, int32_t b);
void SNDKIT_SetObserver(SoundKitObserver observer);
