#include "render/port/overlay_order.h"

#include <algorithm>
#include <cmath>

namespace {

// How far the rasterizer's own arithmetic and snapping may move an edge,
// in pixels: a centre this close to a bound counts as covered.
constexpr float kEdgeSlack = 1.0f / 64.0f;
// How many groups back a batch looks for its own state, and how many members
// of a group in its way it compares one by one before giving up.
constexpr size_t kScanGroups = 32;
constexpr uint32_t kComparedMembers = 64;

bool Empty(const OverlayPixels& p) {
    return p.x0 > p.x1 || p.y0 > p.y1;
}

bool Overlap(const OverlayPixels& a, const OverlayPixels& b) {
    return !Empty(a) && !Empty(b) && a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

OverlayPixels Union(const OverlayPixels& a, const OverlayPixels& b) {
    if (Empty(a)) return b;
    if (Empty(b)) return a;
    return {std::min(a.x0, b.x0), std::max(a.x1, b.x1), std::min(a.y0, b.y0), std::max(a.y1, b.y1)};
}

bool SameState(const OverlayItem& a, const OverlayItem& b) {
    return a.modeWord == b.modeWord && a.value == b.value && a.depthFactor == b.depthFactor;
}

// The pixels whose centres lie within [low, high] widened by the slack. The
// device's pixel centres lie on whole coordinates.
bool CentreRange(float low, float high, int32_t* first, int32_t* last) {
    const float a = std::ceil(low - kEdgeSlack), b = std::floor(high + kEdgeSlack);
    constexpr float kLimit = 1.0e8f;
    if (!(a > -kLimit && b < kLimit)) return false;  // also NaN
    *first = int32_t(a);
    *last = int32_t(b);
    return true;
}

struct Group {
    uint32_t first, last, count;
    bool barrier;
    OverlayPixels bounds;
};

}  // namespace

OverlayPixels OVERLAY_PixelsOf(const PortVertex1* vertices, uint32_t vertexCount, const uint16_t* indices,
                               uint32_t indexCount, const float (&projection)[16], float viewportX, float viewportY,
                               float viewportWidth, float viewportHeight) {
    if (!indexCount) return OverlayPixels{0, -1, 0, -1};
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (uint32_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) return kOverlayAnyPixels;
        const PortVertex1& v = vertices[indices[i]];
        const auto row = [&](int c) {
            return v.x * projection[c * 4] + v.y * projection[c * 4 + 1] + v.z * projection[c * 4 + 2] +
                   projection[c * 4 + 3];
        };
        const float w = row(3);
        if (!(w > 1.0e-6f)) return kOverlayAnyPixels;
        const float x = viewportX + (row(0) / w + 1.0f) * 0.5f * viewportWidth;
        const float y = viewportY + (1.0f - row(1) / w) * 0.5f * viewportHeight;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    OverlayPixels p;
    if (!CentreRange(minX, maxX, &p.x0, &p.x1) || !CentreRange(minY, maxY, &p.y0, &p.y1)) return kOverlayAnyPixels;
    return p;
}

void OVERLAY_Order(const std::vector<OverlayItem>& items, std::vector<uint32_t>* order) {
    // Kept between frames: the overlay list is ordered once a frame.
    static std::vector<Group> groups;
    static std::vector<uint32_t> next;
    groups.clear();
    next.assign(items.size(), UINT32_MAX);
    for (uint32_t i = 0; i < items.size(); ++i) {
        const OverlayItem& item = items[i];
        size_t joined = SIZE_MAX;
        for (size_t scanned = 0; item.movable && scanned < kScanGroups && scanned < groups.size(); ++scanned) {
            const size_t g = groups.size() - 1 - scanned;
            const Group& group = groups[g];
            if (group.barrier) break;
            if (SameState(items[group.first], item)) {
                joined = g;
                break;
            }
            if (!Overlap(group.bounds, item.pixels)) continue;
            if (group.count > kComparedMembers) break;
            bool touches = false;
            for (uint32_t m = group.first; m != UINT32_MAX && !touches; m = next[m])
                touches = Overlap(items[m].pixels, item.pixels);
            if (touches) break;
        }
        if (joined == SIZE_MAX) {
            groups.push_back(Group{i, i, 1, !item.movable, item.pixels});
            continue;
        }
        Group& group = groups[joined];
        next[group.last] = i;
        group.last = i;
        ++group.count;
        group.bounds = Union(group.bounds, item.pixels);
    }
    order->clear();
    order->reserve(items.size());
    for (const Group& group : groups)
        for (uint32_t m = group.first; m != UINT32_MAX; m = next[m]) order->push_back(m);
}
