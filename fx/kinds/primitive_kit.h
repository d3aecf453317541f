#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "fx/effect_primitives.h"
#include "fx/object_effects.h"
#include "render/port/port_lists.h"

struct Instance;
struct ObjectData;

// What the glow, ring and beam kinds share: the camera medium test, the
// view their draw runs in, the rows' host choice and texture lists, and
// colour scaling.

// A new primitive's header: unlinked, of the kind, its callback, instance
// and frames, mode 0 and segment id 0.
void FX_SetPrimitiveHeader(EffectPrimitive* p, uint8_t kind, EffectPrimitiveCallback callback, Instance* instance,
                           int32_t remaining);
// Texture coordinates of a corner from its place on the screen (over the
// frame copy), offset by (x, y) / 512; limited to the copy's extents above
// only.
void FX_ScreenWarpUV(PortInputVertex* vertex, float x, float y);
// Water mode 1 draws only under water, 2 only above; others always.
bool FX_WaterModeAllows(uint32_t waterMode);
// The view the primitives are drawn in: the one given, else the camera's.
const Matrix& FX_PrimitiveView(const Matrix* view);
// A row's host choice: 0 the instance; bit 7 its parent; 2 the instance
// query 84 names; 3 the second attached instance when `third` is set;
// other the first attached instance. Light-weight instances are their own
// host. Null when the choice names none.
Instance* FX_ChooseRowHost(Instance* instance, int8_t choice, bool third);
// A row's counted texture list (count word, then ids), or a null list.
struct FxTextureList {
    const uint32_t* ids;
    int32_t count;
};
FxTextureList FX_RowTextureList(const uint8_t* row, uint32_t offset);
// A random entry, or `fallback` when the list is empty.
int32_t FX_RandomListEntry(const FxTextureList& list, int32_t fallback);
// Red, green and blue times scale / 4096 (truncated); alpha kept.
uint32_t FX_ScaleColour(int32_t scale, uint32_t colour);
// The alpha byte times scale / 4096.
uint32_t FX_ScaleAlpha(int32_t scale, uint32_t colour);
int32_t FX_Abs16(int32_t value);
// The position of a segment (a negative one an attachment point), or of
// its matrix applied to an offset; false when it cannot be resolved.
bool FX_SegmentPoint(Instance* instance, int32_t segment, const Vector* offset, Vector* out, bool previous = false);
float FX_PointDistance(const Vector& a, const Vector& b);
