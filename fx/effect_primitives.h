#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct EffectManager;
struct EffectPrimitive;
struct Instance;
struct Matrix;

// Effect primitives: long-lived effects bound to an instance (emitters,
// glows, rings, beams, lights, ribbons), each allocated on its own, of a
// size its kind decides, on one singly linked list. Each has a kind byte, an
// optional per-frame callback, the frames it has left and the segment of its
// instance it belongs to.

using EffectPrimitiveCallback = void (*)(EffectPrimitive* primitive, EffectManager* manager);

enum EffectKind : uint8_t {
    FXK_RIBBON = 0,
    FXK_EMITTER = 1,
    FXK_LIGHT = 9,
    FXK_WATERLINE = 130,
    FXK_GLOW = 131,
    FXK_RING = 132,
    FXK_BEAM = 135,
    FXK_AMBIENCE = 136,
    FXK_TRAIL = 138,
    FXK_MESH_BURN = 140,
    FXK_SPARKLE_TRAIL = 141,
};
constexpr uint8_t kEffectKindDead = 0x40;
constexpr uint16_t kSegmentGroupBits = 0xE000;
// Reserved segment ids of the two weapon flashes.
constexpr int32_t kWeaponFlashSegment1 = 1025;
constexpr int32_t kWeaponFlashSegment2 = 1026;

struct EffectPrimitive {
    EffectPrimitive* next;
    EffectPrimitiveCallback callback;
    Instance* instance;
    uint8_t kind;  // kEffectKindDead: ended, not yet freed
    int8_t mode;
    int16_t remaining;  // frames; -1 no limit
    uint16_t segmentId;  // low 12 bits a segment or reserved id; 0xE000 group bits
    // Freeing also frees what the kind holds.
    virtual ~EffectPrimitive() = default;
    // What the kind does when it is ended at once (a light leaves the pool).
    virtual void OnEnd() {}
    // Asked to run out: true when the kind set its own fade-out; false ends
    // it at once.
    virtual bool BeginFadeOut() { return false; }
    // Kinds 128 and above: the draw pass.
    virtual void Draw(const Matrix*) {}
    // The world origin moved.
    virtual void Shift(const Vector&) {}

    bool Dead() const { return kind & kEffectKindDead; }
    uint8_t Kind() const { return kind & uint8_t(~kEffectKindDead); }
};

extern EffectPrimitive* g_effectPrimitives;
extern int32_t g_deadPrimitiveCount;

bool FX_SegmentMatches(int32_t segment, uint16_t segmentId);
EffectPrimitive* FX_AddPrimitive(EffectPrimitive* primitive);
void FX_EndPrimitive(EffectPrimitive* primitive);
void FX_KillInstanceEffects(Instance* instance, int32_t segment);
void FX_KillWeaponFlash1(Instance* instance);
void FX_KillWeaponFlash2(Instance* instance);
void FX_EndInstanceEffects(Instance* instance, int32_t segment);
void FX_KillPrimitivesOfDeadInstances();
void FX_SetGlowFade(Instance* instance, int32_t fade, int32_t segment);
void FX_StepEmitterLife(EffectPrimitive* emitter, EffectManager* manager);
void FX_FreePrimitive(EffectPrimitive* primitive, EffectPrimitive* previous);
void FX_PurgeDeadPrimitives();
void FX_DrawPrimitives(const Matrix* view);
void FX_ShiftEffectLists(const Vector& offset);
// The per-frame pass of FX_Update: dead primitives freed, the others' callbacks run.
void FX_RunPrimitives(EffectManager* manager);

// A set of small particles drawn as points with a shared drift and fade.
struct ParticleSetPoint {
    int16_t x, y, z;
    uint8_t size;
    uint8_t alpha;
};
struct ParticleSet {
    int32_t capacity;
    int32_t writeIndex;
    int32_t liveCount;
    int16_t drift[3];
    int32_t fadeStep;
    int32_t texture;
    uint32_t colour;
    int32_t blend;
    Vector origin;
    ParticleSetPoint* points;
};
ParticleSet* FX_CreateParticleSet(int32_t capacity, int32_t lifetime, int32_t texture, uint32_t colour,
                                  const int16_t* driftSource, int32_t blend);
void FX_FreeParticleSet(ParticleSet* set);
// False (nothing added) for a point too far from the set's origin to keep.
bool FX_AddParticle(ParticleSet* set, const Vector& point, int32_t size);

// The segment of an instance's current model, or attachment point -n for a
// negative n, into out; false when the number names neither (no matrix is
// read then). Every segment number from data or commands goes through here.
// Adds x, y and z, keeping the fourth component (a record's spin word).
inline void FX_AddXYZ(Vector* to, const Vector& v) {
    to->x += v.x;
    to->y += v.y;
    to->z += v.z;
}
bool FX_ResolveSegmentMatrix(Instance* instance, int32_t segment, Matrix* out, bool previous = false);
