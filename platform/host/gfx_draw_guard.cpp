/*
 * Decides whether what a draw or a viewport hands the rasteriser can be drawn, without calling any
 * graphics library itself. The device asks in steps: the viewport when it is set, then at each
 * draw the matrix rows at the register HOST_PositionTransformRegister names, then the float
 * positions of the vertices the draw reads, straight or through its indices. Vertices and indices
 * outside their bytes pass, since nothing of them is read here. The tests only answer true or
 * false; the caller hands a failure to its HostDrawGuardReport, which counts it and prints the
 * first of each kind.
 */
#include "platform/host/gfx_draw_guard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/host/host.h"

namespace {

bool Drawable(float value) {
    return std::isfinite(value) && std::fabs(value) <= kHostDrawCoordinateLimit;
}

// Floats of a position element; 0 for whole-number and unused types.
uint32_t FloatCount(uint8_t type) {
    switch (type) {
        case HOST_DECLTYPE_FLOAT1:
        case HOST_DECLTYPE_FLOAT2:
        case HOST_DECLTYPE_FLOAT3:
        case HOST_DECLTYPE_FLOAT4:
            // The sum holds while FLOAT1 to FLOAT4 are numbered 0 to 3 in a row: FLOAT3, numbered
            // 2, gives 3 floats.
            return uint32_t(type) + 1;
        default:
            return 0;
    }
}

uint32_t HalfCount(uint8_t type) {
    return type == HOST_DECLTYPE_FLOAT16_2 ? 2 : type == HOST_DECLTYPE_FLOAT16_4 ? 4 : 0;
}

uint32_t ElementBytes(uint8_t type) {
    switch (type) {
        case HOST_DECLTYPE_FLOAT1:
        case HOST_DECLTYPE_D3DCOLOR:
        case HOST_DECLTYPE_UBYTE4:
        case HOST_DECLTYPE_UBYTE4N:
        case HOST_DECLTYPE_SHORT2:
        case HOST_DECLTYPE_SHORT2N:
        case HOST_DECLTYPE_USHORT2N:
        case HOST_DECLTYPE_FLOAT16_2:
            return 4;
        case HOST_DECLTYPE_FLOAT2:
        case HOST_DECLTYPE_SHORT4:
        case HOST_DECLTYPE_SHORT4N:
        case HOST_DECLTYPE_USHORT4N:
        case HOST_DECLTYPE_FLOAT16_4:
            return 8;
        case HOST_DECLTYPE_FLOAT3:
            return 12;
        case HOST_DECLTYPE_FLOAT4:
            return 16;
        default:
            return 0;
    }
}

}  // namespace

bool HOST_IsDrawableViewport(const HostViewport& v, uint32_t targetWidth, uint32_t targetHeight) {
    // The position is compared first, so the subtraction cannot wrap below zero: on a target 640
    // wide, x 600 allows a width of 40 but not 41. A depth that is not a number fails its
    // comparisons; minZ may be greater than maxZ.
    return v.width > 0 && v.height > 0 && v.x < targetWidth && v.width <= targetWidth - v.x && v.y < targetHeight &&
           v.height <= targetHeight - v.y && v.minZ >= 0.0f && v.minZ <= 1.0f && v.maxZ >= 0.0f && v.maxZ <= 1.0f;
}

int32_t HOST_PositionTransformRegister(uint32_t vertexProgram) {
    switch (vertexProgram) {
        case HOST_VSPROG_SCREEN:
            return 40;
        case HOST_VSPROG_WORLD:
        case HOST_VSPROG_PORT_A:
        case HOST_VSPROG_PORT_B:
        case HOST_VSPROG_PORT_C:
        case HOST_VSPROG_TERRAIN:
            return 0;
        default:
            return -1;
    }
}

bool HOST_IsDrawableTransform(const float* rows) {
    for (int i = 0; i < 16; ++i)
        if (!Drawable(rows[i])) return false;
    // The last row gives w, and with all zeros there every vertex would be divided by zero.
    return rows[12] != 0.0f || rows[13] != 0.0f || rows[14] != 0.0f || rows[15] != 0.0f;
}

HostPositionElement HOST_FindPositionElement(const HostVertexElement* elements) {
    for (const HostVertexElement* e = elements; e->stream != 0xFF; ++e)
        if (e->stream == 0 && (e->usage == HOST_DECLUSAGE_POSITION || e->usage == HOST_DECLUSAGE_POSITIONT))
            return HostPositionElement{e->offset, e->type};
    // The unused type has no floats, so the position tests let a declaration without a position
    // pass.
    return HostPositionElement{};
}

HostPositionElement HOST_FvfPositionElement(uint32_t fvf) {
    if (fvf & HOST_FVF_XYZRHW) return HostPositionElement{0, HOST_DECLTYPE_FLOAT4};
    if (fvf & HOST_FVF_XYZ) return HostPositionElement{0, HOST_DECLTYPE_FLOAT3};
    return HostPositionElement{};
}

namespace {

bool HasFloats(const HostPositionElement& position) {
    return FloatCount(position.type) != 0 || HalfCount(position.type) != 0;
}

// The position of vertex `index`; true when it is not there.
bool DrawableVertex(const uint8_t* bytes, size_t size, uint32_t stride, const HostPositionElement& position,
                    uint64_t index) {
    const uint64_t at = index * stride;
    // Testing at against size first keeps size - at from wrapping. With 100 bytes, stride 24 and a
    // 12-byte position at offset 0, vertex 3 starts at 72 and is read, while vertex 4 at 96 has 4
    // bytes left and counts as not there.
    if (at > size || size_t(position.offset) + ElementBytes(position.type) > size - at) return true;
    const uint8_t* element = bytes + at + position.offset;
    const uint32_t floats = FloatCount(position.type), halves = HalfCount(position.type);
    for (uint32_t c = 0; c < floats; ++c) {
        float value;
        // Copied out, since offset and stride need not align the element for a float.
        memcpy(&value, element + 4 * c, sizeof value);
        if (!Drawable(value)) return false;
    }
    // Half floats reach at most 65504; all exponent bits set is infinity or not a number.
    for (uint32_t c = 0; c < halves; ++c) {
        uint16_t half;
        memcpy(&half, element + 2 * c, sizeof half);
        if ((half & 0x7C00) == 0x7C00) return false;
    }
    return true;
}

}  // namespace

bool HOST_AreDrawablePositions(const uint8_t* bytes, size_t size, uint32_t stride, const HostPositionElement& position,
                               uint32_t first, uint32_t count) {
    if (!HasFloats(position)) return true;
    // Every vertex of a stream without a stride is the first.
    const uint32_t vertices = stride == 0 ? std::min(count, 1u) : count;
    for (uint32_t k = 0; k < vertices; ++k)
        if (!DrawableVertex(bytes, size, stride, position, uint64_t(first) + k)) return false;
    return true;
}

bool HOST_AreDrawableIndexedPositions(const uint8_t* bytes, size_t size, uint32_t stride,
                                      const HostPositionElement& position, const HostIndexedVertices& drawn) {
    if (!HasFloats(position) || !drawn.indices) return true;
    const size_t indices = drawn.indexBytes / drawn.indexSize;
    if (drawn.startIndex >= indices) return true;
    const size_t end = std::min(indices, size_t(drawn.startIndex) + drawn.count);
    for (size_t i = drawn.startIndex; i < end; ++i) {
        uint32_t index;
        if (drawn.indexSize == 4) {
            memcpy(&index, drawn.indices + 4 * i, sizeof index);
        } else {
            uint16_t shortIndex;
            memcpy(&shortIndex, drawn.indices + 2 * i, sizeof shortIndex);
            index = shortIndex;
        }
        // Signed 64-bit arithmetic lets a negative baseVertex give a vertex before the first:
        // index 5 with baseVertex -8 names -3, which is skipped.
        const int64_t vertex = int64_t(index) + drawn.baseVertex;
        if (vertex >= 0 && !DrawableVertex(bytes, size, stride, position, uint64_t(vertex))) return false;
    }
    return true;
}

void HostDrawGuardReport::Refused(HostDrawFault fault) {
    // The count goes up at every refusal, and only the one that finds it at 0 goes on to print.
    if (m_counts[fault]++ != 0) return;
    char what[120];
    if (fault == HOST_DRAW_BAD_VIEWPORT)
        snprintf(what, sizeof what, "a viewport outside its render target or with depths outside 0 to 1");
    else if (fault == HOST_DRAW_BAD_TRANSFORM)
        snprintf(what, sizeof what, "a draw whose position transform is not finite or puts every vertex at infinity");
    else
        snprintf(what, sizeof what, "a draw with a vertex position that is not finite or lies beyond %g",
                 double(kHostDrawCoordinateLimit));
    char line[200];
    snprintf(line, sizeof line, "WARNING: the graphics device refused %s; reported once\n", what);
    HOST_DebugOutput(line);
}
