#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "fx/effect_primitives.h"

struct Instance;
struct ObjectModel;

// Waterlines (kind 130): where a water plane cuts an instance's model, a
// thin band drawn along the cut and droplets thrown from it. Nothing in the
// game creates them; their maker fills the header (mode bits), the plane
// and colour, and inserts them with FX_AddPrimitive.

enum WaterlineMode : uint8_t {
    WATERLINE_BAND = 0x1,        // alone: also the primitive's own plane
    WATERLINE_BAND_2 = 0x2,
    WATERLINE_DROPLETS = 0x4,
};

struct Waterline : EffectPrimitive {
    int16_t planeNormal[3] = {0, 0, 4096};  // 1/4096
    int32_t planeDistance = 0;
    uint32_t colour = 0;  // RGB; alpha forced to 0x80
    void Draw(const Matrix* view) override;
};

// A vertex of the model in plane space: whole units, z the height above
// the water.
struct PlaneVertex {
    int16_t x, y, z, pad;
};

void FX_DrawWaterline(Instance* instance, const Matrix* view, std::vector<PlaneVertex>* scratch, Waterline* line);
// A rotation whose third axis is the normal (1/4096 units).
void FX_PlaneMatrix(const int16_t normal[3], Matrix* out);
// World to plane space: the rotation's axes as columns and the plane point
// brought to the origin.
void FX_WaterPlaneMatrix(const Vector& point, const int16_t normal[3], Matrix* out);
void FX_TransformModelToPlane(std::vector<PlaneVertex>* out, const ObjectModel* model, const Matrix& planeFromWorld,
                              const Matrix* segmentMatrices, int32_t segmentCount);
// The two points where the triangle crosses the plane, on the edges whose
// ends lie on either side (a corner on the plane counts as above); false
// for a triangle wholly above or below.
bool FX_CutTriangle(const PlaneVertex& a, const PlaneVertex& b, const PlaneVertex& c, Vector* p, Vector* q);
// Bands and droplets along every cut triangle; answers how many were cut.
int32_t FX_CutTriangles(const ObjectModel* model, const std::vector<PlaneVertex>& vertices, const Matrix& planeToWorld,
                        uint32_t colour, int32_t mode, int32_t dropletChance);
