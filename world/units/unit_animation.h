#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Camera;
struct StreamUnit;
struct StreamUnitData;
struct UnitGeometry;
struct LevelCurveEntry;

// The per-frame life of the loaded units' level data: their geometry groups,
// level curves and wave table, and the intros born from their geometry.

// Groups riding on objects follow them (and the instances standing on
// them), group fades advance; the unit's objects on splines move first.
void STREAM_UpdateUnitGroups(StreamUnit* slot);
// Advances every level-curve entry of the unit and writes the outputs of
// those in the camera's view. An entry whose curve lies outside the unit's
// file is left alone.
void STREAM_UpdateLevelCurves(StreamUnitData* data, Camera* camera);
// Level code selects a level-curve entry's curve: the next update runs it
// from its start (a stopped entry stays stopped).
void STREAM_SelectLevelCurve(void* ignored, LevelCurveEntry* entry, int32_t index);
void STREAM_BirthGeometryIntros(UnitGeometry* geometry, int32_t unitId);

// The wave table: eight moving offsets the renderer shakes unit geometry
// with, and their component-wise maximum and minimum. Mode 0 and 4 run the
// built-in waves, mode 8 the waves of the unit the camera looks at; other
// modes hold the table still. The phase counter runs on across levels.
struct WaveTable {
    Vector entries[8];
    Vector maximum;
    Vector minimum;
    int32_t mode;
    int32_t counter;
};
extern WaveTable g_waveTable;

// Once per drawn frame, before the visible units are drawn; nothing while
// paused or while the tracker's gameFlags2 has 0x1000.
void STREAM_UpdateWaveTable();
// Mode 2 also sets the counter back to 0.
void STREAM_SetWaveMode(int32_t mode);
