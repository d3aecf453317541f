/*
 * Small helpers that the ring and ribbon code build on: filling a primitive's header, choosing its
 * host, resolving points and scaling colours. They keep no state of their own, but the view and
 * water tests read the global camera. Calls that can fail return null, false or a fallback, which
 * the caller must check.
 */
#include "fx/kinds/primitive_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "camera/camera.h"
#include "core/memory/ptr32.h"
#include "core/util/random.h"
#include "fx/effect_primitives.h"
#include "render/port/model_draw.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

// Overwrites mode and segment id as well, so callers set their own values afterwards, as
// FX_CreateRibbon does with its mode. The frame count is cut to 16 bits.
void FX_SetPrimitiveHeader(EffectPrimitive* p, uint8_t kind, EffectPrimitiveCallback callback, Instance* instance,
                           int32_t remaining) {
    p->next = nullptr;
    p->callback = callback;
    p->instance = instance;
    p->kind = kind;
    p->mode = 0;
    p->remaining = int16_t(remaining);
    p->segmentId = 0;
}

void FX_ScreenWarpUV(PortInputVertex* vertex, float x, float y) {
    // Screen -1 to 1 maps to 0 to the extent: x = 0 lands on half of it, and an offset of 8 moves
    // that by 1/64 of the extent.
    vertex->u = std::min((x / 512.0f + vertex->x / 2.0f + 0.5f) * kFrameCopyExtentU, kFrameCopyExtentU);
    vertex->v = std::min((y / 512.0f + vertex->y / 2.0f + 0.5f) * kFrameCopyExtentV, kFrameCopyExtentV);
}

bool FX_WaterModeAllows(uint32_t waterMode) {
    const bool under = (g_camera.viewKinds & kCameraUnderWaterBits) != 0;
    if (waterMode == 1) return under;
    if (waterMode == 2) return !under;
    return true;
}

const Matrix& FX_PrimitiveView(const Matrix* view) {
    return view ? *view : g_camera.worldToScreen;
}

Instance* FX_ChooseRowHost(Instance* instance, int8_t choice, bool third) {
    if (!instance) return nullptr;
    if (choice == 0 || (instance->flags & INSTANCE_FLAG_LITE)) return instance;
    // The choice is signed, so this takes every negative value. It has to come before the last
    // return, which takes all that is left, including 3 when `third` is false.
    if (choice & 0x80) return instance->parent;
    if (choice == 2) return MSG_Query<kQueryEffectSource>(instance);
    if (third && choice == 3) return instance->firstChild ? instance->firstChild->nextSibling : nullptr;
    return instance->firstChild;
}

FxTextureList FX_RowTextureList(const uint8_t* row, uint32_t offset) {
    const Ptr32<const uint32_t> p = FX_RowField<Ptr32<const uint32_t>>(row, offset);
    if (!p) return {nullptr, 0};
    return {p.Get() + 1, int32_t(*p.Get())};
}

int32_t FX_RandomListEntry(const FxTextureList& list, int32_t fallback) {
    // An empty list counts as none.
    if (!list.ids || list.count <= 0) return fallback;
    return int32_t(list.ids[RAND_Next() % list.count]);
}

// Each byte is scaled by itself: 255 at 2048 gives 127. Results are masked, not limited, so scales
// above 4096 can wrap: 255 at 8192 is 510, stored as 254.
uint32_t FX_ScaleColour(int32_t scale, uint32_t colour) {
    uint32_t out = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (uint32_t(int64_t(colour >> shift & 0xFF) * scale / 4096) & 0xFF) << shift;
    return out;
}

uint32_t FX_ScaleAlpha(int32_t scale, uint32_t colour) {
    const uint32_t a = uint32_t(int64_t(colour >> 24) * scale / 4096) & 0xFF;
    return (colour & 0x00FFFFFFu) | a << 24;
}

int32_t FX_Abs16(int32_t value) {
    return std::abs(value);
}

// On failure `out` keeps its old value. Without an offset the matrix's translation row is the
// point.
bool FX_SegmentPoint(Instance* instance, int32_t segment, const Vector* offset, Vector* out, bool previous) {
    Matrix m;
    if (!FX_ResolveSegmentMatrix(instance, segment, &m, previous)) return false;
    if (offset) {
        m.MulPoint(out, Vector(offset->x, offset->y, offset->z, 1.0f));
    } else {
        *out = Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    return true;
}

float FX_PointDistance(const Vector& a, const Vector& b) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
