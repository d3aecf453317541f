/*
 * Samples the positions of an enemy and its best target on each run and turns them into situation
 * flags for the enemy's behaviour. ENEMY_RunTargetMotionWatch writes both ring buffers first, then
 * derives step lengths and velocities, splits the relative motion into a part along the line to
 * the target and a part across it, and sets the flags from these. The flags are rebuilt on each
 * run, while the time stamps, the swing ring and the meter carry over between runs. A targetIndex
 * of -1 means there is no target history, and the run then stops early.
 */
#include "ai/enemy/target_motion_watch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/perception.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kMotionQueue = 3;
constexpr uint32_t kSlotSeenNow = 0x1;
constexpr uint32_t kSlotMarkBits = (1u << 6) | (1u << 12) | (1u << 13) | (1u << 14);

float Horizontal(const Vector& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

float Length(const Vector& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

bool Answers1(Instance* target, uint32_t query) {
    // An answer other than exactly 1 counts as no.
    return INSTANCE_Query(target, query) == 1;
}

// The float a target query points to; false when it answers no pointer.
template <auto query>
bool QueryFloat(Instance* target, float* out) {
    const float* answer = MSG_Query<query>(target);
    if (!answer) return false;
    memcpy(out, answer, sizeof *out);
    return true;
}

// A drain time of 0 or less drains nothing.
float DrainPerRun(float seconds) {
    // The result is the share of a full meter lost per run, at 30 runs a second: 2 seconds give
    // 1/60, so a meter at 1 empties in 60 runs. The value -1 turns draining off.
    return seconds > 0.0f ? 1.0f / (seconds * 30.0f) : -1.0f;
}

void TakeTuning(TargetMotionWatch* w, Instance* target) {
    // Both start as off, so a value that neither source provides does not linger from the previous
    // target.
    w->refill = -1.0f;
    w->drain = -1.0f;
    const EnemyRecord* r = ENEMY_GetRecord(w->owner);
    if (const uint8_t* sub = r && r->chain.current ? ENEMY_FindTuning(r->chain.current, 200) : nullptr) {
        float values[2];
        memcpy(values, sub, sizeof values);
        if (values[0] >= 0.0f) w->refill = values[0];
        w->drain = DrainPerRun(values[1]);
        // The enemy's own tuning wins outright; the target is asked only when there is none.
        return;
    }
    float value;
    if (QueryFloat<kQueryRefill>(target, &value)) w->refill = value;
    if (QueryFloat<kQueryDrainTime>(target, &value)) w->drain = DrainPerRun(value);
}

}  // namespace

TargetMotionWatch::TargetMotionWatch(Instance* owner) : AiJob(owner, 1.0f) {
    // The rings are filled before the job is queued, so a first run finds valid positions.
    ResetHistory();
    for (Vector& v : target) v = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    AI_PushJob(owner, this, kMotionQueue);
}

void TargetMotionWatch::Run() {
    ENEMY_RunTargetMotionWatch(this);
}

void TargetMotionWatch::ResetHistory() {
    const Vector at = owner ? owner->position : Vector(0.0f, 0.0f, 0.0f, 0.0f);
    // With the same position everywhere the averages start at zero instead of showing a jump. The
    // index may stay where it is, as the slots are equal.
    for (Vector& v : own) v = at;
}

float AI_AverageStepLength(const Vector* ring, int32_t length, int32_t newest, int32_t count) {
    if (count <= 0) return 0.0f;
    float sum = 0.0f;
    int32_t i = newest;
    for (int32_t k = 0; k < count; ++k) {
        // Adding length before the remainder keeps the index from going negative: from slot 0 of
        // 30 it goes to 29. Averaging count steps reads count + 1 samples, so count must be below
        // length.
        const int32_t before = (i + length - 1) % length;
        sum += Horizontal(Minus(ring[i], ring[before]));
        i = before;
    }
    return sum / float(count);
}

// Uses the net displacement, not the path: a target that runs out and back has a step length but
// hardly any velocity.
Vector AI_AverageVelocity(const Vector* ring, int32_t length, int32_t newest, int32_t count) {
    if (count <= 0) return Vector(0.0f, 0.0f, 0.0f, 0.0f);
    // The remainder of a negative number is negative in C++, hence the second one: newest 3, count
    // 10 and length 30 give -7, then 23.
    const Vector& back = ring[((newest - count) % length + length) % length];
    const Vector d = Minus(ring[newest], back);
    return Vector(d.x / float(count), d.y / float(count), d.z / float(count), 0.0f);
}

const float* AI_MinOfThree(const float* a, const float* b, const float* c) {
    // A tie with a falls through to b or c, which then holds the same value. The pointer returned
    // is one of the arguments, not a copy.
    if (*a < *b && *a < *c) return a;
    return *c < *b ? c : b;
}

const float* AI_MaxOfThree(const float* a, const float* b, const float* c) {
    if (*a > *b && *a > *c) return a;
    return *c > *b ? c : b;
}

void TargetMotionWatch::UpdateMeter() {
    const int32_t now = g_gameTracker.gameTimeMs;
    // The slot may have passed to another instance since the run that stored it, so the serial is
    // compared too.
    const bool valid = targetSlot && targetSlot->Target() && targetSlot->Target()->serial == targetSerial;
    // A target in sight sets the meter to refill at once, unless it was marked within the last 100
    // ms. Otherwise the meter drains step by step down to 0.
    if (valid && (targetSlot->flags & kSlotSeenNow) && now - markTime > 100 && refill >= 0.0f) {
        meter = refill;
        return;
    }
    if (meter > 0.0f && drain >= 0.0f) meter -= drain;
    if (meter <= 0.0f) meter = 0.0f;
}

void ENEMY_RunTargetMotionWatch(TargetMotionWatch* w) {
    Instance* owner = w->owner;
    EnemyRecord* r = ENEMY_GetRecord(owner);
    const int32_t now = g_gameTracker.gameTimeMs;
    // The enemy's own history advances even without a target, so its velocity is ready when one
    // appears.
    w->ownIndex = (w->ownIndex + 1) % kWatchHistory;
    w->own[w->ownIndex] = owner->position;
    PerceptionTarget* slot = r ? r->perception.GetBestTarget(0x7FFFFFFF, false) : nullptr;
    Instance* target = slot ? slot->Target() : nullptr;
    // The mask covers the fourteen flags. Clearing them before the early return leaves none
    // standing when the target is lost.
    w->flags &= ~kWatchRecomputed;
    if (!target) {
        w->targetIndex = -1;
        std::fill_n(w->swings, kWatchSwings, 0);
        w->swingIndex = 0;
    } else {
        if (w->targetIndex == -1) {
            w->targetIndex = 0;
            // Filling the whole ring keeps positions of an earlier target from looking like a
            // sudden leap.
            for (Vector& v : w->target) v = target->position;
        } else {
            w->targetIndex = (w->targetIndex + 1) % kWatchHistory;
            w->target[w->targetIndex] = target->position;
        }
        // This has to compare before the slot and serial are stored below, or a change of target
        // would go unnoticed and the old tuning would stay.
        if (w->targetSlot != slot || w->targetSerial != target->serial) TakeTuning(w, target);
    }
    w->targetSlot = target ? slot : nullptr;
    w->targetSerial = target ? target->serial : 0;
    if (w->targetIndex == -1) return;

    const float targetStep = AI_AverageStepLength(w->target, kWatchHistory, w->targetIndex, 10);
    const float ownStep = AI_AverageStepLength(w->own, kWatchHistory, w->ownIndex, 10);
    // Speeds here are distances per run. With an own step of 4 the target must exceed 20; with the
    // enemy standing still, 10.
    const bool fast = targetStep > std::max(10.0f, 5.0f * ownStep);
    const Vector d = Minus(target->position, owner->position);
    const float distance = Length(d);
    const float flat = Horizontal(d);
    const bool close = distance < 1000.0f;
    // The check avoids dividing by zero when the target is straight above or below.
    const Vector dir = flat > 0.0f ? Vector(d.x / flat, d.y / flat, 0.0f, 0.0f) : Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector ownVelocity = AI_AverageVelocity(w->own, kWatchHistory, w->ownIndex, 10);
    w->targetVelocity = AI_AverageVelocity(w->target, kWatchHistory, w->targetIndex, 5);
    const Vector rel = Minus(w->targetVelocity, ownVelocity);
    // Positive radial means the gap is growing. Positive lateral counts as left: with dir (1, 0)
    // and rel (0, 5) it is 5.
    const float radial = rel.x * dir.x + rel.y * dir.y + rel.z * dir.z;
    const float lateral = rel.y * dir.x - rel.x * dir.y;
    if (radial < -1.0f)
        w->lastApproach = now;
    else if (radial > 1.0f)
        w->lastRetreat = now;
    auto swing = [&] {
        w->swingIndex = (w->swingIndex + 1) % kWatchSwings;
        w->swings[w->swingIndex] = now;
    };
    if (lateral > 0.0f) {
        w->lastLeft = now;
        // Only a quick change of side is a swing: right at 5000 and left at 5033 counts, right at
        // 4940 does not.
        if (now - w->lastRight < 50) swing();
    } else if (lateral < 0.0f) {
        w->lastRight = now;
        if (now - w->lastLeft < 50) swing();
    }
    bool swinging = false;
    // Cleared swing entries are 0. Before 2000 ms the limit below would be negative and those
    // zeros would count as recent swings.
    if (now > 2000 && targetStep > 10.0f) {
        int32_t count = 0;
        for (int32_t k = 0, i = w->swingIndex; k < kWatchSwings; ++k, i = (i + kWatchSwings - 1) % kWatchSwings)
            if (w->swings[i] > now - 2000) ++count;
        swinging = count >= 2;
    } else {
        std::fill_n(w->swings, kWatchSwings, 0);
        w->swingIndex = 0;
    }
    // Sideways motion must outweigh motion along the line fourfold: with radial 5, lateral has to
    // exceed 20.
    const float threshold = std::max(10.0f, 4.0f * std::fabs(radial));
    bool strafing = false, reversal = false;
    if (std::fabs(lateral) > threshold) {
        strafing = true;
        if (lateral > 0.0f) {
            w->flags |= kWatchStrafeLeft;
            reversal = now - w->lastRight < 1000;
        } else {
            w->flags |= kWatchStrafeRight;
            reversal = now - w->lastLeft < 1000;
        }
    }
    const Vector& v = w->targetVelocity;
    const float speed = Horizontal(v);
    // The net speed must reach nine tenths of the path walked, which a zigzagging target fails:
    // for a targetStep of 50 it must exceed 45.
    const bool consistent = speed > std::max(10.0f, 0.9f * targetStep);
    // The dot product passes within about 26 degrees of straight at the enemy.
    const bool headOn = v.x * dir.x + v.y * dir.y < -0.9f * speed;
    bool charging = false;
    // The lower limit on speed also protects the division by it below.
    if (headOn && speed > 10.0f && distance < 1525.0f && distance > 200.0f) {
        // The enemy's distance from the line the target runs along.
        const Vector along(v.x / speed, v.y / speed, 0.0f, 0.0f);
        // With d = (1000, 100) and along = (-1, 0), t is 1000 and the remainder is (0, -100). The
        // line passes 100 from the enemy, within the limit of 300.
        const float t = -(d.x * along.x + d.y * along.y);
        const float px = -d.x - t * along.x;
        const float py = -d.y - t * along.y;
        if (std::sqrt(px * px + py * py) <= 300.0f) {
            if (distance > 800.0f && distance < 1250.0f && Answers1(target, kQueryInState25)) w->flags |= kWatchCharge93;
            if (distance < 1460.0f && Answers1(target, kQueryInState26)) {
                w->flags |= kWatchCharge94;
                charging = true;
            }
            if (Answers1(target, kQueryAnswer95)) w->flags |= kWatchCharge95;
        }
    }
    // Within 1000 the target's answer alone is enough; heading and line no longer matter.
    if (!charging && close && Answers1(target, kQueryInState26)) charging = true;
    const bool query93 = Answers1(target, kQueryInState25);
    const bool query96 = Answers1(target, kQueryInState1);
    // A charge found at 1400 sets kWatchCharge94 above but not this flag, which also needs the
    // target to be close.
    if (charging && close) w->flags |= kWatchCharging;
    if ((charging || query93) && flat > 3000.0f) w->flags |= kWatchFarCharge;
    if (query96 && flat > 3000.0f) w->flags |= kWatchFar96;
    // The four bits must be set together. While they stay set, the mark's time and place are
    // renewed on each run.
    if ((slot->flags & kSlotMarkBits) == kSlotMarkBits) {
        w->markTime = now;
        w->markPosition = target->position;
    }
    if ((slot->flags & kSlotSeenNow) && now - w->markTime > 2000 && Length(Minus(target->position, w->markPosition)) > 500.0f)
        w->flags |= kWatchMovedFromMark;
    // Runs after the mark is taken, so a target marked in this run does not refill the meter.
    w->UpdateMeter();
    if (close && strafing && fast) w->flags |= kWatchCloseStrafe;
    if (close && reversal && fast) w->flags |= kWatchCloseReversal;
    // Depends on the charge flags set above: a recognised charge is not reported as a run-up as
    // well.
    if (!(w->flags & (kWatchCharge93 | kWatchCharge94 | kWatchCharge95)) && speed > 40.0f && consistent && headOn &&
        flat > 1000.0f && flat < 2000.0f)
        w->flags |= kWatchRunUp;
    // A target that backed away within the last two seconds is not reported as swinging.
    if (swinging && w->lastRetreat < now - 2000) w->flags |= kWatchSwinging;
    if (close) w->flags |= kWatchClose;
}
