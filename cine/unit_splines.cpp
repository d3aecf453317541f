#include "cine/unit_splines.h"

// Pieces keep their stored placement until spline playback exists.
void SPLINE_InitUnitPieces(UnitGeometry*) {}
