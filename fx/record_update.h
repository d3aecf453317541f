#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct EffectManager;
struct EffectRecord;
struct Instance;
struct ObjectData;
struct ProbeResult;

// The common update of an effect record (age, colour fade, shrink, motion,
// spin, segment pinning, collision, frame animation, owned instance), its
// follow variants, the initialiser most spawners use, the decal left on
// impact and the segment-aligned probe.

void FX_UpdateEffectRecord(EffectRecord* record, int32_t frames, int32_t ticks);
void FX_FollowSegmentUpdate(EffectRecord* record, int32_t frames, int32_t ticks);
void FX_FollowSegmentDampedUpdate(EffectRecord* record, int32_t frames, int32_t ticks);
void FX_FollowSegmentPairUpdate(EffectRecord* record, int32_t frames, int32_t ticks);
// velocity and acceleration may be null (zero).
void FX_InitEffectRecord(EffectRecord* record, const Vector& position, int16_t width, int16_t height, uint32_t colour,
                         const Vector* velocity, const Vector* acceleration, EffectManager* manager,
                         int32_t lifetimeFrames);
void FX_StartSimpleEffect(EffectRecord* record, const Vector& position, const ObjectData* object, int32_t model,
                          int32_t frame, const Vector* velocity, const Vector* acceleration, uint32_t colour,
                          int16_t size, int32_t lifetimeFrames);
EffectRecord* FX_SpawnDecal(const Vector& position, const Vector& normal, float angle, int16_t textureFrame, float size,
                            int32_t lifetimeFrames, uint32_t startColour, uint32_t endColour,
                            const EffectRecord* source);
// 1 when the record lives on, 0 when the impact ended it.
int32_t FX_ProbeEffectCollision(EffectRecord* record, const Vector& before);
void FX_ProbeAlongSegment(Instance* instance, int32_t segment, float length, ProbeResult* probe,
                          const Vector& direction, bool narrow);
// The whole part of a height, within the 32-bit range (NaN: the lowest).
int32_t FX_WholeHeight(float z);
float MATH_VectorLengthSquaredXY(const Vector& v);
// The line probe the records' collisions use: the physics' own, or a
// scripted one in tests and the fuzz target.
using EffectLineProbe = void (*)(uint32_t flags, ProbeResult* probe, Instance* ignore);
extern EffectLineProbe g_effectLineProbe;
// The water level of a unit; kWaterHeightNone when it has none.
float FX_UnitWaterLevel(int32_t unitId);
// The general effects object ("particle"), or null while it is not loaded.
const ObjectData* FX_ParticleObject();
