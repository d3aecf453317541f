#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct Instance;
struct ObjectModel;
class SectionBounds;

// Parts of a model that hang and swing (hair, straps, chains): Verlet
// particles held by distance constraints, kept out of the model by planes
// and capsules, pinned to segments by anchors, and written back into the
// segment matrices each frame.

// Tables of a definition, as they lie in object data.
struct SoftAnchor {  // one per particle
    uint16_t segment;
    uint8_t flags;  // kSoftAnchorPinned, kSoftAnchorNoOffset
    uint8_t pad;
    uint16_t eulerOrder;
    uint16_t axisCount;
    float offset[3];
};
static_assert(sizeof(SoftAnchor) == 20);

struct SoftJointLimit {
    uint16_t segment;
    uint8_t clampFlags;  // 0x1 x, 0x2 y, 0x4 z
    uint8_t pad;
    uint8_t frameMode;   // 0 to 8
    uint8_t eulerOrder;  // 1 to 5, anything else the default
    uint16_t positionParticle;  // kSoftNoParticle: the model's bone offset
    uint16_t particles[4];      // a, b, c, d
    float limits[6];            // x min, x max, y min, y max, z min, z max
};
static_assert(sizeof(SoftJointLimit) == 40);

struct SoftDistance {
    uint16_t i;
    uint16_t j;
    uint16_t flagsI;  // bit 0: i stays
    uint8_t flagsJ;   // bit 0: j stays
    uint8_t pad;
    float minLengthSq;
    float maxLengthSq;
};
static_assert(sizeof(SoftDistance) == 16);

struct SoftCapsule {
    uint16_t a;
    uint16_t b;
    float radius;
    uint32_t spare;  // the entry is 12 bytes; nothing reads the last word
};
static_assert(sizeof(SoftCapsule) == 12);

struct SoftPlanePair {
    uint16_t particle;
    uint8_t flags;  // bit 0: off
    uint8_t pad;
    int16_t segments[2];  // negated; negative after negation: a virtual segment
};
static_assert(sizeof(SoftPlanePair) == 8);

struct SoftVolumePlane {
    uint16_t particle;
    uint16_t corners[3];
};
static_assert(sizeof(SoftVolumePlane) == 8);

struct SoftSphere {
    uint32_t particle;
    float radius;
};
static_assert(sizeof(SoftSphere) == 8);

struct SoftProbe {
    uint16_t a;
    uint16_t b;
};
static_assert(sizeof(SoftProbe) == 4);

struct SoftFreeParticle {
    uint16_t particle;
    uint16_t integrate;  // 0: not integrated
};
static_assert(sizeof(SoftFreeParticle) == 4);

// A soft body's definition in object data.
struct SoftBodyDef {
    float gravity;  // pulls with (0, 0, -gravity / 2)
    float drag;     // velocity factor 1 - drag, drag within 0 to 1
    float swayAmplitude;
    int16_t flags;  // kSoftBodyRootFixed
    uint16_t rootParticle;
    uint16_t particleCount;  // also the anchor count
    uint16_t jointCount;
    uint16_t distanceCount;
    uint16_t capsuleCount;
    uint16_t planePairCount;
    uint16_t volumePlaneCount;
    uint16_t sphereCounts[2];
    uint16_t probeCount;
    uint16_t freeCount;
    Ptr32<SoftAnchor> anchors;
    Ptr32<SoftJointLimit> joints;
    Ptr32<SoftDistance> distances;
    Ptr32<SoftCapsule> capsules;
    Ptr32<SoftPlanePair> planePairs;
    Ptr32<SoftVolumePlane> volumePlanes;
    Ptr32<SoftSphere> spheres[2];
    Ptr32<SoftProbe> probes;
    Ptr32<SoftFreeParticle> freeParticles;
};
static_assert(sizeof(SoftBodyDef) == 76);
static_assert(offsetof(SoftBodyDef, rootParticle) == 14);
static_assert(offsetof(SoftBodyDef, anchors) == 36);
static_assert(offsetof(SoftBodyDef, distances) == 44);
static_assert(offsetof(SoftBodyDef, freeParticles) == 72);

constexpr uint8_t kSoftAnchorPinned = 0x1;
constexpr uint8_t kSoftAnchorNoOffset = 0x4;
constexpr int16_t kSoftBodyRootFixed = 0x1;  // the root particle does not move the model
constexpr uint16_t kSoftNoParticle = 0xffff;
constexpr uint32_t kSoftBodyActive = 0x1;
constexpr int32_t kSoftFrameModes = 9;

// One soft body of an instance.
struct SoftBodyPart {
    Instance* instance;
    uint32_t state;  // kSoftBodyActive
    int16_t definitionFlags;
    uint32_t lastStepClock;  // milliseconds: at most one step per clock value
    float accumulator;
    uint32_t startTime;
    float gustMin;  // below 0: no gusts
    float gustMax;
    int32_t gustCount;
    uint32_t nextGustTime;
    uint32_t gustInterval;
    // The simulation.
    const SoftBodyDef* def;  // counts and tables
    int32_t iterations;
    Vector gravity;
    Vector previousGravity;
    float velocityFactor;
    void* buffer;  // one block for the arrays below
    float previousStep;
    Vector* current;
    Vector* previous;
    uint32_t* contacts[2];  // bit sets, [0] the current one
    Vector* contactNormals[2];
    uint16_t rootParticle;
    uint16_t jointCount;
    const SoftAnchor* anchors;
    const SoftJointLimit* joints;
    float swayAmplitude;
};

// The millisecond clock the parts step by; tests put their own in place
// (null restores the game's).
using SoftBodyClock = uint32_t (*)();
void FX_SetSoftBodyClock(SoftBodyClock clock);
uint32_t FX_SoftBodyNow();

// Checks a definition as its object loads: every table inside the object's
// data, particles below the count, anchor and joint segments in the model
// (anchors may also name virtual segments), frame modes 0 to 8 and
// position particles below the count or kSoftNoParticle.
void FX_CheckSoftBodyDef(const SectionBounds& bounds, const SoftBodyDef* def, const ObjectModel* model);

// Fills the part from its definition: inactive, no buffers, no gusts.
void FX_InitSoftBody(Instance* instance, const SoftBodyDef* def, int32_t iterations, SoftBodyPart* part);
// Allocates the buffers, places the particles at their anchors and marks
// the part active; an allocation failure leaves it inactive.
void FX_StartSoftBody(SoftBodyPart* part);
// Frees the buffers of an active part; true when it was active.
bool FX_StopSoftBody(SoftBodyPart* part);
// Frees the buffers as the instance goes.
void FX_ReleaseSoftBody(SoftBodyPart* part);
// Every particle at its anchor, at rest.
void FX_ResetSoftBodyPose(SoftBodyPart* part);
// Steps and writes back every active part of the instance; answers the
// instance's part count.
int32_t FX_UpdateSoftBodies(Instance* instance);
void FX_UpdateSoftBody(SoftBodyPart* part);
// One step of the frame's time factor; false when the part did not step.
bool FX_StepSoftBody(SoftBodyPart* part);
// n rounds of half-frame steps past the once-per-clock guard.
void FX_SettleSoftBody(Instance* instance, int32_t n);
// Moves every active part's particles by the offset.
void FX_TranslateSoftBodies(Instance* instance, const Vector& offset);
// Carries the particles rigidly from the old placement (oldPosition and the
// instance's rotation) to the new one (the instance's position and
// newRotation): called before the instance takes the new rotation.
void FX_MoveSoftBodies(Instance* instance, const Vector& oldPosition, const Vector& newRotation);
// Writes the particles back into segment s's matrix.
void FX_WriteBackSegment(SoftBodyPart* part, int32_t segment);
// The offset turned by the segment's rotation reduced to an Euler order
// (codes 1 to 5, else the default) and its last axisCount axes.
void FX_RotateBySegmentEuler(Vector* out, const Matrix& segment, int32_t order, int32_t axisCount,
                             const Vector& offset);

// Euler angles (x, y, z) of a rotation in the order of a code, and the
// rotation they rebuild (only the last axisCount axes of the order).
void FX_SoftEulerFromMatrix(Vector* out, const Matrix& m, int32_t order);
void FX_SoftMatrixFromEuler(Matrix* out, const Vector& angles, int32_t order, int32_t axisCount);
