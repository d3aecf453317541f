#pragma once
// A test instance and a line probe for targets that run effects on an
// object outside any level.
#include <cstdint>

struct Instance;
struct Matrix;
struct ObjectData;

// Effects' line probes hit a floor at height 0 on every `every`-th probe
// and miss otherwise; the count starts again. The target restores
// g_effectLineProbe when it finishes.
void FUZZ_UseFloorProbe(int32_t every);
// A drawn instance of the object whose current and previous matrices are
// the two arrays, already placed; the first `rootSlots` matrices of each
// come before the segments.
Instance* FUZZ_TestHost(ObjectData* object, Matrix* current, Matrix* previous, int32_t rootSlots);
