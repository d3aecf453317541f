#pragma once
// What the pole states decide by: which side of the pole frame she faces,
// whether she hangs across or along the pole, the swing animation's frame
// bands and its release windows.
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "player/player_anim.h"
#include "player/player_tuning.h"

class SectionBounds;

// The pole's tuning beside the block's named fields: the shape and
// attachment of the hang, the swing's animations, its five window tables
// and the threshold lists of its eight frame bands.
constexpr TuningField<uint32_t> kTuningPoleProxyShape{1940};
constexpr TuningField<uint32_t> kTuningPoleWindowsFlipB{1960};
constexpr TuningField<float> kTuningPoleSquareAngle{1968};  // degrees
constexpr TuningField<float> kTuningPoleEndReach{1980};
constexpr TuningField<int16_t> kTuningPoleAnimSwing{2000}, kTuningPoleAnimIdle{2002},
    kTuningPoleAnimSideSwing{2004}, kTuningPoleAnimSwingAgainst{2006}, kTuningPoleAnimHalfTurn{2008},
    kTuningPoleAnimQuarterTurn{2010}, kTuningPoleAnimCatch{2014}, kTuningPoleAnimFlipA{2016},
    kTuningPoleAnimFlipB{2018}, kTuningPoleAnimSideSwingTurn{2020}, kTuningPoleAnimLetGo{2022},
    kTuningPoleAnimAssistedCatch{2024};
constexpr TuningField<int16_t> kTuningPoleCatchBlend{2026}, kTuningPoleSwingBlend{2028};
constexpr TuningField<float> kTuningPoleEffort{3468};

// The five window tables: press and release of the swing, the first flip's
// press, the first to the second flip, the second flip's press.
constexpr TuningField<uint32_t> kPoleWindowTables[5] = {kTuningFrameWindowsA, kTuningFrameWindowsB,
                                                        kTuningFrameWindowsC, kTuningFrameWindowsD,
                                                        kTuningPoleWindowsFlipB};

// The eight bands' {threshold list, count} pairs, in band order 1 to 8.
constexpr uint32_t kPoleBandListOffsets[8] = {2032, 2040, 2048, 2064, 2072, 2080, 2088, 2096};
constexpr int32_t kFrameBandThresholds = 8;

// A band of the swing animation's frames: thresholds ascending; the band is
// the first interval [t[i], t[i+1]] holding the frame, or the last index
// when none does.
struct FrameBand {
    int32_t previous;
    int32_t current;
    int32_t count;
    float thresholds[kFrameBandThresholds];
};

// A band from its tuning list (previous and current 0); a list the load
// check let through holds at most eight thresholds.
void PLAYER_LoadFrameBand(FrameBand* band, const float* thresholds, int32_t count);
// The band from the block's list n (0 to 7).
void PLAYER_LoadPoleBand(FrameBand* band, const PlayerTuning& tuning, int32_t n);
void PLAYER_UpdateFrameBand(FrameBand* band, float frame);
inline bool PLAYER_FrameBandChanged(const FrameBand& band) {
    return band.current != band.previous;
}

// The animation passed into the release window between two frames: its id
// matches, the window ends at or after the previous frame and the current
// frame has reached its start.
bool PLAYER_CrossedReleaseWindow(const Ptr32<FrameWindow>* table, int32_t animation, int32_t previous,
                                 int32_t current);
// The table of a window field (null when the block names none).
const Ptr32<FrameWindow>* PLAYER_PoleWindowTable(const PlayerTuning& tuning, TuningField<uint32_t> field);

// The side of the pole frame (the frame turned about z by the pole's
// heading: 0 its +x, 1 +y, 2 −x, 3 −y) that a heading faces.
int32_t PLAYER_PoleSideOf(float heading, float poleHeading);

// Across or along the pole: the heading against the pole's direction.
// Within 20 degrees of the axis she hangs along it (mode 1, angle 0; mode 2,
// angle π, facing the other way), beyond 70 across it (mode 0, angle −π/2
// or π/2 by the side of the axis she faces); between, the mode and angle
// stay as they were.
struct PoleHangClass {
    int32_t mode;
    float angle;
};
PoleHangClass PLAYER_ClassifyPoleHeading(float heading, const Vector& poleDirection, PoleHangClass was);

// The load check of the pole's tuning: the fifth window table as the four
// others, the band lists inside the file with at most eight thresholds.
void PLAYER_CheckPoleData(const SectionBounds& bounds, const uint8_t* tuning);
