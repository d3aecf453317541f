#pragma once
#include <cstdint>

#include "ai/jobs/ai_scheduler.h"
#include "core/math/vector.h"
#include "world/instance/instance.h"

struct Instance;

// A point an enemy may go to, as the membership offers it.
struct CandidatePoint {
    Vector position;
    int32_t area;             // the stream unit id holding it
    const void* pointRecord;  // the unit's point marker, null for a point slot
    int32_t pointIndex;       // its place among the unit's point markers, -1 for a slot
    int32_t crowdCount;       // claimants copied
    int32_t navRegion;
};

// The categories of an enemy's query volume.
constexpr int32_t kVolumeBody = 0;
constexpr int32_t kVolumeSensing = 1;
constexpr int32_t kVolumeOwnClaim = 2;
constexpr int32_t kVolumeGoalClaim = 3;
constexpr float kVolumeBodyRadius = 320.0f;
constexpr float kVolumeClaimRadius = 200.0f;

// An enemy's place in both proximity registries: it joins the proximity set
// with a box that keeps its own overlap list and takes a query volume in the
// unit volumes; once a frame after physics (queue 11) the job moves them all
// to where the enemy now stands. Through it the enemy asks which objects and
// points are near, whether it stands in water and which area boxes hold it,
// and claims its goal point.
struct ProximityMembership : AiJob {
    explicit ProximityMembership(Instance* owner);
    void Run() override;

    void Join();
    void Leave();
    void BeginNeighbours(float radius);
    Instance* NextNeighbour();
    void BeginCandidates();
    bool NextCandidate(CandidatePoint* out, Instance** claimants, int32_t capacity, float distance);
    bool ClaimPoint(const Vector& point);
    bool UpdateSubmerged();
    void MarkAreas();
    void TellNeighbours();

    // The neighbours the last whole query found, and those the running one
    // found so far: a change is told on the debug output.
    static constexpr int32_t kToldNeighbours = 8;
    InstanceRef near[kToldNeighbours]{};
    int32_t nearCount = 0;
    InstanceRef found[kToldNeighbours]{};
    int32_t foundCount = 0;

    // True once the enemy joined everything; every query answers nothing
    // while false.
    uint8_t active = 0;
    uint8_t submerged = 0;
    uint8_t previousSubmerged = 0;
    uint8_t spare = 0;
    float surfaceHeight = 0.0f;
};

// The held death of an enemy standing in water, unless its tuning makes it
// water-proof.
void ENEMY_CheckWaterDeath(Instance* enemy);
