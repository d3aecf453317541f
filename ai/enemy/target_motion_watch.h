#pragma once
#include <cstdint>

#include "ai/jobs/ai_scheduler.h"
#include "core/math/vector.h"

struct Instance;
class PerceptionTarget;

// Situation flags the watch derives on every run.
constexpr uint32_t kWatchRunUp = 0x1;  // far, fast and head-on: about to close in
constexpr uint32_t kWatchStrafeRight = 0x2;
constexpr uint32_t kWatchStrafeLeft = 0x4;
constexpr uint32_t kWatchCloseStrafe = 0x8;
constexpr uint32_t kWatchCloseReversal = 0x10;
constexpr uint32_t kWatchSwinging = 0x20;
constexpr uint32_t kWatchCharge93 = 0x40;
constexpr uint32_t kWatchCharge94 = 0x80;
constexpr uint32_t kWatchCharge95 = 0x100;
constexpr uint32_t kWatchCharging = 0x200;
constexpr uint32_t kWatchMovedFromMark = 0x400;
constexpr uint32_t kWatchFarCharge = 0x800;
constexpr uint32_t kWatchFar96 = 0x1000;
constexpr uint32_t kWatchClose = 0x2000;
constexpr uint32_t kWatchRecomputed = 0x3FFF;

constexpr int32_t kWatchHistory = 30;
constexpr int32_t kWatchSwings = 10;

// A short motion history of the enemy and of its best target, and the
// situation flags, the target's average velocity and a pressure meter
// derived from it on every run (queue 3).
struct TargetMotionWatch : AiJob {
    explicit TargetMotionWatch(Instance* owner);
    void Run() override;
    void ResetHistory();
    void UpdateMeter();

    PerceptionTarget* targetSlot = nullptr;
    uint32_t targetSerial = 0;
    uint32_t flags = 0;
    int32_t lastLeft = 0, lastRight = 0, lastApproach = 0, lastRetreat = 0;
    int32_t markTime = 0;
    Vector markPosition{};
    Vector targetVelocity{};
    Vector own[kWatchHistory];
    int32_t ownIndex = 0;
    Vector target[kWatchHistory];
    int32_t targetIndex = -1;
    int32_t swings[kWatchSwings]{};
    int32_t swingIndex = 0;
    float meter = 0.0f;
    float refill = -1.0f;
    float drain = -1.0f;
};

void ENEMY_RunTargetMotionWatch(TargetMotionWatch* watch);
float AI_AverageStepLength(const Vector* ring, int32_t length, int32_t newest, int32_t count);
Vector AI_AverageVelocity(const Vector* ring, int32_t length, int32_t newest, int32_t count);
const float* AI_MinOfThree(const float* a, const float* b, const float* c);
const float* AI_MaxOfThree(const float* a, const float* b, const float* c);
