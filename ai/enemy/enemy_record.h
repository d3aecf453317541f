#pragma once
#include <cstdint>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_anim_controller.h"
#include "ai/enemy/enemy_groups.h"
#include "ai/enemy/stations.h"
#include "ai/enemy/target_motion_watch.h"
#include "ai/enemy/type_variants.h"
#include "ai/jobs/ai_clock.h"
#include "ai/jobs/ai_scheduler.h"
#include "ai/jobs/proximity_membership.h"
#include "ai/states/follow_module.h"
#include "ai/states/paths/nav_agent.h"
#include "ai/states/paths/path_request.h"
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
constexpr uint32_t kEnemyNoTimedBranches = 0x80;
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

// A point its intro names: where, and two values that go with it.
struct EnemyIntroPoint {
    Vector position;
    int16_t value;
    int32_t word;
};

// Orders that let a tactical move start at once; other nodes and messages
// give them, and each move clears its own when newly entered.
struct TacticalOrders {
    uint8_t closeIn = 0;   // type 13
    uint8_t approach = 0;  // type 15
    uint8_t pick = 0;      // type 16, with two companion bytes and an
    uint8_t pickCompanions[2] = {0, 0};
    const uint8_t* pickTuning = nullptr;  // override of the pick's tuning (int16 +4, +6, +8), or null
    int16_t intro = 0;     // type 14: the intro to walk to, 0 none
    uint8_t hold = 0;      // type 4: move beside a second target even in its cooldown
    // What the move beside a second target planned: the heading from its
    // goal to the first target, and that target.
    float besideHeading = 0.0f;
    InstanceRef besideTarget{nullptr, 0};
};

// Where the last tactical move went, noted by its leave.
struct LastMoveNote {
    Vector to;
    int32_t toArea;
    int32_t index;  // -1
    int32_t words[2];
    int32_t moveCode;
};

// A move kept to be walked again (type 24): non-zero word while one is
// kept.
struct StoredMove {
    uint32_t word;
    Vector from;
    int32_t fromArea;
    Vector to;
    int32_t toArea;
    const void* style;
    InstanceRef handle;
};

using EnemyMessageFn = uint64_t (*)(Instance* instance, const void* message);
using EnemyQueryFn = uint64_t (*)(Instance* instance, uint32_t query);

// The one private record of an enemy instance: every AI module and job of
// the enemy, built at creation and destroyed at teardown. Its jobs leave
// their queues as the members are destroyed, in reverse order.
// No water surface known yet.
constexpr float kFreeSurfaceNone = -16384000.0f;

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
    // The stored path and the request that fills it; callers reach the
    // request through the pointer.
    PathRecord path;
    PathRequest pathRequest;
    PathRequest* requester;
    // The rolled tuning value.
    float health = 1.0f;
    float damageTotal = 0.0f;
    // The attack wave it was bound to (its id in markerList), when, and the
    // binding's two values.
    AiClock waveBound{0, 0};
    int32_t waveBinding[2] = {0, 0};
    uint8_t waveMember = 0;
    // Cleared and set again by its animations' events; while clear, hits do
    // no damage and it shows no health. It starts vulnerable, so an enemy
    // whose animations mark no such window can be hurt.
    uint8_t vulnerable = 1;
    // Its answer to the segment-offset query, kept per enemy.
    Vector segmentOffset{0.0f, 0.0f, 200.0f, 0.0f};
    // Hits: the damage factor while the tactical meter rises, the two
    // notices of a full meter the states read, the window a sneak attack
    // opens (its clocks, who caused it and the alert tuning it began with),
    // the clock before which no hit reaction plays, and where the last hit
    // struck.
    float meterDamageFactor = 1.0f;
    uint8_t meterNotices[2] = {0, 0};
    AiClock reactionWindowStart{0, 0};
    AiClock reactionWindowEnd{0, 0};
    InstanceRef reactionCause{nullptr, 0};
    const uint8_t* reactionTuning = nullptr;
    AiClock hitReactionGate{0, 0};
    Vector lastHitPoint{0.0f, 0.0f, 0.0f, 0.0f};
    // Announced attacks: the rest of the forced-attack order (its second
    // byte, kind and attack record), the attack remembered for later (when,
    // by whom, which record), the guard window (its end and mode) and the
    // last four projectiles that passed it.
    uint8_t forcedOrderSecond = 0;
    int32_t forcedOrderKind = 0;
    const uint8_t* forcedOrderRecord = nullptr;
    AiClock rememberedAttackClock{0, 0};
    InstanceRef rememberedAttacker{nullptr, 0};
    const uint8_t* rememberedAttackRecord = nullptr;
    AiClock guardWindowEnd{0, 0};
    uint8_t guardWindowMode = 0;
    InstanceRef projectileRing[4]{};
    int32_t projectileRingNext = 0;
    // An intro id of its unit that level code assigned to it.
    int16_t assignedObject = 0;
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
    ProximityMembership membership;
    EnemyGroupJob group;
    TargetMotionWatch motionWatch;
    // Set by the type callback to ask for a timed hold; the hold clears it.
    uint8_t timedHoldRequest = 0;
    // Entries of the two default priority tables.
    int32_t startPriorityCount = 0;
    int32_t continuePriorityCount = 0;
    // The forced-attack order the attack reactions give: pending until its
    // expiry on the game clock (milliseconds).
    uint8_t forcedOrderPending = 0;
    int32_t forcedOrderExpiry = 0;
    // Non-zero while it holds or rides an object: the timed branches wait.
    uint8_t carrying = 0;
    // Set, the pursuit of the seen targets runs at once and up close; its
    // move clears it on entering.
    uint8_t chase = 0;
    // The dodge order the dodge node consumes: until when it stands, with
    // the value and data the dodge state reads. Expired from the start.
    AiClock dodgeUntil = AI_Clock;
    int32_t dodgeValue = 0;
    uint32_t dodgeData[12]{};
    int16_t hitCount = 0;
    // Stamped when the player's aim makes it duck.
    AiClock aimedAt[2]{};
    // The reaction after an exchange of blows: armed by the combat states,
    // which count the exchanges and set the clock it waits for.
    uint8_t reactionArmed = 0;
    uint8_t reactionForced = 0;
    int16_t exchangeCountA = 0;
    int16_t exchangeCountB = 0;
    AiClock reactionReady{};
    // When it last began to search, and the marker route's reset pair.
    AiClock searchEntered{};
    uint8_t markerRouteReset[2] = {0, 0};
    // Non-zero: after its marker wait the enemy reappears at a marker pose
    // instead of being put away.
    int32_t reappearAtMarker = 0;
    // The order the stimulus response of kind 7 leaves for its node.
    uint8_t responseOrder7 = 0;
    // The player's motion as perception smooths it: units and radians per
    // tick, and her heading at the last look.
    Vector playerVelocity{0.0f, 0.0f, 0.0f, 0.0f};
    float playerTurnRate = 0.0f;
    float playerHeading = 0.0f;
    EnemyIntroPoint introPoints[2]{};
    // Bit i: model geometry i was already out of collision when the
    // enemy's geometries were switched off, so the restore leaves it off.
    uint32_t geometryWasOff = 0;
    // Shared by the states: the move mode (0 forward, 2 backward, 3 left,
    // 4 right), the mounted byte, the tactical recover bytes and the
    // attack-done bytes. (The alarm a hit reaction passes on is the
    // reaction window's.)
    int32_t moveMode = 0;
    uint8_t mounted = 0;
    uint8_t recoverBytes[2] = {0, 0};
    uint8_t attackDone[2] = {0, 0};
    // The attack states' tallies: landed and missed attacks in a row, and
    // the follow-up mark a recovery leaves for the tree.
    int16_t hitsInRow = 0;
    int16_t missesInRow = 0;
    uint8_t followUpMark = 0;
    // The tactical moves' orders and notes, and the point the running move
    // walks to: the move state keeps its request's goal there, and a
    // spline follower moves it on.
    TacticalOrders orders{};
    LastMoveNote lastMove{Vector(), 0, -1, {0, 0}, 0};
    StoredMove storedMove{0, Vector(), 0, Vector(), 0, nullptr, {nullptr, 0}};
    Vector moveDestination{};
    // The free movement of a flying or swimming enemy: its goal, velocity
    // (units per tick), smoothed speed and animation blend, and the last
    // water surface it swam under (kFreeSurfaceNone before any).
    Vector freeGoal{};
    Vector freeVelocity{};
    float freeSpeed = 0.0f;
    float freeBlend = 0.0f;
    float freeSurfaceHeight = kFreeSurfaceNone;
};

// Set by the enemy code around its ground probe: the character ground
// probe then casts with the enemies' line-probe flags.
extern uint8_t g_enemyGroundProbeFlag;

// The record an enemy object's instance holds in its class data; null for
// other instances.
EnemyRecord* ENEMY_GetRecord(Instance* instance);
