#pragma once
#include <cstdint>

// The wave table's mode and phase counter: level code sets the mode (and with
// mode 2 restarts the counter), the wave update advances the counter and reads
// the mode, and the level reset sets the mode to 0.
struct WaveTableControl {
    int32_t mode;
    int32_t phaseCounter;
};

constexpr int32_t kWaveModeRestart = 2;

extern WaveTableControl g_waveTableControl;
