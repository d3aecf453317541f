/*
 * Draws textured ribbons along world-space paths: straight lines, ropes and the grapple line. A
 * path function builds a point list, and Feed then passes the points in order to FX_StripAddPoint,
 * which projects them and turns neighbouring points into quads. All running state sits in one
 * StripBuilder per strip, so its colour, width, texture length, textures and rows must be set
 * before the first point goes in. Path functions give their end point twice, and the builder draws
 * nothing from fewer than three points.
 */
#include "fx/textured_strip.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "core/math/angles.h"
#include "core/math/projection.h"
#include "core/trace/call_record.h"
#include "core/util/random.h"
#include "fx/kinds/primitive_kit.h"
#include "fx/object_effects.h"
#include "fx/record_update.h"
#include "physics/rope_chain.h"
#include "player/player.h"
#include "player/states/rope/rope_states.h"
#include "render/port/particles.h"
#include "render/port/port_2d.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr float kTurn = 6.28318530718f;
constexpr float kVWrap = 3.0f;
constexpr int32_t kGrappleTexture = 1;
constexpr float kGrappleWidth = 5.0f;
// World units covered by one repeat of the texture along the line; the width above is in screen
// units instead.
constexpr float kGrappleTextureLength = 32.0f;
constexpr float kGrappleScroll = 0.6f;

Vector Midpoint(const Vector& a, const Vector& b) {
    return Vector((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, (a.w + b.w) * 0.5f);
}

float Distance(const Vector& a, const Vector& b) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Merges caller settings with defaults field by field; a null pointer takes the defaults whole.
// Negative width or scroll means unset, while zero is kept as a real value.
StripSettings FX_ResolveStripSettings(const StripSettings* s, const StripSettings& d) {
    if (!s) return d;
    StripSettings r = *s;
    if (r.width < 0.0f) r.width = d.width;
    // The negated test also catches NaN, which a plain <= 0 would let through.
    if (!(r.textureLength > 0.0f)) r.textureLength = d.textureLength;
    if (r.scroll < 0.0f) r.scroll = d.scroll;
    // Only the low 24 bits decide, but the whole word is replaced, top byte included. Pure black
    // therefore cannot be requested: 0x80000000 becomes the default colour.
    if ((r.colour & 0xFFFFFF) == 0) r.colour = d.colour;
    if (r.modelIndex == -1) r.modelIndex = d.modelIndex;
    if (r.startFrame == -1) r.startFrame = d.startFrame;
    if (r.middleFrame == -1) r.middleFrame = d.middleFrame;
    if (r.endFrame == -1) r.endFrame = d.endFrame;
    if (r.texture == -1) r.texture = d.texture;
    return r;
}

namespace {

int32_t FrameTexture(const ObjectData* object, const StripSettings& s, int8_t frame) {
    // An index can still be negative here when the default is negative too; the plain texture
    // number then stands in, raised to at least 0.
    if (!object || s.modelIndex < 0 || frame < 0) return std::max(s.texture, 0);
    return FX_GetModelTextureFrame(object, s.modelIndex, frame);
}

// The rows' texture coordinates: 0 and 1 without scroll, else from the
// camera's heading.
void SetRows(StripBuilder* b, float scroll) {
    if (scroll == 0.0f) {
        b->rows[0] = 0.0f;
        b->rows[1] = 1.0f;
        return;
    }
    // A full turn of the camera moves the rows by one texture repeat, and scroll is also the share
    // of the texture shown across the strip. A heading of half a turn with scroll 0.6 gives rows
    // 0.5 and -0.1.
    b->rows[0] = g_camera.rotation.z / kTurn;
    b->rows[1] = b->rows[0] - scroll;
}

void Feed(const std::vector<Vector>& points, StripBuilder* b) {
    // The view has to be current before the first point, since Project hands no matrix to the
    // projection.
    MATH_SetCurrentMatrix(FX_PrimitiveView(nullptr));
    for (size_t i = 0; i < points.size(); ++i) FX_StripAddPoint(points[i], b, i + 1 == points.size());
}

QuadVertex Corner(const Vector& screen, uint32_t colour, float u, float v) {
    // Maps a 512 by 448 screen with its origin in a corner to -1 to 1 on both axes: (384, 112)
    // becomes (0.5, -0.5).
    return QuadVertex{screen.x / 256.0f - 1.0f, screen.y / 224.0f - 1.0f, screen.z, colour, u, v, {}};
}

// The quad from the last side pair to this one.
void EmitQuad(StripBuilder* b, const Vector& a, const Vector& c, float along, bool last) {
    // The first call has no earlier pair to join, so it only stores its sides and texture
    // coordinate for the next one.
    if (b->haveSides) {
        const uint32_t colour = GFX_PortColourOfEffect(b->colour);
        const QuadVertex quad[4] = {Corner(b->sides[0], colour, b->along, b->rows[0]),
                                    Corner(a, colour, along, b->rows[0]),
                                    Corner(b->sides[1], colour, b->along, b->rows[1]),
                                    Corner(c, colour, along, b->rows[1])};
        // The first quad takes the start texture even if it is also the last.
        const int32_t texture = b->quads == 0 ? b->textures[0] : last ? b->textures[2] : b->textures[1];
        GFX_DrawQuadList(1, texture, quad, 1);
        ++b->quads;
    }
    b->sides[0] = a;
    b->sides[1] = c;
    b->haveSides = true;
    b->along = along;
}

// Both forms are kept because texture advance is measured in world space, while the sides are laid
// out on the screen.
StripCorner Project(const Vector& p) {
    StripCorner c{p, Vector()};
    MATH_ProjectToScreen(p, &c.screen);
    return c;
}

}  // namespace

// Curve that passes through all three points: p0 at t = 0, p1 at 0.5 and p2 at 1. The weights sum
// to 1, so points with w = 1 keep it; at t = 0.125 they are 0.65625, 0.4375 and -0.09375.
Vector FX_QuadraticPoint(float t, const Vector& p0, const Vector& p1, const Vector& p2) {
    const float a = 2.0f * (t - 1.0f) * (t - 0.5f), b = -4.0f * t * (t - 1.0f), c = 2.0f * t * (t - 0.5f);
    return Vector(a * p0.x + b * p1.x + c * p2.x, a * p0.y + b * p1.y + c * p2.y, a * p0.z + b * p1.z + c * p2.z,
                  a * p0.w + b * p1.w + c * p2.w);
}

std::vector<Vector> FX_StraightStripPoints(const Vector& a, const Vector& b) {
    const Vector d(b.x - a.x, b.y - a.y, b.z - a.z, 0.0f);
    const float length = Distance(a, b);
    // The cap comes before the conversion so that a huge length still fits the integer.
    const int32_t pieces = MATH_TruncateToInt32(std::min(length / kStripPieceLength, 1.0e6f));
    // A length of 2.5 pieces truncates to 2 and gives n = 3, so 10 points come out. Equal ends
    // still give one piece.
    const int32_t n = std::min(kStripMaxPieces, 1 + std::max(pieces, 0));
    std::vector<Vector> out;
    for (int32_t i = 0; i < n; ++i) {
        const float t0 = float(i) / float(n), t1 = float(i + 1) / float(n), tm = (t0 + t1) * 0.5f;
        // Inner joints appear twice, as the end of one piece and the start of the next; the zero
        // distance between them adds nothing to the texture coordinate.
        for (float t : {t0, tm, t1}) out.push_back(Vector(a.x + d.x * t, a.y + d.y * t, a.z + d.z * t, 1.0f));
    }
    out.push_back(out.back());
    return out;
}

// Smooths a rope by adding two curve points between each pair of particles, so c of 3 or more
// gives 3c - 1 points. With two particles there is no third to bend through and a midpoint is
// used; below two, p is not read.
std::vector<Vector> FX_RopeStripPoints(const Vector* p, int32_t c) {
    std::vector<Vector> out;
    if (c < 2) return out;
    if (c == 2) {
        out = {p[0], Midpoint(p[0], p[1]), p[1], p[1]};
        return out;
    }
    // Each triple supplies only its first half, t from 0 to 0.5, because the next triple starts at
    // p[i + 1]. The last span has no following triple and takes the second half of the final one
    // below.
    for (int32_t i = 0; i <= c - 3; ++i) {
        out.push_back(p[i]);
        out.push_back(FX_QuadraticPoint(0.125f, p[i], p[i + 1], p[i + 2]));
        out.push_back(FX_QuadraticPoint(0.375f, p[i], p[i + 1], p[i + 2]));
    }
    out.push_back(p[c - 2]);
    out.push_back(FX_QuadraticPoint(0.625f, p[c - 3], p[c - 2], p[c - 1]));
    out.push_back(FX_QuadraticPoint(0.875f, p[c - 3], p[c - 2], p[c - 1]));
    out.push_back(p[c - 1]);
    out.push_back(p[c - 1]);
    return out;
}

std::vector<Vector> FX_GrappleLinePoints(const Vector& p0, const Vector& h, const Vector& f, const Vector& t,
                                         bool holds, int32_t lineState) {
    // Height differences count a tenth.
    const auto reach = [&](const Vector& p) {
        const float dx = p.x - t.x, dy = p.y - t.y, dz = (p.z - t.z) * 0.1f;
        return dx * dx + dy * dy + dz * dz;
    };
    // The path visits the farther of h and f first and the one nearer to t second; a tie counts h
    // as nearer.
    const bool hNearer = reach(h) <= reach(f);
    const Vector& s = hNearer ? h : f;
    const Vector& e = hNearer ? f : h;
    const bool swinging = lineState == 8 || lineState == 9;
    std::vector<Vector> out;
    // Slack path: one curve from p0 through e to s, sampled more densely just before e, then a
    // single point on the curve e, s, t to round the turn at s.
    if (!holds && !swinging) {
        out.push_back(p0);
        for (float u : {0.25f, 0.35f, 0.425f, 0.475f}) out.push_back(FX_QuadraticPoint(u, p0, e, s));
        out.push_back(e);
        for (float u : {0.625f, 0.875f}) out.push_back(FX_QuadraticPoint(u, p0, e, s));
        out.push_back(s);
        out.push_back(FX_QuadraticPoint(0.6f, e, s, t));
        out.push_back(t);
        out.push_back(t);
        return out;
    }
    Vector m;
    if (!holds && lineState == 9) {
        m = s;
    } else {
        const float jitter = 0.05f * Distance(p0, t);
        const auto random = [&] { return (float(RAND_Next() & 4095) / 2048.0f - 1.0f) * jitter; };
        const Vector mid = Midpoint(p0, t);
        // Separate initialisers fix the order of the draws; as constructor arguments their order
        // would be unspecified.
        const float x = random(), y = random(), z = random();
        m = Vector(mid.x + x, mid.y + y, mid.z + z, mid.w);
    }
    out.push_back(p0);
    for (float u : {0.15f, 0.35f}) out.push_back(FX_QuadraticPoint(u, p0, m, t));
    out.push_back(m);
    for (float u : {0.65f, 0.85f}) out.push_back(FX_QuadraticPoint(u, p0, m, t));
    out.push_back(t);
    out.push_back(t);
    return out;
}

void FX_StripSides(const Vector& previous, const Vector& next, const Vector& centre, Vector* a, Vector* b,
                   float width) {
    const float dx = next.x - previous.x, dy = next.y - previous.y;
    // The floor of 1 prevents division by zero. Coincident points put both sides on the centre,
    // and directions shorter than one unit narrow the strip.
    const float length = std::max(1.0f, sqrtf(dx * dx + dy * dy));
    // Half the width along the perpendicular: a direction of (0, 10) with width 6 gives k = 0.3,
    // so the sides lie 3 to the right and left of the centre.
    const float k = width / (2.0f * length);
    *a = Vector(std::round(centre.x + dy * k), std::round(centre.y - dx * k), centre.z, 1.0f);
    *b = Vector(std::round(centre.x - dy * k), std::round(centre.y + dx * k), centre.z, 1.0f);
}

// Works one point behind: sides at a point need the direction from its predecessor to its
// successor, so a quad is emitted only when the following point arrives. The last flag has no
// effect on the first two points.
void FX_StripAddPoint(const Vector& point, StripBuilder* b, bool last) {
    const StripCorner corner = Project(point);
    if (b->count < 2) {
        b->window[b->count++] = corner;
        return;
    }
    b->window[2] = corner;
    const StripCorner& p0 = b->window[0];
    const StripCorner& p1 = b->window[1];
    Vector a, c;
    // The strip's start has no predecessor, so its sides use the first segment's direction alone.
    if (b->count == 2 && !b->haveSides) {
        FX_StripSides(p0.screen, p1.screen, p0.screen, &a, &c, b->width);
        EmitQuad(b, a, c, b->along, false);
    }
    ++b->count;
    // Distance 48 with texture length 32 advances the coordinate by 1.5; a length of zero or less
    // holds it still.
    const float step = b->textureLength > 0.0f ? Distance(p0.world, p1.world) / b->textureLength : 0.0f;
    float along = b->along + step;
    if (along > kVWrap) along -= kVWrap * std::floor(along / kVWrap);
    FX_StripSides(p0.screen, corner.screen, p1.screen, &a, &c, b->width);
    EmitQuad(b, a, c, along, false);
    if (last) {
        // The closing point ends the strip at its own place.
        const float close = b->textureLength > 0.0f ? Distance(p1.world, corner.world) / b->textureLength : 0.0f;
        FX_StripSides(p1.screen, corner.screen, corner.screen, &a, &c, b->width);
        EmitQuad(b, a, c, b->along + close, true);
        return;
    }
    // The shift must come last, as p0 and p1 refer to these slots.
    b->window[0] = b->window[1];
    b->window[1] = b->window[2];
}

void FX_DrawTexturedStrip(const StripSettings* settings, const StripSettings& defaults, const ObjectData* object,
                          const RopeChain* rope, const Vector* a, const Vector* b) {
    const StripSettings s = FX_ResolveStripSettings(settings, defaults);
    StripBuilder builder;
    builder.textures[0] = FrameTexture(object, s, s.startFrame);
    builder.textures[1] = FrameTexture(object, s, s.middleFrame);
    builder.textures[2] = FrameTexture(object, s, s.endFrame);
    const int32_t ropePoints = rope ? rope->particleCount : 0;
    if (a && b)
        TRACE_NoteCallf("FX_DrawTexturedStrip %d %d from %g %g %g to %g %g %g", builder.textures[1], ropePoints,
                        double(a->x), double(a->y), double(a->z), double(b->x), double(b->y), double(b->z));
    else
        TRACE_NoteCallf("FX_DrawTexturedStrip %d %d", builder.textures[1], ropePoints);
    // A zero top byte means invisible; the test follows the trace so that the call is still noted.
    if ((s.colour >> 24) == 0) return;
    builder.colour = s.colour;
    builder.width = s.width;
    builder.textureLength = s.textureLength;
    SetRows(&builder, s.scroll);
    std::vector<Vector> points;
    // The two end points win over a rope; if either is null, the rope is used.
    if (a && b) {
        points = FX_StraightStripPoints(*a, *b);
    } else if (rope) {
        std::vector<Vector> at;
        for (int32_t i = 0; i < ropePoints; ++i) at.push_back(rope->particles[i].position);
        points = FX_RopeStripPoints(at.data(), ropePoints);
    }
    Feed(points, &builder);
}

void FX_DrawGrappleLine() {
    if (!gPlayer) return;
    Instance* target = INSTANCE_RefGet(&gPlayer->grappleTarget);
    Instance* line = INSTANCE_RefGet(&gPlayer->grappleSubInstance);
    if (!target || !line) return;
    Vector h, f;
    if (!FX_SegmentPoint(line, 5, nullptr, &h) || !FX_SegmentPoint(line, 7, nullptr, &f)) return;
    Vector p0 = line->position;
    PLAYER_GetGrappleAnchor(&p0);
    const bool holds = INSTANCE_Query(target, kQueryReturning) != 0;
    const std::vector<Vector> points =
        FX_GrappleLinePoints(p0, h, f, target->position, holds, PLAYER_GrappleLineState());
    StripBuilder builder;
    // Keeps the player's low 24 colour bits and forces the top byte to 0x80, whatever was stored
    // there.
    builder.colour = (gPlayer->grappleColour & 0xFFFFFF) | 0x80000000u;
    const ObjectData* particle = FX_ParticleObject();
    const int32_t texture = particle ? FX_GetModelTextureFrame(particle, 0, kGrappleTexture) : 0;
    builder.textures[0] = builder.textures[1] = builder.textures[2] = texture;
    builder.width = kGrappleWidth;
    builder.textureLength = kGrappleTextureLength;
    SetRows(&builder, kGrappleScroll);
    Feed(points, &builder);
}
