/*
 * Builds beams from data rows, ages them and draws them as strips of textured quads. FX_StartBeam
 * decodes a row into a new beam on the primitive list, and FX_UpdateBeam counts its life, phase
 * and travel. FX_DrawBeam settles the two ends and, for a beam tied to a segment, the matrix to
 * build it in; FX_RenderBeam then walks the line, projects its points and collects a glow and a
 * core quad per segment. It borrows the global matrix, projection distance and, for a seeded beam,
 * the random seed, and puts them back before it returns.
 */
#include "fx/kinds/beam.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "camera/camera.h"
#include "core/math/angles.h"
#include "core/math/projection.h"
#include "core/util/random.h"
#include "fx/effect_manager.h"
#include "fx/kinds/emitter.h"
#include "fx/object_effects.h"
#include "fx/record_update.h"
#include "render/port/mode_word.h"
#include "render/port/particles.h"
#include "render/port/port_2d.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

constexpr float kNearDepth = 20.0f;

// Sine and cosine of an angle of 4096 per turn, times 4096, truncated.
int32_t Sin12(int32_t angle) {
    // The mask wraps any angle into one turn, negative ones too: -1024 becomes 3072 and gives
    // -4096.
    return int32_t(std::sin(float(angle & 4095) * 6.28318530718f / 4096.0f) * 4096.0f);
}
int32_t Cos12(int32_t angle) {
    return Sin12(angle + 1024);
}

int32_t RandomMod(int32_t j) {
    // Centred on 0: with j 10 a draw of 7 gives 2. A j of 0 takes no draw, which matters to a
    // seeded beam's sequence.
    return j > 0 ? RAND_Next() % j - j / 2 : 0;
}

Vector RandomSpread(int16_t spread) {
    Vector d(float((RAND_Next() & 8191) - 4096), float((RAND_Next() & 8191) - 4096), float((RAND_Next() & 8191) - 4096));
    // The random direction is scaled to the length spread: (0, 3000, 4000) with spread 50 becomes
    // (0, 30, 40). The floor of 1 keeps an all-zero draw from dividing by 0.
    const float length = std::max(d.Length(), 1.0f);
    const float k = float(spread) / length;
    return Vector(d.x * k, d.y * k, d.z * k);
}

Instance* ChooseTarget(Instance* host, uint8_t choice, int16_t introId) {
    Instance* found = nullptr;
    switch (choice) {
        case 0:
            found = INSTANCE_FindByIntroId(introId);
            break;
        case 2:
            found = host;
            break;
        case 3:
            found = FX_GetEffectTarget();
            break;
        // Any other choice, 1 included, is the player.
        default:
            found = g_gameTracker.playerInstance.Get();
    }
    // A missing target falls back to the host.
    return found ? found : host;
}

int32_t Lerp(int32_t a, int32_t b, int32_t t) {
    // The 64-bit product keeps far-apart ends from overflowing. From 100 to 300 at 1024 it gives
    // 150, and at 4096 exactly b.
    return int32_t(a + (int64_t(b) - a) * t / 4096);
}

uint32_t BlendColour(uint32_t a, uint32_t b, int32_t t) {
    return GFX_BlendColors(a, b, t);
}

// An end of the beam from its instance: the position, or a segment's, or
// that segment's matrix applied to the offset.
bool EndPoint(Instance* instance, int8_t segment, bool hasOffset, const Vector& offset, Vector* out) {
    if (!instance) return false;
    if (!instance->matrices) {
        *out = instance->position;
        return true;
    }
    return FX_SegmentPoint(instance, segment, hasOffset ? &offset : nullptr, out);
}

// One projected point of the line. Its widths are not yet divided by depth; the quad does that.
struct BeamPoint {
    Vector screen;
    uint32_t core, glow;
    float coreWidth, glowWidth;
};

}  // namespace

// Each refusal comes before the allocation, so a null result leaves nothing on the list. Nonzero
// arguments replace the row's lifetime and end segments; a 0 leaves the row's value in force.
EffectBeam* FX_StartBeam(Instance* instance, ObjectData* object, int32_t rowIndex, int32_t endSegmentA,
                         int32_t endSegmentB, int32_t lifetime, bool birth) {
    auto* data = object ? object->effects.Get() : nullptr;
    if (!instance || !data || rowIndex < 0 || rowIndex >= data->rowCounts[3]) return nullptr;
    const uint8_t* row = data->Block(3) + uint32_t(rowIndex) * kEffectRowSizes[3];
    const auto s8 = [row](uint32_t o) { return int8_t(row[o]); };
    const auto s16 = [row](uint32_t o) { return FX_RowField<int16_t>(row, o); };
    const auto u32 = [row](uint32_t o) { return FX_RowField<uint32_t>(row, o); };
    // A row without a lifetime starts no beam, even when the caller gives one.
    if (FX_RowField<uint16_t>(row, 2) == 0) return nullptr;
    const uint8_t flags = row[48];
    if (birth && !(flags & 0x01)) return nullptr;
    Instance* host = FX_ChooseRowHost(instance, s8(1), true);
    if (!host) return nullptr;
    auto* b = new EffectBeam{};
    FX_SetPrimitiveHeader(b, FXK_BEAM, FX_UpdateBeam, host, lifetime != 0 ? lifetime : FX_RowField<uint16_t>(row, 2));
    b->phase = uint16_t(s16(4) == -1 ? (RAND_Next() & 4095) : s16(4));
    b->phaseStep = s16(6);
    b->offsetA = Vector(s16(8), s16(10), s16(12));
    b->offsetB = Vector(s16(16), s16(18), s16(20));
    if (s16(80)) FX_AddXYZ(&b->offsetA, RandomSpread(s16(80)));
    if (s16(82)) FX_AddXYZ(&b->offsetB, RandomSpread(s16(82)));
    // Tested after the spread, since a random spread can turn a zero offset into one that counts.
    b->hasOffsetA = b->offsetA.x != 0.0f || b->offsetA.y != 0.0f || b->offsetA.z != 0.0f;
    b->hasOffsetB = b->offsetB.x != 0.0f || b->offsetB.y != 0.0f || b->offsetB.z != 0.0f;
    b->endSegmentA = int8_t(endSegmentA != 0 ? endSegmentA : s8(14));
    b->endSegmentB = int8_t(endSegmentB != 0 ? endSegmentB : s8(15));
    b->target = ChooseTarget(host, row[66], s16(64));
    // 0 keeps the start colours all along, 1 blends to the end colours, 2 also blends the widths.
    b->colourMode = int8_t(row[0] == 2 ? 1 : row[0] == 3 ? 2 : 0);
    b->frameSegment = s8(22);
    b->secondFrameSegment = s8(54);
    b->jitter = row[23];
    b->coreWidth = s16(24);
    b->coreWidthEnd = s16(26);
    b->swirl = s16(28);
    b->segments = s16(30);
    b->coreColourStart = u32(32);
    b->glowColourStart = u32(36);
    b->coreColourEnd = u32(40);
    b->glowColourEnd = u32(44);
    if (flags & 0x02) b->flags |= BEAM_FREEZE;
    if (flags & 0x04) b->flags |= BEAM_END_ON_FADE;
    if (flags & 0x10) b->flags |= BEAM_UNDRAWN;
    if (flags & 0x20) b->flags |= BEAM_SHARED_TEXTURE;
    if ((flags >> 6) == 1) b->flags |= BEAM_BLEND_2;
    // Exactly one of the two flags is set: a second segment other than 0 aligns the beam between
    // the two, otherwise it is built in the first one's own frame.
    if (b->frameSegment != kSegmentNone)
        b->flags |= b->secondFrameSegment != kSegmentNone && b->secondFrameSegment != 0 ? BEAM_ALIGNED : BEAM_IN_SEGMENT;
    b->segmentId = row[53];
    b->repeat = s8(55);
    b->glowWidth = s16(56);
    b->glowWidthEnd = s16(58);
    b->fadeIn = s16(60);
    b->fadeOut = s16(62);
    b->screenWarp = s8(67);
    // A random seed, never 0 (0 draws a new shape every frame).
    b->seed = (flags & 0x08) ? int16_t(RAND_Next() | 1) : s16(68);
    b->capFlags = row[70];
    b->waterMode = row[71] & 0x0F;
    b->coreStartCaps = FX_RowTextureList(row, 84);
    b->coreEndCaps = FX_RowTextureList(row, 88);
    b->coreTextures = FX_RowTextureList(row, 92);
    b->glowStartCaps = FX_RowTextureList(row, 96);
    b->glowEndCaps = FX_RowTextureList(row, 100);
    b->glowTextures = FX_RowTextureList(row, 104);
    b->travelLength = s16(108);
    b->travelStep = s16(110);
    if (b->travelLength || b->travelStep) {
        b->flags |= BEAM_TRAVEL;
        // Negative means not started: the first update sets it to 0, so travel begins at end A.
        b->travelScale = -1.0f;
    }
    if (b->screenWarp) {
        b->coreTexture = b->glowTexture = kFrameCopySlot;
    } else {
        b->coreTexture = int32_t(u32(72));
        b->glowTexture = int32_t(u32(76));
        // A texture of 0 in the row is looked up by frame. A negative frame number or a missing
        // object falls back to frame 4 of the particle object, and to 0 without that one.
        if (!b->coreTexture || !b->glowTexture) {
            const ObjectData* textureObject = row[52] ? object : FX_ParticleObject();
            const auto frame = [&](int8_t f) {
                if (f < 0 || !textureObject) {
                    const ObjectData* particle = FX_ParticleObject();
                    return particle ? FX_GetModelTextureFrame(particle, 0, 4) : 0;
                }
                return FX_GetModelTextureFrame(textureObject, row[49], f);
            };
            if (!b->coreTexture) b->coreTexture = frame(s8(50));
            if (!b->glowTexture) b->glowTexture = frame(s8(51));
        }
    }
    FX_AddPrimitive(b);
    FX_NoteEffectStart(object, rowIndex, b->kind);
    return b;
}

void FX_UpdateBeam(EffectPrimitive* p, EffectManager*) {
    auto* b = static_cast<EffectBeam*>(p);
    const int32_t frames = FX_GetWholeTicks();
    if (b->remaining >= 0) {
        // With 5 frames left, 2 ticks leave 3. A beam at 0 ends even on an update of no ticks. It
        // is still written to below, so ending must not free it.
        if (frames >= b->remaining) {
            b->remaining = 0;
            FX_EndPrimitive(b);
        } else {
            b->remaining = int16_t(b->remaining - frames);
        }
    }
    if (b->flags & BEAM_TRAVEL) b->travelScale = b->travelScale < 0.0f ? 0.0f : b->travelScale + g_gameTracker.timeMult;
    b->phase = uint16_t(b->phase + b->phaseStep);
    b->age += frames;
}

// The matrix sits at the second segment, with z pointing there from the first. Two segments in one
// place give no direction, so the answer is false and out stays untouched.
bool FX_AlignBetweenSegments(Instance* instance, int32_t first, int32_t second, Matrix* out) {
    Vector a, c;
    if (!FX_SegmentPoint(instance, first, nullptr, &a) || !FX_SegmentPoint(instance, second, nullptr, &c)) return false;
    Vector d(c.x - a.x, c.y - a.y, c.z - a.z);
    if (MATH_DotProduct(d, d) <= 1e-10f) return false;
    d.Normalize();
    // The frame that turning a quarter less the elevation about x and the
    // heading plus a quarter about z gives: z along d, x level across it.
    const float heading = std::atan2(d.y, d.x);
    // Already a unit vector at right angles to d: for d (1, 0, 0) the heading is 0 and x is (0, 1,
    // 0).
    const Vector x(-std::sin(heading), std::cos(heading), 0.0f, 0.0f);
    const Vector z(d.x, d.y, d.z, 0.0f);
    Vector y;
    MATH_CrossProduct(&y, z, x);
    out->SetRows(x, y, z, Vector(0.0f, 0.0f, 0.0f, 1.0f));
    out->SetTranslation(Vector(c.x, c.y, c.z, 1.0f));
    return true;
}

// The cosine of the angle at a between the beam and the camera: near 1 or -1 seen end on, 0 from
// the side.
float FX_EndOnFactor(const Vector& a, const Vector& b) {
    Vector ab(b.x - a.x, b.y - a.y, b.z - a.z);
    Vector ac(g_camera.position.x - a.x, g_camera.position.y - a.y, g_camera.position.z - a.z);
    ab.Normalize();
    ac.Normalize();
    return MATH_DotProduct(ab, ac);
}

void EffectBeam::Draw(const Matrix* view) {
    FX_DrawBeam(this, view);
}

void FX_DrawBeam(EffectBeam* b, const Matrix* viewGiven) {
    if (!FX_WaterModeAllows(b->waterMode)) return;
    const Matrix& view = FX_PrimitiveView(viewGiven);
    Vector a, c;
    // Mode 2 and beams with a frame segment use both stored points, mode 1 only the stored B;
    // otherwise the ends come from the two instances at each draw.
    const bool stored = b->frameSegment != kSegmentNone;
    if (b->mode == 2 || stored) {
        a = b->pointA;
    } else {
        // The beam needs its instance drawn, unless BEAM_UNDRAWN waives that or, in mode 0, its
        // target was drawn.
        const bool drawn = (b->instance && (b->instance->flags & INSTANCE_FLAG_DRAWN)) || (b->flags & BEAM_UNDRAWN) ||
                           (b->mode == 0 && b->target && (b->target->flags & INSTANCE_FLAG_DRAWN));
        if (!drawn) return;
        if (!EndPoint(b->instance, b->endSegmentA, b->hasOffsetA, b->offsetA, &a)) return;
    }
    if (b->mode == 1 || b->mode == 2 || stored) {
        c = b->pointB;
    } else if (!EndPoint(b->target, b->endSegmentB, b->hasOffsetB, b->offsetB, &c)) {
        return;
    }
    if (b->flags & BEAM_FREEZE) {
        // The first draw that gets this far fixes both ends for the later ones.
        if (!(b->flags & BEAM_FROZEN)) {
            b->frozenA = a;
            b->frozenB = c;
            b->flags |= BEAM_FROZEN;
        }
        a = b->frozenA;
        c = b->frozenB;
    }
    if ((b->flags & (BEAM_IN_SEGMENT | BEAM_ALIGNED)) && b->instance && b->instance->matrices) {
        Matrix frame;
        const bool built = (b->flags & BEAM_IN_SEGMENT)
                               ? FX_ResolveSegmentMatrix(b->instance, b->frameSegment, &frame)
                               : FX_AlignBetweenSegments(b->instance, b->frameSegment, b->secondFrameSegment, &frame);
        if (!built) return;
        Matrix building;
        MATH_MatrixMultiply(&building, frame, view);
        FX_RenderBeam(b, view, &building, a, c);
        return;
    }
    FX_RenderBeam(b, view, nullptr, a, c);
}

// Without a building matrix a and c are world positions; with one, only their z places the points.
// The early returns all come before the global state is changed.
void FX_RenderBeam(EffectBeam* b, const Matrix& view, const Matrix* building, Vector a, Vector c) {
    // 1. Alpha.
    int32_t alpha = 4096;
    // Fade-in comes first: age 5 of 10 gives 2048. The comparisons also keep a fade of 0 frames
    // from being divided by, and a beam without limit, at -1, does not fade out.
    if (b->age < b->fadeIn)
        alpha = b->age * 4096 / b->fadeIn;
    else if (b->remaining >= 0 && b->remaining < b->fadeOut)
        alpha = b->remaining * 4096 / b->fadeOut;
    // Full until the cosine passes two thirds, then down to nothing end on: at 0.9 the factor is
    // 1228 of 4096.
    if (b->flags & BEAM_END_ON_FADE)
        alpha = alpha * int32_t(std::min(3.0f * (4096.0f - 4096.0f * std::fabs(FX_EndOnFactor(a, c))), 4096.0f)) / 4096;
    if (b->instance && !(b->instance->flags & INSTANCE_FLAG_LITE)) alpha = int32_t((1.0f - b->instance->fade) * float(alpha));
    if (alpha < 33) return;
    const uint32_t coreStart = FX_ScaleAlpha(alpha, b->coreColourStart), coreEnd = FX_ScaleAlpha(alpha, b->coreColourEnd);
    const uint32_t glowStart = FX_ScaleAlpha(alpha, b->glowColourStart), glowEnd = FX_ScaleAlpha(alpha, b->glowColourEnd);
    // 3. Widths and the travelling bolt.
    const float half = g_camera.scaleX / 2.0f;
    const float cw0 = b->coreWidth * half, cw1 = b->coreWidthEnd * half;
    const float gw0 = b->glowWidth * half, gw1 = b->glowWidthEnd * half;
    if (b->flags & BEAM_TRAVEL) {
        Vector d(c.x - a.x, c.y - a.y, c.z - a.z);
        const float length = d.Length();
        const float start = float(b->travelStep) * b->travelScale;
        // With length 1000, step 50 and bolt length 300, a scale of 4 shows 200 to 500 and 15
        // shows 750 to 1000. At 20 the bolt is past the end, and the 0 set here makes the next
        // update end the beam.
        if (length <= 0.0f || start >= length) {
            b->remaining = 0;
            return;
        }
        const float k = 1.0f / length;
        const Vector dir(d.x * k, d.y * k, d.z * k);
        const float span = std::min(float(b->travelLength), length - start);
        a = Vector(a.x + dir.x * start, a.y + dir.y * start, a.z + dir.z * start);
        c = Vector(a.x + dir.x * span, a.y + dir.y * span, a.z + dir.z * span);
    }
    // 4. Whole-unit ends (an end beyond 32 bits is not drawn); a seeded beam
    // draws its own sequence.
    int32_t ax, ay, az, cx, cy, cz;
    if (!MATH_TruncateToInt32(std::round(a.x), &ax) || !MATH_TruncateToInt32(std::round(a.y), &ay) ||
        !MATH_TruncateToInt32(std::round(a.z), &az) || !MATH_TruncateToInt32(std::round(c.x), &cx) ||
        !MATH_TruncateToInt32(std::round(c.y), &cy) || !MATH_TruncateToInt32(std::round(c.z), &cz))
        return;
    uint32_t resume = 0;
    // The beam's own seed repeats the same draws every frame, so the jitter holds still. Adding or
    // dropping a RAND_Next below shifts the draws after it.
    if (b->seed) {
        RAND_Next();
        // Left as it stands after that draw, not reseeded with a short value.
        resume = g_randSeed;
        g_randSeed = uint32_t(b->seed);
    }
    // From here to the end there must be no early return, or the matrix, projection distance and
    // random seed stay changed for other code.
    const Matrix saved = MATH_GetCurrentMatrix();
    MATH_SetCurrentMatrix(building ? *building : view);
    // Such instances project at the port's scale of 512; the quads are
    // drawn once the scale is back.
    const float savedDistance = MATH_GetProjectionDistance();
    const bool fixedScale = b->instance && (b->instance->flags2 & INSTANCE_FLAG2_DRAW_FLAG_20);
    if (fixedScale) MATH_SetProjectionDistance(512.0f);
    struct Quad {
        QuadVertex corners[4];
        int32_t texture;
    };
    std::vector<Quad> quads;
    // At least one, since t is divided by it.
    const int32_t segments = std::max<int32_t>(b->segments, 1);
    const uint32_t blend = (b->flags & BEAM_BLEND_2) ? 2 : 1;
    // Repeat step per segment: n repeats, or one over -n segments.
    const float vStep = b->repeat > 0 ? float(b->repeat) : b->repeat < 0 ? 1.0f / float(-b->repeat) : 1.0f;
    BeamPoint previous{};
    float v = 0.0f;
    for (int32_t i = 0; i <= segments; ++i) {
        // Position along the beam, 0 to 4096: four segments give 0, 1024, 2048, 3072 and 4096, one
        // point more than segments.
        const int32_t t = i * 4096 / segments;
        float x = float(Lerp(ax, cx, t)), y = float(Lerp(ay, cy, t)), z = float(Lerp(az, cz, t));
        BeamPoint p;
        p.core = coreStart;
        p.glow = glowStart;
        p.coreWidth = cw0;
        p.glowWidth = gw0;
        if (b->colourMode >= 1) {
            p.core = BlendColour(coreStart, coreEnd, t);
            p.glow = BlendColour(glowStart, glowEnd, t);
        }
        if (b->colourMode == 2) {
            p.coreWidth = cw0 + (cw1 - cw0) * float(t) / 4096.0f;
            p.glowWidth = gw0 + (gw1 - gw0) * float(t) / 4096.0f;
        }
        // Cap bits 1 and 2 clear the top byte at the start and end point, so the strip fades out
        // there.
        if ((i == 0 && (b->capFlags & 1)) || (i == segments && (b->capFlags & 2))) {
            p.core &= 0x00FFFFFFu;
            p.glow &= 0x00FFFFFFu;
        }
        // An arch that is 0 at both ends and 4096 in the middle.
        const int32_t h = Sin12(t / 2);
        // In world space the last point stays on its end. w runs through four waves, so the x and
        // y jitter dies away at each crossing; the swirl moves z in one wave that phase shifts.
        // Without jitter the line stays straight, swirl or not.
        if (!building && b->jitter && i < segments) {
            const int32_t j = b->jitter;
            const int32_t w = Sin12(4 * t);
            x += float(w * RandomMod(j) / 4096);
            y += float(w * RandomMod(j) / 4096);
            z += float(h * (Sin12(t + b->phase) * b->swirl / 4096) / 4096 + RandomMod(j));
        } else if (building) {
            // A helix around the frame's z axis, an eighth of a turn per segment and widest in the
            // middle; the x and y interpolated above are dropped. With 8 segments, phase 0 and i
            // 4, x is -swirl plus 0 to 7.
            const int32_t l = b->phase + 512 * i;
            x = float(h * (Cos12(l) * b->swirl / 4096 + (RAND_Next() & 7)) / 4096);
            y = float(h * (Sin12(l) * b->swirl / 4096 + (RAND_Next() & 7)) / 4096);
            z += float(RAND_Next() & 7);
        }
        MATH_ProjectPointNormalized(&p.screen, x, y, z);
        const float d = p.screen.z * 16.0f;
        // Fades points near the camera: a screen z of 384 or less gives 0, 640 gives 2048, and
        // from 896 the colour is untouched.
        if (d < 14336.0f) {
            const int32_t fade = d <= 6144.0f ? 0 : int32_t((d - 6144.0f) * 4096.0f / 8192.0f);
            p.core = FX_ScaleAlpha(fade, p.core);
            p.glow = FX_ScaleAlpha(fade, p.glow);
        }
        // A segment with an end too near is skipped and does not advance v.
        if (i > 0 && previous.screen.z > kNearDepth && p.screen.z > kNearDepth) {
            const bool first = i == 1, last = i == segments;
            const float dx = p.screen.x - previous.screen.x, dy = p.screen.y - previous.screen.y;
            const float norm = std::max(std::sqrt(dx * dx + dy * dy), 1e-6f);
            const auto quad = [&](float w0, float w1, uint32_t c0, uint32_t c1, int32_t texture, float v0, float v1) {
                // Dividing by norm makes the sideways vector a unit one, and dividing by depth
                // shrinks the width with distance: half width 6400 at z 100 moves a corner 0.2.
                // The floor of 1 bounds it for tiny, close segments.
                const float k0 = w0 / std::max(norm * previous.screen.z * 320.0f, 1.0f);
                const float k1 = w1 / std::max(norm * p.screen.z * 320.0f, 1.0f);
                QuadVertex q[4] = {
                    {previous.screen.x + dy * k0, previous.screen.y - dx * k0, previous.screen.z, GFX_PortColourOfEffect(c0), 0.0f, v0, {}},
                    {previous.screen.x - dy * k0, previous.screen.y + dx * k0, previous.screen.z, GFX_PortColourOfEffect(c0), 1.0f, v0, {}},
                    {p.screen.x + dy * k1, p.screen.y - dx * k1, p.screen.z, GFX_PortColourOfEffect(c1), 0.0f, v1, {}},
                    {p.screen.x - dy * k1, p.screen.y + dx * k1, p.screen.z, GFX_PortColourOfEffect(c1), 1.0f, v1, {}},
                };
                if (b->screenWarp)
                    for (QuadVertex& corner : q) FX_ScreenWarpUV(&corner, b->screenWarp, b->screenWarp);
                quads.push_back(Quad{{q[0], q[1], q[2], q[3]}, texture});
            };
            const auto pick = [&](const FxTextureList& start, const FxTextureList& end, const FxTextureList& middle,
                                  int32_t single) {
                // A beam of one segment is both first and last; its start cap wins.
                if (first && start.ids && start.count > 0) return FX_RandomListEntry(start, single);
                if (last && end.ids && end.count > 0) return FX_RandomListEntry(end, single);
                return FX_RandomListEntry(middle, single);
            };
            // A capped segment shows its texture once, 0 to 1, and leaves v alone, so the middle
            // run starts at 0 after a start cap. The glow's lists decide this for the core too.
            const bool capped = (first && b->glowStartCaps.count > 0) || (last && b->glowEndCaps.count > 0);
            const float v0 = capped ? 0.0f : v, v1 = capped ? 1.0f : v + vStep;
            const int32_t glowTexture = pick(b->glowStartCaps, b->glowEndCaps, b->glowTextures, b->glowTexture);
            // Glow goes in before core, and the quads are drawn in that order.
            quad(previous.glowWidth, p.glowWidth, previous.glow, p.glow, glowTexture, v0, v1);
            if (b->flags & BEAM_SHARED_TEXTURE)
                quad(previous.coreWidth, p.coreWidth, previous.core, p.core, glowTexture, v0, v1);
            else
                quad(previous.coreWidth, p.coreWidth, previous.core, p.core,
                     pick(b->coreStartCaps, b->coreEndCaps, b->coreTextures, b->coreTexture), v0, v1);
            if (!capped) v += vStep;
        }
        // Kept for skipped segments too, so the next one joins the right point.
        previous = p;
    }
    MATH_SetCurrentMatrix(saved);
    MATH_SetProjectionDistance(savedDistance);
    for (const Quad& q : quads) GFX_DrawQuadList(blend, q.texture, q.corners, 1);
    // Without a seed resume is still 0 and must not reach the generator.
    if (b->seed) g_randSeed = resume;
}
