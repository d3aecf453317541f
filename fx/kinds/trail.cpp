// The drawing of trail emitters (kind 138): a continuous ribbon through the
// chain of their particles, newest first.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "camera/camera.h"
#include "core/math/matrix.h"
#include "core/math/projection.h"
#include "fx/kinds/emitter.h"
#include "fx/kinds/primitive_kit.h"
#include "render/port/particles.h"
#include "world/instance/instance.h"

namespace {

// Both ends of a piece must lie deeper than this; a nearer piece is left out whole, not clipped.
constexpr float kNearestEdge = 20.0f;
constexpr float kOffsetScale = 320.0f;
constexpr uint32_t EMITB_FIXED_START = 0x10000;

struct Point {
    float x, y, depth;
};

// One cross-section of the ribbon: its two corners and their colour.
struct Edge {
    Point a, b;
    uint32_t colour;
    Point centre;
};

// A zero depth divides by 1 instead, but the depth handed back stays zero, so the kNearestEdge
// test still rejects the point.
Point ProjectPoint(const Matrix& view, const Vector& p) {
    Vector v;
    view.MulPoint(&v, p);
    const float d = MATH_GetProjectionDistance();
    const float w = v.z != 0.0f ? v.z : 1.0f;
    return Point{v.x * d / (256.0f * w), v.y * d / (224.0f * w), v.z};
}

// A trail draws with the particle batch's blend; a code the batch does not
// know takes the blend of code 0 rather than none.
uint32_t TrailBlend(uint8_t blend) {
    return std::max(1u, GFX_ParticleBlendIndex(blend));
}

Edge PointEdge(const Point& p, uint32_t colour) {
    return Edge{p, p, colour, p};
}

QuadVertex Corner(const Point& p, uint32_t colour, float u, float v) {
    return QuadVertex{p.x, p.y, p.depth, colour, u, v, {}};
}

// Drops the dead particles from the chain and ends them.
void Prune(EffectEmitter* trail) {
    // Holding the address of the link lets the head and a middle particle be unlinked the same
    // way. After a removal the link already names the successor, so it must not advance.
    EffectRecord** link = &trail->lastTrail;
    while (*link) {
        EffectRecord* r = *link;
        if (r->lifetime == 0) {
            *link = r->chainNext;
            r->chainNext = nullptr;
            r->flags &= ~FXR_IN_TRAIL;
            FX_KillEffect(r);
            continue;
        }
        link = &r->chainNext;
    }
}

}  // namespace

// Walks the chain from newest to oldest, joining each particle's cross-section to the one before
// it; the first joins a starting edge picked from the emitter's state.
void FX_DrawTrail(const Matrix* viewMatrix, EffectEmitter* trail, EffectManager*) {
    Prune(trail);
    EffectRecord* newest = trail->lastTrail;
    if (!newest) return;
    const Matrix& view = viewMatrix ? *viewMatrix : g_camera.worldToScreen;
    const uint32_t blend = TrailBlend(trail->keys[0].blend);
    const uint32_t trailColour = GFX_PortColourOfEffect(trail->trailColour);

    Edge previous;
    if (trail->remaining == 0) {
        // With none remaining the ribbon lets go of its segment and starts at the newest particle,
        // the top byte of the colour cleared.
        previous = PointEdge(ProjectPoint(view, newest->position), trailColour & 0x00FFFFFFu);
    } else {
        Vector a, b;
        // Both segments must resolve for the ribbon to start as wide as the gap between them;
        // otherwise it starts from one point.
        const bool fork = trail->secondSegment != kSegmentNone && !(trail->flagsB & EMITB_FIXED_START) &&
                          FX_SegmentPoint(trail->instance, trail->emitSegment, nullptr, &a) &&
                          FX_SegmentPoint(trail->instance, trail->secondSegment, nullptr, &b);
        if (fork) {
            const Vector o = trail->lastOffset;
            const Point pa = ProjectPoint(view, a), pb = ProjectPoint(view, b);
            const Vector mid((a.x + b.x) / 2.0f + o.x, (a.y + b.y) / 2.0f + o.y, (a.z + b.z) / 2.0f + o.z);
            previous = Edge{pa, pb, trailColour, ProjectPoint(view, mid)};
            // Keeps the corners in one turning order about the screen's origin, whichever segment
            // comes first: (0.5, 0) and (0, -0.5) give -0.25 and are swapped.
            if (pa.x * pb.y - pa.y * pb.x < 0.0f) std::swap(previous.a, previous.b);
        } else {
            Vector s;
            if (!FX_SegmentPoint(trail->instance, trail->emitSegment, nullptr, &s))
                s = trail->instance ? trail->instance->position : Vector();
            const Vector o = trail->lastOffset;
            previous = PointEdge(ProjectPoint(view, Vector(s.x + o.x, s.y + o.y, s.z + o.z)), trailColour);
        }
    }

    std::vector<QuadVertex> quads;
    const float halfScale = g_camera.scaleX * 0.5f;
    for (EffectRecord* r = newest; r; r = r->chainNext) {
        const Point c = ProjectPoint(view, r->position);
        float hw = halfScale * r->width;
        if ((r->flags & FXR_SHRINK) && r->scale != 1.0f) hw *= r->scale;
        const float depth = c.depth != 0.0f ? c.depth : 1.0f;
        float ox = 0.0f, oy = 0.0f;
        if (trail->flagsB & EMITB_TRAIL_HORIZONTAL) {
            ox = hw / (depth * kOffsetScale);
        } else if (trail->flagsB & EMITB_TRAIL_VERTICAL) {
            oy = hw / (depth * kOffsetScale);
        } else {
            // The offset is the step from the previous centre turned a quarter and scaled to the
            // half width: a step of (3, 4) has length 5 and gives 0.8 and -0.6 of it. A zero step
            // leaves the edge closed to a point.
            const float dx = c.x - previous.centre.x, dy = c.y - previous.centre.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            if (length != 0.0f) {
                ox = hw * dy / (length * depth * kOffsetScale);
                oy = -hw * dx / (length * depth * kOffsetScale);
            }
        }
        const uint32_t colour = GFX_PortColourOfEffect(r->colour);
        const Edge edge{Point{c.x + ox, c.y + oy, c.depth}, Point{c.x - ox, c.y - oy, c.depth}, colour, c};
        if (previous.centre.depth > kNearestEdge && edge.centre.depth > kNearestEdge) {
            quads.push_back(Corner(previous.a, previous.colour, 0.0f, 0.0f));
            quads.push_back(Corner(previous.b, previous.colour, 1.0f, 0.0f));
            quads.push_back(Corner(edge.a, colour, 0.0f, 1.0f));
            quads.push_back(Corner(edge.b, colour, 1.0f, 1.0f));
            // Each piece goes out in its own call because the texture frame is the particle's own.
            // The address is taken after the pushes, which may move the storage.
            GFX_DrawQuadList(blend, r->textureFrame, &quads[quads.size() - 4], 1);
        }
        // Kept even when the piece was skipped, so the next one joins its true neighbour.
        previous = edge;
    }
}
