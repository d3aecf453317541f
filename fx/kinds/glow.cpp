/*
 * Creates glow primitives, ages them and draws them as screen sprites. The object-row starter
 * picks a host, builds a single sprite, a pair or a chain through the plain starters, then fills
 * in texture, timing and fades on the primitive they have already registered. The update advances
 * age, angle, size and lifetime; drawing turns that age into a colour, scales it by fade and
 * facing, and projects the segment points under the view matrix. Segment positions are read afresh
 * at each draw unless a world point was stored at the start.
 */
#include "fx/kinds/glow.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "core/math/projection.h"
#include "core/util/random.h"
#include "fx/effect_manager.h"
#include "fx/kinds/emitter.h"
#include "fx/kinds/primitive_kit.h"
#include "fx/object_effects.h"
#include "fx/record_update.h"
#include "render/port/mode_word.h"
#include "render/port/particles.h"
#include "render/port/port_2d.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

constexpr float kTurn = 6.28318530718f;
// Nearest depth that is drawn. Sizes are divided by depth, so this floor also keeps those
// divisions away from zero.
constexpr float kNearDepth = 20.0f;

// Blend modes run from 1 to 4: the two mask bits give 0 to 3, plus one. A mode of 0x10 gives 2 + 1
// = 3.
uint32_t GlowBlend(uint8_t glowMode) {
    return uint32_t((glowMode & GLOW_BLEND_MASK) >> 3) + 1;
}

// Scales the colour by f of 4096: the alpha in the blending modes, the
// colour itself in the additive one.
uint32_t ScaleByBlend(uint32_t blend, int32_t f, uint32_t colour) {
    return blend == 1 ? FX_ScaleColour(f, colour) : FX_ScaleAlpha(f, colour);
}

// Writes the projected point even when it returns false; callers must drop a point nearer than the
// limit before dividing by its z.
bool Project(const Vector& p, Vector* out) {
    MATH_ProjectVectorNormalized(out, p);
    return out->z >= kNearDepth;
}

// The bias may be negative, so the sum is held at the near limit: depth 50 with bias -40 gives 20,
// not 10.
float Biased(float depth, int16_t bias) {
    return std::max(depth + float(bias), kNearDepth);
}

}  // namespace

EffectGlow* FX_StartGlow(Instance* instance, int32_t segment, const uint32_t* colours, int32_t count,
                         int32_t colourFrames, int32_t width, int32_t height) {
    // Checked before the allocation, so a missing particle object leaves nothing to free. Callers
    // must accept null.
    const ObjectData* particle = FX_ParticleObject();
    if (!particle) return nullptr;
    auto* g = new EffectGlow{};
    FX_SetPrimitiveHeader(g, FXK_GLOW, FX_UpdateGlow, instance, -1);
    g->texture = FX_GetModelTextureFrame(particle, 0, 0);
    g->segmentRef = int16_t(segment);
    g->colourCount = int16_t(std::max(count, 0));
    if (colours && count > 0) {
        g->colour = colours[0];
        // A table is kept only for two or more colours. A single colour lives in the colour field,
        // which is also what the cycle falls back to when the table is shorter than the count.
        if (count > 1) g->colourTable.assign(colours, colours + count);
    }
    // The colour cycle divides by it.
    g->colourFrames = int16_t(std::max(colourFrames, 1));
    g->width = int16_t(width);
    g->height = int16_t(height);
    FX_AddPrimitive(g);
    return g;
}

EffectGlow* FX_StartGlowPair(Instance* instance, int32_t a, int32_t b, const uint32_t* colours, int32_t count,
                             int32_t colourFrames, int32_t width) {
    EffectGlow* g = FX_StartGlow(instance, a, colours, count, colourFrames, width, width);
    if (!g) return nullptr;
    // Two segments make the chain loop of the draw run exactly once.
    g->segmentCount = 2;
    // The draw steps along segment magnitudes and applies the sign of segmentRef afterwards, so
    // pairStep is a difference of magnitudes. Segments -3 and -5 store -3 and step 2. For two
    // positive segments the lower comes first: 7 and 4 store 4 and step 3.
    if (b < 0) {
        g->segmentRef = int16_t(a);
        g->pairStep = int8_t(std::abs(b) - std::abs(a));
    } else if (a < 0) {
        g->segmentRef = int16_t(a);
        g->pairStep = int8_t(b - std::abs(a));
    } else {
        g->segmentRef = int16_t(std::min(a, b));
        g->pairStep = int8_t(std::abs(b - a));
    }
    return g;
}

EffectGlow* FX_StartGlowChain(Instance* instance, int32_t segment, int32_t count, const uint32_t* colours, int32_t n,
                              int32_t colourFrames, int32_t width) {
    EffectGlow* g = FX_StartGlow(instance, segment, colours, n, colourFrames, width, width);
    // The count is of segments, not sprites: 4 segments draw 3 sprites, and a count of 1 draws the
    // plain sprite. The step between neighbours stays at its default of 1.
    if (g) g->segmentCount = uint8_t(count);
    return g;
}

// Builds a glow from one row of the object's effect data. Null means a bad row, a row not meant
// for birth, no host or no particle object. A nonzero segment from the caller overrides the row's,
// except when the row is anchored to the world.
EffectGlow* FX_StartObjectGlow(Instance* instance, ObjectData* object, int32_t rowIndex, int32_t segment,
                               int32_t secondSegment, Instance* attachTo, bool birth) {
    auto* data = object ? object->effects.Get() : nullptr;
    if (!instance || !data || rowIndex < 0 || rowIndex >= data->rowCounts[2]) return nullptr;
    const uint8_t* row = data->Block(2) + uint32_t(rowIndex) * kEffectRowSizes[2];
    const auto s8 = [row](uint32_t o) { return int8_t(row[o]); };
    const auto s16 = [row](uint32_t o) { return FX_RowField<int16_t>(row, o); };
    const uint8_t flags = row[0];
    if (birth && !(flags & 0x01)) return nullptr;
    Instance* host = FX_ChooseRowHost(instance, s8(9), false);
    if (!host) return nullptr;
    const FxTextureList colours = FX_RowTextureList(row, 4);
    const int32_t frames = s16(12), width = s16(16);
    const int8_t first = s8(1);
    const int32_t form = row[3];
    EffectGlow* g;
    if (first == kSegmentWorldAnchor) {
        g = FX_StartGlow(host, 0, colours.ids, colours.count, frames, width, s16(18));
    } else if (form <= 1) {
        g = FX_StartGlow(host, segment != 0 ? segment : first, colours.ids, colours.count, frames, width, s16(18));
    } else if (form == 2) {
        // One nonzero argument is enough to take both ends from the caller, so a zero in the other
        // is then used as a real segment.
        const bool given = segment != 0 || secondSegment != 0;
        g = FX_StartGlowPair(host, given ? segment : first, given ? secondSegment : s8(2), colours.ids, colours.count,
                             frames, width);
    } else if (segment != 0 || secondSegment != 0) {
        // In the chain form the caller's second value is the number of segments, not an end
        // segment. Without caller values the row's form byte, 3 or more here, is itself that
        // number.
        g = FX_StartGlowChain(host, segment, secondSegment, colours.ids, colours.count, frames, width);
    } else {
        g = FX_StartGlowChain(host, first, form, colours.ids, colours.count, frames, width);
    }
    if (!g) return nullptr;
    g->segmentId = row[8];
    // Texture: the row's list, else its id, else a frame of a model's list.
    const FxTextureList textures = FX_RowTextureList(row, 48);
    if (textures.ids && textures.count > 0) {
        // A nonzero tick count animates the list, beginning at its second entry where there is
        // one; zero picks one entry at random for the glow's whole life. The list is referenced,
        // not copied, so it must outlive the glow.
        if (row[42]) {
            g->textureList = textures.ids;
            g->textureCount = uint8_t(std::min(textures.count, 255));
            g->textureTicks = int8_t(row[42]);
            g->textureCountdown = int8_t(row[42]);
            g->texture = int32_t(textures.ids[std::min(1, textures.count - 1)]);
            g->textureIndex = uint8_t(std::min(1, textures.count - 1));
        } else {
            g->texture = FX_RandomListEntry(textures, g->texture);
        }
    } else if (FX_RowField<uint32_t>(row, 44)) {
        g->texture = int32_t(FX_RowField<uint32_t>(row, 44));
    } else {
        const ObjectData* textureObject = row[39] ? object : FX_ParticleObject();
        // The test for zero guards the modulo.
        const int32_t spread = row[10] ? RAND_Next() % row[10] : 0;
        g->texture = FX_GetModelTextureFrame(textureObject, row[38], row[37] + spread);
    }
    if (flags & 0x02) g->glowMode |= GLOW_IGNORE_FADE;
    // Rebuilds the two blend bits from separate places in the row flags. The second needs the top
    // two bits to equal exactly 1, so flags of 0x48 set both bits and give blend 4, while 0xC8
    // sets only the first.
    if (flags & 0x08) g->glowMode |= 0x08;
    if ((flags >> 6) == 1) g->glowMode |= 0x10;
    if (flags & 0x20) g->glowMode |= GLOW_WORLD_POINT;
    if (row[11]) g->colourFrames = int16_t(g->colourFrames + RAND_Next() % (2 * row[11] + 1) - row[11]);
    // The random change can bring a short cycle to zero or below, and the phase below and the
    // colour cycle both divide by it.
    g->colourFrames = std::max<int16_t>(g->colourFrames, 1);
    // Starts anywhere in the whole cycle, frames times colours, so glows started together need not
    // pulse together. It needs the final colourFrames, hence its place after the clamp.
    if (flags & 0x10) g->phaseOffset = uint16_t(RAND_Next() % (g->colourFrames * std::max<int32_t>(g->colourCount, 1)));
    g->facingBias = float(s16(14)) / 180.0f;
    g->fadeIn = s16(28);
    g->fadeOut = s16(30);
    g->depthBias = s16(32);
    // Sign-extends the low four bits: 0x0F becomes -1 and 0x04 stays 4. The high four bits are
    // dropped.
    g->facing = int8_t(int8_t(row[34] << 4) >> 4);
    // Added to the random phase, not stored over it, so this has to follow that step.
    g->phaseOffset = uint16_t(g->phaseOffset + (row[35] | row[36] << 8));
    g->rotationSpeed = float(s16(40)) / 16384.0f;
    g->waterMode = row[43] & 0x0F;
    const int32_t life = FX_RowField<int32_t>(row, 24);
    if (life > 0) {
        g->remaining = int16_t(std::min(life, 32767));
        // The scale starts at 1 and must reach target / width when the life ends. Width 40, target
        // 80 and life 60 give (2 - 1) / 60 a tick. A target of -1 keeps the size, and a zero width
        // is skipped because it would divide by zero.
        if (s16(20) != -1 && g->width) g->widthRate = (float(s16(20)) / float(g->width) - 1.0f) / float(life);
        if (s16(22) != -1 && g->height) g->heightRate = (float(s16(22)) / float(g->height) - 1.0f) / float(life);
    }
    // Must precede the world point below, which is taken from the instance the glow ends up on.
    if (attachTo) g->instance = attachTo;
    g->offset = Vector(s16(52), s16(54), s16(56));
    if (s16(52) || s16(54) || s16(56)) g->glowMode |= GLOW_OFFSET;
    if (first == kSegmentWorldAnchor) {
        // The anchor has no setter: the glow stays where its host stood.
        g->worldPoint = g->instance->position;
        g->glowMode |= GLOW_WORLD_POINT;
    } else if (g->glowMode & GLOW_WORLD_POINT) {
        // The offset is baked into the stored point, and the draw does not add it again.
        if (!FX_SegmentPoint(g->instance, g->segmentRef, (g->glowMode & GLOW_OFFSET) ? &g->offset : nullptr,
                             &g->worldPoint))
            g->worldPoint = g->instance->position;
    }
    // Tests the host the row chose, even when the glow was moved to another instance.
    if (host->flags2 & INSTANCE_FLAG2_CARRIED) g->glowMode |= GLOW_SORTED;
    FX_NoteEffectStart(object, rowIndex, g->kind);
    return g;
}

void FX_UpdateGlow(EffectPrimitive* p, EffectManager*) {
    auto* g = static_cast<EffectGlow*>(p);
    // Age and lifetime count whole ticks, while angle and size follow the fractional time
    // multiplier.
    const int32_t frames = FX_GetWholeTicks();
    g->age += uint32_t(frames);
    if (g->rotationSpeed != 0.0f) {
        g->angle += g->rotationSpeed * g_gameTracker.timeMult;
        if (g->angle > 1.0f) g->angle -= std::floor(g->angle);
    }
    // Zero or negative means no countdown, so a glow without a lifetime is not ended here. Setting
    // zero on expiry also keeps the end from being requested twice.
    if (g->remaining > 0) {
        if (frames < g->remaining) {
            g->widthScale += g->widthRate * g_gameTracker.timeMult;
            g->heightScale += g->heightRate * g_gameTracker.timeMult;
            g->remaining = int16_t(g->remaining - frames);
        } else {
            g->remaining = 0;
            FX_EndPrimitive(g);
        }
    }
}

uint32_t FX_GlowCycleColour(const EffectGlow* g) {
    const int32_t n = g->colourCount;
    if (n < 2 || int32_t(g->colourTable.size()) < n) return g->colour;
    const uint32_t f = uint32_t(std::max<int16_t>(g->colourFrames, 1));
    // Adding f makes entry i the one being approached and i - 1 the one being left. With 3
    // colours, 10 frames and age 25, (25 + 10) % 30 = 5, so i = 0 and r = 5: a weight of 2048 from
    // entry 2 toward entry 0. The cycle wraps without a jump.
    const uint32_t m = (uint32_t(g->phaseOffset) + g->age + f) % (uint32_t(n) * f);
    const uint32_t i = (m / f) % uint32_t(n), r = m % f;
    const uint32_t before = g->colourTable[(i + uint32_t(n) - 1) % uint32_t(n)];
    const int32_t towardEntry = int32_t(std::min<uint32_t>(r * 4096 / f, 4096));
    return GFX_BlendColors(before, g->colourTable[i], towardEntry);
}

// Cosine of the angle between a direction from the segment and the line to the camera: 1 when it
// points at the camera, -1 when it points away, 0 when a segment can't be resolved. A different
// second segment sets the direction and axis is then ignored.
float FX_SegmentFacing(Instance* instance, int32_t segment, int32_t second, int32_t axis) {
    Matrix m;
    if (!FX_ResolveSegmentMatrix(instance, segment, &m)) return 0.0f;
    const Vector at(m.m[3][0], m.m[3][1], m.m[3][2]);
    Vector point;
    if (second == segment) {
        Vector local(0.0f, 0.0f, 0.0f, 1.0f);
        const float sign = axis < 0 ? -128.0f : 128.0f;
        (&local.x)[std::clamp(std::abs(axis), 1, 3) - 1] = sign;
        m.MulPoint(&point, local);
    } else if (!FX_SegmentPoint(instance, second, nullptr, &point)) {
        return 0.0f;
    }
    Vector toAxis(point.x - at.x, point.y - at.y, point.z - at.z);
    Vector toCamera(g_camera.position.x - at.x, g_camera.position.y - at.y, g_camera.position.z - at.z);
    toAxis.Normalize();
    toCamera.Normalize();
    return MATH_DotProduct(toAxis, toCamera);
}

// Cosine between the view direction and the line from the camera to the segment: 1 at the centre
// of the view, falling toward the edges. The segment's own orientation plays no part.
float FX_CameraFacing(Instance* instance, int32_t segment) {
    Vector at;
    if (!FX_SegmentPoint(instance, segment, nullptr, &at)) return 0.0f;
    Vector fromCamera(at.x - g_camera.position.x, at.y - g_camera.position.y, at.z - g_camera.position.z);
    fromCamera.Normalize();
    Vector forward(g_camera.viewForward.x, g_camera.viewForward.y, g_camera.viewForward.z);
    forward.Normalize();
    return MATH_DotProduct(fromCamera, forward);
}

void FX_DrawScreenSprite(float x, float y, float depth, float w, float h, float angle, uint32_t colour,
                         int32_t texture, bool aspect, uint32_t blend, bool sorted) {
    // Sizes given in world terms need the camera's scale; sizes already measured between projected
    // points must pass false or they would be scaled twice.
    if (aspect) {
        w *= g_camera.scaleX;
        h *= g_camera.scaleY;
    }
    const float c = std::cos(angle), s = std::sin(angle);
    QuadVertex quad[4];
    // Corners go row by row, not around the outline, and the texture coordinates follow from the
    // same signs, so both arrays must change together.
    const float sx[4] = {-1.0f, 1.0f, -1.0f, 1.0f}, sy[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    const uint32_t port = GFX_PortColourOfEffect(colour);
    for (int k = 0; k < 4; ++k) {
        quad[k] = QuadVertex{x + sx[k] * w * c + sy[k] * h * s, y - sx[k] * w * s + sy[k] * h * c, depth, port,
                             sx[k] > 0 ? 1.0f : 0.0f, sy[k] > 0 ? 1.0f : 0.0f, {}};
    }
    if (sorted)
        GFX_DrawQuadListSorted(blend, texture, quad, 1);
    else
        GFX_DrawQuadList(blend, texture, quad, 1);
}

void EffectGlow::Draw(const Matrix* view) {
    FX_DrawGlow(instance, view, this);
}

void FX_DrawGlow(Instance* instance, const Matrix* view, EffectGlow* g) {
    // 1. Texture animation.
    if (g->textureList && g->textureCount > 0) {
        // Runs ahead of the gates, so a hidden glow keeps animating. The overshoot is carried:
        // with 4 ticks a frame and 1 left, a step of 2 gives -1, then 3. One draw moves on by one
        // texture at most.
        g->textureCountdown = int8_t(g->textureCountdown - FX_GetFrameTicks());
        if (g->textureCountdown <= 0) {
            g->textureCountdown = int8_t(g->textureCountdown + g->textureTicks);
            g->textureIndex = uint8_t((g->textureIndex + 1) % g->textureCount);
            g->texture = int32_t(g->textureList[g->textureIndex]);
        }
    }
    // 2. Gates.
    if (!instance || !FX_WaterModeAllows(g->waterMode)) return;
    if (!instance->matrices || !instance->previousMatrices) return;
    // A glow at a world point no longer depends on its host being drawn.
    if (!(g->glowMode & GLOW_WORLD_POINT) && !(instance->flags & INSTANCE_FLAG_DRAWN)) return;
    // 3. Colour.
    uint32_t colour = FX_GlowCycleColour(g);
    const uint32_t blend = GlowBlend(g->glowMode);
    // 4. Fade.
    int32_t f = 4096;
    // Only one fade applies, in this order: the host's, the fade-in, the fade-out. A host fade of
    // 0.25 gives 3072, and age 5 of a fade-in of 20 gives 1024. Each comparison also ensures that
    // its divisor is above zero.
    if (!(instance->flags & INSTANCE_FLAG_LITE) && instance->fade != 0.0f && !(g->glowMode & GLOW_IGNORE_FADE))
        f = int32_t(4096.0f * (1.0f - instance->fade));
    else if (g->age < uint32_t(std::max<int16_t>(g->fadeIn, 0)))
        f = int32_t(g->age * 4096 / uint32_t(g->fadeIn));
    else if (g->remaining >= 0 && g->remaining < g->fadeOut)
        f = g->remaining * 4096 / g->fadeOut;
    if (f < 4) return;
    colour = ScaleByBlend(blend, f, colour);
    // 5. Facing.
    const int32_t facing = g->facing;
    if (facing != 0 && std::abs(facing) <= 4) {
        const int32_t segment = g->segmentRef;
        const float factor = std::abs(facing) == 4 ? FX_CameraFacing(instance, segment)
                                                   : FX_SegmentFacing(instance, segment, segment, facing);
        // The bias is the width of the dimming band below a cosine of 1. With bias 0.25, a factor
        // of 0.875 leaves v = 0.125 and half strength, and 0.75 or less hides the glow. The return
        // comes before the division, which keeps a zero bias out of it.
        const float v = factor - 1.0f + g->facingBias;
        if (v <= 0.0f) return;
        colour = ScaleByBlend(blend, int32_t(std::min(4096.0f, 4096.0f * v / g->facingBias)), colour);
    }
    // 6. Nothing to see.
    if ((colour >> 24) == 0) return;
    // Black adds nothing in the additive mode, whatever its alpha.
    if (blend == 1 && (colour & 0x00FFFFFFu) == 0) return;
    const bool sorted = g->glowMode & GLOW_SORTED;
    // The current matrix is shared state. Any return added below this point must restore it first.
    const Matrix saved = MATH_GetCurrentMatrix();
    MATH_SetCurrentMatrix(FX_PrimitiveView(view));
    const Vector* offset = (g->glowMode & GLOW_OFFSET) ? &g->offset : nullptr;
    if (g->segmentCount <= 1) {
        // 7. One sprite.
        Vector at, s;
        const bool placed =
            (g->glowMode & GLOW_WORLD_POINT) ? (at = g->worldPoint, true) : FX_SegmentPoint(instance, g->segmentRef, offset, &at);
        if (placed && Project(at, &s)) {
            const float depth = Biased(s.z, g->depthBias);
            // Divides by the true depth, not the biased one, so the bias alters the depth drawn at
            // but not the size.
            const float w = g->width * g->widthScale * 2.0f / s.z, h = g->height * g->heightScale * 2.0f / s.z;
            float angle = g->angle * kTurn;
            // Leans by horizontal screen position, with none at x = 0. The biased depth is at
            // least 20, so the second argument stays positive and the lean stays under a quarter
            // turn.
            if (g->glowMode & GLOW_LEAN) angle += std::atan2(std::trunc(-160.0f * s.x), std::trunc(depth / 8.0f));
            FX_DrawScreenSprite(s.x, s.y, depth, w, h, angle, colour, g->texture, true, blend, sorted);
        }
    } else {
        // 8. A chain of stretched sprites.
        const int32_t first = FX_Abs16(g->segmentRef);
        const int32_t sign = g->segmentRef < 0 ? -1 : 1;
        for (int32_t seg = first; seg <= first + g->segmentCount - 2; ++seg) {
            Vector a, b, sa, sb;
            // A missing first end stops the chain, while a missing second end or a point too near
            // skips just this sprite.
            if (!FX_SegmentPoint(instance, sign * seg, offset, &a)) break;
            if (!FX_SegmentPoint(instance, sign * (seg + g->pairStep), offset, &b)) continue;
            if (!Project(a, &sa) || !Project(b, &sb)) continue;
            // Depth and width come from the second end alone, and here the bias does affect the
            // width.
            const float d2 = Biased(sb.z, g->depthBias);
            const float dx = sa.x - sb.x, dy = sa.y - sb.y;
            const float w = g->width * g->widthScale * 2.0f / d2;
            const float h = -std::sqrt(dx * dx + dy * dy);
            FX_DrawScreenSprite((sa.x + sb.x) / 2.0f, (sa.y + sb.y) / 2.0f, d2, w, h, -std::atan2(dx, dy), colour,
                                g->texture, false, blend, sorted);
        }
    }
    MATH_SetCurrentMatrix(saved);
}
