#pragma once
#include <cstdint>

#include "ai/states/paths/obstacle_table.h"
#include "core/math/vector.h"

struct Instance;
struct NavPath;
struct StreamUnitData;

constexpr int32_t kPathPoints = 16;
// Path searches all enemies together may start in one frame.
constexpr int32_t kPathRequestsPerFrame = 3;
// A search counts as found only when it ends this near the goal, in x and y.
constexpr float kPathGoalReach = 250.0f;

// Request flags: the kinds of link a path may use.
constexpr uint32_t kPathAllowKind1 = 0x2;
constexpr uint32_t kPathAllowKind2 = 0x4;
constexpr uint32_t kPathAllowKind3 = 0x8;

// A stored path of an enemy, in the world terms of its unit.
struct PathRecord {
    PathRecord();
    // Moves the points with the world.
    void Relocate(const Vector& offset);

    Vector goal;
    Vector start;
    Vector points[kPathPoints];
    // Per point: the kind of the link that starts there (1 to 3), or 0.
    uint8_t linkKinds[kPathPoints];
    int32_t serial;  // new for every stored path
    int32_t pointCount;
    int32_t unitId;
    int32_t value;  // the requester's word
};

// An enemy's way to the navigation mesh's path search. A request refused by
// the per-frame limit leaves the done byte clear and is asked again later.
class PathRequest {
public:
    explicit PathRequest(Instance* owner) : owner(owner) {}

    // 1 when the request was taken (done byte set; found byte set when a
    // path reaching the goal was stored), 0 when refused for this frame.
    int32_t Request(PathRecord* record, const Vector& from, int32_t value, const Vector& to, int32_t unitId,
                    uint32_t flags);
    bool IsDone() const { return done != 0; }
    bool Failed() const { return found == 0; }
    // Copies up to 16 segment starts (and the end, when there is room);
    // false for a path without segments, which has no point to give.
    bool CopyPath(PathRecord* record, const NavPath* path);

    int32_t counter = 0;
    Instance* owner;
    uint8_t done = 0;
    uint8_t found = 0;
};

// Whether the path's last segment ends within reach of the goal in x and y;
// false for a path without segments.
bool NAV_PathEndsNear(const NavPath* path, const Vector& goal, float reach);

// The one planner: the obstacle table and this frame's path searches.
struct PathPlanner {
    PathPlanner();
    // Builds the planner afresh (at AI start-up).
    static void Init();

    NavObstacleTable obstacles;
    int32_t requestCount;
};

PathPlanner* PATH_GetPlanner();
// The frame's search count starts again at 0.
void PATH_BeginFrame();

// The 2D length of a stored path in world terms, leaving out link
// segments; 0 when its unit is not loaded or it has fewer than 2 points.
float PATH_Length(const PathRecord* record);

// A point of the unit's navigation data in world terms: the point plus the
// unit's world offset. False when the unit has no navigation data.
bool STREAM_UnitToWorld(const StreamUnitData* data, Vector* out, const Vector& point);
