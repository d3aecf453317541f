#pragma once
#include <cstdint>

#include "ai/jobs/ai_clock.h"
#include "ai/jobs/ai_scheduler.h"
#include "core/math/vector.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"

struct TuningRecord;
class EnemyPerception;

// An enemy's perception: twelve target slots, each remembering another
// instance the enemy noticed and the line tests toward it. The module's job
// (queue 1) takes the enemies in turn; each occupied slot is a job of queue
// 2; a memory job in queue 0 runs every frame.

constexpr int32_t kPerceptionSlots = 12;

// Slot flags.
constexpr uint32_t kTargetSeen = 0x1;
constexpr uint32_t kTargetSensed = 0x2;
constexpr uint32_t kTargetHostile = 0x4;
constexpr uint32_t kTargetFriendly = 0x8;
constexpr uint32_t kTargetSeenNow = 0x10;
constexpr uint32_t kTargetSensedNow = 0x20;
constexpr uint32_t kTargetSeenClear = 0x40;
constexpr uint32_t kTargetSensedClear = 0x80;
constexpr uint32_t kTargetPointVisible = 0x100;
constexpr uint32_t kTargetLost = 0x200;
constexpr uint32_t kTargetNearCarrier = 0x400;
constexpr uint32_t kTargetLineCrowded = 0x800;
constexpr uint32_t kTargetInnerLeftClear = 0x1000;
constexpr uint32_t kTargetProbesAtMemory = 0x2000;
constexpr uint32_t kTargetInnerRightClear = 0x4000;
constexpr uint32_t kTargetEverSeenClear = 0x8000;
constexpr uint32_t kTargetOuterLeftClear = 0x10000;
constexpr uint32_t kTargetOuterRightClear = 0x20000;
constexpr uint32_t kTargetSideProbed = 0x40000;
constexpr uint32_t kTargetMarkedObject = 0x80000;

// What the lines toward a target hit: terrain and the solid kinds of
// geometry.

// Sight, sense and awareness cones and ranges, world units and degrees;
// -1 in a sense field takes the sight cone A field.
struct PerceptionSettings {  // tuning slots +40 (calm) and +44 (alert)
    int16_t rangeA, bearingA, elevationA;      // 0
    int16_t rangeB, bearingB, elevationB;      // 6
    int16_t senseRange, senseBearing, senseElevation;  // 12
    int16_t awareRange, awareBearing, awareElevation;  // 18
    int16_t closeRange;                        // 24
    int16_t friendRange;                       // 26
    int16_t hearing[4];                        // 28: read by the enemy messages
    uint8_t noProbe;                           // 36: no line-of-sight probe
};
// The bytes a settings record must hold: the no-probe byte is the last read.
constexpr uint32_t kPerceptionSettingsSize = 37;

struct TargetKindLists {  // tuning slot +32
    int32_t hostile[8];
    int32_t friendly[8];
};
static_assert(sizeof(TargetKindLists) == 64);

const PerceptionSettings* ENEMY_GetCalmPerception(const TuningRecord* root);
const PerceptionSettings* ENEMY_GetAlertPerception(const TuningRecord* root);
const TargetKindLists* ENEMY_GetTargetKinds(const TuningRecord* root);

// What a line test toward a point found.
struct PerceiveResult {
    bool perceived, sensed, seen;
    Instance* blocker;
    Vector end;  // where the probe stopped
};

// One remembered target; its job is queued in queue 2 while it tracks one.
class PerceptionTarget : public AiJob {
public:
    PerceptionTarget() : AiJob(nullptr, 1.0f) {}
    PerceptionTarget(const PerceptionTarget&) = delete;
    PerceptionTarget& operator=(const PerceptionTarget&) = delete;

    void Run() override;
    void Free();
    void Assign(Instance* instance);
    void Classify();
    PerceiveResult CanPerceive(const Vector& eye, const Vector& point, const Vector& angles, float distance);
    bool InAwarenessCone(const Vector& angles, float distance) const;
    bool InCloseRange(float distance) const;
    bool SeenByFriend() const;
    bool IsLineBlockedByOther(const Vector& eye) const;
    bool FriendNearTarget(float distance) const;
    void UpdateMemory(bool seen, const Vector& at);
    void Refresh(const Vector& point);
    void MarkPerceived(const Vector& position, const Vector& point, bool hostile);
    // Reset, then perceived at the position.
    void RememberAt(const Vector& position, bool hostile);
    Instance* Target() const { return INSTANCE_RefGet(&target); }
    // The side probes: all five clear, or one of the three inner ones
    // blocked.
    bool AllSidesClear() const;
    bool InnerSidesBlocked() const;

    Vector position{};
    Vector point{};
    Vector seenPosition{};
    Vector previousPoint{};
    Vector carrierOffset{};
    int32_t unit = 0;
    uint32_t flags = 0;
    AiClock lastSeen{0, 0};
    AiClock lastLostCheck{0, 0};
    AiClock lastUnperceived{0, 0};
    Instance* observer = nullptr;
    InstanceRef target{nullptr, 0};
    InstanceRef carrier{nullptr, 0};
    EnemyPerception* module = nullptr;

private:
    const PerceptionSettings* Settings() const;
    void SideProbes(const Vector& eye, const Vector& at);
};

struct PerceptionJob : AiJob {
    PerceptionJob(Instance* owner, EnemyPerception* module) : AiJob(owner, 1.0f), module(module) {}
    void Run() override;
    EnemyPerception* module;
};

// The memory job of queue 0, kept in the enemy record.
struct PerceptionMemoryJob : AiJob {
    explicit PerceptionMemoryJob(Instance* owner) : AiJob(owner, 0.0f) {}
    void Run() override;
};

// A reference to a slot as the states keep it.
struct PerceptionSlotRef {
    PerceptionTarget* slot;
    uint32_t serial;
};

class EnemyPerception {
public:
    explicit EnemyPerception(Instance* owner);
    EnemyPerception(const EnemyPerception&) = delete;
    EnemyPerception& operator=(const EnemyPerception&) = delete;

    void RunJob();
    void UpdateMemories();
    PerceptionTarget* GetBestTarget(int32_t maxAge, bool includeUnseen);
    PerceptionTarget* GetNearestFriend(const Vector& point, int32_t maxAge);
    PerceptionTarget* GetBestMarkedObject(float nearBound, float farBound, Instance* reference, int32_t maxAge);
    Vector* GetGroupCentre(Vector* out, int32_t maxAge);
    bool SeesActiveFriend();
    PerceptionTarget* FindSlot(Instance* instance);
    PerceptionTarget* AddTarget(Instance* instance);
    PerceptionTarget* NoteTarget(Instance* instance, const Vector& position, const Vector& point, bool hostile);
    void ClearTargets();
    void ClearHostileTargets();
    static bool IsSlotRefValid(const PerceptionSlotRef& ref);

    PerceptionJob job;
    PerceptionTarget slots[kPerceptionSlots];
    uint8_t noProbe = 0;
    uint8_t wideProbe = 0;
    const PerceptionSettings* settings = nullptr;
    Instance* owner;
};

// The calm settings, chosen when the enemy is created.
void ENEMY_SetCalmPerception(Instance* instance);
Vector* AI_GetAimPoint(Vector* out, Instance* instance);
// When the 2D squared distance of a and b is below best, best takes it.
bool MATH_IsNearerXY(const Vector& a, const Vector& b, float* best);
void BITSET_Clear(uint32_t* words, int32_t n);
