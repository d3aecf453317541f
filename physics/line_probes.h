#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct CollisionFace;
struct CollisionGeometry;
struct GeometryGroup;
struct Instance;

// Line probes: what the segment from A to B hits first, among the terrain
// (the units' collision meshes) and the game world's geometries. The flags
// word chooses what counts; one instance and its children can be left out.

// Probe flags.
constexpr uint32_t kProbeRun = 0x1;
constexpr uint32_t kProbeTerrainCategory0 = 0x2;
constexpr uint32_t kProbeTerrainNo4000 = 0x4;
constexpr uint32_t kProbeTerrainNo2000 = 0x8;
constexpr uint32_t kProbeOwnerFlag8 = 0x10;
constexpr uint32_t kProbeOwnerFlag10 = 0x20;
constexpr uint32_t kProbeOwnerFlag4 = 0x40;
constexpr uint32_t kProbeGeometries = 0x380;
constexpr uint32_t kProbeSpheres = 0x800;
constexpr uint32_t kProbeBoxes = 0x1000;
constexpr uint32_t kProbeTerrain = 0x2000;
constexpr uint32_t kProbeTerrainCategory1 = 0x4000;
constexpr uint32_t kProbeTerrainNo20000000 = 0x8000;
constexpr uint32_t kProbeTerrainNo40000000 = 0x10000;
constexpr uint32_t kProbeProps = 0x40000;
constexpr uint32_t kProbeWater = 0x100000;
constexpr uint32_t kProbeHitVolumes = 0x200000;
constexpr uint32_t kProbeRope = 0x400000;
constexpr uint32_t kProbeNoMarked = 0x800000;
constexpr uint32_t kProbePickups = 0x1000000;
constexpr uint32_t kProbeTerrainNo20 = 0x2000000;
constexpr uint32_t kProbeEnemies = 0x4000000;
constexpr uint32_t kProbeSleepingOnly = 0x8000000;
constexpr uint32_t kProbeOwnerFlag2 = 0x10000000;
constexpr uint32_t kProbeSpecialTerrain = 0x20000000;
constexpr uint32_t kProbeOwnerFlag2_40000 = 0x40000000;
constexpr uint32_t kProbeAnyTerrain = 0x20006006;

// The flag sets the game probes with.
constexpr uint32_t kProbeMaskPlainTerrain = 0x3;
constexpr uint32_t kProbeMaskUnflaggedTerrain = 0x10003;  // terrain but not terrain flagged 0x40000000
// A character's environment: terrain and props, hit volumes, spheres and
// boxes.
constexpr uint32_t kProbeMaskCharacter = 0x2419E7;
constexpr uint32_t kProbeMaskGround = 0x442411E3;        // ground probes
constexpr uint32_t kProbeMaskEnemyGround = 0x042411EB;   // the enemies' ground and movement probes
constexpr uint32_t kProbeMaskSight = 0x45A41983;         // lines of sight of enemies and of her targeting
constexpr uint32_t kProbeMaskActors = 0x472419A3;        // enemies, objects and her states
constexpr uint32_t kProbeMaskCamera = 0x30245981;
constexpr uint32_t kProbeMaskSpecialTerrain = 0x20000001;  // special terrain only

// Probe result kinds.
constexpr int32_t kProbeHitTerrain = 3;
constexpr int32_t kProbeHitBox = 5;
constexpr int32_t kProbeHitSphere = 1;
constexpr int32_t kProbeHitCapsule = 10;

struct LineHit {
    int32_t kind;  // 0 nothing, 1 terrain, 2 geometry
    const CollisionFace* face;
    GeometryGroup* terrainOwner;
    CollisionGeometry* geometry;
    Vector point;
    Vector normal;
    uint8_t material;  // the hit face's ground material, or the geometry's surface kind
    uint8_t surfaceFlags;  // the hit face's flags (kFaceNoDecals and the rest); 0 for geometries
};

struct ProbeResult {                    // 96 bytes
    Vector normal;                      // zero when nothing is hit
    int32_t kind;                       // 16: 3 terrain, else by the geometry's type; 0 nothing
    int32_t segment;                    // 20: the item's segment, -1 terrain or none; unchanged on a miss
    Ptr32<const void> detail;           // 24: the face, or the geometry's collision item
    Ptr32<Instance> instance;           // 28
    Ptr32<CollisionGeometry> geometry;  // 32
    uint8_t material;                   // 36: of the hit surface; 0 on a miss
    uint8_t surfaceFlags;               // 37: the hit face's flags; 0 for geometries and misses
    uint8_t spare38[10];
    Vector start;                       // 48
    Vector end;                         // 64: the hit point after a hit
    int32_t callerWords[2];             // 80: the caller's, never read
    Ptr32<GeometryGroup> terrainOwner;  // 88: terrain hits only
    uint8_t spare92[4];
};
static_assert(sizeof(ProbeResult) == 96);
static_assert(offsetof(ProbeResult, kind) == 16);
static_assert(offsetof(ProbeResult, material) == 36);
static_assert(offsetof(ProbeResult, surfaceFlags) == 37);
static_assert(offsetof(ProbeResult, start) == 48);
static_assert(offsetof(ProbeResult, end) == 64);
static_assert(offsetof(ProbeResult, callerWords) == 80);
static_assert(offsetof(ProbeResult, terrainOwner) == 88);

// True when something was hit. Without a game world nothing is.
bool PHYS_LineQuery(uint32_t flags, const Vector& start, const Vector& end, LineHit* result, Instance* ignore);
// Probes the record's start to its end and fills the record.
void PHYS_LineProbe(uint32_t flags, ProbeResult* result, Instance* ignore);
// The geometry group whose collision mesh holds the face, or null.
GeometryGroup* PHYS_GetSurfaceGroup(const void* face);
