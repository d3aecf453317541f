/*
 * Works out where a swing animation stands and how she faces a pole. Threshold lists from the
 * tuning block are loaded into a FrameBand, which is then updated with the current frame and
 * remembers the previous band. Other functions test frame windows and sort her heading into sides
 * or hang modes, and PLAYER_CheckPoleData checks the tables they read.
 */
#include "player/states/pole/pole_frames.h"

#include <cmath>
#include <cstring>

#include "core/math/angles.h"
#include "core/resources/section_bounds.h"
#include "player/player_probes.h"

namespace {

constexpr float kAlongCosine = 0.939693f;   // cos 20°
constexpr float kAcrossCosine = 0.34202f;   // cos 70°

struct BandList {
    Ptr32<const float> thresholds;
    int32_t count;
};
static_assert(sizeof(BandList) == 8);

// Copies the 8-byte record out of the raw tuning block; n is not range-checked.
BandList ListOf(const PlayerTuning& tuning, int32_t n) {
    BandList list;
    memcpy(&list, tuning.At(kPoleBandListOffsets[n]), sizeof list);
    return list;
}

}  // namespace

// A null list or a count of zero or less gives an empty band, and a long list is cut to the
// array's size.
void PLAYER_LoadFrameBand(FrameBand* band, const float* thresholds, int32_t count) {
    band->previous = band->current = 0;
    band->count = thresholds && count > 0 ? (count < kFrameBandThresholds ? count : kFrameBandThresholds) : 0;
    for (int32_t i = 0; i < kFrameBandThresholds; ++i) band->thresholds[i] = i < band->count ? thresholds[i] : 0.0f;
}

void PLAYER_LoadPoleBand(FrameBand* band, const PlayerTuning& tuning, int32_t n) {
    const BandList list = ListOf(tuning, n);
    PLAYER_LoadFrameBand(band, list.thresholds.Get(), list.count);
}

// A frame on a shared threshold belongs to the lower band. With 0, 10, 20, frame 10 gives band 0.
void PLAYER_UpdateFrameBand(FrameBand* band, float frame) {
    band->previous = band->current;
    const int32_t n = band->count;
    for (int32_t i = 0; i + 1 < n; ++i)
        if (band->thresholds[i] <= frame && frame <= band->thresholds[i + 1]) {
            band->current = i;
            return;
        }
    // Frames outside the list, below or above, give the last index; an empty band gives -1.
    band->current = n - 1;
}

// True when the frames from previous to current overlap a window of this animation, so a step from
// 8 to 14 still hits a window of 10 to 12. A null entry ends the table.
bool PLAYER_CrossedReleaseWindow(const Ptr32<FrameWindow>* table, int32_t animation, int32_t previous,
                                 int32_t current) {
    if (!table) return false;
    for (int32_t i = 0; table[i]; ++i) {
        const FrameWindow& w = *table[i];
        if (w.animation == uint16_t(animation) && int32_t(int16_t(w.last)) >= previous &&
            current >= int32_t(int16_t(w.first)))
            return true;
    }
    return false;
}

const Ptr32<FrameWindow>* PLAYER_PoleWindowTable(const PlayerTuning& tuning, TuningField<uint32_t> field) {
    return reinterpret_cast<const Ptr32<FrameWindow>*>(uintptr_t(tuning.Get(field)));
}

// Returns the frame axis nearest her forward: 0 for +x, 1 for +y, 2 for -x, 3 for -y.
int32_t PLAYER_PoleSideOf(float heading, float poleHeading) {
    // Her forward and the frame's axes.
    const float fx = sinf(heading), fy = -cosf(heading);
    const float cp = cosf(poleHeading), sp = sinf(poleHeading);
    const float a = fx * cp + fy * sp;    // along the frame's x
    const float b = -fx * sp + fy * cp;   // along its y
    if (a > 0.0f) return b > 0.0f ? (b > a ? 1 : 0) : (a < -b ? 3 : 0);
    return b > 0.0f ? (b > -a ? 1 : 2) : (-a < -b ? 3 : 2);
}

// Within 20° of the pole's line the mode is 1 or 2, beyond 70° it is 0. Between them, as at 45°,
// the former class stays, which stops flicker at the limits. The pole vector must have unit
// length.
PoleHangClass PLAYER_ClassifyPoleHeading(float heading, const Vector& pole, PoleHangClass was) {
    const float fx = sinf(heading), fy = -cosf(heading);
    const float c = fx * pole.x + fy * pole.y;
    PoleHangClass out = was;
    if (fabsf(c) > kAlongCosine) {
        out.mode = c >= 0.0f ? 1 : 2;
        out.angle = c >= 0.0f ? 0.0f : kMathPi;
    } else if (fabsf(c) < kAcrossCosine) {
        out.mode = 0;
        out.angle = fx * pole.y - fy * pole.x > 0.0f ? -kMathHalfPi : kMathHalfPi;
    }
    out.angle = MATH_WrapAnglePi(out.angle);
    return out;
}

void PLAYER_CheckPoleData(const SectionBounds& fileBounds, const uint8_t* block) {
    const SectionBounds bounds = fileBounds.Unrecorded();
    const PlayerTuning t{block};
    const auto* table = reinterpret_cast<const uint32_t*>(PLAYER_PoleWindowTable(t, kTuningPoleWindowsFlipB));
    const uint32_t n = bounds.Terminated(table, "pole flip windows");
    for (uint32_t i = 0; i < n; ++i)
        bounds.Record(reinterpret_cast<const Ptr32<FrameWindow>*>(table)[i].Get(), "pole flip window", false);
    fileBounds.Record(reinterpret_cast<const PlayerProxyShape*>(uintptr_t(t.Get(kTuningPoleProxyShape))),
                      "player tuning's pole shape", true);
    for (int32_t band = 0; band < 8; ++band) {
        const BandList list = ListOf(t, band);
        // The count is tested before the array's extent is checked with it.
        if (list.count < 0 || list.count > kFrameBandThresholds)
            bounds.Fail("player tuning's pole swing bands", "hold a threshold list longer than 8 or negative");
        if (list.count > 0) bounds.Array(list.thresholds.Get(), list.count, "player tuning's pole swing bands");
    }
}
