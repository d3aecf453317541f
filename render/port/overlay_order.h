#pragma once
#include <cstdint>
#include <vector>

#include "render/port/port_lists.h"

// The overlay list's draw order with fewer state changes: a batch may be
// drawn earlier, after the last batch of its own state, when no batch it
// passes can touch a pixel it can touch. Such batches share no pixel, so
// blending, depth and stencil give the same picture in either order, while
// a software rasterizer pays for every texture switch.

// Pixel centres a batch can cover: columns x0 to x1 and rows y0 to y1 of the
// viewport, inclusive; empty when x0 > x1 or y0 > y1.
struct OverlayPixels {
    int32_t x0, x1, y0, y1;
};

// One batch of the list as the ordering sees it.
struct OverlayItem {
    bool movable = false;  // may pass others and join a group; else nothing passes it
    uint32_t modeWord = 0;
    float value = 0.0f;
    float depthFactor = 0.0f;
    OverlayPixels pixels{0, -1, 0, -1};
};

// Everything: a batch whose coverage cannot be bounded.
constexpr OverlayPixels kOverlayAnyPixels{INT32_MIN / 2, INT32_MAX / 2, INT32_MIN / 2, INT32_MAX / 2};

// The pixels a triangle list over P1 vertices can cover: clip coordinate c
// of a vertex is (x, y, z, 1) dotted with projection[4c .. 4c + 3] (the port's
// constants 0 to 3), the viewport maps it as the device does (y down, pixel
// centres on whole coordinates). Any vertex on or behind the eye plane, or
// an index outside the vertices, gives kOverlayAnyPixels.
OverlayPixels OVERLAY_PixelsOf(const PortVertex1* vertices, uint32_t vertexCount, const uint16_t* indices,
                               uint32_t indexCount, const float (&projection)[16], float viewportX, float viewportY,
                               float viewportWidth, float viewportHeight);

// Fills order with every index of items once, in the order to draw them.
void OVERLAY_Order(const std::vector<OverlayItem>& items, std::vector<uint32_t>* order);
