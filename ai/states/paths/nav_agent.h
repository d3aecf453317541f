#pragma once
#include <cstdint>

#include "ai/jobs/ai_scheduler.h"
#include "ai/states/paths/path_request.h"
#include "core/math/vector.h"

struct Instance;
struct NavAgent;

// Locates its enemy on the navigation mesh; one such job runs a frame.
struct NavAgentJob : AiJob {
    NavAgentJob(Instance* owner, NavAgent* agent) : AiJob(owner, 1.0f), agent(agent) {}
    void Run() override;
    NavAgent* agent;
};

// Path flags.
constexpr uint32_t kNavPathLoaded = 0x1;
constexpr uint32_t kNavPathUnusable = 0x2;

// What a follow step found.
enum NavFollowType : int32_t {
    kNavFollowNoPath = 0,
    kNavFollowSteering = 1,
    kNavFollowAtCarrot = 2,
    kNavFollowArrived = 3,
    kNavFollowLink1 = 4,  // 4 to 6: at a link of kind 1 to 3
    kNavFollowLink2 = 5,
    kNavFollowLink3 = 6,
};

struct NavFollowResult {
    int32_t type;
    float heading;
    Vector linkStart;
    Vector linkEnd;
};

// An object the enemy steers around, gathered afresh at every step.
struct NavAvoidCircle {
    Vector centre;
    float radius;
    float goalRadius;
    float weight;
    float weightSquared;
    float spread;  // 0: the object gives no push
    float inverseSpread;
};
constexpr int32_t kNavAvoidCircles = 16;
constexpr int32_t kNavDirectionHistory = 15;

// An enemy's hold on its loaded path: a carrot moving ahead of it along
// the points, arrival and link points, and the steering toward the carrot.
struct NavAgent {
    explicit NavAgent(Instance* owner);

    // Made known to the navigation mesh at creation; the mesh keeps no
    // list of agents.
    void Register() {}

    // A record with the serial already loaded changes nothing.
    void LoadPath(const PathRecord* record, float arrivalRadius);
    // One step along the loaded path (turn rate in degrees per tick).
    void Follow(NavFollowResult* result, float turnRate, int32_t ignored, float dt, Instance* owner);
    // After a link was crossed: on from the next point.
    void SkipSegment();
    float RemainingDistance() const;
    bool HasArrived() const;
    // False while the enemy has not been located on the mesh.
    bool GetLocation(Vector* point, int32_t* unit) const;
    void Relocate(const Vector& offset);

    void RunJob();
    void Locate();
    void ResetLocation();

    // The steering; true when it steered.
    bool Steer(float* heading, float turnRate, int32_t ignored, float dt, Instance* owner);

    // Parts of the above, open to tests.
    void LoadPoints(const PathRecord* record);
    void ComputeLengths();
    void AdvanceCarrot(int32_t steps);
    bool CheckLink(NavFollowResult* result) const;
    void GatherObstacles();
    void AddGapCircles();
    void AddObstacleCircle(const Vector& centre, float radius, float goalRadius, float weight, float spread);
    Vector WallForce(const Vector& carrot, const Vector& position) const;
    Vector AvoidCircle(const NavAvoidCircle& circle, const Vector& position, const Vector& facing,
                       const Vector& goal) const;
    bool CombineForces(Vector* steered, const Vector& position, const Vector& dir, const Vector& facing,
                       const Vector& goal) const;
    bool GoalOccupied(const Vector& point) const;
    void CheckBlockedAhead(float dt);

    NavAgentJob job;
    Vector goal;
    Vector steering;
    uint8_t blocked;
    Vector meshPoint;
    int32_t meshUnit;  // 0: not located
    int32_t region;    // -1: none
    Instance* owner;
    uint32_t pathFlags;
    int32_t loadedSerial;  // 0: none
    int32_t pathUnit;
    float arrivalRadius;
    Vector points[kPathPoints];
    Vector carrot;
    uint8_t linkKinds[kPathPoints];
    float lengths[kPathPoints];
    float inverseLengths[kPathPoints];
    float along;
    int32_t segmentIndex;
    int32_t pointCount;
    float lastHeading;  // 3.4028235e38: none
    float blockedTime;
    // The last steering directions, oldest first.
    Vector facing[kNavDirectionHistory];
    int32_t moveMode;  // 0 or 1 forward, 2 backward, 3 left, 4 right
    NavAvoidCircle circles[kNavAvoidCircles];
    int32_t circleCount;
};
