#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/host/gfx_device.h"

// What a draw may hand a rasteriser. A position that is not finite or lies
// far beyond any world, a position transform that is not finite or puts
// every vertex at infinity, or a viewport outside its render target is a
// fault of the code that made it, and a rasteriser may spend minutes on it:
// both devices refuse such a draw or viewport (the call answers false) and
// say so once per device and kind on the debugger output.

// The largest coordinate a draw may carry, in any space: a hundred times the
// largest world the game builds, and still far inside a rasteriser's
// fixed-point range once projected.
constexpr float kHostDrawCoordinateLimit = 1.0e7f;

enum HostDrawFault : uint8_t {
    HOST_DRAW_OK,
    HOST_DRAW_BAD_VIEWPORT,   // outside the render target, empty, or a depth range outside 0 to 1
    HOST_DRAW_BAD_TRANSFORM,  // the rows that transform positions
    HOST_DRAW_BAD_POSITION,   // a vertex position
    HOST_DRAW_FAULT_COUNT,
};

// A viewport the device may draw through into a target of the size.
bool HOST_IsDrawableViewport(const HostViewport& viewport, uint32_t targetWidth, uint32_t targetHeight);

// The first of the four vertex constant registers (clip x, y, z and w rows)
// through which the vertex program transforms positions; -1 for programs
// that take positions as they are.
int32_t HOST_PositionTransformRegister(uint32_t vertexProgram);
// Four rows of four floats: every entry finite and within the limit, and a
// w row that is not all zero.
bool HOST_IsDrawableTransform(const float* rows);

// Where a vertex holds its position: the element of stream 0 that carries
// it (HOST_DECLTYPE_UNUSED: none).
struct HostPositionElement {
    uint16_t offset = 0;
    uint8_t type = HOST_DECLTYPE_UNUSED;
};
HostPositionElement HOST_FindPositionElement(const HostVertexElement* elements);
// The flexible vertex format's position.
HostPositionElement HOST_FvfPositionElement(uint32_t fvf);

// Vertices [first, first + count) of the bytes, stride apart: each position
// finite and within the limit. Positions in whole numbers cannot be
// otherwise; vertices past the bytes are not there to be drawn.
bool HOST_AreDrawablePositions(const uint8_t* bytes, size_t size, uint32_t stride, const HostPositionElement& position,
                               uint32_t first, uint32_t count);
// The vertices an indexed draw reads: those its `count` indices from
// `startIndex` on name, each plus baseVertex. A draw's range of vertices is
// only a hint (batches name the whole of their buffer, whose other vertices
// may hold anything): the indices decide. Indices past their bytes, and
// vertices before the first or past the bytes, are not there to be drawn.
struct HostIndexedVertices {
    const uint8_t* indices;
    size_t indexBytes;
    uint32_t indexSize;  // 2 or 4
    uint32_t startIndex, count;
    int32_t baseVertex;
};
bool HOST_AreDrawableIndexedPositions(const uint8_t* bytes, size_t size, uint32_t stride,
                                      const HostPositionElement& position, const HostIndexedVertices& drawn);

// The refusals of one device: each kind said once on the debugger output,
// all of them counted.
class HostDrawGuardReport {
public:
    void Refused(HostDrawFault fault);
    uint32_t Count(HostDrawFault fault) const { return m_counts[fault]; }

private:
    uint32_t m_counts[HOST_DRAW_FAULT_COUNT] = {};
};
