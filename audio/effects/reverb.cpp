/*
 * Mixes a stereo room reverb into the sound, driven by a preset and a level. The preset functions
 * turn a table row and the level into six settings, which Update converts to mixing values and
 * leaves, under a mutex, for the mixer. At the start of a block MixType takes up what is waiting,
 * then runs Frame on each stereo frame, or only scales the input while the delay lines are silent.
 * Init has to run before the first block, because it points the filters at their parts of one
 * shared array.
 */
#include "audio/effects/reverb.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/host/sound_kit.h"

SoftwareReverb g_reverb;

namespace {

constexpr float kFixedGain = 0.015f;
constexpr float kAllPassFeedback = 0.5f;
constexpr int32_t kTarget = 1;
constexpr int32_t kPresetCount = 7;
constexpr float kLevelUnit = 1.0f / 32768.0f;
constexpr float kLevelHysteresis = 0.01f;

// One row of room settings before scaling. SNDDRV_ApplyReverbPreset maps room to 0.7 and up and
// blends dryBase and wetScale by the level; a mode of 0.5 or more freezes the reverb, which here
// only row 0 does.
struct Preset {
    float dryBase, wetScale, room, damping, width, mode;
};
constexpr Preset kPresets[kPresetCount] = {
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},    {0.6f, 0.55f, 0.34f, 0.74f, 0.55f, 0.0f},
    {0.5f, 0.55f, 0.34f, 0.5f, 0.55f, 0.0f}, {0.45f, 0.6f, 0.38f, 0.4f, 0.4f, 0.0f},
    {0.35f, 0.67f, 0.7f, 0.24f, 0.7f, 0.0f}, {0.5f, 0.7f, 0.76f, 0.18f, 0.6f, 0.0f},
    {0.3f, 0.8f, 0.9f, 0.0166f, 0.9f, 0.0f},
};

// Has to agree with how Init hands out the lines: both sides use every length, and the right side
// adds the spread to each of its ten lines. That gives 2 * (7850 + 1563) + 10 * 23 = 19056 floats.
constexpr int32_t LinesLength() {
    int32_t n = 0;
    for (int32_t length : SoftwareReverb::kCombLengths) n += 2 * length + SoftwareReverb::kStereoSpread;
    for (int32_t length : SoftwareReverb::kAllPassLengths) n += 2 * length + SoftwareReverb::kStereoSpread;
    return n;
}
float g_lines[LinesLength()];

// The hand-over from the game thread: the values of the next block, and a
// request to clear the lines.
std::mutex g_handOver;
bool g_paramsChanged;
bool g_clearRequested;

int32_t g_preset = -1;
float g_level;

// Values too small to matter would make the feedback paths slow: a float
// whose exponent bits are all zero reads as 0.
inline float Flushed(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return (bits & 0x7F800000u) == 0 ? 0.0f : value;
}

}  // namespace

// The setters lock g_handOver through Update and the mutex is not recursive, so the lock here is
// taken only after the last of them. Copying m_pending straight to m_params gives the first block
// its values without a hand-over.
void SoftwareReverb::Init() {
    float* line = g_lines;
    for (int32_t side = 0; side < 2; ++side) {
        const int32_t spread = side * kStereoSpread;
        for (int32_t k = 0; k < kCombs; ++k) {
            m_combs[side][k] = Comb{0.0f, line, kCombLengths[k] + spread, 0};
            line += kCombLengths[k] + spread;
        }
        for (int32_t k = 0; k < kAllPasses; ++k) {
            m_allPasses[side][k] = AllPass{line, kAllPassLengths[k] + spread, 0};
            line += kAllPassLengths[k] + spread;
        }
    }
    SetWet(1.0f);
    SetRoomSize(0.784f);
    SetDry(0.8f);
    SetDamp(0.2f);
    SetWidth(1.0f);
    SetMode(0.0f);
    memset(g_lines, 0, sizeof g_lines);
    m_linesSilent = true;
    std::lock_guard<std::mutex> guard(g_handOver);
    m_params = m_pending;
    g_paramsChanged = false;
    g_clearRequested = false;
}

void SoftwareReverb::Clear() {
    // A frozen tail is meant to keep sounding, so the request is dropped, not postponed. Otherwise
    // only a flag is set, since the mixer may be using the lines at this moment.
    if (m_mode >= 0.5f) return;
    std::lock_guard<std::mutex> guard(g_handOver);
    g_clearRequested = true;
}

void SoftwareReverb::SetWet(float value) {
    m_wet = value;
    Update();
}

void SoftwareReverb::SetDry(float value) {
    m_dry = value;
    Update();
}

void SoftwareReverb::SetDamp(float value) {
    m_damp = value;
    Update();
}

void SoftwareReverb::SetRoomSize(float value) {
    m_roomSize = value;
    Update();
}

void SoftwareReverb::SetWidth(float value) {
    m_width = value;
    Update();
}

void SoftwareReverb::SetMode(float value) {
    m_mode = value;
    Update();
}

void SoftwareReverb::SetRoom(const Room& room) {
    m_wet = room.wet;
    m_dry = room.dry;
    m_damp = room.damp;
    m_roomSize = room.roomSize;
    m_width = room.width;
    m_mode = room.mode;
    Update();
}

void SoftwareReverb::Update() {
    Params p;
    p.wet1 = m_wet * (m_width + 1.0f) / 2.0f;
    p.wet2 = m_wet * (1.0f - m_width) / 2.0f;
    p.dry = m_dry;
    if (m_mode < 0.5f) {
        p.feedback = m_roomSize;
        p.damp1 = m_damp;
        p.gain = kFixedGain;
    } else {
        // With feedback 1 and damping 0 a comb writes back exactly what it read, so the tail
        // circulates without decaying, and gain 0 keeps new input out.
        p.feedback = 1.0f;
        p.damp1 = 0.0f;
        p.gain = 0.0f;
    }
    p.damp2 = 1.0f - p.damp1;
    std::lock_guard<std::mutex> guard(g_handOver);
    m_pending = p;
    g_paramsChanged = true;
}

void SoftwareReverb::TakePending() {
    // Never waits: a block mixed while the game thread writes keeps the
    // values it had.
    std::unique_lock<std::mutex> guard(g_handOver, std::try_to_lock);
    // The flags stay set when the lock is missed, so a later block picks up the same change.
    if (!guard.owns_lock()) return;
    if (g_paramsChanged) {
        m_params = m_pending;
        g_paramsChanged = false;
    }
    if (g_clearRequested) {
        memset(g_lines, 0, sizeof g_lines);
        // The low-pass memories lie outside g_lines and need their own reset, or the old sound
        // would leak back into the emptied lines.
        for (auto& side : m_combs)
            for (Comb& c : side) c.store = 0.0f;
        m_linesSilent = true;
        g_clearRequested = false;
    }
}

inline void SoftwareReverb::Frame(float inL, float inR, float* outL, float* outR) {
    const Params& p = m_params;
    const float input = (inL + inR) * p.gain;
    float acc[2] = {0.0f, 0.0f};
    for (int32_t side = 0; side < 2; ++side) {
        for (Comb& c : m_combs[side]) {
            const float out = Flushed(c.buffer[c.position]);
            // A one-pole low-pass inside the loop: more damp1 keeps more of the previous value, so
            // high frequencies die away sooner with each pass. The undamped value read from the
            // line is what goes to the sum.
            c.store = Flushed(out * p.damp2 + c.store * p.damp1);
            c.buffer[c.position] = input + c.store * p.feedback;
            if (++c.position >= c.length) c.position = 0;
            acc[side] += out;
        }
        for (AllPass& a : m_allPasses[side]) {
            const float b = Flushed(a.buffer[a.position]);
            a.buffer[a.position] = acc[side] + b * kAllPassFeedback;
            // Uses the sum as it entered this stage, so it must follow the buffer write above,
            // which needs that same value.
            acc[side] = b - acc[side];
            if (++a.position >= a.length) a.position = 0;
        }
    }
    *outL = inL * p.dry + acc[0] * p.wet1 + acc[1] * p.wet2;
    *outR = inR * p.dry + acc[0] * p.wet2 + acc[1] * p.wet1;
}

void SoftwareReverb::ProcessFloat(const float* in, float* out, int32_t frames) {
    for (int32_t f = 0; f < frames; ++f) Frame(in[2 * f], in[2 * f + 1], &out[2 * f], &out[2 * f + 1]);
}

void SoftwareReverb::Process16(const int16_t* in, int16_t* out, int32_t frames) {
    for (int32_t f = 0; f < frames; ++f) {
        float lr[2];
        Frame(float(in[2 * f]) * kLevelUnit, float(in[2 * f + 1]) * kLevelUnit, &lr[0], &lr[1]);
        for (int32_t side = 0; side < 2; ++side) {
            // Doubling and then scaling by 16383.5 makes a full-scale 1.0 come out as 32767. The
            // clamp to 2 keeps louder sums within 16 bits, where the cast would otherwise
            // overflow.
            float v = lr[side] * 2.0f;
            v = v > 2.0f ? 2.0f : v < -2.0f ? -2.0f : v;
            out[2 * f + side] = int16_t(std::nearbyint(v * 16383.5f));
        }
    }
}

void* SoftwareReverb::MixType(int32_t mixerType, void* original, void* buffer, int32_t frames) {
    // Returns before TakePending, so waiting settings and a clear request are kept for a block
    // that is really processed.
    if (mixerType == 1) return buffer;
    TakePending();
    // Comes after TakePending, which may just have cleared the lines or changed the gain. A gain
    // of 0 leaves the flag alone, so a tail caught by freezing goes on being processed.
    if (m_params.gain != 0.0f) m_linesSilent = false;
    if (mixerType == kSoundKitMixerFloat && m_linesSilent) {
        // Frozen (no input) over empty lines, as with preset 0 from the
        // start: every filter reads and writes zeros, so only the dry input
        // is heard. Skipping them keeps the mix cheap.
        const float* in = static_cast<const float*>(original);
        float* out = static_cast<float*>(buffer);
        for (int32_t k = 0; k < 2 * frames; ++k) out[k] = in[k] * m_params.dry;
        return buffer;
    }
    if (mixerType == kSoundKitMixerFloat)
        ProcessFloat(static_cast<const float*>(original), static_cast<float*>(buffer), frames);
    else
        Process16(static_cast<const int16_t*>(original), static_cast<int16_t*>(buffer), frames);
    return buffer;
}

void* SoftwareReverb::Mix(void* original, void* buffer, int32_t frames, void* user) {
    return static_cast<SoftwareReverb*>(user)->MixType(SNDKIT_GetMixerType(), original, buffer, frames);
}

void SNDDRV_ApplyReverbPreset() {
    const Preset& p = kPresets[g_preset >= 0 && g_preset < kPresetCount ? g_preset : 0];
    const float level = g_level;
    // Level 0 gives wet 0 and dry 2 for any row. Row 1 at level 1 gives wet 1.65, dry 1.2, damping
    // 0.296 and room size 0.7952. The largest room in the table, 0.9, gives 0.952, still below 1,
    // so the unfrozen tails die out.
    g_reverb.SetRoom({3.0f * (level * p.wetScale), 2.0f * (p.dryBase + (1.0f - p.dryBase) * (1.0f - level)),
                      0.4f * p.damping, 0.28f * p.room + 0.7f, p.width, p.mode});
}

void SNDDRV_SetReverbPreset(int32_t target, int32_t preset) {
    if (target != kTarget || preset == g_preset) return;
    g_preset = preset >= 0 && preset < kPresetCount ? preset : 0;
    SNDDRV_ApplyReverbPreset();
}

void SNDDRV_SetReverbLevel(int32_t target, int32_t level) {
    if (target != kTarget) return;
    const float value = float(level) * kLevelUnit;
    // Compared with the last accepted level, so small steps add up until they count: from 0, a
    // level of 327 is ignored and 328 is taken.
    if (std::fabs(value - g_level) <= kLevelHysteresis) return;
    g_level = value;
    SNDDRV_ApplyReverbPreset();
}

int32_t SNDDRV_GetReverbPreset() {
    return g_preset;
}

float SNDDRV_GetReverbLevel() {
    return g_level;
}

// Only the index changes; the level and the values being mixed stay until the next apply.
void SNDDRV_ResetReverbPreset() {
    g_preset = -1;
}
