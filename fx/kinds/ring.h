#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "fx/effect_primitives.h"
#include "render/port/port_2d.h"

struct ObjectData;

// Rings (kind 132): an annulus growing from a start radius to an end radius
// around a segment or a fixed point, its edge colour blended over the
// radius, drawn as 32 steps of quads (a soft band of three circles, or one
// textured band of two).

// Radii are 20.12 fixed point.
struct EffectRing : EffectPrimitive {
    Vector centre{};
    Vector angles{};
    Vector offset{};
    Vector offsetRate{};
    Vector angleRate{};
    Matrix placement{};
    int32_t texture = 0;
    int32_t radius = 0;
    int32_t bandWidth1 = 0, bandWidth2 = 0;
    int16_t bandRate1 = 0, bandRate2 = 0;
    int8_t segment = 0;
    int8_t secondSegment = -127;
    uint8_t flags = 0;  // 0x1 face the camera, 0x2 fixed position, 0x4 depth test off
    uint8_t blendSelector = 0;
    uint8_t warpSelector = 0;
    int32_t startRadius = 0, endRadius = 0, secondColourRadius = 0, firstColourRadius = 0;
    int32_t growthSpeed = 0, growthAcceleration = 0;
    int32_t innerHeight = 0, middleHeight = 0, outerHeight = 0;
    int8_t warp = 0;
    uint8_t waterMode = 0;
    int8_t warpCopy = 0;
    uint32_t edgeColour = 0, startColour = 0, middleColour = 0, endColour = 0;
    float textureScale = 32.0f;
    float axisX = 1.0f, axisY = 1.0f;
    float distanceLimitSq = 0.0f;

    void Draw(const Matrix* view) override;
};

constexpr uint8_t kRingFaceCamera = 0x1;
constexpr uint8_t kRingFixed = 0x2;
constexpr uint8_t kRingNoDepthTest = 0x4;
constexpr int16_t kRingEndless = -99;

struct RingStart {
    Vector centre;
    int32_t segment = 0;
    const Matrix* placement = nullptr;
    int32_t secondSegment = -127;
    int32_t startRadius = 0, endRadius = 0, firstColourRadius = 0, secondColourRadius = 0;
    int32_t bandWidth1 = 0, bandWidth2 = 0;
    int32_t growthSpeed = 0, growthAcceleration = 0;
    int32_t innerHeight = 0, middleHeight = 0, outerHeight = 0;
    uint32_t startColour = 0, middleColour = 0, endColour = 0;
    int32_t warp = 0;
    int32_t remaining = 0;
    bool depthTestOff = false;
    int32_t texture = 0;
};

EffectRing* FX_StartRing(Instance* instance, const RingStart& start);
// From block 4 of the object's effect data.
EffectRing* FX_StartRingFromRow(Instance* instance, ObjectData* object, int32_t row, int32_t segment,
                                int32_t secondSegment, bool conditional);
void FX_UpdateRing(EffectPrimitive* ring, EffectManager* manager);
void FX_DrawRingPrimitive(EffectRing* ring, const Matrix* view);
void FX_RenderRing(const Matrix& view, const Vector& centre, const Matrix& drawing, int32_t innerRadius,
                   int32_t middleRadius, int32_t outerRadius, int32_t innerHeight, int32_t middleHeight,
                   int32_t outerHeight, int32_t warpX, int32_t warpY, bool depthTest, uint32_t colour, int32_t texture,
                   const EffectRing* ring);
void FX_RenderPlainRing(const Matrix& view, const Vector& centre, const Matrix& drawing, int32_t innerRadius,
                        int32_t middleRadius, int32_t outerRadius, int32_t innerHeight, int32_t middleHeight,
                        int32_t outerHeight, uint32_t colour, bool depthTest, const EffectRing* ring);
