#pragma once
#include <cstdint>
#include <vector>

#include "fx/effect_primitives.h"

struct ObjectData;

// Glows (kind 131): a camera-facing sprite on a segment, or a chain of
// stretched sprites between segments, cycling a colour table and a texture
// list, fading in and out, hidden by the camera's medium and dimmed as its
// segment turns away from the camera.

enum GlowMode : uint8_t {
    GLOW_OFFSET = 0x01,
    GLOW_LEAN = 0x02,
    GLOW_IGNORE_FADE = 0x04,
    GLOW_BLEND_MASK = 0x18,
    GLOW_WORLD_POINT = 0x20,
    GLOW_SORTED = 0x40,
};

struct EffectGlow : EffectPrimitive {
    uint32_t age = 0;
    float angle = 0.0f;  // turns
    float rotationSpeed = 0.0f;
    Vector worldPoint{};
    Vector offset{};
    float widthScale = 1.0f, heightScale = 1.0f;
    float widthRate = 0.0f, heightRate = 0.0f;
    std::vector<uint32_t> colourTable;
    uint32_t colour = 0x80808080u;
    int16_t colourCount = 0, colourFrames = 1;
    int16_t width = 0, height = 0;
    uint8_t segmentCount = 1;
    int8_t pairStep = 1;
    int16_t segmentRef = 0;
    int16_t fadeIn = 0, fadeOut = 0;
    int32_t texture = 0;
    int16_t depthBias = 0;
    int8_t facing = 0;
    uint8_t waterMode = 0;
    uint8_t glowMode = 0;
    float facingBias = 0.0f;
    uint16_t phaseOffset = 0;
    const uint32_t* textureList = nullptr;
    uint8_t textureIndex = 0, textureCount = 0;
    int8_t textureCountdown = 0, textureTicks = 0;

    void Draw(const Matrix* view) override;
};

// Nothing is created while the particle object is not loaded.
EffectGlow* FX_StartGlow(Instance* instance, int32_t segment, const uint32_t* colours, int32_t count,
                         int32_t colourFrames, int32_t width, int32_t height);
EffectGlow* FX_StartGlowPair(Instance* instance, int32_t a, int32_t b, const uint32_t* colours, int32_t count,
                             int32_t colourFrames, int32_t width);
EffectGlow* FX_StartGlowChain(Instance* instance, int32_t segment, int32_t count, const uint32_t* colours, int32_t n,
                              int32_t colourFrames, int32_t width);
// From block 2 of the object's effect data.
EffectGlow* FX_StartObjectGlow(Instance* instance, ObjectData* object, int32_t row, int32_t segment,
                               int32_t secondSegment, Instance* attachTo, bool birth);
void FX_UpdateGlow(EffectPrimitive* glow, EffectManager* manager);
// The colour of the glow's cycle at its age.
uint32_t FX_GlowCycleColour(const EffectGlow* glow);
float FX_SegmentFacing(Instance* instance, int32_t segment, int32_t second, int32_t axis);
float FX_CameraFacing(Instance* instance, int32_t segment);
// A screen sprite of four corners around (x, y) turned by angle (radians).
void FX_DrawScreenSprite(float x, float y, float depth, float halfWidth, float halfHeight, float angle,
                         uint32_t colour, int32_t texture, bool aspect, uint32_t blend, bool sorted);
void FX_DrawGlow(Instance* instance, const Matrix* view, EffectGlow* glow);
