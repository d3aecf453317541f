#pragma once
#include <cstdint>

struct Instance;
struct UnitGeometry;

// Places each animated piece of a loaded unit's geometry that has a spline at
// the spline's start.
void SPLINE_InitUnitPieces(UnitGeometry* geometry);

// The spline set of an instance's intro: its duration in frames (that of the
// first track present, 0 without one), setting its time (the instance takes
// the placement there), and placing the instance at its current point.
int32_t SPLINE_GetInstanceDuration(Instance* instance);
void SPLINE_SetInstanceTime(Instance* instance, int32_t frame);
void SPLINE_StartInstance(Instance* instance);
// Empties the frame's shadow list (a count and at most four projections).
void SPLINE_ResetCountedList(void* list);
// The spline set of the instance's intro, or null.
void* SPLINE_GetInstanceSplineSet(Instance* instance);
