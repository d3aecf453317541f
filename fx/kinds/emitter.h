#pragma once
#include <cstdint>

#include "fx/effect_manager.h"
#include "fx/effect_primitives.h"

struct ObjectModel;

// The particle emitter (kinds 1 and 138): each frame it emits effect records
// from an instance's segment with a shape, velocity, lifetime, up to four
// colour and size keys, a texture or frame animation and spin. Emitters can
// chain: one emission gives one particle per emitter of the chain.

// mode byte: the emitter class.
enum EmitterClass : int8_t {
    EMIT_FOLLOW = 1,
    EMIT_BETWEEN = 2,
    EMIT_STREAK = 3,
    EMIT_TRAIL = 4,
    EMIT_ANIM_DRIVEN = 5,
    EMIT_HOMING = 7,
};

enum EmitterFlagA : uint32_t {
    EMITA_LASTING = 0x1,
    EMITA_WATER_SURFACE = 0x2,
    EMITA_FIXED_POSITION = 0x4,
    EMITA_QUADS = 0x8,
    EMITA_SPAWN_A = 0x10,
    EMITA_SPAWN_B = 0x20,
    EMITA_DRAW_08 = 0x40,
};

enum EmitterFlagB : uint32_t {
    EMITB_HOLD_LAST = 0x1,
    EMITB_FIXED_X = 0x2,
    EMITB_FIXED_Y = 0x4,
    EMITB_FIXED_Z = 0x8,
    EMITB_TRAIL_HORIZONTAL = 0x10,
    EMITB_TRAIL_VERTICAL = 0x20,
    EMITB_FRAME_ANIM = 0x40,
    EMITB_UNDRAWN_HOST = 0x80,
    EMITB_RANDOM_FRAME = 0x100,
    EMITB_COLLIDE = 0x200,
    EMITB_NORMAL_SPEED_A = 0x800,
    EMITB_NORMAL_SPEED_B = 0x1000,
    EMITB_DIE_IN_WATER = 0x2000,
    EMITB_DRAW_40 = 0x4000,
    EMITB_IGNORE_HOST_FADE = 0x8000,
    EMITB_ATTACH_TARGET = 0x10000,
    EMITB_AGE_FADE = 0x20000,
    EMITB_SECOND_FRAME = 0x40000,
    EMITB_VERTEX_MODE = 0x80000,
    EMITB_VERTEX_SPIN = 0x100000,
    EMITB_COLLIDE_ALWAYS = 0x200000,
    EMITB_RISING = 0x400000,
    EMITB_NO_VERTEX_OFFSET = 0x800000,
    EMITB_REPEL = 0x1000000,
    EMITB_SPIN_FIELDS = 0x2000000,
    EMITB_JITTER = 0x4000000,
    EMITB_BURST_AIM = 0x8000000,
    EMITB_FACE_MOTION = 0x10000000,
    EMITB_DRAW_10 = 0x20000000,
    EMITB_RELATIVE_SIZES = 0x40000000,
    EMITB_ACCUMULATE = 0x80000000u,
};

constexpr int8_t kSegmentNone = -127;
constexpr int8_t kSegmentWorldAnchor = -126;
constexpr int8_t kSegmentCameraFacing = -125;

struct EmitterKey {
    uint32_t colour;
    int16_t size;  // -1 unchanged
    int16_t sizeRandom;
    int16_t time;  // of 4096 of the particle's lifetime
    uint8_t blend;
};

struct EffectEmitter : EffectPrimitive {
    uint16_t age = 0;
    EffectEmitter* nextEmitter = nullptr;
    Instance* hostInstance = nullptr;
    int32_t texture = -1;
    Vector fixedPosition{};
    uint32_t flagsA = 0;
    uint32_t flagsB = 0;
    Vector accumVelocity{};
    float maxAccumSpeed = 0.0f;
    float rate = 0.0f;
    float rateCarry = 0.0f;
    EffectSlotCallback particleUpdate = nullptr;
    int16_t lifetime = 0;
    uint8_t lifetimeRandom = 0;
    uint8_t recordByte = 0;
    int16_t radiusMax = 0, radiusMin = 0;
    ObjectData* surfaceObject = nullptr;
    uint8_t shape = 0;
    uint8_t shapeFlags = 0;
    int16_t streakScale = 0;
    const ObjectModel* vertexModel = nullptr;
    Vector velocitySpread{};
    Vector accelerationBase{};
    Vector velocityJitter{};
    float streakLength = 1.0f;
    Vector emitOffset{};
    int8_t emitSegment = 0;
    uint8_t bobMode = 0;
    int8_t orientSegment = kSegmentNone;
    uint8_t frameTableLength = 0;
    float speedLimit = 0.0f;
    Vector lastOffset{};
    float burstFactor = 0.0f;
    uint32_t trailColour = 0;
    int8_t spinByte = 0;
    int8_t vertexIndex = 0;
    int8_t attachSegment = kSegmentNone;
    int8_t secondSegment = 0;
    float aimSpeed = 1.0f;
    float aimRange = 0.0f;
    float followFactor = 1.0f;
    int16_t heightQuarter = 0;
    uint8_t frameCount = 0, frameTicks = 0;
    uint32_t maxDistanceSq = 0;
    EffectRecord* lastTrail = nullptr;
    // Collision.
    const uint32_t* decalList = nullptr;
    uint8_t decalCount = 0;
    uint8_t probeLead = 0;
    uint8_t leadSpread = 0;  // bounce count without a decal list
    uint8_t probeSlack = 0;
    uint8_t collideEvery = 0;
    uint8_t collideCounter = 0;
    const uint32_t* frameTable = nullptr;
    uint8_t distanceFade = 0;
    int8_t targetSegment = kSegmentNone;
    int8_t velocitySegment = kSegmentNone;
    uint8_t fadeIn = 0, fadeOut = 0;
    uint8_t keyCount = 0;
    Instance* targetInstance = nullptr;
    int32_t spawnData = 0;
    int16_t spinBase = 0, spinRandom = 0, spinSpeedBase = 0, spinSpeedRandom = 0;
    int16_t spinRanges[3] = {};
    float spinRate = 0.0f, spinW = 0.0f;
    EmitterKey keys[4] = {};
    ObjectData* spawnObject = nullptr;
    int16_t spawnUnit = 0;
};

EffectEmitter* FX_AllocEmitter(Instance* instance, int32_t segment);
void FX_UpdateEmitter(EffectPrimitive* emitter, EffectManager* manager);

// Routines of the emitter's particles.
void FX_SetParticleCollision(EffectRecord* record, EffectEmitter* emitter);
void FX_RepelFromPlayerUpdate(EffectRecord* record, int32_t frames, int32_t ticks);
void FX_HomingUpdate(EffectRecord* record, int32_t frames, int32_t ticks);
void FX_CameraFacingMatrix(Matrix* out, const Vector& point);
bool FX_RandomInstanceSurfacePoint(Instance* instance, const ObjectData* surfaces, uint32_t flags, Vector* out,
                                   float rangeStart, float rangeEnd, Vector* outNormal, int32_t index);
// The draw of a trail emitter (kind 138): a ribbon from the emission point
// through its particles, newest first; dead particles leave its chain and
// end. A null view is the camera's.
void FX_DrawTrail(const Matrix* view, EffectEmitter* trail, EffectManager* manager);
