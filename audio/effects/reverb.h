#pragma once
#include <cstdint>

// The stereo room reverb: a mixer unit (priority 320) that runs on
// everything mixed before it, the channels started through the kit's
// effects unit. A shared mono input feeds six low-pass feedback combs per
// side, summed and passed through four all-passes per side; the right side's
// delay lines are the left's plus 23 samples.
class SoftwareReverb {
public:
    static constexpr int32_t kCombs = 6;
    static constexpr int32_t kAllPasses = 4;
    static constexpr int32_t kCombLengths[kCombs] = {1116, 1188, 1277, 1356, 1422, 1491};
    static constexpr int32_t kAllPassLengths[kAllPasses] = {556, 441, 341, 225};
    static constexpr int32_t kStereoSpread = 23;

    // The values a block is mixed with.
    struct Params {
        float gain;
        float feedback;  // the room size in use
        float damp1, damp2;
        float wet1, wet2;
        float dry;
    };

    // Assigns the delay lines, then wet 1, room size 0.784, dry 0.8, damping
    // 0.2, width 1, mode 0, and clears the lines.
    void Init();
    // Zeroes every delay line unless frozen (done by the mixer before its
    // next block).
    void Clear();
    void SetWet(float value);
    void SetDry(float value);
    void SetDamp(float value);
    void SetRoomSize(float value);
    void SetWidth(float value);
    // 0.5 or more freezes the tail: no input, full feedback, no damping.
    void SetMode(float value);
    // The six settings of a room at once, so that no block is mixed with
    // part of one room and part of another.
    struct Room {
        float wet, dry, damp, roomSize, width, mode;
    };
    void SetRoom(const Room& room);
    // Recomputes the values in use from the settings and hands them to the
    // mixer, which takes them up between blocks.
    void Update();
    const Params& Pending() const { return m_pending; }
    float GetDry() const { return m_dry; }
    float GetWet() const { return m_wet; }

    // The mixer-unit callback (SoundKitUnitCallback): processes `frames`
    // interleaved stereo frames of `original` into `buffer`, as floats for the
    // kit's float mixer (type 5), as 16-bit samples for any other type but 1,
    // which passes the buffer on untouched. Answers buffer.
    static void* Mix(void* original, void* buffer, int32_t frames, void* user);
    // The same for one known mixer type (tests run the 16-bit path too).
    void* MixType(int32_t mixerType, void* original, void* buffer, int32_t frames);

private:
    struct Comb {
        float store;
        float* buffer;
        int32_t length;
        int32_t position;
    };
    struct AllPass {
        float* buffer;
        int32_t length;
        int32_t position;
    };

    void TakePending();
    void ProcessFloat(const float* in, float* out, int32_t frames);
    void Process16(const int16_t* in, int16_t* out, int32_t frames);
    void Frame(float inL, float inR, float* outL, float* outR);

    // Settings, on the game thread.
    float m_roomSize = 0.0f, m_damp = 0.0f, m_wet = 0.0f, m_dry = 0.0f, m_width = 0.0f, m_mode = 0.0f;
    Params m_pending{};
    // On the mixing thread.
    Params m_params{};
    Comb m_combs[2][kCombs]{};
    AllPass m_allPasses[2][kAllPasses]{};
    // Every delay line holds zeros: true after a clear, false once input has
    // been fed in.
    bool m_linesSilent = true;
};

// The driver's reverb, kept in static storage with its delay lines.
extern SoftwareReverb g_reverb;

// Target 1 is the reverb; any other target is ignored. A preset equal to the
// current one does nothing, one outside 0 to 6 is 0.
void SNDDRV_SetReverbPreset(int32_t target, int32_t preset);
// Level in 1/32768; a change of 0.01 or less is ignored.
void SNDDRV_SetReverbLevel(int32_t target, int32_t level);
// Sets the reverb from the current preset's row and level.
void SNDDRV_ApplyReverbPreset();
int32_t SNDDRV_GetReverbPreset();
float SNDDRV_GetReverbLevel();
// The driver's start-up: the index is -1 again, so the first start-up applies
// preset 0.
void SNDDRV_ResetReverbPreset();
