#pragma once
#include <cstdint>

#include "tools/units/object_writer.h"

// Model drawings for objects of the data kit, built from boxes.

// Appends a box of half sizes (hx, hy, hz) around the centre to segment s of
// the drawing: six faces of four vertices with their face normals and
// coordinates 0 to 1, one material group of the mode word (its texture id in
// bits 0 to 12) and the vertex colour (0xAARRGGBB, 0x80 full). Boxes are
// added in segment order, so each segment's vertices stay one run.
void MODELKIT_AddBox(ObjectDesc::Drawing* drawing, int16_t segment, const float centre[3], const float half[3],
                     uint32_t modeWord, uint32_t colour);
