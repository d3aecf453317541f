/*
 * Defines the wave table state shared program-wide.
 */
#include "world/units/wave_table_control.h"

// Static storage zeroes both fields before any code runs.
WaveTableControl g_waveTableControl;
