#pragma once

struct UnitGeometry;

// Places each animated piece of a loaded unit's geometry that has a spline at
// the spline's start.
void SPLINE_InitUnitPieces(UnitGeometry* geometry);
