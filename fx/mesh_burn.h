#pragma once
#include <cstdint>
#include <vector>

#include "core/math/vector.h"
#include "fx/effect_primitives.h"
#include "fx/vertex_spread.h"

class SectionBounds;
struct Instance;
struct ObjectData;
struct ObjectModel;

// Mesh burns (kind 140): an instance's model burns, melts or dissolves as a
// per-vertex intensity spreads from a seed over its triangles, throwing
// sparks and smoke from the burning front, and ends by hiding the instance,
// making it translucent or switching model parts off. Sparkle trails (kind
// 141): points along a segment's path that keep sparkling.

// A mesh-burn row of an object's effect data (block 9, 56 bytes).
enum MeshBurnRowField : uint32_t {
    BURNROW_MODEL = 0,           // i8: model switched to, -1 keep
    BURNROW_TYPE = 1,            // u8: burn type (the instance's draw and the end)
    BURNROW_SEGMENT = 2,         // u16: the primitive's segment id
    BURNROW_SPARK_TEXTURE = 4,   // u32: texture id, 0 the general effects' frame 0
    BURNROW_SMOKE_TEXTURE = 8,   // u32: texture id, 0 the general effects' frame 5
    BURNROW_COLOUR = 12,         // u32: RGB of both particle sets
    BURNROW_SELECTOR = 16,       // i16: seed vertex: -127 random, negative nearest to that virtual segment,
                                 //      else the first vertex of that segment
    BURNROW_SEED = 18,           // i16: the seed's intensity
    BURNROW_RATE = 20,           // i16: intensity lost per effect tick
    BURNROW_THRESHOLD = 22,      // i16: a triangle burns once a corner is at or below it
    BURNROW_BATCH = 24,          // i16: triangles per frame, 0 all
    BURNROW_EMISSION = 26,       // i16: particles per pass and triangle; negative 4096 / -chance per pass
    BURNROW_SPARK_SIZE = 28,     // i16
    BURNROW_SMOKE_SIZE = 30,     // i16
    BURNROW_LIFETIME = 32,       // i16: particle lifetime in frames
    BURNROW_DRIFT = 34,          // 3 x i16: particle drift per frame
    BURNROW_BLEND = 40,          // u8: particle blend
    BURNROW_ALONG_FRONT = 41,    // u8: 0 emit at the hot vertex, else along the front
    BURNROW_BURN_COLOUR = 42,    // 3 x u8: the instance's burn colour
    BURNROW_END_PARTS = 45,      // 4 x i8: part-mask bit + 1 switched off at the end, -1 none
};
constexpr uint32_t kMeshBurnRowSize = 56;

struct MeshBurn : EffectPrimitive {
    ParticleSet* sparkSet = nullptr;
    ParticleSet* smokeSet = nullptr;
    int16_t rate = 0;
    int16_t threshold = 0;
    int16_t emission = 0;
    uint8_t alongFront = 0;
    uint8_t phase = 0;
    int16_t sparkSize = 0;
    int16_t smokeSize = 0;
    int16_t cursor = 0;
    int16_t batch = 1;
    int16_t frontLevel = 24;
    int16_t changed = 0;
    int8_t endParts[4] = {-1, -1, -1, -1};
    std::vector<SpreadTriangle> triangles;

    ~MeshBurn() override;
    void OnEnd() override;
    void Draw(const Matrix* view) override;
};

constexpr int32_t kSparkleTrailPoints = 512;
constexpr int32_t kSparkleTrailSlots = 4;

struct SparkleTrail : EffectPrimitive {
    ParticleSet* set = nullptr;
    int16_t unitId = 0;
    int16_t pointCount = 0;
    int16_t (*points)[3] = nullptr;

    ~SparkleTrail() override;
    void Draw(const Matrix* view) override;
};

EffectPrimitive* FX_StartMeshBurn(Instance* instance, const ObjectData* object, int32_t row);
int32_t FX_SetBurnVertex(Instance* instance, const ObjectModel* model, uint8_t* intensities, int32_t selector,
                         int32_t value, int32_t delta);
void FX_AddSparkleTrailPoint(Instance* instance, int32_t segment, int32_t trailType);

// The vertex nearest to segment `segment` (negative: virtual) gets the value
// (delta 0) or loses delta; answers its new value, -1 when the segment
// cannot be resolved.
int32_t FX_NearestVertexToSegment(Instance* instance, int32_t segment, uint8_t* intensities, int32_t value,
                                  const ObjectModel* model, int32_t delta);
void FX_UpdateMeshBurn(EffectPrimitive* burn, EffectManager* manager);
void FX_UpdateSparkleTrail(EffectPrimitive* trail, EffectManager* manager);
// Particles along the burning front of a triangle: between the points of
// its edges where the intensity crosses `level`.
void FX_EmitBurnFront(const SpreadTriangle& triangle, const ObjectModel* model, int32_t count, Instance* instance,
                      const int32_t values[3], int32_t level, MeshBurn* burn);
// Particles at a vertex.
void FX_EmitBurnVertex(int32_t segment, const Vector& position, int32_t count, Instance* instance, MeshBurn* burn);
// Moves, fades and draws a particle set as sprites.
void FX_DrawParticleSet(ParticleSet* set, const Matrix* view);

// The mesh-burn rows of effect data, checked as the object loads (the
// blocks are not laid out yet): a model index the object has, a batch and a
// lifetime not below 0; else the loader's bad-data message.
void FX_CheckMeshBurnRows(const SectionBounds& bounds, const ObjectData* object);
