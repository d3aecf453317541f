#pragma once
#include <cstdint>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/enemy/enemy_anim_controller.h"
#include "ai/enemy/stations.h"
#include "ai/enemy/type_variants.h"
#include "ai/jobs/ai_clock.h"
#include "ai/jobs/ai_scheduler.h"
#include "ai/states/follow_module.h"
#include "ai/states/perception.h"
#include "ai/states/enemy_state_machine.h"
#include "core/math/vector.h"
#include "world/instance/instance.h"

struct TuningRecord;

// Record flags.
constexpr uint32_t kEnemyMusicExempt = 0x1;  // its perception stays out of the music counters
constexpr uint32_t kEnemySeesPlayer = 0x2;
constexpr uint32_t kEnemySeeReportDone = 0x4;
constexpr uint32_t kEnemyDropsCarried = 0x40;
constexpr uint32_t kEnemyNoStations = 0x10;  // the intro asks for none
constexpr uint32_t kEnemyAlertVocalDone = 0x400;
constexpr uint32_t kEnemyNoProxy = 0x4000;
constexpr uint32_t kEnemyThinkingRemoved = 0x10000;

// The tuning record that is current and the set asked for (-1 when it was
// not found, 0 the base set).
struct AttributeChain {
    TuningRecord* current;
    int32_t setId;
};

// The enemy's tuning refresh: reselects its tuning record every frame.
struct TuningRefreshJob : AiJob {
    explicit TuningRefreshJob(Instance* owner) : AiJob(owner, 0.0f) {}
    void Run() override;
};

// A job that spawns and holds a carried object; armed by the carry code
// (ai/enemy/carried_objects.h), run in queue 7 until the object is born.
struct CarryJob : AiJob {
    explicit CarryJob(Instance* owner) : AiJob(owner, 1.0f) {}
    void Run() override;
    int32_t objectType = -1;  // pending, -1 none
    float throwSpeed = 1.0f;
    InstanceRef child{};      // the instance and its serial at birth
    int32_t segment = 0;      // negative: the attach point numbered minus it
    uint8_t hidden = 0;
};
// The same for the hidden item the enemy may carry.
struct ItemJob : CarryJob {
    explicit ItemJob(Instance* owner) : CarryJob(owner) {}
    void Run() override;
};

struct NavAgentJob : AiJob {
    explicit NavAgentJob(Instance* owner) : AiJob(owner, 1.0f) {}
    void Run() override {}
};

struct NavAgent {
    explicit NavAgent(Instance* owner);
    // Made known to the navigation mesh at creation; the mesh keeps no
    // list of agents until enemies walk it.
    void Register() {}
    NavAgentJob job;
    Vector points[4];
    float bestDistances[2];
    int32_t counters[4];
    int32_t region;
    Vector facing[15];
    int32_t facingIndex;
};

// The target query record: a zero vector, two ids -1, no instance, angle
// 2 pi.
struct TargetQuery {
    Vector point;
    Instance* instance;
    int32_t ids[2];
    Instance* second;
    float angle;
};
void AI_InitTargetQuery(TargetQuery* query);

// The enemy's tactical scratch record.
struct TacticalModule {
    explicit TacticalModule(Instance* owner);
    void ResetBestScores();
    // Stamps every event clock with the current time.
    void StampEventClocks();

    Instance* owner;
    // Own route.
    Vector routePoints[6];
    int32_t routeUnits[6];
    int16_t routeKinds[6];
    int16_t routeIds[6];
    int16_t routeParams[6];
    int32_t routeCount;
    int32_t routeIndex;
    Vector recentGoals[8];
    int32_t recentGoalIndex;
    AiClock holdClock;
    AiClock windowStart, windowEnd, windowSecondEnd;
    AiClock secondWindowStamp, secondWindowEnd;
    uint32_t goalRequestWord;
    AiClock goalRequestStamp;
    struct Goal {
        Vector point;
        int32_t indexA, indexB;
        Instance* target;
        uint32_t serial;
        int32_t value;
    } currentGoal, newGoal;
    struct BestChoice {
        Vector point;
        uint32_t words[2];
        int32_t index;
        uint32_t word;
    } bestChoice;
    AiClock eventClocks[2][16];
    Vector candidateA;
    float candidateValueA;
    Vector candidateB;
    float candidateValueB, candidateValueC;
    InstanceRef candidate;
    AiClock markerChoiceClock;
    uint8_t timedFlag, timedFlag2;
    int32_t timedExpiry;
    int32_t timedValues[2];
    float countdown;
    float meterLimit;
    float meter;
    uint8_t meterRising;
    AiClock meterStamp;
    uint8_t focusFlag;
    int32_t focusValue;
    InstanceRef focus;
    TargetQuery targetQuery;
    Vector pendingTarget;
    int32_t pendingValue;
    int16_t pendingId;
    uint8_t pendingFlag;
    uint8_t heldMarkerFlag;
    Vector heldMarkerPoint;
    uint8_t markerTimerFlag;
    AiClock markerTimer;
    int16_t heldMarkerId;
    // Zones.
    int32_t circleCount;
    Vector circles[6];
    int16_t circleInner[6], circleOuter[6];
    int32_t boxCount;
    Vector boxes[6];
    float boxHeadings[6];
    int16_t boxInnerWidth[6], boxInnerDepth[6], boxOuterWidth[6], boxOuterDepth[6];
    int32_t halfPlaneCount;
    Vector halfPlanePoint, halfPlaneDirection;
    // Remembered pairs.
    int32_t pairsP[16][2];
    int32_t pairPCount;
    uint16_t pairPMask;
    AiClock pairPStamp;
    struct {
        Instance* instance;
        int32_t value;
    } pairsQ[16];
    int32_t pairQCount;
    uint16_t pairQMask;
    // Activity.
    AiClock lastActivity, lastFlaggedActivity;
    AiClock activitySteps[12];
    // Random condition bits and their next rolls.
    uint32_t conditionMasks[2];
    AiClock nextRolls[16][2];
    const uint8_t* slot10Source;
    // Tuning: the rolled count and the timer with its paired value.
    float rolledCount;
    AiClock tuningTimer;
    AiClock tuningTimerPair;
    int32_t countField;  // 16
    uint8_t byteFlags[2];  // 1, 1
    InstanceRef refs[2];
    int32_t goalIndices[2];
};

// The clocks all enemies share, reset by each new tactical module.
extern AiClock AI_GlobalHoldUntil;
extern AiClock AI_GlobalCategoryClocks[16];

// The last four attackers, oldest overwritten first.
struct AttackerRing {
    int32_t next;
    InstanceRef attackers[4];
};

// Hit impulses and points kept for the death ragdoll; they live for one
// clock value.
constexpr int32_t kRagdollRecords = 9;
struct RagdollImpulseModule {
    // Records of one clock value: a new value empties them first; a tenth
    // record of a kind is dropped.
    void AddImpulse(const Vector& start, const Vector& end);
    void AddHitPoint(const Vector& point, float first, float second);

    AiClock frame;
    int32_t impulseCount;
    Vector impulseStarts[kRagdollRecords];
    Vector impulseEnds[kRagdollRecords];
    int32_t hitCount;
    Vector hitPoints[kRagdollRecords];
    float firstValues[kRagdollRecords];
    float secondValues[kRagdollRecords];
    int32_t pending[2];
};

struct VocalBinding {
    void* data;
    void* entry;
    int32_t objectId;
    int32_t variant;  // -1
    void* defaultEntry;
    int32_t pendingId;
};

struct OrientationBlock {
    Vector vectors[3];
    Vector rotation;  // (0, 0, 0, 1)
    uint8_t flag;
    uint32_t words[4];
};

// Fits the collision proxy to the animated body after the instances moved
// (queue 8).
struct ProxyPoseJob : AiJob {
    explicit ProxyPoseJob(Instance* owner);
    void Run() override;
};
// The enemy's entry in the proximity set (queue 11).
struct ProximityMembershipJob : AiJob {
    explicit ProximityMembershipJob(Instance* owner);
    void Run() override {}
    // The enemy's proximity query: its radius and where it has got to.
    float queryRadius = 0.0f;
    Instance* queryCursor = nullptr;
    bool queryPlayerDone = true;
};
// Waits in queue 7 until the group leader named by an intro id exists.
struct EnemyGroupJob : AiJob {
    explicit EnemyGroupJob(Instance* owner) : AiJob(owner, 1.0f) {}
    void Run() override {}
    int32_t group = -1;  // -1 none
    int32_t leaderIntroId = 0;
};
// The motion histories of the enemy and its best target (queue 3).
struct TargetMotionWatchJob : AiJob {
    explicit TargetMotionWatchJob(Instance* owner);
    void Run() override {}
};

using EnemyMessageFn = uint64_t (*)(Instance* instance, const void* message);
using EnemyQueryFn = uint64_t (*)(Instance* instance, uint32_t query);

// The one private record of an enemy instance: every AI module and job of
// the enemy, built at creation and destroyed at teardown. Its jobs leave
// their queues as the members are destroyed, in reverse order.
struct EnemyRecord {
    explicit EnemyRecord(Instance* owner);
    ~EnemyRecord();
    EnemyRecord(const EnemyRecord&) = delete;
    EnemyRecord& operator=(const EnemyRecord&) = delete;

    uint32_t flags = 0;
    uint32_t spare = 0;
    CarryJob carry[2];
    ItemJob item;
    TuningRefreshJob tuningRefresh;
    AttributeChain chain{nullptr, 0};
    EnemyPerception perception;
    PerceptionMemoryJob memoryJob;
    EnemyAnimController anim;
    EnemyFollowModule follow;
    BehaviourTree tree;
    EnemyStateMachine stateMachine;
    EnemyMessageFn messageCallback = nullptr;
    EnemyQueryFn queryCallback = nullptr;
    NavAgent nav;
    // The rolled tuning value.
    float health = 1.0f;
    uint32_t healthWord = 0;
    int32_t waveBinding[2] = {0, 0};
    int32_t markerList = -1;
    uint32_t markerListContext = 0;
    int32_t stationMode = -1;
    uint32_t healthSpare = 0;
    TacticalModule tactical;
    StationList stations;
    RagdollImpulseModule ragdoll{};
    VocalBinding vocal{nullptr, nullptr, 0, -1, nullptr, 0};
    uint32_t spare2 = 0;
    AttackerRing attackers{};
    float blendFactor = 0.5f;
    OrientationBlock orientation;
    EnemyTypeVariant variant;
    const int16_t* startPriorities = nullptr;
    const int16_t* continuePriorities = nullptr;
    // Until then the player cannot make the enemy her current target.
    AiClock targetingDelay{0, 0};
    // The motion per frame of the carrier it rides, kept here by enemies
    // that answer query 1 with bit 9.
    Vector carrierMotion{};
    // Jobs of the body and awareness modules, pushed at construction; their
    // queues hold nothing else of the enemy, so their place in the record
    // changes no order a queue keeps.
    ProxyPoseJob proxyPose;
    ProximityMembershipJob membership;
    EnemyGroupJob group;
    TargetMotionWatchJob motionWatch;
    // Set by the type callback to ask for a timed hold; the hold clears it.
    uint8_t timedHoldRequest = 0;
    // Entries of the two default priority tables.
    int32_t startPriorityCount = 0;
    int32_t continuePriorityCount = 0;
    // Set while the enemy is inside a kind-2 unit volume.
    uint8_t inKind2Volume = 0;
    // The player's motion as perception smooths it: units and radians per
    // tick, and her heading at the last look.
    Vector playerVelocity{0.0f, 0.0f, 0.0f, 0.0f};
    float playerTurnRate = 0.0f;
    float playerHeading = 0.0f;
};

// Set by the enemy code around its ground probe: the character ground
// probe then casts with the enemies' line-probe flags.
extern uint8_t g_enemyGroundProbeFlag;

// The record an enemy object's instance holds in its class data; null for
// other instances.
EnemyRecord* ENEMY_GetRecord(Instance* instance);
