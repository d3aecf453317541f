#pragma once
#include <cstdint>
#include <vector>

#include "core/math/vector.h"

struct ObjectData;
struct RopeChain;

// Ropes, chains and the heroine's grapple line, drawn as flat textured
// strips facing the camera: straight between two points or smoothly through
// a rope's points, with start, middle and end textures.

// What a caller gives of a strip; an unset field takes the default record's.
struct StripSettings {
    float width = -1.0f;          // screen units across
    float textureLength = -1.0f;  // world length of one texture repeat; at or below 0 unset
    float scroll = -1.0f;         // offset between the texture rows of the two sides
    uint32_t colour = 0;          // ARGB; RGB 0 unset
    int8_t modelIndex = -1;       // the object's model whose texture frames the strip uses
    int8_t startFrame = -1, middleFrame = -1, endFrame = -1;
    int32_t texture = -1;  // a texture slot for all three frames where no object names them
};

// The most pieces a straight strip is cut into.
constexpr int32_t kStripMaxPieces = 256;
constexpr float kStripPieceLength = 1280.0f;

// The settings field by field, unset ones from the defaults.
StripSettings FX_ResolveStripSettings(const StripSettings* settings, const StripSettings& defaults);
// Draws nothing when the resolved colour's alpha is 0, or for a rope of
// fewer than two points.
void FX_DrawTexturedStrip(const StripSettings* settings, const StripSettings& defaults, const ObjectData* object,
                          const RopeChain* rope, const Vector* a, const Vector* b);
// The quadratic through p0 (t = 0), p1 (t = 0.5) and p2 (t = 1), all four
// components.
Vector FX_QuadraticPoint(float t, const Vector& p0, const Vector& p1, const Vector& p2);
// The points a strip is built through, the closing point last (added twice).
std::vector<Vector> FX_StraightStripPoints(const Vector& a, const Vector& b);
std::vector<Vector> FX_RopeStripPoints(const Vector* points, int32_t count);
// The grapple line from the anchor p0 to the target position t through the
// line's two ends h and f: sagging while nothing holds it, else pulled taut
// through a middle point (jittered by up to 5 % of the line's length).
// lineState is how she hangs from it (PLAYER_GrappleLineState): 8 pulled
// taut, 9 swinging, 0 neither.
std::vector<Vector> FX_GrappleLinePoints(const Vector& p0, const Vector& h, const Vector& f, const Vector& t,
                                         bool holds, int32_t lineState);

// The builder that turns a stream of world points into screen quads.
struct StripCorner {
    Vector world;
    Vector screen;  // 512 by 448 units and depth
};
struct StripBuilder {
    StripCorner window[3];
    int32_t count = 0;
    Vector sides[2];  // the last pair handed out
    bool haveSides = false;
    float along = 0.0f;  // texture coordinate along the strip
    float textureLength = 1.0f;
    float rows[2] = {0.0f, 1.0f};  // texture coordinate of each side
    float width = 1.0f;
    uint32_t colour = 0;
    int32_t textures[3] = {0, 0, 0};  // start, middle, end
    int32_t quads = 0;
};
void FX_StripAddPoint(const Vector& point, StripBuilder* builder, bool last);
// The side vertices at `centre`: across the screen direction from previous
// to next (of length at least 1), width / 2 each way, whole units, at the
// centre's depth.
void FX_StripSides(const Vector& previous, const Vector& next, const Vector& centre, Vector* a, Vector* b,
                   float width);
// The heroine's grapple line, once a frame.
void FX_DrawGrappleLine();
