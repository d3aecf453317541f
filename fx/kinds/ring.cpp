/*
 * Runs rings that grow or shrink around a point or segment and draws them as bands of quads.
 * FX_StartRingFromRow decodes a row into a RingStart, FX_StartRing builds and inserts the ring,
 * and the remaining row fields are filled in after that. Each update moves the radius, derives the
 * colour from it and tests for the end; drawing works out the centre and orientation and leaves
 * the quads to FX_RenderRing. Radii are kept with 12 fraction bits, while band widths and heights
 * are whole units.
 */
#include "fx/kinds/ring.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "camera/camera.h"
#include "core/math/projection.h"
#include "fx/effect_manager.h"
#include "fx/kinds/emitter.h"
#include "fx/kinds/primitive_kit.h"
#include "fx/object_effects.h"
#include "fx/record_update.h"
#include "render/port/mode_word.h"
#include "render/port/model_draw.h"
#include "render/port/particles.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

// Each step is 128 of the 4096 units in a turn, so the 32nd closes the circle.
constexpr int32_t kRingSteps = 32;
constexpr float kNearDepth = 20.0f;

// Division rounds toward zero, where a shift would round negative values down.
int32_t Whole(int32_t fixed) {
    return fixed / 4096;
}

// Of 4096, how far r lies from r0 toward r1 (whole units).
int32_t Weight(int32_t r, int32_t r0, int32_t r1) {
    r /= 4096;
    r0 /= 4096;
    r1 /= 4096;
    // An empty stretch counts as fully passed, which also avoids a division by zero. Otherwise 15
    // between 10 and 30 gives 5 * 4096 / 20 = 1024.
    if (r0 == r1) return 4096;
    return std::clamp(int32_t(int64_t(r - r0) * 4096 / (r1 - r0)), 0, 4096);
}

uint32_t EdgeColour(const EffectRing* g) {
    int32_t r = g->radius, c1 = g->firstColourRadius, c2 = g->secondColourRadius, end = g->endRadius;
    // Measuring from the start radius turns shrinking into growth: a ring going from 100 to 20 and
    // now at 70 counts as 30 on its way to 80.
    if (g->growthSpeed < 0) {
        // Compared in the direction of growth.
        r = g->startRadius - r;
        c1 = g->startRadius - c1;
        c2 = g->startRadius - c2;
        end = g->startRadius - end;
    }
    // The last stretch is tested first. With the second colour radius at 60 and the end at 100, a
    // radius of 80 is halfway to the end colour. A middle colour of 0 means none: the start colour
    // then holds up to this radius.
    if (r > c2) {
        const uint32_t from = g->middleColour ? g->middleColour : g->startColour;
        return GFX_BlendColors(from, g->endColour, Weight(r, c2, end));
    }
    if (g->middleColour && r > c1) return GFX_BlendColors(g->startColour, g->middleColour, Weight(r, c1, c2));
    return g->startColour;
}

uint32_t RingBlend(const EffectRing* ring, int32_t warpX, int32_t warpY) {
    uint32_t mode;
    if (ring) {
        switch (ring->blendSelector) {
            case 1:
                mode = 2;
                break;
            case 4:
                mode = 3;
                break;
            case 5:
                mode = 4;
                break;
            default:
                mode = 1;
        }
    } else {
        // Without a ring there is no selector, so the warp alone chooses the mode.
        mode = (warpX || warpY) ? 2 : 1;
    }
    if (warpX || warpY) mode |= 0x80;
    return mode;
}

// `near` comes from the true depth, before the point's z may be replaced.
struct CirclePoint {
    Vector screen;
    bool near;
};

// Angles count 4096 to a turn and the results are whole units: radius 100 at angle 512 gives 2896
// * 100 >> 12 = 70. The projection is given no matrix, so FX_RenderRing must have made the drawing
// matrix current first.
CirclePoint Point(int32_t r, int32_t h, int32_t angle, float kx, float ky, bool depthTest) {
    const float a = float(angle) * 6.28318530718f / 4096.0f;
    const int32_t cx = int32_t(std::cos(a) * 4096.0f * kx), cy = int32_t(std::sin(a) * 4096.0f * ky);
    const int32_t x = int32_t((int64_t(cx) * r) >> 12), y = int32_t((int64_t(cy) * r) >> 12);
    CirclePoint p;
    MATH_ProjectPointNormalized(&p.screen, float(x), float(y), float(h));
    p.near = p.screen.z < kNearDepth;
    // Without depth testing all points share one fixed depth.
    if (!depthTest) p.screen.z = kNearDepth;
    return p;
}

QuadVertex Corner(const CirclePoint& p, uint32_t colour, float u, float v) {
    return QuadVertex{p.screen.x, p.screen.y, p.screen.z, GFX_PortColourOfEffect(colour), u, v, {}};
}

}  // namespace

EffectRing* FX_StartRing(Instance* instance, const RingStart& s) {
    auto* g = new EffectRing{};
    FX_SetPrimitiveHeader(g, FXK_RING, FX_UpdateRing, instance, s.remaining);
    g->centre = s.centre;
    g->segment = int8_t(s.segment);
    g->secondSegment = int8_t(s.secondSegment);
    g->placement = s.placement ? *s.placement : MATH_IdentityMatrix;
    // 100 units are stored as 409600. The growth speed further down is not scaled, so callers pass
    // it with the fraction bits already in.
    g->startRadius = g->radius = s.startRadius * 4096;
    g->endRadius = s.endRadius * 4096;
    g->firstColourRadius = s.firstColourRadius * 4096;
    g->secondColourRadius = s.secondColourRadius * 4096;
    g->bandWidth1 = s.bandWidth1;
    g->bandWidth2 = s.bandWidth2;
    g->growthSpeed = s.growthSpeed;
    g->growthAcceleration = s.growthAcceleration;
    g->innerHeight = s.innerHeight;
    g->middleHeight = s.middleHeight;
    g->outerHeight = s.outerHeight;
    g->startColour = g->edgeColour = s.startColour;
    g->middleColour = s.middleColour;
    g->endColour = s.endColour;
    g->warp = g->warpCopy = int8_t(s.warp);
    if (s.depthTestOff) g->flags |= kRingNoDepthTest;
    // A warp takes over the mode and the texture, and any texture given is ignored; its sign
    // chooses between the two warp textures.
    if (s.warp != 0) {
        g->mode = 1;
        g->texture = s.warp < 0 ? 1277 : 1279;
    } else {
        g->mode = s.texture ? 2 : 0;
        g->texture = s.texture;
    }
    FX_AddPrimitive(g);
    return g;
}

namespace {

// Keeps the low 32 bits, so 2147483648 comes back as -2147483648.
int32_t Wrap32(int64_t v) {
    return int32_t(uint32_t(uint64_t(v)));
}

}  // namespace

void FX_UpdateRing(EffectPrimitive* p, EffectManager*) {
    auto* g = static_cast<EffectRing*>(p);
    // One unit of game time is 4096 here. A speed of 3 * 4096 then adds 12288 * 256 / 256 = 12288
    // to the radius, which is 3 units.
    const int32_t t = int32_t(g_gameTracker.timeMult * 4096.0f);
    const float f = g_gameTracker.timeMult;
    const int32_t n = FX_GetWholeTicks();
    // 1. Growth.
    // Fixed point in 32 bits from data: worked in 64 and wrapped back, so a
    // runaway ring wraps as the 32-bit arithmetic would instead of
    // overflowing.
    g->radius = Wrap32(int64_t(g->radius) + int64_t(g->growthSpeed) * (t / 16) / 256);
    // Comes after the radius, which therefore moved by the old speed. The speed gains by whole
    // ticks, the radius by fractional time.
    g->growthSpeed = Wrap32(int64_t(g->growthSpeed) + int64_t(g->growthAcceleration) * n);
    g->bandWidth1 = Wrap32(int64_t(g->bandWidth1) + int64_t(g->bandRate1) * t / 4096);
    g->bandWidth2 = Wrap32(int64_t(g->bandWidth2) + int64_t(g->bandRate2) * t / 4096);
    // 2. Motion.
    for (int k = 0; k < 4; ++k) {
        (&g->offset.x)[k] += (&g->offsetRate.x)[k] * f;
        (&g->angles.x)[k] += (&g->angleRate.x)[k] * f;
    }
    // 3. Colour, 4. the instance's fade.
    g->edgeColour = EdgeColour(g);
    // A fade of 0.25 scales by 3072, which takes an alpha of 255 to 191.
    if (g->instance && !(g->instance->flags & INSTANCE_FLAG_LITE) && g->instance->fade != 0.0f)
        g->edgeColour = FX_ScaleAlpha(int32_t(4096.0f * (1.0f - g->instance->fade)), g->edgeColour);
    // 5. End.
    if (g->remaining == kRingEndless) return;
    // The direction of growth decides which side is past the end; a ring at speed 0 can end only
    // by its count. The return keeps it from being ended twice.
    if ((g->growthSpeed > 0 && g->radius > g->endRadius) || (g->growthSpeed < 0 && g->radius < g->endRadius)) {
        FX_EndPrimitive(g);
        return;
    }
    // Counts updates, not ticks, and ends on the one that finds 1 or 0. Other negative counts
    // leave the end to the radius.
    if (g->remaining >= 0) {
        const int16_t was = g->remaining;
        g->remaining = int16_t(was - 1);
        if (was <= 1) FX_EndPrimitive(g);
    }
}

void EffectRing::Draw(const Matrix* view) {
    FX_DrawRingPrimitive(this, view);
}

void FX_DrawRingPrimitive(EffectRing* g, const Matrix* viewGiven) {
    if (!FX_WaterModeAllows(g->waterMode)) return;
    // A limit of 0 means none. Both sides are squared, which saves a root.
    if (g->distanceLimitSq > 0.0f && g->instance && g->instance->cameraDistanceSq > g->distanceLimitSq) return;
    const Matrix& view = FX_PrimitiveView(viewGiven);
    Vector centre;
    Matrix segment;
    // A fixed ring stays at its stored world point. Others follow their segment, and are not drawn
    // when it cannot be resolved.
    if (g->flags & kRingFixed) {
        centre = g->centre;
    } else {
        if (!FX_ResolveSegmentMatrix(g->instance, g->segment, &segment)) return;
        Vector turned;
        // The offset is turned with the segment but not moved by it; the translation is added
        // once, on the next line.
        segment.MulDirection(&turned, Vector(g->offset.x, g->offset.y, g->offset.z));
        centre = Vector(segment.m[3][0] + turned.x, segment.m[3][1] + turned.y, segment.m[3][2] + turned.z);
    }
    Matrix rotation;
    rotation.FromEulerXYZ(g->angles);
    Matrix drawing;
    if (g->secondSegment == kSegmentNone) {
        // Facing the camera leaves out both placement and view, so the camera's scale has to be
        // put in here.
        if (g->flags & kRingFaceCamera) {
            drawing = rotation;
            drawing.ScaleColumns(Vector(g_camera.scaleX, g_camera.scaleY, 1.0f));
        } else {
            Matrix placed;
            MATH_MatrixMultiply(&placed, rotation, g->placement);
            MATH_MatrixMultiply(&drawing, placed, view);
        }
    } else {
        // With a second segment the ring takes that one's orientation while its centre stays on
        // the first.
        Matrix second;
        if (!FX_ResolveSegmentMatrix(g->instance, g->secondSegment, &second)) return;
        Matrix placed;
        MATH_MatrixMultiply(&placed, rotation, second);
        MATH_MatrixMultiply(&drawing, placed, view);
    }
    if (g->mode < 0 || g->mode > 2) return;
    const int32_t r = Whole(g->radius);
    const bool depthTest = !(g->flags & kRingNoDepthTest);
    if (g->mode == 0) {
        // Both band widths count from the inner radius: 100 with widths 20 and 40 gives circles at
        // 100, 120 and 140.
        FX_RenderPlainRing(view, centre, drawing, r, r + g->bandWidth1, r + g->bandWidth2, g->innerHeight,
                           g->middleHeight, g->outerHeight, g->edgeColour, depthTest, g);
        return;
    }
    int32_t wx = g->warp, wy = g->warp;
    // Selector 1 keeps the horizontal warp only, 2 the vertical only; other values keep both.
    if (g->warpSelector == 1) wy = 0;
    if (g->warpSelector == 2) wx = 0;
    FX_RenderRing(view, centre, drawing, r, r + g->bandWidth1, r + g->bandWidth2, g->innerHeight, g->middleHeight,
                  g->outerHeight, wx, wy, depthTest, g->edgeColour, g->texture, g);
}

// Texture 0 is what makes FX_RenderRing draw three circles, clear at both edges and coloured in
// the middle.
void FX_RenderPlainRing(const Matrix& view, const Vector& centre, const Matrix& drawing, int32_t innerRadius,
                        int32_t middleRadius, int32_t outerRadius, int32_t innerHeight, int32_t middleHeight,
                        int32_t outerHeight, uint32_t colour, bool depthTest, const EffectRing* ring) {
    FX_RenderRing(view, centre, drawing, innerRadius, middleRadius, outerRadius, innerHeight, middleHeight,
                  outerHeight, 0, 0, depthTest, colour, 0, ring);
}

// Walks round the circles in 32 steps and joins neighbouring ones with quads, then draws them all
// in one call. A textured ring is a single band from clear to coloured, and its middle radius and
// outer height go unused.
void FX_RenderRing(const Matrix& view, const Vector& centre, const Matrix& drawingGiven, int32_t innerRadius,
                   int32_t middleRadius, int32_t outerRadius, int32_t innerHeight, int32_t middleHeight,
                   int32_t outerHeight, int32_t warpX, int32_t warpY, bool depthTest, uint32_t colour,
                   int32_t texture, const EffectRing* ring) {
    // 1. Blend, texture step, axis factors.
    const uint32_t blend = RingBlend(ring, warpX, warpY);
    // The texture's advance per step: a scale of 32 repeats it 32 times round the ring, 8 repeats
    // it 8 times.
    const float s = ring ? ring->textureScale / 32.0f : 1.0f;
    const float kx = ring ? ring->axisX : 1.0f, ky = ring ? ring->axisY : 1.0f;
    // 2. Circles: a textured ring's outer circle lies at the middle height.
    const bool textured = texture != 0;
    struct Circle {
        int32_t r, h;
        uint32_t colour;
    };
    // Same colour with alpha 0, so an edge fades without changing hue.
    const uint32_t clear = colour & 0x00FFFFFFu;
    std::vector<Circle> circles;
    if (textured)
        circles = {{innerRadius, innerHeight, clear}, {outerRadius, middleHeight, colour}};
    else
        circles = {{innerRadius, innerHeight, clear}, {middleRadius, middleHeight, colour}, {outerRadius, outerHeight, clear}};
    std::vector<QuadVertex> quads;
    quads.reserve(size_t(kRingSteps) * (textured ? 4 : 8));
    // 3. The centre in view space is the drawing matrix's translation.
    Vector c;
    MATH_TransformPoint(&c, view, Vector(centre.x, centre.y, centre.z, 1.0f));
    Matrix drawing = drawingGiven;
    // Only the orientation of the given matrix counts; whatever translation it picked up on the
    // way is replaced by the centre.
    drawing.SetTranslation(Vector(c.x, c.y, c.z, 1.0f));
    // The current matrix is shared state. It is put back after the loop, so a return added in
    // between would leave the ring's matrix in place for later code.
    const Matrix saved = MATH_GetCurrentMatrix();
    MATH_SetCurrentMatrix(drawing);
    std::vector<CirclePoint> previous(circles.size()), current(circles.size());
    for (size_t k = 0; k < circles.size(); ++k) previous[k] = Point(circles[k].r, circles[k].h, 0, kx, ky, depthTest);
    float u0 = 0.0f;
    for (int32_t step = 1; step <= kRingSteps; ++step) {
        bool near = false;
        for (size_t k = 0; k < circles.size(); ++k) {
            current[k] = Point(circles[k].r, circles[k].h, step * 128, kx, ky, depthTest);
            near = near || current[k].near || previous[k].near;
        }
        const float u1 = u0 + s;
        // One corner closer than the near depth drops the whole step, all its bands. Without depth
        // testing nothing is dropped.
        if (!(depthTest && near)) {
            for (size_t k = 0; k + 1 < circles.size(); ++k) {
                const float vIn = textured ? 0.0f : 0.0f, vOut = textured ? 1.0f : 0.0f;
                QuadVertex q[4] = {Corner(previous[k], circles[k].colour, u0, vIn),
                                   Corner(current[k], circles[k].colour, u1, vIn),
                                   Corner(previous[k + 1], circles[k + 1].colour, u0, vOut),
                                   Corner(current[k + 1], circles[k + 1].colour, u1, vOut)};
                // A warp replaces the ring's own coordinates with screen ones, so it shows the
                // frame copy behind it.
                if (textured && (warpX || warpY))
                    for (QuadVertex& v : q) FX_ScreenWarpUV(&v, 2.0f * float(warpX), 2.0f * float(warpY));
                quads.insert(quads.end(), q, q + 4);
            }
        }
        // Only the fraction is carried: 0.75 plus 0.5 ends at 1.25 and the next step starts at
        // 0.25, the same place in a repeating texture.
        u0 = u1 - std::floor(u1);
        // The far side of this step is the near side of the next, so shared corners match exactly.
        previous = current;
    }
    MATH_SetCurrentMatrix(saved);
    if (!quads.empty()) GFX_DrawQuadList(blend, texture, quads.data(), int32_t(quads.size() / 4));
}

EffectRing* FX_StartRingFromRow(Instance* instance, ObjectData* object, int32_t rowIndex, int32_t segment,
                                int32_t secondSegment, bool conditional) {
    auto* data = object ? object->effects.Get() : nullptr;
    if (!instance || !data || rowIndex < 0 || rowIndex >= data->rowCounts[4]) return nullptr;
    const uint8_t* row = data->Block(4) + uint32_t(rowIndex) * kEffectRowSizes[4];
    const auto s8 = [row](uint32_t o) { return int8_t(row[o]); };
    const auto s16 = [row](uint32_t o) { return int32_t(FX_RowField<int16_t>(row, o)); };
    const auto i32 = [row](uint32_t o) { return FX_RowField<int32_t>(row, o); };
    // A conditional start takes only rows with this byte set.
    if (conditional && row[56] == 0) return nullptr;
    Instance* host = FX_ChooseRowHost(instance, s8(1), false);
    if (!host) return nullptr;
    // A segment argument of 0 means the row's own. For the second segment, the row's world anchor
    // stands for none.
    const int32_t first = segment != 0 ? segment : s8(12);
    const int32_t second = secondSegment != 0 ? secondSegment : (s8(10) == kSegmentWorldAnchor ? kSegmentNone : s8(10));
    // The base matrix.
    Matrix base = MATH_IdentityMatrix;
    if (first == kSegmentWorldAnchor || !host->matrices) {
        // The anchor has no setter: a ring on it stays where its host stood.
        base.SetTranslation(Vector(host->position.x, host->position.y, host->position.z, 1.0f));
    } else if (!FX_ResolveSegmentMatrix(host, first, &base)) {
        return nullptr;
    }
    int32_t texture = i32(72);
    // Looked up only when the row names no texture and neither index is -1; with neither, the ring
    // stays untextured unless it warps.
    if (!texture && s8(30) != -1 && s8(31) != -1) {
        const ObjectData* textureObject = row[11] ? object : FX_ParticleObject();
        if (textureObject) texture = FX_GetModelTextureFrame(textureObject, s8(30), s8(31));
    }
    RingStart s;
    s.centre = Vector(base.m[3][0], base.m[3][1], base.m[3][2]);
    s.segment = first;
    // Points at a local, which is enough because FX_StartRing copies the matrix.
    s.placement = &base;
    s.secondSegment = second;
    s.startRadius = s16(14);
    s.endRadius = s16(20);
    s.firstColourRadius = s16(24);
    s.secondColourRadius = s16(22);
    s.bandWidth1 = s16(16);
    s.bandWidth2 = s16(18);
    // The row holds whole units, so fraction bits are added; the acceleration is used as stored.
    s.growthSpeed = s16(28) * 4096;
    s.growthAcceleration = i32(32);
    s.innerHeight = s16(36);
    s.middleHeight = s16(38);
    s.outerHeight = s16(40);
    s.startColour = uint32_t(i32(44));
    s.middleColour = uint32_t(i32(48));
    s.endColour = uint32_t(i32(52));
    s.warp = s8(42);
    s.remaining = s16(2);
    s.depthTestOff = row[13] != 0;
    s.texture = texture;
    EffectRing* g = FX_StartRing(host, s);
    if (!g) return nullptr;
    g->segmentId = row[58];
    // Added to the flags and not assigned, since FX_StartRing may already have set
    // kRingNoDepthTest.
    g->flags = uint8_t(g->flags | row[43]);
    g->blendSelector = row[57];
    g->offset = Vector(float(s16(4)), float(s16(6)), float(s16(8)));
    g->warpSelector = row[59];
    g->offsetRate = Vector(float(i32(60)), float(i32(64)), float(i32(68)));
    g->bandRate1 = int16_t(s16(82));
    g->bandRate2 = int16_t(s16(90));
    g->angles = Vector(float(s16(76)), float(s16(78)), float(s16(80)));
    g->angleRate = Vector(float(s16(84)) / 4096.0f, float(s16(86)) / 4096.0f, float(s16(88)) / 4096.0f);
    const float limit = float(FX_RowField<uint16_t>(row, 92));
    // Squared for the test in the draw: 200 becomes 40000, and 0 stays 0, no limit.
    g->distanceLimitSq = limit * limit;
    g->waterMode = row[27] & 0x0F;
    // The anchor gives no segment to follow, so the ring keeps the centre taken from its host at
    // the start.
    if (first == kSegmentWorldAnchor) {
        g->flags |= kRingFixed;
        g->centre = s.centre;
    }
    FX_NoteEffectStart(object, rowIndex, g->kind);
    return g;
}
