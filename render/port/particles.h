#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/port/port_2d.h"

// Particle batches of the effects code: quad particles (four corners given,
// or built from a centre and a size) and sprite particles (projected points
// drawn as screen-aligned quads, with rotation, trails and a mirrored copy).
// Once a frame each batch is projected through the camera into the port's 2D
// lists with a blend chosen by the particle's blend code.

// Particle flags.
enum ParticleFlag : uint32_t {
    PARTICLE_BUILT_CORNERS = 0x4,      // quads: corners from the centre and size
    PARTICLE_HIDDEN = 0x10,            // quads: not drawn
    PARTICLE_MIRROR_U = 0x40,          // u runs 1, 0
    PARTICLE_SCALED = 0x80,            // the size times the scale
    PARTICLE_DEPTH_OFFSET = 0x200,     // sprites: key moved by the depth offset
    PARTICLE_CAMERA_SPACE = 0x400,     // quads: corners in the world, not their own frame
    PARTICLE_COLOUR_FADE = 0x1000,     // quads: two colours blended, corner alphas weighted
    PARTICLE_TRAIL = 0x2000,           // sprites: drawn as a trail of copies
    PARTICLE_LINE = 0x8000,            // quads: a thin line between two points
    PARTICLE_ROTATED = 0x10000,        // rotated quads and sprites
};
// Second flags.
constexpr uint16_t kParticleBlendCodeMask = 0x7;
constexpr uint16_t kParticleMotionCopy = 0x40;
constexpr uint16_t kParticleScreenTexture = 0x80;
constexpr uint16_t kParticleBatchedDraw = 0x1000;

struct Particle {
    Particle* next;
    uint32_t flags;
    uint16_t flags2;
    int16_t slot;
    Vector position;
    Vector corners[4];  // quads without built corners; lines use corners 0 and 1
    float size;
    float scale;
    float rotation;  // sprites: turns; quads: radians
    float depthOffset;
    uint32_t colour;  // port colour: red in the low byte, 128 full
    uint32_t colour2;
    uint16_t fadeWeight;       // of 8192
    uint16_t alphaWeights[2];  // corners 0 and 1, corners 2 and 3; of 8192
    uint16_t texV[2];          // of 8192
    int8_t distortion;
    Vector trailStep;    // trails: moved back by this after each copy
    Vector trailChange;  // and this changes the step
    int16_t segments[2];
    uint16_t keyValue;      // above 20000 with flag 0x200: keyed as the overlay
    const Matrix* matrix;   // quads in their own frame; null: the identity
};

struct ParticleBatch {
    Particle* quads;
    Particle* sprites;
};

// The blend index of the port's draw flags for a particle's blend code.
uint32_t GFX_ParticleBlendIndex(uint32_t code);
void GFX_DrawParticleBatch(const ParticleBatch& batch);
// Texture coordinates over the frame copy (slot 1279) for a corner in
// normalised screen coordinates, and for a corner in the port's vertex space
// (x, y at depth w); both clamped to the copy's extents.
void GFX_ProjectToViewportUV(QuadVertex* corner, int8_t distortion, float scale);
void GFX_ProjectCornerToViewportUV(QuadVertex* corner, int8_t distortion);
