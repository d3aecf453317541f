#pragma once
#include <cstdint>

#include "ai/jobs/ai_scheduler.h"
#include "ai/states/follow_probe.h"
#include "core/math/vector.h"
#include "world/instance/instance.h"

// Enemies are moved by their states, not by the physics; the follow and
// ground module keeps the result honest once per frame after the physics
// step: it carries the enemy with a parent it rides, or probes the ground
// and falls back to the last good placement when the new one is not.

// Module flags.
constexpr uint32_t kFollowActive = 0x1;          // bad places are corrected; limited probe
constexpr uint32_t kFollowOnGround = 0x2;
constexpr uint32_t kFollowSurfaceFlag = 0x4;     // the ground carries the probe's surface flag
constexpr uint32_t kFollowFallStart = 0x8;       // the fall-start snapshot was taken
constexpr uint32_t kFollowNoGroundProbe = 0x10;  // inside a kind-2 volume: no lost-ground message
constexpr uint32_t kFollowType8 = 0x20;          // copy the instance's own target position
constexpr uint32_t kFollowsParent = 0x40;        // the attach offset turns with the parent

// Ground found more than this above an enemy that moved in x and y is
// refused.
constexpr float kGroundRefuseHeight = 240.0f;

struct EnemyPlacement {
    Vector position;
    Vector previousPosition;
    Vector rotation;
    InstanceRef ground;
};

struct EnemyPlacementSnapshot {
    Vector position;
    Vector previousPosition;
    InstanceRef ground;
};

class EnemyFollowModule;

struct FollowJob : AiJob {
    FollowJob(Instance* owner, EnemyFollowModule* module) : AiJob(owner, 1.0f), module(module) {}
    void Run() override;
    EnemyFollowModule* module;
};

class EnemyFollowModule {
public:
    explicit EnemyFollowModule(Instance* owner);
    EnemyFollowModule(const EnemyFollowModule&) = delete;
    EnemyFollowModule& operator=(const EnemyFollowModule&) = delete;

    void Activate();
    void SnapToGround();
    // Follows the parent at the offset, given in the frame the Euler angles
    // build.
    void AttachTo(Instance* parent, const Vector& offset, const Vector& euler);
    void RestoreProbedClamped();
    void RunJob();
    void Update();
    void SaveSafePlacement();
    void SaveFallStart();
    void RestoreSafePlacement();
    void RestoreFallStart();
    void PlaceAt(const Vector& point);
    // The world moved by the offset: the snapshots, the last good placement
    // and the reference height move with it, so a later restore lands where
    // the enemy stood rather than the offset away.
    void Relocate(const Vector& offset);
    void ApplyPlacement(const EnemyPlacement& placement);
    void SetGroundNormal(const Vector& normal) { groundNormal = normal; }
    // The parent while its reference is valid, else null.
    Instance* GetValidParent() const;

    FollowJob job;
    EnemyPlacement probed;
    EnemyPlacementSnapshot fallStart;
    EnemyPlacementSnapshot safe;
    Vector groundNormal;
    Vector attachOffset;
    Instance* owner;
    uint32_t flags;
    float referenceHeight;
    InstanceRef parent;
    InstanceRef ground;
    // Set while the enemy is inside a kind-2 volume, for the enter and
    // leave reactions.
    bool volumeLatch;

private:
    void Settle();
    void ApplyPlacementOf(const EnemyPlacementSnapshot& snapshot);
};

// Probes the ground under the module's enemy: from the object data's probe
// depth above it (above the reference height when it is below that) down to
// its side radius below while the module is active. The limited form
// (unlimited false) presses on what it finds; the parent mode probes wide.
// On ground with both sides over something it stores where the ground
// resolver put the enemy as the module's probed placement, with a carrier
// stood on; the instance is not moved.
GroundProbeResult ENEMY_ProbeGround(EnemyFollowModule* module, float referenceHeight, bool unlimited,
                                    bool parentMode);

// The largest height change a restored placement may make.
float ENEMY_GetStepLimit(Instance* instance);

// p += v dt + a dt^2 / 2, v += a dt, with gravity g along z off the ground
// and sliding along the ground plane on it.
void ENEMY_IntegrateMotion(Instance* instance, float dt, float gravity);

// Height, heading and pitch (in turns) of a launch: the words of a
// knock-back record from +36.
struct LaunchParams {
    float height;
    float yaw;
    float pitch;
};
// The start velocity that carries the enemy to the height under its
// movement tuning's launch coefficient; zero when there is none or when the
// height over it is not a positive finite number.
Vector* ENEMY_ComputeLaunchVelocity(Vector* out, Instance* instance, const LaunchParams* launch);

// Pushes the enemy's jobs into their queues again, unless its jobs are
// marked removed.
void ENEMY_RegisterJobs(Instance* instance);
