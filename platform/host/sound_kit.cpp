/*
 * Mixes samples and user streams into interleaved 16-bit stereo, one block at a time.
 * SNDKIT_MixFrames cuts a request into blocks, and MixBlock walks the active units, adding each
 * unit's channels to one float buffer and passing that buffer through the unit's callback. The
 * control calls and the mixer meet in the global channel, unit and stream tables. Streams are the
 * exception to locked sharing: SNDKIT_FillStreams writes a ring and MixStream drains it,
 * coordinated by two atomic counters. SNDKIT_OpenMixer must run before a channel, unit or stream
 * can be used, and SNDKIT_CloseMixer empties all three tables.
 */
#include "platform/host/sound_kit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/host/sound_kit_mixer.h"

struct SoundKitSample {
    int16_t* data;
    uint32_t length;
    uint32_t loopStart;
    uint32_t loopEnd;  // inclusive
    bool loop;
};

struct SoundKitUnit {
    SoundKitUnitCallback callback;
    int32_t priority;
    void* user;
    uint32_t serial;  // units of equal priority run in the order they were made
    bool used;
    bool active;
};

struct SoundKitStream {
    SoundKitStreamFill fill;
    void* user;
    int16_t* ring;
    uint32_t fillSamples;
    uint32_t capacity;  // two fills, so a fill always lands in one piece
    // Both counters only grow while the stream is open: the ring index is the count modulo
    // capacity, and written - read is what the FIFO holds. The filling side stores written and the
    // mixing side stores read, so neither needs the state lock for the ring.
    std::atomic<uint64_t> written;
    std::atomic<uint64_t> read;
    int32_t bufferBytes;
    bool used;
};

namespace {

constexpr int32_t kUnitLimit = 16;
constexpr int32_t kStreamLimit = 32;
// 2^-32, which turns the low 32 bits of a 32.32 position into an interpolation weight from 0 to 1.
constexpr float kFraction = 1.0f / 4294967296.0f;

// A started channel has either a sample or a stream, never both. A paused channel stays active,
// and a default Channel{} is an idle one. The pointers are borrowed, so whatever frees a sample,
// unit or stream first clears the channels that hold it.
struct Channel {
    SoundKitSample* sample;
    SoundKitStream* stream;
    SoundKitUnit* unit;
    uint64_t position;  // 32.32 samples; for streams only the fraction
    int32_t frequency;
    int32_t left, right;
    bool paused;
    bool active;
};

// g_lock guards the channels, units and streams against the mixing thread;
// g_blockLock is held for a whole block (units are not freed under a
// running callback); g_fillLock for a pass of the stream fills. Order:
// block, then fill, then the state lock.
std::mutex g_lock;
std::mutex g_blockLock;
std::mutex g_fillLock;

bool g_open;
// The output rate that StepOf divides by; kSoundKitRate is only the fallback when SNDKIT_OpenMixer
// gets no positive rate.
int32_t g_rate = kSoundKitRate;
Channel g_channels[kSoundKitChannels];
SoundKitUnit g_units[kUnitLimit];
SoundKitUnit* g_effectsUnit;
uint32_t g_unitSerial;
SoundKitStream g_streams[kStreamLimit];
std::atomic<int32_t> g_masterVolume{255};
SoundKitObserver g_observer;

// Called before g_lock is taken, so an observer may call the kit. It therefore also hears calls
// that are then rejected, such as one with a bad channel number.
void Observe(SoundKitCall call, int32_t channel, int32_t a = 0, int32_t b = 0) {
    if (g_observer) g_observer(call, channel, a, b);
}
std::atomic<uint64_t> g_mixedFrames;
// Guarded by g_blockLock. Its size is why SNDKIT_MixFrames never hands MixBlock more than
// kSoundKitBlockFrames.
float g_mix[2 * kSoundKitBlockFrames];

// Reads g_open and the table, so callers take g_lock first and keep it for as long as they use the
// pointer.
Channel* ChannelAt(int32_t channel) {
    return g_open && channel >= 0 && channel < kSoundKitChannels ? &g_channels[channel] : nullptr;
}

int32_t Level(int32_t value) {
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

// Source samples per output frame in 32.32: 22050 Hz at a rate of 44100 gives 0x80000000, half a
// sample per frame. Frequency 0 gives step 0, which holds the channel in place.
uint64_t StepOf(int32_t frequency) {
    return frequency > 0 ? (uint64_t(frequency) << 32) / uint64_t(g_rate) : 0;
}

// Frames from pos until the whole part of the position reaches `boundary`.
uint64_t FramesBefore(uint64_t pos, uint32_t boundary, uint64_t step) {
    const uint64_t limit = uint64_t(boundary) << 32;
    if (pos >= limit) return 0;
    return (limit - pos + step - 1) / step;
}

// Alternates between a fast run, where the next sample is simply data[at + 1], and single frames
// at the last sample, where the neighbour is special. It adds to out, so channels pile up in the
// same buffer. The loop settings are read afresh for each block, under g_lock.
void MixSample(Channel& c, float* out, int32_t frames) {
    const SoundKitSample& s = *c.sample;
    const uint64_t step = StepOf(c.frequency);
    const float gl = float(c.left) * (1.0f / 255.0f), gr = float(c.right) * (1.0f / 255.0f);
    // The last sample read in sequence: its neighbour is the loop start for
    // a loop, itself at the end of a one-shot.
    const uint32_t last = s.loop ? s.loopEnd : s.length - 1;
    uint64_t pos = c.position;
    int32_t f = 0;
    while (f < frames) {
        uint32_t i = uint32_t(pos >> 32);
        // Reached when a step has carried the position past the last sample, or when the loop end
        // was moved below it. A one-shot that ends exactly with a block stays active until the
        // next block gets here.
        if (i > last) {
            if (!s.loop) {
                c.active = false;
                break;
            }
            const uint32_t span = s.loopEnd - s.loopStart + 1;
            // Removes whole loop lengths at once and keeps the fraction, so large steps stay in
            // tune. With loopStart 2, loopEnd 5 and i 11, span is 4, 9 / 4 * 4 = 8 is removed and
            // i becomes 3.
            pos -= uint64_t((i - s.loopStart) / span * span) << 32;
            i = uint32_t(pos >> 32);
        }
        // Frames whose neighbour lies in sequence; a channel at frequency 0
        // stays where it is, so at the last sample it has none.
        const uint64_t held = i < last ? uint64_t(frames - f) : 0;
        const uint64_t run = std::min<uint64_t>(step ? FramesBefore(pos, last, step) : held, frames - f);
        const int16_t* data = s.data;
        for (uint64_t k = 0; k < run; ++k, ++f) {
            const uint32_t at = uint32_t(pos >> 32);
            const float a = data[at];
            const float v = a + (float(data[at + 1]) - a) * float(uint32_t(pos)) * kFraction;
            out[2 * f] += v * gl;
            out[2 * f + 1] += v * gr;
            pos += step;
        }
        if (f == frames) break;
        // One frame at the last sample.
        i = uint32_t(pos >> 32);
        // A large step can jump over the last sample; the outer loop then wraps the position or
        // ends the channel.
        if (i == last) {
            const float a = s.data[i];
            const float b = s.loop ? float(s.data[s.loopStart]) : a;
            const float v = a + (b - a) * float(uint32_t(pos)) * kFraction;
            out[2 * f] += v * gl;
            out[2 * f + 1] += v * gr;
            pos += step;
            ++f;
        }
    }
    c.position = pos;
}

void MixStream(Channel& c, float* out, int32_t frames) {
    SoundKitStream& s = *c.stream;
    const uint64_t step = StepOf(c.frequency);
    const float gl = float(c.left) * (1.0f / 255.0f), gr = float(c.right) * (1.0f / 255.0f);
    // Only the mixer advances read, so a relaxed load is enough. The acquire on written pairs with
    // the release in SNDKIT_FillStreams and makes the samples before that count visible here.
    uint64_t read = s.read.load(std::memory_order_relaxed);
    const uint64_t written = s.written.load(std::memory_order_acquire);
    uint64_t fraction = c.position & 0xFFFFFFFFu;
    for (int32_t f = 0; f < frames; ++f) {
        const uint64_t available = written - read;
        if (available == 0) break;  // starved: silence until the next fill
        const float a = s.ring[read % s.capacity];
        // With one sample left there is no neighbour yet, so the sample stands in for its own.
        const float b = available > 1 ? float(s.ring[(read + 1) % s.capacity]) : a;
        const float v = a + (b - a) * float(fraction) * kFraction;
        out[2 * f] += v * gl;
        out[2 * f + 1] += v * gr;
        fraction += step;
        // The cap keeps read from overtaking written; otherwise the unsigned difference would wrap
        // and look like a huge supply.
        read += std::min<uint64_t>(fraction >> 32, available);
        fraction &= 0xFFFFFFFFu;
    }
    c.position = fraction;
    // The release gives the consumed part of the ring back to the filler, which must not overwrite
    // it sooner.
    s.read.store(read, std::memory_order_release);
}

void MixChannelsOf(const SoundKitUnit* unit, float* out, int32_t frames) {
    for (Channel& c : g_channels) {
        if (!c.active || c.paused || c.unit != unit) continue;
        if (c.sample)
            MixSample(c, out, frames);
        else if (c.stream)
            MixStream(c, out, frames);
    }
}

// Units work in a chain on one buffer, so a callback also processes what lower-priority units left
// there. The caller holds g_blockLock, which keeps the unit pointers valid while g_lock is dropped
// around callbacks.
void MixBlock(int16_t* out, int32_t frames) {
    float* mix = g_mix;
    std::fill(mix, mix + 2 * frames, 0.0f);
    SoundKitUnit* order[kUnitLimit];
    int32_t count = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Channels of an inactive unit are not mixed at all, so they keep their position until it
        // is active again. A change made during a block counts from the next one.
        for (SoundKitUnit& u : g_units)
            if (u.used && u.active) order[count++] = &u;
    }
    // The serial breaks ties because std::sort does not preserve the order of equal elements.
    std::sort(order, order + count, [](const SoundKitUnit* a, const SoundKitUnit* b) {
        return a->priority != b->priority ? a->priority < b->priority : a->serial < b->serial;
    });
    for (int32_t k = 0; k < count; ++k) {
        SoundKitUnit* unit = order[k];
        {
            std::lock_guard<std::mutex> guard(g_lock);
            MixChannelsOf(unit, mix, frames);
        }
        if (unit->callback) {
            void* result = unit->callback(mix, mix, frames, unit->user);
            // A callback may answer with its own buffer; the result is copied back because the
            // next unit and the final pass read mix.
            if (result && result != mix) memcpy(mix, result, sizeof(float) * 2 * size_t(frames));
        }
    }
    const float master = float(g_masterVolume.load(std::memory_order_relaxed)) * (1.0f / 255.0f);
    for (int32_t k = 0; k < 2 * frames; ++k) {
        const float v = std::nearbyint(mix[k] * master);
        // Clamped while still a float, since converting an out-of-range float to int16_t is
        // undefined.
        out[k] = int16_t(v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v);
    }
}

// Needs g_lock and a non-null pointer: null would match nearly every channel through its unset
// source.
void StopChannelsUsing(const void* what) {
    for (Channel& c : g_channels)
        if (c.sample == what || c.stream == what || c.unit == what) c = Channel{};
}

bool Start(int32_t channel, SoundKitSample* sample, SoundKitStream* stream, SoundKitUnit* unit, bool paused) {
    Observe(SNDKITCALL_PLAY, channel, paused);
    std::lock_guard<std::mutex> guard(g_lock);
    Channel* c = ChannelAt(channel);
    if (!c || !unit || !unit->used || (!sample && !stream)) return false;
    // MixSample computes length - 1, which would wrap around for an empty sample.
    if (sample && sample->length == 0) return false;
    *c = Channel{sample, stream, unit, 0, 22050, 255, 255, paused, true};
    if (stream) {
        // A stream channel starts at what the FIFO holds now.
        c->position = 0;
    }
    return true;
}

}  // namespace

// --- Inside the kit ----------------------------------------------------------

void SNDKIT_MixFrames(int16_t* out, int32_t frames, bool fillInline) {
    std::lock_guard<std::mutex> block(g_blockLock);
    while (frames > 0) {
        const int32_t n = std::min(frames, kSoundKitBlockFrames);
        // Runs for each block, because a FIFO holds just two fills and a long request could drain
        // it midway.
        if (fillInline) SNDKIT_FillStreams();
        MixBlock(out, n);
        out += 2 * n;
        frames -= n;
        g_mixedFrames.fetch_add(uint64_t(n), std::memory_order_relaxed);
    }
}

void SNDKIT_FillStreams() {
    std::lock_guard<std::mutex> fill(g_fillLock);
    for (SoundKitStream& s : g_streams) {
        if (!s.used) continue;
        for (;;) {
            const uint64_t written = s.written.load(std::memory_order_relaxed);
            // Stops when a whole fill no longer fits. With fills of 8192 samples the capacity is
            // 16384: an empty ring takes two, and the next waits until 8192 samples have been
            // read.
            if (written - s.read.load(std::memory_order_acquire) + s.fillSamples > s.capacity) break;
            // written moves in whole fills and the ring holds two, so the offset is 0 or
            // fillSamples and the write never crosses the end.
            s.fill(&s, s.ring + written % s.capacity, s.bufferBytes, s.user);
            s.written.store(written + s.fillSamples, std::memory_order_release);
        }
    }
}

// Slot 0 goes to the effects unit, which leaves 15 of the 16 for SNDKIT_CreateUnit. The master
// volume is left as it was.
void SNDKIT_OpenMixer(int32_t rate) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_rate = rate > 0 ? rate : kSoundKitRate;
    for (Channel& c : g_channels) c = Channel{};
    for (SoundKitUnit& u : g_units) u = SoundKitUnit{};
    g_unitSerial = 0;
    g_effectsUnit = &g_units[0];
    *g_effectsUnit = SoundKitUnit{nullptr, kSoundKitEffectsPriority, nullptr, g_unitSerial++, true, true};
    g_mixedFrames = 0;
    g_open = true;
}

void SNDKIT_CloseMixer() {
    // Taking all three locks in the documented order waits out a running block and a running fill
    // before the rings are freed.
    std::lock_guard<std::mutex> block(g_blockLock);
    std::lock_guard<std::mutex> fill(g_fillLock);
    std::lock_guard<std::mutex> guard(g_lock);
    for (Channel& c : g_channels) c = Channel{};
    for (SoundKitUnit& u : g_units) u = SoundKitUnit{};
    g_effectsUnit = nullptr;
    for (SoundKitStream& s : g_streams) {
        if (!s.used) continue;
        free(s.ring);
        s.ring = nullptr;
        s.used = false;
    }
    g_open = false;
}

// --- The surface -------------------------------------------------------------

bool SNDKIT_IsOpen() {
    return g_open;
}

void SNDKIT_SetMasterVolume(int32_t volume) {
    g_masterVolume.store(Level(volume), std::memory_order_relaxed);
}

int32_t SNDKIT_GetMasterVolume() {
    return g_masterVolume.load(std::memory_order_relaxed);
}

int32_t SNDKIT_GetMixerType() {
    return kSoundKitMixerFloat;
}

SoundKitSample* SNDKIT_AllocSample(uint32_t length) {
    if (length == 0) return nullptr;
    int16_t* data = static_cast<int16_t*>(calloc(length, sizeof(int16_t)));
    SoundKitSample* sample = static_cast<SoundKitSample*>(calloc(1, sizeof(SoundKitSample)));
    // Either allocation may have failed alone; free ignores null, so both can be released here.
    if (!data || !sample) {
        free(data);
        free(sample);
        return nullptr;
    }
    sample->data = data;
    sample->length = length;
    sample->loopEnd = length - 1;
    return sample;
}

int16_t* SNDKIT_GetSampleData(SoundKitSample* sample) {
    return sample ? sample->data : nullptr;
}

uint32_t SNDKIT_GetSampleLength(const SoundKitSample* sample) {
    return sample ? sample->length : 0;
}

bool SNDKIT_SetLoopPoints(SoundKitSample* sample, uint32_t start, uint32_t end) {
    // These limits keep the loop at least one sample long and its end inside the data, which
    // MixSample relies on for its division and its reads.
    if (!sample || start > end || end >= sample->length) return false;
    std::lock_guard<std::mutex> guard(g_lock);
    sample->loopStart = start;
    sample->loopEnd = end;
    return true;
}

void SNDKIT_SetLoopMode(SoundKitSample* sample, bool loop) {
    if (!sample) return;
    std::lock_guard<std::mutex> guard(g_lock);
    sample->loop = loop;
}

void SNDKIT_FreeSample(SoundKitSample* sample) {
    if (!sample) return;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // The mixer reads sample data only under g_lock and through a channel, so once the
        // channels are cleared the memory can be freed outside the lock.
        StopChannelsUsing(sample);
    }
    free(sample->data);
    free(sample);
}

bool SNDKIT_PlaySample(int32_t channel, SoundKitSample* sample, SoundKitUnit* unit, bool paused) {
    return sample && Start(channel, sample, nullptr, unit, paused);
}

bool SNDKIT_PlayStream(int32_t channel, SoundKitStream* stream, SoundKitUnit* unit, bool paused) {
    return stream && stream->used && Start(channel, nullptr, stream, unit, paused);
}

void SNDKIT_SetFrequency(int32_t channel, int32_t frequency) {
    Observe(SNDKITCALL_FREQUENCY, channel, frequency);
    std::lock_guard<std::mutex> guard(g_lock);
    // Zero or less freezes the channel: a sample holds its current value and a stream consumes
    // nothing. There is no reverse playback.
    if (Channel* c = ChannelAt(channel)) c->frequency = frequency > 0 ? frequency : 0;
}

void SNDKIT_SetVolume(int32_t channel, int32_t volume) {
    Observe(SNDKITCALL_VOLUME, channel, volume);
    std::lock_guard<std::mutex> guard(g_lock);
    if (Channel* c = ChannelAt(channel)) c->left = c->right = Level(volume);
}

void SNDKIT_SetLevels(int32_t channel, int32_t left, int32_t right) {
    Observe(SNDKITCALL_LEVELS, channel, left, right);
    std::lock_guard<std::mutex> guard(g_lock);
    if (Channel* c = ChannelAt(channel)) {
        c->left = Level(left);
        c->right = Level(right);
    }
}

void SNDKIT_SetPaused(int32_t channel, bool paused) {
    Observe(SNDKITCALL_PAUSED, channel, paused);
    std::lock_guard<std::mutex> guard(g_lock);
    if (Channel* c = ChannelAt(channel)) c->paused = paused;
}

void SNDKIT_StopChannel(int32_t channel) {
    Observe(SNDKITCALL_STOP, channel);
    std::lock_guard<std::mutex> guard(g_lock);
    if (Channel* c = ChannelAt(channel)) *c = Channel{};
}

bool SNDKIT_IsPlaying(int32_t channel) {
    std::lock_guard<std::mutex> guard(g_lock);
    const Channel* c = ChannelAt(channel);
    return c && c->active;
}

uint32_t SNDKIT_GetPosition(int32_t channel) {
    std::lock_guard<std::mutex> guard(g_lock);
    const Channel* c = ChannelAt(channel);
    // A stream channel also answers 0, since its position holds just a fraction.
    return c && c->active && c->sample ? uint32_t(c->position >> 32) : 0;
}

SoundKitUnit* SNDKIT_CreateUnit(SoundKitUnitCallback callback, int32_t priority, void* user) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_open) return nullptr;
    for (SoundKitUnit& u : g_units) {
        if (u.used) continue;
        u = SoundKitUnit{callback, priority, user, g_unitSerial++, true, false};
        return &u;
    }
    return nullptr;
}

void SNDKIT_SetUnitActive(SoundKitUnit* unit, bool active) {
    if (!unit) return;
    std::lock_guard<std::mutex> guard(g_lock);
    if (unit->used) unit->active = active;
}

void SNDKIT_FreeUnit(SoundKitUnit* unit) {
    if (!unit || unit == g_effectsUnit) return;
    // Waits for the block under way, whose unit list may still contain this unit and whose
    // callback may be using user.
    std::lock_guard<std::mutex> block(g_blockLock);
    std::lock_guard<std::mutex> guard(g_lock);
    if (!unit->used) return;
    StopChannelsUsing(unit);
    *unit = SoundKitUnit{};
}

SoundKitUnit* SNDKIT_GetEffectsUnit() {
    return g_effectsUnit;
}

SoundKitStream* SNDKIT_CreateStream(SoundKitStreamFill fill, int32_t bufferBytes, int32_t, void* user) {
    // A fill must be a whole number of 16-bit samples, at least one.
    if (!fill || bufferBytes < 2 || (bufferBytes & 1)) return nullptr;
    std::lock_guard<std::mutex> fillGuard(g_fillLock);
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_open) return nullptr;
    for (SoundKitStream& s : g_streams) {
        if (s.used) continue;
        const uint32_t fillSamples = uint32_t(bufferBytes) / 2;
        int16_t* ring = static_cast<int16_t*>(calloc(2 * size_t(fillSamples), sizeof(int16_t)));
        if (!ring) return nullptr;
        s.fill = fill;
        s.user = user;
        s.ring = ring;
        s.fillSamples = fillSamples;
        s.capacity = 2 * fillSamples;
        // Slots are reused, so the counters restart at 0 and the new FIFO begins empty; the first
        // data comes with the next fill pass.
        s.written.store(0);
        s.read.store(0);
        s.bufferBytes = bufferBytes;
        s.used = true;
        return &s;
    }
    return nullptr;
}

void SNDKIT_CloseStream(SoundKitStream* stream) {
    if (!stream) return;
    int16_t* ring = nullptr;
    {
        // SNDKIT_FillStreams holds this lock while a fill writes to the ring, so taking it here
        // ensures that no fill still uses the memory.
        std::lock_guard<std::mutex> fill(g_fillLock);
        std::lock_guard<std::mutex> guard(g_lock);
        if (!stream->used) return;
        StopChannelsUsing(stream);
        ring = stream->ring;
        stream->ring = nullptr;
        stream->used = false;
    }
    free(ring);
}

void SNDKIT_Render(int16_t* out, int32_t frames) {
    SNDKIT_MixFrames(out, frames, true);
}

uint64_t SNDKIT_GetMixedFrames() {
    return g_mixedFrames.load(std::memory_order_relaxed);
}

SoundKitChannelState SNDKIT_GetChannelState(int32_t channel) {
    std::lock_guard<std::mutex> guard(g_lock);
    const Channel* c = ChannelAt(channel);
    if (!c) return SoundKitChannelState{};
    // After a one-shot has ended, active is false but the sample and unit are still reported until
    // the channel is stopped, restarted or cleared.
    return SoundKitChannelState{c->active, c->paused, c->frequency, c->left, c->right, c->unit, c->sample};
}

void SNDKIT_SetObserver(SoundKitObserver observer) {
    g_observer = observer;
}
