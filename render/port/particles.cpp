/*
 * Turns the effects manager's live records into quads for the port's 2D lists.
 * GFX_DrawParticleBatch walks both record lists twice, quads first and sprites second, and
 * GFX_ParticleRoles copies each record into a Particle just before it is drawn. Quad particles go
 * out with view-space corners. Sprites and lines are projected here first and go out in normalised
 * screen coordinates. Everything reads g_camera and the global projection distance, which the
 * batch may replace for the sprite pass and then puts back.
 */
#include "render/port/particles.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "core/math/projection.h"
#include "fx/effect_manager.h"
#include "render/port/mode_word.h"
#include "render/port/model_draw.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

// Particle flags (the record's own flag bits).
enum ParticleFlag : uint32_t {
    PARTICLE_BUILT_CORNERS = FXR_BUILT_CORNERS,
    PARTICLE_HIDDEN = FXR_HIDDEN,
    PARTICLE_MIRROR_U = FXR_MIRROR_U,
    PARTICLE_SCALED = FXR_SHRINK,
    // For sprites this adds depthOffset to the sort key; for quads it only allows the overlay key,
    // which also needs a high keyValue.
    PARTICLE_DEPTH_OFFSET = FXR_SIZED,
    PARTICLE_CAMERA_SPACE = FXR_QUAD,
    PARTICLE_COLOUR_FADE = FXR_QUAD_FADE,
    PARTICLE_TRAIL = FXR_RISING,
    PARTICLE_LINE = FXR_STREAK,
    PARTICLE_ROTATED = FXR_SPIN,
};
// Second flags (the record's draw flags).
constexpr uint16_t kParticleBlendCodeMask = 0x7;
// Allows the mirrored copy below reflective ground in DrawSprite.
constexpr uint16_t kParticleMotionCopy = 0x40;
// Only colour-fading quads are drawn with this bit, sampling the frame copy; other quads and all
// sprites that carry it draw nothing.
constexpr uint16_t kParticleScreenTexture = 0x80;
constexpr uint16_t kParticleBatchedDraw = 0x1000;

// What the batch reads of a particle, by role.
struct Particle {
    uint32_t flags;
    uint16_t flags2;
    int16_t slot;
    Vector position;
    const Vector* corners;  // quads without built corners; lines use corners 0 and 1
    float size;
    float scale;
    float rotation;  // sprites: turns; quads: radians
    float depthOffset;
    uint32_t colour;  // port colour: red in the low byte, 128 full
    uint32_t colour2;
    uint16_t fadeWeight;       // of 8192
    // The share of alpha taken away: 0 keeps it all, 8192 leaves none.
    uint16_t alphaWeights[2];  // corners 0 and 1, corners 2 and 3; of 8192
    uint16_t texV[2];          // of 8192
    int8_t distortion;
    Vector trailStep;    // trails: moved back by this after each copy
    Vector trailChange;  // and this changes the step
    int16_t segments[2];
    uint16_t keyValue;  // above 20000 with flag 0x200: keyed as the overlay
};

// A trail's copy count from a spin value: 0 to 32767 (NaN and below 0: none).
int16_t CopyCount(float value) {
    // The fraction is cut off, so 0.9 still means no copies; the cap comes before the conversion
    // because a larger float would not fit int16_t.
    return value > 0.0f ? int16_t(std::min(value, 32767.0f)) : int16_t(0);
}

// The one place where the roles meet the record's fields. Sprites' trails
// are the rising records: their copy count is the smaller of the start
// count and the count risen so far, their copies step back along the
// velocity as it was before each tick's acceleration.
Particle GFX_ParticleRoles(const EffectRecord& r) {
    Particle p{};
    p.flags = r.flags;
    p.flags2 = r.drawFlags;
    p.slot = r.textureFrame;
    p.position = r.position;
    // Borrowed, not copied: the Particle must not outlive the record's corners.
    p.corners = r.corners;
    p.size = r.width;
    p.scale = r.scale;
    p.rotation = r.spin[0];
    p.depthOffset = r.height;
    p.colour = GFX_PortColourOfEffect(r.colour);
    p.colour2 = GFX_PortColourOfEffect(r.endColour);
    p.fadeWeight = uint16_t(r.colourPhase);
    p.alphaWeights[0] = r.cornerWeights[0];
    p.alphaWeights[1] = r.cornerWeights[1];
    p.texV[0] = r.texV[0];
    p.texV[1] = r.texV[1];
    p.distortion = int8_t(r.distanceFade);
    p.trailStep = Vector(r.velocity.x, r.velocity.y, r.velocity.z);
    p.trailChange = Vector(-r.acceleration.x, -r.acceleration.y, -r.acceleration.z);
    // spin[0] serves twice, as the rotation above and as a trail count here; which one matters
    // depends on the record's flags.
    p.segments[0] = CopyCount(r.spin[0]);
    p.segments[1] = CopyCount(r.spin[1]);
    p.keyValue = r.quadValue;
    return p;
}

constexpr float kNearestSprite = 16.0f;
constexpr float kLeastHalfSize = 1.0f / 256.0f;
constexpr float kMirrorKeyOffset = 5000.0f;
constexpr uint16_t kOverlayKeyValue = 20000;
// Replaces the record's own alpha on lines; with 128 as full, 0x10 is one eighth.
constexpr uint32_t kLineAlpha = 0x10;

struct Projected {
    float x, y, depth;  // normalised screen coordinates and view depth
};

Vector ToView(const Matrix& m, const Vector& p) {
    Vector out;
    m.MulPoint(&out, p);
    return out;
}

// The visible range is -1 to 1 on both axes. With a projection distance of 512, a point at x = 64
// and depth 128 gives 64 * 512 / (256 * 128) = 1, the screen's edge. The test for zero only
// prevents a division by zero; points behind the eye still give a result, so callers check the
// depth themselves.
Projected Project(const Vector& view) {
    const float d = MATH_GetProjectionDistance();
    const float w = view.z != 0.0f ? view.z : 1.0f;
    return {view.x * d / (256.0f * w), view.y * d / (224.0f * w), view.z};
}

// Only the low byte of alpha is kept, so a value above 255 wraps instead of saturating.
uint32_t WithAlpha(uint32_t colour, uint32_t alpha) {
    return (colour & 0x00FFFFFFu) | (alpha & 0xFF) << 24;
}

uint32_t Alpha(uint32_t colour) {
    return colour >> 24;
}

void DrawLine(const Particle& p, const Matrix& transform) {
    const Vector a = ToView(transform, p.corners[0]);
    const Vector b = ToView(transform, p.corners[1]);
    // A line with either end at depth 16 or nearer is dropped whole, not clipped, so Project never
    // sees a depth near zero here.
    if (!(a.z > kNearestSprite && b.z > kNearestSprite)) return;
    const Projected p0 = Project(a), p1 = Project(b);
    const uint32_t colour = WithAlpha(p.colour, kLineAlpha);
    const QuadVertex quad[4] = {
        {p0.x, p0.y, p0.depth, colour, 0.0f, 0.0f, {}},
        {p1.x, p1.y, p1.depth, colour, 0.0f, 0.0f, {}},
        {p1.x + 1.0f / 256.0f, p1.y + 1.0f / 240.0f, p1.depth, colour, 0.0f, 0.0f, {}},
        {p0.x - 1.0f / 256.0f, p0.y + 1.0f / 240.0f, p0.depth, colour, 0.0f, 0.0f, {}},
    };
    GFX_DrawQuadList(1, 0, quad, 1);
}

void DrawQuadParticle(const Particle& p, const Matrix& view) {
    Matrix transform = view;
    // PARTICLE_CAMERA_SPACE is the same bit as FXR_QUAD, by which the batch picks its quads, so
    // their corners go through the view matrix as they stand. Adding the position here as well
    // would count it twice for built corners, whose centre already is the position.
    if (!(p.flags & PARTICLE_CAMERA_SPACE)) {
        Matrix own = MATH_IdentityMatrix;
        own.m[3][0] = p.position.x;
        own.m[3][1] = p.position.y;
        own.m[3][2] = p.position.z;
        own.m[3][3] = 1.0f;
        MATH_MatrixMultiply(&transform, view, own);
    }
    if (p.flags & PARTICLE_LINE) {
        DrawLine(p, transform);
        return;
    }
    Vector corners[4];
    if (p.flags & PARTICLE_BUILT_CORNERS) {
        // In its own frame the particle sits at the origin; in camera space at
        // its position.
        const Vector centre = (p.flags & PARTICLE_CAMERA_SPACE) ? p.position : Vector(0.0f, 0.0f, 0.0f);
        const float size = (p.flags & PARTICLE_SCALED) ? p.size * p.scale : p.size;
        // size is the distance from the centre to a corner, not half a side: size 10 puts the
        // corners 7.07 away on each axis, giving a side of about 14.1. The rotated form keeps that
        // distance, since the squares of t and l still add up to size squared.
        float t = size * 0.70710677f, l = t;
        if (p.flags & PARTICLE_ROTATED) {
            t = size * sinf(0.625f - p.rotation);
            l = size * cosf(0.625f - p.rotation);
        }
        corners[0] = Vector(centre.x + t, centre.y + l, centre.z);
        corners[1] = Vector(centre.x + l, centre.y - t, centre.z);
        corners[2] = Vector(centre.x - l, centre.y + t, centre.z);
        corners[3] = Vector(centre.x - t, centre.y - l, centre.z);
    } else {
        for (int k = 0; k < 4; ++k) corners[k] = p.corners[k];
    }
    const bool screen = p.flags2 & kParticleScreenTexture;
    const bool fadeColours = p.flags & PARTICLE_COLOUR_FADE;
    if (screen && !fadeColours) return;
    const bool mirrorU = p.flags & PARTICLE_MIRROR_U;
    QuadVertex quad[4];
    // Corners run row by row: 0 and 1 have v = 0, 2 and 3 have v = 1, and odd corners have u = 1.
    // The alpha weights and texV below rely on this pairing.
    for (int k = 0; k < 4; ++k) {
        const Vector v = ToView(transform, corners[k]);
        const float u = (k & 1) ? 1.0f : 0.0f;
        quad[k] = QuadVertex{v.x, v.y, v.z, p.colour, mirrorU ? 1.0f - u : u, k < 2 ? 0.0f : 1.0f, {}};
        // Needs the view-space x, y and z just stored, and overwrites u and v, so mirroring has no
        // effect on frame-copy quads.
        if (screen) GFX_ProjectCornerToViewportUV(&quad[k], p.distortion);
    }
    int32_t slot = p.slot;
    if (fadeColours) {
        // Halving turns the 0 to 8192 weight into 0 to 4096 for the blend.
        const uint32_t blended = GFX_BlendColors(p.colour, p.colour2, p.fadeWeight / 2);
        for (int k = 0; k < 4; ++k) {
            const uint32_t weight = p.alphaWeights[k < 2 ? 0 : 1];
            // The weight is capped first because the unsigned subtraction would wrap above 8192.
            // Alpha 128 with weight 2048 gives 128 * 6144 / 8192 = 96.
            const uint32_t alpha = Alpha(blended) * (8192 - std::min<uint32_t>(weight, 8192)) / 8192;
            quad[k].colour = WithAlpha(blended, alpha);
        }
        if (screen) {
            slot = int32_t(kFrameCopySlot);
        } else {
            // Done only without the frame copy, whose projected coordinates must survive.
            quad[0].v = quad[1].v = p.texV[0] / 8192.0f;
            quad[2].v = quad[3].v = p.texV[1] / 8192.0f;
        }
    }
    uint32_t flags = GFX_ParticleBlendIndex(p.flags2 & kParticleBlendCodeMask);
    if ((p.flags & PARTICLE_DEPTH_OFFSET) && p.keyValue > kOverlayKeyValue) flags |= DRAW_KEY_65000;
    GFX_DrawPreparedQuads(flags, slot, quad, 1);
}

// One sprite copy at a world point with a colour; the mirrored copy keys
// further back.
void DrawSpriteCopy(const Particle& p, const Vector& point, uint32_t colour, bool mirrored) {
    const Camera& camera = g_camera;
    const Projected s = Project(ToView(camera.worldToScreen, point));
    if (s.depth < kNearestSprite || s.depth > camera.farDistance) return;
    // Half the height in normalised units: size 32 at depth 128 gives 0.5. Half the width is 0.75
    // of that, which keeps the sprite square on a 4:3 screen.
    float h = p.size / s.depth * 2.0f;
    if (s.x + 0.75f * h < -1.0f || s.x - 0.75f * h > 1.0f || s.y + h < -1.0f || s.y - h > 1.0f) return;
    // At a projection distance of 512 the factor is the scale alone; at 1024 a scale of 0.5 leaves
    // h unchanged. A scale of exactly 1 skips the distance factor too.
    if ((p.flags & PARTICLE_SCALED) && p.scale != 1.0f) h = MATH_GetProjectionDistance() / 512.0f * p.scale * h;
    float key = s.depth;
    // Moves only the sort key, in sixteenths of a unit; the vertices keep the true depth. Depth
    // 100 with offset -320 gives key 80, while -1600 would give 0 and is held at 16.
    if (p.flags & PARTICLE_DEPTH_OFFSET) key = std::max(s.depth + p.depthOffset / 16.0f, kNearestSprite);
    h = std::max(h, kLeastHalfSize);
    // Added after the clamp, so a mirrored copy's key is at least 5016.
    if (mirrored) key += kMirrorKeyOffset;
    const bool mirrorU = p.flags & PARTICLE_MIRROR_U;
    const uint32_t blend = GFX_ParticleBlendIndex(p.flags2 & kParticleBlendCodeMask);
    const bool batched = p.flags2 & kParticleBatchedDraw;
    const bool screen = p.flags2 & kParticleScreenTexture;
    if ((p.flags & PARTICLE_ROTATED) || screen) {
        // Distorting sprites are built but never drawn.
        if (screen) return;
        // Turns the corner offsets first and narrows x by 0.75 afterwards, so the sprite keeps its
        // shape on screen while it spins. At rotation 0, corners 0 and 1 lie at y - h and corners
        // 2 and 3 at y + h, with the even corners at x + 0.75h and the odd ones at x - 0.75h.
        float x[4], y[4];
        const float theta = p.rotation * 6.2831855f;
        const float a = h * cosf(theta), b = h * sinf(theta), c = a, e = b;
        x[0] = s.x + 0.75f * (a + e), y[0] = s.y + b - c;
        x[1] = s.x + 0.75f * (e - a), y[1] = s.y - c - b;
        x[2] = s.x + 0.75f * (a - e), y[2] = s.y + c + b;
        x[3] = s.x - 0.75f * (a + e), y[3] = s.y + c - b;
        QuadVertex quad[4];
        for (int k = 0; k < 4; ++k) {
            const float u = (k & 1) ? 1.0f : 0.0f;
            quad[k] = QuadVertex{x[k], y[k], s.depth, colour, mirrorU ? 1.0f - u : u, k < 2 ? 0.0f : 1.0f, {}};
        }
        GFX_DrawQuadListKeyed(blend | (batched ? uint32_t(DRAW_BATCHED) : 0u), p.slot, quad, 1, key);
        return;
    }
    if (batched)
        GFX_DrawBillboardBatched(s.x, s.y, h, h, s.depth, p.slot, colour, mirrorU, blend, key);
    else
        GFX_DrawBillboard(s.x, s.y, h, h, s.depth, p.slot, colour, mirrorU, blend, key);
}

// A trail replaces the sprite: nothing is drawn at the position itself, and the first copy lies
// one step behind it. A count of 0 draws nothing and never reaches the division by count.
void DrawSprite(const Particle& p) {
    if (p.flags & PARTICLE_TRAIL) {
        const int32_t count = std::min(p.segments[0], p.segments[1]);
        Vector point(p.position.x - p.trailStep.x, p.position.y - p.trailStep.y, p.position.z - p.trailStep.z);
        Vector step = p.trailStep;
        // Alpha falls with distance: four copies at alpha 128 get 128, 96, 64 and 32. The step
        // changes only after it has been used, so with velocity 10 and acceleration 2 on one axis
        // the copies lie 10, 20, 28 and 34 behind the position.
        for (int32_t c = count; c >= 1; --c) {
            DrawSpriteCopy(p, point, WithAlpha(p.colour, Alpha(p.colour) * uint32_t(c) / uint32_t(count)), false);
            point = Vector(point.x - step.x, point.y - step.y, point.z - step.z);
            step = Vector(step.x + p.trailChange.x, step.y + p.trailChange.y, step.z + p.trailChange.z);
        }
        return;
    }
    DrawSpriteCopy(p, p.position, p.colour, false);
    const Instance* player = g_gameTracker.playerInstance.Get();
    if (player && player->overReflectiveGround && (p.flags2 & kParticleMotionCopy)) {
        // Reflects about the ground under the player, not under the particle: ground at 100 turns
        // height 130 into 70. A particle below that ground would be reflected upwards and gets no
        // copy.
        const float mirroredZ = 2.0f * player->groundPoint.z - p.position.z;
        if (!(mirroredZ > p.position.z))
            DrawSpriteCopy(p, Vector(p.position.x, p.position.y, mirroredZ), p.colour, true);
    }
}

}  // namespace

// The result is combined with other draw flags, so it must stay within the low bits they leave
// free. Codes 3, 6 and 7 pass the mask as well and give 0.
uint32_t GFX_ParticleBlendIndex(uint32_t code) {
    switch (code) {
        case 0:
        case 2:
            return 1;
        case 1:
            return 2;
        case 4:
            return 3;
        case 5:
            return 4;
        default:
            return 0;
    }
}

// Maps -1 to 1 onto 0 to the extent; distortion shifts both axes equally, so 64 at the screen's
// centre gives 0.625 of the extent. The last parameter is ignored.
void GFX_ProjectToViewportUV(QuadVertex* corner, int8_t distortion, float) {
    corner->u = std::clamp((corner->x / 2.0f + distortion / 512.0f + 0.5f) * kFrameCopyExtentU, 0.0f, kFrameCopyExtentU);
    corner->v = std::clamp((corner->y / 2.0f + distortion / 512.0f + 0.5f) * kFrameCopyExtentV, 0.0f, kFrameCopyExtentV);
}

// Projects as Project does, but into pixels of a 512 by 448 screen, so distortion is a shift in
// those pixels before the division. Depths at or below 0 are lowered by 1, which keeps the divisor
// away from zero: 0 becomes -1.
void GFX_ProjectCornerToViewportUV(QuadVertex* corner, int8_t distortion) {
    const float d = MATH_GetProjectionDistance();
    float w = corner->z;
    if (w <= 0.0f) w -= 1.0f;
    const float u = ((distortion + d / w * corner->x) / 512.0f + 0.5f) * kFrameCopyExtentU;
    const float v = ((distortion + d / w * corner->y) / 448.0f + 0.5f) * kFrameCopyExtentV;
    corner->u = std::clamp(u, 0.0f, kFrameCopyExtentU);
    corner->v = std::clamp(v, 0.0f, kFrameCopyExtentV);
}

// Swaps red and blue and leaves alpha and green alone: 0x80FF8040 becomes 0x804080FF. Applying it
// twice gives the input back.
uint32_t GFX_PortColourOfEffect(uint32_t argb) {
    return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFF) | (argb & 0xFF) << 16;
}

void GFX_DrawParticleBatch(const EffectManager& manager) {
    const Matrix& view = g_camera.worldToScreen;
    const EffectRecordList* lists[2] = {&manager.lastingList, &manager.recyclableList};
    // Both loops start at next, so the list head itself is never drawn as a record.
    for (const EffectRecordList* list : lists)
        for (const EffectRecord* r = list->next; r; r = r->next)
            if ((r->flags & FXR_QUAD) && !(r->flags & PARTICLE_HIDDEN)) DrawQuadParticle(GFX_ParticleRoles(*r), view);
    // Quads are finished by now and used the distance in force on entry. Modes 1 and 9 draw
    // sprites at a fixed 512, and the old value must return afterwards because the distance is
    // global.
    const float saved = MATH_GetProjectionDistance();
    if (g_camera.mode == 1 || g_camera.mode == 9) MATH_SetProjectionDistance(512.0f);
    for (const EffectRecordList* list : lists)
        for (const EffectRecord* r = list->next; r; r = r->next)
            if (!(r->flags & FXR_QUAD) && !(r->flags & PARTICLE_HIDDEN)) DrawSprite(GFX_ParticleRoles(*r));
    MATH_SetProjectionDistance(saved);
}
