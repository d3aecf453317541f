#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "render/port/port_2d.h"

// Particle batches of the effects code: quad particles (four corners given,
// or built from a centre and a size) and sprite particles (projected points
// drawn as screen-aligned quads, with rotation, trails and a mirrored copy).
// Once a frame each batch is projected through the camera into the port's 2D
// lists with a blend chosen by the particle's blend code.

struct EffectManager;
struct EffectRecord;

// The batch is the effects manager's live records (lasting and recyclable
// lists): those flagged FXR_QUAD form the quad chain, the others the sprite
// chain. Which record field plays which particle role is decided in one
// place, GFX_ParticleRoles in particles.cpp.
// The blend index of the port's draw flags for a particle's blend code.
uint32_t GFX_ParticleBlendIndex(uint32_t code);
void GFX_DrawParticleBatch(const EffectManager& manager);
// The port colour (red in the low byte) of an effect colour (ARGB).
uint32_t GFX_PortColourOfEffect(uint32_t argb);
// Texture coordinates over the frame copy (slot 1279) for a corner in
// normalised screen coordinates, and for a corner in the port's vertex space
// (x, y at depth w); both clamped to the copy's extents.
void GFX_ProjectToViewportUV(QuadVertex* corner, int8_t distortion, float scale);
void GFX_ProjectCornerToViewportUV(QuadVertex* corner, int8_t distortion);
