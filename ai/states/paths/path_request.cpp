/*
 * Runs path searches within a budget per frame and stores what they find in fixed-size records.
 * Request asks the navigation mesh for a path, checks that it ends near the goal and lets CopyPath
 * flatten its segments into points. The budget is shared through one static planner, so
 * PATH_BeginFrame has to run each frame or requests stay refused once it is spent. Stored points
 * get their unit's world offset only when they are measured.
 */
#include "ai/states/paths/path_request.h"

#include <cmath>
#include <cstdio>

#include "ai/behaviour/tactical_module.h"
#include "ai/nav/nav_clients.h"
#include "ai/nav/nav_mesh.h"
#include "ai/states/services/voice_death.h"
#include "platform/host/host.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

// Static, so the table answers (empty) before the AI starts.
PathPlanner s_planner;

void SayStored(const Instance* owner, const PathRecord* record) {
    int32_t links = 0;
    for (int32_t i = 0; i < record->pointCount; ++i) links += record->linkKinds[i] != 0;
    char text[160];
    std::snprintf(text, sizeof text, "Enemy %s path: %d points, %d links, length %.0f\n",
                  owner ? ENEMY_InstanceName(owner) : "?", int(record->pointCount), int(links),
                  double(PATH_Length(record)));
    HOST_DebugOutput(text);
}

}  // namespace

PathRecord::PathRecord() : goal{}, start{}, points{}, linkKinds{}, serial(0), pointCount(0), unitId(0), value(0) {}

void PathRecord::Relocate(const Vector& offset) {
    for (Vector& p : points) p.Add(offset);
}

PathPlanner::PathPlanner() : obstacles{}, requestCount(0) {}

// Assigned in place, so pointers from PATH_GetPlanner stay good, but the obstacle table is emptied
// along with the count.
void PathPlanner::Init() { s_planner = PathPlanner(); }

PathPlanner* PATH_GetPlanner() { return &s_planner; }

void PATH_BeginFrame() { s_planner.requestCount = 0; }

bool NAV_PathEndsNear(const NavPath* path, const Vector& goal, float reach) {
    if (!path || path->segments.empty()) return false;
    return AI_IsWithinDistance2D(path->segments.back().to, goal, reach);
}

bool PathRequest::CopyPath(PathRecord* record, const NavPath* path) {
    const int32_t n = path ? int32_t(path->segments.size()) : 0;
    if (n == 0) return false;
    // A path of n segments has n + 1 points. Five segments give five starts and the end, count 6;
    // fifteen just fill the record; from sixteen on the end is left out and the count stays 16.
    const int32_t copied = n < kPathPoints ? n : kPathPoints;
    for (int32_t i = 0; i < copied; ++i) {
        const NavPathSegment& s = path->segments[size_t(i)];
        record->points[i] = s.from;
        record->linkKinds[i] = s.linkFlag == 1 ? uint8_t(s.linkKind) : 0;
    }
    if (n < kPathPoints) {
        record->points[n] = path->segments.back().to;
        record->linkKinds[n] = 0;
    }
    // Counted per requester, so serials tell apart the paths of one PathRequest, not those of two.
    record->serial = ++counter;
    record->pointCount = n + 1 < kPathPoints ? n + 1 : kPathPoints;
    return true;
}

int32_t PathRequest::Request(PathRecord* record, const Vector& from, int32_t value, const Vector& to, int32_t unitId,
                             uint32_t flags) {
    // Cleared before the budget check, so after a refusal Failed() is true as well; IsDone() has
    // to be asked first.
    done = 0;
    found = 0;
    PathPlanner* planner = PATH_GetPlanner();
    if (planner->requestCount >= kPathRequestsPerFrame) return 0;
    ++planner->requestCount;
    if (record) {
        // The kinds are packed without gaps: flags 0x6 give {2, 1} and a count of 2.
        int16_t kinds[3];
        int32_t kindCount = 0;
        if (flags & kPathAllowKind2) kinds[kindCount++] = 2;
        if (flags & kPathAllowKind1) kinds[kindCount++] = 1;
        if (flags & kPathAllowKind3) kinds[kindCount++] = 3;
        NavPath* path = NAV_FindPath(from, to, kinds, kindCount);
        // The end is checked before copying, so a path that falls short leaves the record's
        // earlier contents whole.
        if (NAV_PathEndsNear(path, to, kPathGoalReach) && CopyPath(record, path)) {
            record->start = from;
            record->goal = to;
            record->value = value;
            record->unitId = unitId;
            found = 1;
            SayStored(owner, record);
        }
        // The path belongs to this call; deleting null does nothing, so a failed search needs no
        // branch.
        delete path;
    }
    done = 1;
    return 1;
}

bool STREAM_UnitToWorld(const StreamUnitData* data, Vector* out, const Vector& point) {
    if (!data || !data->navMesh) return false;
    const Vector offset = STREAM_GetWorldOffset(data);
    *out = Vector(point.x + offset.x, point.y + offset.y, point.z + offset.z, point.w);
    return true;
}

float PATH_Length(const PathRecord* record) {
    if (!record || record->pointCount < 2) return 0.0f;
    const StreamUnitData* data = STREAM_GetUnitData(record->unitId);
    Vector previous;
    if (!data || !STREAM_UnitToWorld(data, &previous, record->points[0])) return 0.0f;
    const int32_t count = record->pointCount < kPathPoints ? record->pointCount : kPathPoints;
    float length = 0.0f;
    for (int32_t i = 1; i < count; ++i) {
        Vector p;
        if (!STREAM_UnitToWorld(data, &p, record->points[i])) break;
        // The kind sits on the point where a leg starts, hence i - 1. For (0,0), (300,400),
        // (300,900) with a link at the second point, the length is 500.
        if (record->linkKinds[i - 1] == 0) length += std::hypot(p.x - previous.x, p.y - previous.y);
        // Moves on across a link too, so the next leg is measured from where the link ends.
        previous = p;
    }
    return length;
}
