#pragma once
#include <cstdint>

#include "fx/effect_primitives.h"
#include "fx/kinds/primitive_kit.h"

struct ObjectData;

// Beams (kind 135): a jagged glowing band between two points, rebuilt every
// frame from its ends with random jitter under a sine envelope, drawn as
// two screen-space ribbons (a core and a glow) with cap and middle textures.

enum BeamFlag : uint16_t {
    BEAM_FREEZE = 0x1,
    BEAM_END_ON_FADE = 0x2,
    BEAM_BLEND_2 = 0x8,
    BEAM_IN_SEGMENT = 0x10,
    BEAM_ALIGNED = 0x20,
    BEAM_FROZEN = 0x40,
    BEAM_UNDRAWN = 0x80,
    BEAM_SHARED_TEXTURE = 0x100,
    BEAM_TRAVEL = 0x200,
};

struct EffectBeam : EffectPrimitive {
    int32_t age = 0;
    uint16_t phase = 0;
    int16_t phaseStep = 0;
    int8_t endSegmentA = 0, endSegmentB = 0;
    bool hasOffsetA = false, hasOffsetB = false;
    Vector offsetA{}, offsetB{};
    Vector pointA{}, pointB{};
    Vector frozenA{}, frozenB{};
    Instance* target = nullptr;
    int8_t frameSegment = -127;
    int8_t secondFrameSegment = -127;
    int16_t travelLength = 0, travelStep = 0;
    float travelScale = 0.0f;
    int16_t coreWidth = 0, glowWidth = 0, coreWidthEnd = 0, glowWidthEnd = 0;
    int16_t jitter = 0, swirl = 0, segments = 1;
    uint32_t coreColourStart = 0, glowColourStart = 0, coreColourEnd = 0, glowColourEnd = 0;
    int32_t coreTexture = 0, glowTexture = 0;
    int8_t screenWarp = 0;
    int8_t colourMode = 0;
    uint8_t capFlags = 0;
    int8_t repeat = 0;
    int16_t fadeIn = 0, fadeOut = 0;
    int16_t seed = 0;
    uint16_t flags = 0;
    uint8_t waterMode = 0;
    FxTextureList coreStartCaps{}, coreEndCaps{}, coreTextures{}, glowStartCaps{}, glowEndCaps{}, glowTextures{};

    void Draw(const Matrix* view) override;
};

// From block 3 of the object's effect data.
EffectBeam* FX_StartBeam(Instance* instance, ObjectData* object, int32_t row, int32_t endSegmentA,
                         int32_t endSegmentB, int32_t lifetime, bool birth);
void FX_UpdateBeam(EffectPrimitive* beam, EffectManager* manager);
void FX_DrawBeam(EffectBeam* beam, const Matrix* view);
void FX_RenderBeam(EffectBeam* beam, const Matrix& view, const Matrix* building, Vector a, Vector b);
// A frame whose z axis runs from the first segment toward the second, with
// its origin at the second; false when the two coincide or one cannot be
// resolved.
bool FX_AlignBetweenSegments(Instance* instance, int32_t first, int32_t second, Matrix* out);
float FX_EndOnFactor(const Vector& a, const Vector& b);
