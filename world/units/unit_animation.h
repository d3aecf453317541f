#pragma once
#include <cstdint>

struct Camera;
struct StreamUnit;
struct StreamUnitData;
struct UnitGeometry;
struct LevelCurveEntry;

// The per-frame life of the loaded units' level data: their geometry groups,
// level curves and wave table, and the intros born from their geometry.
void STREAM_UpdateUnitGroups(StreamUnit* slot);
void STREAM_UpdateLevelCurves(StreamUnitData* data, Camera* camera);
// Once per drawn frame, before the visible units are drawn.
void STREAM_UpdateWaveTable();
void STREAM_BirthGeometryIntros(UnitGeometry* geometry, int32_t unitId);
// Level code selects a level-curve entry's curve: the next update runs it
// from its start.
void STREAM_SelectLevelCurve(void* ignored, LevelCurveEntry* entry, int32_t index);
