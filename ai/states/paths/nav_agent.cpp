/*
 * Holds one enemy's place on a loaded path and answers, step by step, where it should head.
 * LoadPath copies the points and sets a carrot on the first; each Follow then tests arrival, moves
 * the carrot, looks for a link and otherwise steers. The values segmentIndex, along and carrot
 * describe one place and must change together, since the remaining distance and the wall
 * look-ahead read them all. The carrot stops at a link point until SkipSegment is called. The job
 * separately keeps the enemy's location on the mesh.
 */
#include "ai/states/paths/nav_agent.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/nav/nav_clients.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "world/units/stream_units.h"

namespace {

constexpr float kCarrotLead = 400.0f;  // the carrot moves once it is less than this ahead
constexpr float kCarrotStep = 200.0f;
constexpr float kLinkReach = 100.0f;
constexpr float kDescentHeight = 10.0f;
constexpr int32_t kLeastDropReach = 51;
constexpr float kArrivalHeight = 500.0f;
constexpr float kShortLength = 0.00001f;

float Distance2D(const Vector& a, const Vector& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

void NavAgentJob::Run() { agent->RunJob(); }

// FLT_MAX in lastHeading stands for no earlier heading, so the first steered turn is not limited.
// In blockedTime it makes a hit on the very first look ahead count as blocked at once.
NavAgent::NavAgent(Instance* owner)
    : job(owner, this),
      goal{},
      steering{},
      blocked(0),
      meshPoint{},
      meshUnit(0),
      region(-1),
      owner(owner),
      pathFlags(0),
      loadedSerial(0),
      pathUnit(0),
      arrivalRadius(0.0f),
      points{},
      carrot{},
      linkKinds{},
      lengths{},
      inverseLengths{},
      along(0.0f),
      segmentIndex(0),
      pointCount(0),
      lastHeading(FLT_MAX),
      blockedTime(FLT_MAX),
      facing{},
      moveMode(0),
      circles{},
      circleCount(0) {
    AI_PushPostPhysicsJob(owner, &job, 1);
    // The direction history starts as the instance's forward direction,
    // (0, -1, 0) turned by its rotation.
    Vector forward(0.0f, -1.0f, 0.0f, 0.0f);
    if (owner) {
        Matrix m;
        m.FromEulerXYZ(owner->rotation);
        MATH_TransformDirection(&forward, m, Vector(0.0f, -1.0f, 0.0f, 0.0f));
    }
    for (Vector& f : facing) f = forward;
}

void NavAgent::LoadPath(const PathRecord* record, float radius) {
    if (!record || record->serial == loadedSerial) return;
    pathFlags = 0;
    // The serial is stored only at the end, so a record without unit data or without points is
    // tried again at the next call.
    loadedSerial = 0;
    const StreamUnitData* data = STREAM_GetUnitData(record->unitId);
    Vector start;
    if (!data || !STREAM_UnitToWorld(data, &goal, record->goal) || !STREAM_UnitToWorld(data, &start, record->start))
        return;
    pathFlags = kNavPathLoaded;
    pathUnit = record->unitId;
    if (record->pointCount == 0) {
        pathFlags = kNavPathLoaded | kNavPathUnusable;
        return;
    }
    segmentIndex = 0;
    pointCount = 0;
    LoadPoints(record);
    arrivalRadius = radius;
    loadedSerial = record->serial;
    // With the enemy at the start of a straight 1000 long, the carrot goes to 200, 400 and 600;
    // the fourth step stops because 600 exceeds the lead.
    AdvanceCarrot(5);
}

void NavAgent::LoadPoints(const PathRecord* record) {
    if (record->pointCount < 2) {
        pathFlags |= kNavPathUnusable;
        return;
    }
    // A longer path is cut, and the last point kept then counts as its end.
    const int32_t n = record->pointCount < kPathPoints ? record->pointCount : kPathPoints;
    for (int32_t i = 0; i < n; ++i) {
        points[i] = record->points[i];
        linkKinds[i] = record->linkKinds[i];
    }
    pointCount = n;
    ComputeLengths();
}

void NavAgent::ComputeLengths() {
    for (int32_t i = 0; i + 1 < pointCount; ++i) {
        // A stretch between two link points is crossed by the link rather than walked, so it adds
        // nothing to the remaining distance.
        if (linkKinds[i] && linkKinds[i + 1]) {
            lengths[i] = 0.0f;
            inverseLengths[i] = 0.0f;
            continue;
        }
        lengths[i] = Distance2D(points[i], points[i + 1]);
        inverseLengths[i] = lengths[i] < kShortLength ? 0.0f : 1.0f / lengths[i];
    }
    if (pointCount > 0) {
        lengths[pointCount - 1] = 0.0f;
        inverseLengths[pointCount - 1] = 0.0f;
    }
    carrot = points[0];
    along = 0.0f;
    segmentIndex = 0;
}

void NavAgent::AdvanceCarrot(int32_t steps) {
    if (segmentIndex >= pointCount - 1 || linkKinds[segmentIndex]) return;
    for (int32_t step = 0; step < steps; ++step) {
        const Vector& a = points[segmentIndex];
        const Vector& b = points[segmentIndex + 1];
        const float inv = inverseLengths[segmentIndex];
        float dx = (b.x - a.x) * inv, dy = (b.y - a.y) * inv;
        // The lead is measured along the segment, so a carrot the enemy has passed gives a
        // negative value and is moved on.
        if (dx * (carrot.x - owner->position.x) + dy * (carrot.y - owner->position.y) > kCarrotLead) return;
        float remaining = kCarrotStep;
        // A step carries over corners: with 150 left on this segment, a step of 200 ends 50 into
        // the next one.
        while (lengths[segmentIndex] - along < remaining) {
            remaining -= lengths[segmentIndex] - along;
            ++segmentIndex;
            along = 0.0f;
            if (segmentIndex >= pointCount - 1 || linkKinds[segmentIndex]) {
                carrot = points[segmentIndex];
                return;
            }
        }
        const Vector& s = points[segmentIndex];
        const Vector& e = points[segmentIndex + 1];
        const float si = inverseLengths[segmentIndex];
        dx = (e.x - s.x) * si;
        dy = (e.y - s.y) * si;
        along += remaining;
        carrot = Vector(s.x + dx * along, s.y + dy * along, s.z, s.w);
    }
}

void NavAgent::SkipSegment() {
    if (segmentIndex >= pointCount - 1) return;
    ++segmentIndex;
    carrot = points[segmentIndex];
    along = 0.0f;
    AdvanceCarrot(5);
}

float NavAgent::RemainingDistance() const {
    // The sum below holds the current segment's full length, so the part already behind the carrot
    // is taken off at the end.
    float d = Distance2D(owner->position, carrot);
    for (int32_t i = segmentIndex; i < pointCount; ++i) d += lengths[i];
    return d - along;
}

bool NavAgent::HasArrived() const {
    if (pointCount < 1) return false;
    // The height test keeps an enemy on a floor far above or below the last point from arriving,
    // as the distance ignores z.
    return std::fabs(owner->position.z - points[pointCount - 1].z) < kArrivalHeight &&
           RemainingDistance() < arrivalRadius;
}

bool NavAgent::CheckLink(NavFollowResult* result) const {
    if (segmentIndex >= pointCount - 1) return false;
    const int32_t kind = linkKinds[segmentIndex];
    if (kind < 1 || kind > 3) return false;
    const Vector& start = points[segmentIndex];
    const Vector& end = points[segmentIndex + 1];
    float reach = kLinkReach;
    if (start.z > end.z + kDescentHeight) {
        const EnemyRecord* r = ENEMY_GetRecord(owner);
        const auto* movement =
            r ? reinterpret_cast<const TuningMovement*>(ENEMY_FindTuning068(r->chain.current)) : nullptr;
        // A drop tuned the other way round reaches as far as its size says.
        const int32_t drop = movement ? std::abs(int32_t(movement->dropReach)) : 0;
        // A dropReach of 60 or -60 gives a reach of 160, while a size of 50 or less leaves it at
        // 100.
        if (drop >= kLeastDropReach) reach = float(drop) + kLinkReach;
    }
    if (!AI_IsWithinDistance2D(owner->position, start, reach)) return false;
    result->linkStart = start;
    result->linkEnd = end;
    result->heading = MATH_HeadingBetweenPoints(start, end);
    result->type = kNavFollowLink1 + kind - 1;
    return true;
}

void NavAgent::Follow(NavFollowResult* result, float turnRate, int32_t ignored, float dt, Instance*) {
    result->type = kNavFollowNoPath;
    if (!(pathFlags & kNavPathLoaded) || (pathFlags & kNavPathUnusable)) return;
    if (HasArrived()) {
        result->type = kNavFollowArrived;
        return;
    }
    AdvanceCarrot(1);
    // The link test follows the advance, which is what brings segmentIndex onto a link point.
    if (CheckLink(result)) return;
    result->type = Steer(&result->heading, turnRate, ignored, dt, owner) ? kNavFollowSteering : kNavFollowAtCarrot;
}

bool NavAgent::GetLocation(Vector* point, int32_t* unit) const {
    if (meshUnit == 0) return false;
    if (point) *point = meshPoint;
    if (unit) *unit = meshUnit;
    return true;
}

void NavAgent::RunJob() { Locate(); }

void NavAgent::Locate() {
    if (!owner) return;
    int32_t unit = 0;
    Vector point = meshPoint;
    const int32_t found = NAV_LocatePoint(&unit, &point, owner->position);
    // A failed search keeps the last good location instead of clearing it.
    if (found == -1 || unit == 0) return;
    region = found;
    meshUnit = unit;
    meshPoint = point;
}

void NavAgent::ResetLocation() {
    meshUnit = 0;
    region = -1;
}

void NavAgent::Relocate(const Vector& offset) {
    // The location is dropped, so GetLocation answers false until Locate succeeds again. Lengths
    // and along are distances and survive the shift unchanged.
    ResetLocation();
    for (Vector& p : points) p.Add(offset);
    meshPoint.Add(offset);
    carrot.Add(offset);
    goal.Add(offset);
}
