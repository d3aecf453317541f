#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The visible, swinging body of a rope: up to 25 point masses joined by
// inextensible segments, pulled down by gravity, stiffened against sharp
// bends, held off up to two planes with friction, damped, put to sleep when
// still, and solved by its own small sequential-impulse solver. It lives
// outside the physics world; its owner pins particles to bodies. Every
// linked chain is on one list, so that radial pushes reach it.

constexpr int32_t kRopeParticles = 25;
constexpr int32_t kRopePlanes = 2;
constexpr int32_t kRopeRows = 100;

struct RopeChainParams {
    float density;  // mass per unit length
    float damping;  // velocities scale by (1 − damping)^dt a step
    float softness;
    float correction;  // share of the length and plane error corrected a step
    float friction;
    float gravity;
    float bending;
    float ratio;  // of one segment's length to the next; 1 gives equal segments
    float firstLength;
    int32_t iterations;
    float sleepSpeed;
    float sleepTime;
    bool sleep;
};

struct RopeParticle {
    Vector position;
    Vector velocity;
    Vector force;
    float mass;
    float inverseMass;
    float warmStart[4];  // the segment to the next particle, the plane's normal and two tangents
    float restLength;    // to the next particle
    float length;
    int8_t plane;  // -1 none
    bool pinned;
};

struct RopePlane {
    Vector normal;
    float offset;  // particles stay where n·p ≥ offset
};

struct RopeRow {
    Vector jacobian[2];
    float rhs;
    float biasedRhs;
    float low, high;
    float impulse;
    float inverseDiagonal;
    float softness;
    int32_t particle[2];  // -1 none
};

struct RopeChain {
    RopeChain* next;
    RopeChainParams params;
    RopePlane planes[kRopePlanes];
    int32_t planeCount;
    RopeParticle particles[kRopeParticles];
    RopeRow rows[kRopeRows];
    Vector accumulator[kRopeParticles];
    float span;
    float firstLength;
    float lengthEpsilon;
    float inverseStep;
    int32_t particleCount;
    float stillTime;
    bool asleep;
};

// The first linked chain, or null.
extern RopeChain* g_ropeChains;

void ROPE_LinkChain(RopeChain* chain);
void ROPE_UnlinkChain(RopeChain* chain);
// Lays the chain out from start to end: segments growing by 1 / ratio from
// the first, fewer particles while the first would fall below 0.95 of the
// wished first length, two particles for a short span.
void ROPE_InitChain(RopeChain* chain, const RopeChainParams& params, const Vector& start, const Vector& startVelocity,
                    const Vector& end, const Vector& endVelocity);
void ROPE_StepChain(RopeChain* chain, float dt);
// Puts the free particles back at their rest lengths, from the held end
// down, and pushes particles more than 1 deep out of their planes.
void ROPE_RelaxChain(RopeChain* chain);
// A third plane is ignored.
void ROPE_AddPlane(RopeChain* chain, const Vector& normal, float offset);
int32_t ROPE_GetPlanes(const RopeChain* chain, Vector* normals, float* offsets);
void ROPE_PinParticle(RopeChain* chain, int32_t index, const Vector& position, const Vector& velocity);
void ROPE_UnpinAll(RopeChain* chain);
// The first (last) particle that touches no plane, or the first (last) one.
Vector ROPE_FirstFreeEnd(const RopeChain* chain);
Vector ROPE_LastFreeEnd(const RopeChain* chain);
// Random velocities within ±amount per axis, from the game's generator.
void ROPE_Jitter(RopeChain* chain, float amount);
void ROPE_RadialImpulse(RopeChain* chain, const Vector& centre, float radius, float strength);
// Free particles within the radius get inverse mass × impulse.
void ROPE_LocalImpulse(RopeChain* chain, const Vector& centre, float radius, const Vector& impulse);
void ROPE_AddVelocity(RopeChain* chain, const Vector& velocity);
void ROPE_ShiftChain(RopeChain* chain, const Vector& offset);
// The radial push of every linked chain.
void ROPE_RadialImpulseAll(const Vector& centre, float radius, float strength);
