/*
 * Turns the direction to the carrot into a heading for this step. Steer first gathers circles
 * around nearby objects, because both the goal test and the forces read them. CombineForces then
 * adds the wall push and the circle pushes to the straight direction, and the result enters a
 * short history whose mean gives the heading when something pushed. The wall look-ahead starts
 * from the place that segmentIndex, along and carrot describe, so these must agree before Steer
 * runs.
 */
#include <cfloat>
#include <cmath>

#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_record.h"
#include "ai/states/paths/nav_agent.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "physics/line_probes.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

// Steering toward the carrot: the straight line bent away from walls ahead
// on the path and from AI objects near the enemy, smoothed over the last
// frames and limited in how fast it turns. Everything is compared in x and y.

namespace {

constexpr float kCarrotNear = 50.0f;
constexpr float kNeighbourRadius = 2560.0f;
constexpr float kNeighbourHeight = 320.0f;
// Two objects closer than this leave a gap too narrow to walk through, one
// farther apart than the upper bound leaves room enough.
constexpr float kGapLeast = 480.0f;
constexpr float kGapMost = 1280.0f;
constexpr float kGapMargin = 640.0f;
constexpr float kGapWeight = 800.0f;
constexpr float kGapSpread = 640.0f;
constexpr float kGoalNear = 480.0f;
constexpr float kFirstPointNear = 10.0f;
constexpr float kProbeHeight = 300.0f;
constexpr float kWallLookAhead = 1280.0f;
constexpr float kWallStrength = 2.5f;
constexpr uint32_t kWallProbeMask = 3;
constexpr float kAheadLength = 400.0f;
constexpr float kTiny = 0.00001f;

float Query(Instance* instance, uint32_t code) { return float(int32_t(INSTANCE_Query(instance, code))); }

Vector Raised(const Vector& p) { return Vector(p.x, p.y, p.z + kProbeHeight, 0.0f); }

Vector Forward(const Instance* instance) {
    Matrix m;
    m.FromEulerXYZ(instance->rotation);
    Vector f;
    MATH_TransformDirection(&f, m, Vector(0.0f, -1.0f, 0.0f, 0.0f));
    return f;
}

float Dot2D(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y; }

}  // namespace

bool NavAgent::Steer(float* heading, float turnRate, int32_t, float dt, Instance*) {
    const Vector& p = owner->position;
    // The heading is still filled in here, with the present rotation, so a caller that uses it
    // does not turn the enemy.
    if (pointCount < 2 || AI_IsWithinDistance2D(p, carrot, kCarrotNear)) {
        *heading = owner->rotation.z;
        return false;
    }
    Vector dir(carrot.x - p.x, carrot.y - p.y, 0.0f, 0.0f);
    dir.Normalize2D();

    // The facing turned by the movement mode: a sideways or backward walker
    // avoids what lies in its own direction of travel.
    Vector axis(0.0f, -1.0f, 0.0f, 0.0f);
    if (moveMode == 2) axis = Vector(0.0f, 1.0f, 0.0f, 0.0f);
    else if (moveMode == 3) MATH_RotateXY(&axis, axis, kMathHalfPi);
    else if (moveMode == 4) MATH_RotateXY(&axis, axis, -kMathHalfPi);
    Matrix m;
    m.FromEulerXYZ(owner->rotation);
    Vector f;
    MATH_TransformDirection(&f, m, axis);

    GatherObstacles();
    const Vector& last = points[pointCount - 1];
    // Cleared before the goal test and the look ahead, since both only ever set it.
    blocked = 0;
    if (GoalOccupied(last) && AI_IsWithinDistance2D(p, last, kGoalNear)) blocked = 1;

    Vector s;
    const bool pushed = CombineForces(&s, p, dir, f, last);
    // The newest direction is stored even when nothing pushed, so a later push is averaged with
    // the straight directions before it and sets in gradually.
    for (int32_t i = 0; i + 1 < kNavDirectionHistory; ++i) facing[i] = facing[i + 1];
    facing[kNavDirectionHistory - 1] = s;
    if (pushed) {
        Vector mean(0.0f, 0.0f, 0.0f, 0.0f);
        for (const Vector& h : facing) mean.Add(h);
        s = Vector(mean.x / kNavDirectionHistory, mean.y / kNavDirectionHistory, mean.z / kNavDirectionHistory, 0.0f);
    }
    steering = s;
    float h = MATH_HeadingOfVector(s);
    // An unpushed enemy takes the direct heading at once; smoothing and the turn limit apply only
    // under a push.
    if (pushed) {
        if (AI_IsWithinDistance2D(p, points[0], kFirstPointNear)) {
            steering = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        } else if (lastHeading != FLT_MAX) {
            const float limit = turnRate * dt * kMathRadiansPerDegree;
            // Wrapping makes the turn take the short way: from 3.1 to -3.1 radians the change is
            // about 0.08, not -6.2.
            const float change = MATH_WrapAnglePi(h - lastHeading);
            h = lastHeading + MATH_Clamp(change, -limit, limit);
        }
    }
    *heading = lastHeading = h;
    // This runs last and may still set blocked for a step whose goal is free.
    CheckBlockedAhead(dt);
    return true;
}

void NavAgent::GatherObstacles() {
    circleCount = 0;
    EnemyRecord* r = ENEMY_GetRecord(owner);
    if (!r) return;
    const Vector& p = owner->position;
    r->membership.BeginNeighbours(kNeighbourRadius);
    while (circleCount < kNavAvoidCircles) {
        Instance* other = r->membership.NextNeighbour();
        if (!other) break;
        if (other == owner || INSTANCE_Query(other, kQueryAvoids) == 0) continue;
        if (std::fabs(other->position.z - p.z) >= kNeighbourHeight) continue;
        // The four answers become the circle's radius, goal radius, weight and spread, in that
        // order.
        AddObstacleCircle(other->position, Query(other, kQueryReach324), Query(other, kQueryReach325),
                          Query(other, kQueryReach326), Query(other, kQueryReach327));
    }
    AddGapCircles();
}

// Gap circles close a passage between two objects that is too narrow.
void NavAgent::AddGapCircles() {
    // The count is fixed before the loops, so gap circles added here are not paired with others in
    // turn.
    const int32_t found = circleCount;
    for (int32_t i = 0; i < found; ++i)
        for (int32_t j = i + 1; j < found; ++j) {
            if (circleCount >= kNavAvoidCircles) return;
            const Vector& a = circles[i].centre;
            const Vector& b = circles[j].centre;
            const float d = std::hypot(a.x - b.x, a.y - b.y);
            if (d <= kGapLeast || d >= kGapMost) continue;
            const Vector mid((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 0.0f);
            // Objects 800 apart get a circle of radius 1040 midway between them. Its goal radius
            // of 0 means the exemption for goals near a centre hardly applies to it.
            AddObstacleCircle(mid, d * 0.5f + kGapMargin, 0.0f, kGapWeight, kGapSpread);
        }
}

void NavAgent::AddObstacleCircle(const Vector& centre, float radius, float goalRadius, float weight, float spread) {
    // Twice the radius is kept although a circle pushes only inside its radius, because
    // GoalOccupied also tests against twice the radius.
    if (circleCount >= kNavAvoidCircles || !AI_IsWithinDistance2D(owner->position, centre, 2.0f * radius)) return;
    NavAvoidCircle& c = circles[circleCount++];
    c.centre = centre;
    c.radius = radius;
    c.goalRadius = goalRadius;
    c.weight = weight;
    c.weightSquared = weight * weight;
    c.spread = spread;
    c.inverseSpread = spread != 0.0f ? 1.0f / spread : 0.0f;
}

Vector NavAgent::WallForce(const Vector& target, const Vector& position) const {
    const Vector zero(0.0f, 0.0f, 0.0f, 0.0f);
    Vector from = Raised(position);
    Vector to = Raised(target);
    float budget = kWallLookAhead;
    int32_t segment = segmentIndex;
    // The carrot sits on a point when its advance stopped there.
    bool onPoint = along == 0.0f;
    // Each pass tests one leg, first to the carrot and then from point to point, until a wall is
    // hit or the budget is spent. A carrot 600 away leaves 680, so a following leg of 900 is cut
    // to 680.
    for (;;) {
        const float length = (Vector(to.x - from.x, to.y - from.y, to.z - from.z)).Length();
        if (length > kTiny) {
            LineHit hit{};
            if (PHYS_LineQuery(kWallProbeMask, from, to, &hit, owner)) {
                const Vector back(from.x - hit.point.x, from.y - hit.point.y, from.z - hit.point.z);
                // This is the distance from the leg's start to the wall's plane. On a leg of 400
                // with a depth of 100 the push is 2.5 * 0.75 = 1.875, so a wall close alongside
                // pushes harder than one met far ahead.
                const float depth = std::fabs(back.x * hit.normal.x + back.y * hit.normal.y + back.z * hit.normal.z);
                const float k = kWallStrength * (1.0f - depth / length);
                return Vector(hit.normal.x * k, hit.normal.y * k, hit.normal.z * k, 0.0f);
            }
            budget -= length;
        }
        // A leg cut to the budget uses it up apart from rounding, which the margin of 1 absorbs.
        if (budget <= 1.0f) return zero;
        from = to;
        // Walls beyond a link of kind 1 or 2 are left out, as the path is not walked straight on
        // from there; kind 3 does not end the look-ahead.
        if (onPoint && (segment >= pointCount - 1 || linkKinds[segment] == 1 || linkKinds[segment] == 2))
            return zero;
        if (segment >= pointCount - 1) return zero;
        const Vector end = Raised(points[segment + 1]);
        const Vector rest(end.x - from.x, end.y - from.y, end.z - from.z);
        const float restLength = rest.Length();
        if (restLength <= budget) {
            to = end;
            ++segment;
            onPoint = true;
        } else {
            const float k = budget / restLength;
            to = Vector(from.x + rest.x * k, from.y + rest.y * k, from.z + rest.z * k, 0.0f);
        }
    }
}

Vector NavAgent::AvoidCircle(const NavAvoidCircle& c, const Vector& p, const Vector& f, const Vector& g) const {
    const Vector none(0.0f, 0.0f, 0.0f, 0.0f);
    // An object of no spread gives no push (its push would divide by 0).
    if (c.spread == 0.0f) return none;
    // A goal this close to the object must stay reachable, so the push is dropped altogether.
    if (AI_IsWithinDistance2D(g, c.centre, c.goalRadius)) return none;
    const Vector r(p.x - c.centre.x, p.y - c.centre.y, 0.0f, 0.0f);
    const float d = std::hypot(r.x, r.y);
    float a = 1.0f;
    if (AI_IsWithinDistance2D(g, c.centre, c.radius)) {
        const Vector toGoal(g.x - c.centre.x, g.y - c.centre.y, 0.0f, 0.0f);
        const float goalDistance = std::hypot(toGoal.x, toGoal.y);
        // The factor is 1 minus the cosine between enemy and goal as seen from the centre: 0 when
        // both lie on the same side, 2 when the object stands between them.
        if (goalDistance * d > kTiny) a = 1.0f - Dot2D(r, toGoal) / (goalDistance * d);
    }
    if (!(d > kTiny && d < c.radius)) return none;
    // The push scales with how directly the enemy faces the object and is 0 once it has passed it.
    float e = -Dot2D(r, f) / d;
    if (e < 0.0f) e = 0.0f;
    // With radius 1000, distance 500, spread 640, weight 800 and both factors 1, k is 0.0025 and
    // the push is 1.25 long. The earlier test of d keeps this division from meeting 0.
    const float k = (c.radius - d) * a * c.inverseSpread * c.weight * e / (d * d);
    return Vector(r.x * k, r.y * k, 0.0f, 0.0f);
}

bool NavAgent::CombineForces(Vector* steered, const Vector& p, const Vector& dir, const Vector& f,
                             const Vector& g) const {
    Vector c = WallForce(carrot, p);
    for (int32_t i = 0; i < circleCount; ++i) c.Add(AvoidCircle(circles[i], p, f, g));
    const float size = std::hypot(c.x, c.y);
    if (size > kTiny) {
        const float across = Dot2D(c, f);
        // Only the sideways part gives the direction, but it gets the full size of the force.
        // Facing (0, -1), a force of (0.3, 0.4) becomes (0.5, 0), so the enemy swerves instead of
        // braking. A force straight along the facing has no side to choose and leaves the
        // direction unbent.
        Vector l(c.x - across * f.x, c.y - across * f.y, 0.0f, 0.0f);
        if (!l.IsNearZero2D()) {
            l.Normalize2D();
            *steered = Vector(l.x * size + dir.x, l.y * size + dir.y, 0.0f, 0.0f);
            return true;
        }
    }
    *steered = dir;
    return false;
}

bool NavAgent::GoalOccupied(const Vector& point) const {
    // Gap circles count here too, so a goal in a narrow passage is occupied as well.
    for (int32_t i = 0; i < circleCount; ++i)
        if (AI_IsWithinDistance2D(point, circles[i].centre, 2.0f * circles[i].radius)) return true;
    return false;
}

void NavAgent::CheckBlockedAhead(float dt) {
    const Vector from = Raised(owner->position);
    const Vector f = Forward(owner);
    const Vector to(from.x + f.x * kAheadLength, from.y + f.y * kAheadLength, from.z + f.z * kAheadLength, 0.0f);
    LineHit hit{};
    // Hits must follow one another without a break, as one clear step resets the time. With dt at
    // 1 it takes about thirty of them to pass the limit.
    if (PHYS_LineQuery(kProbeMaskEnemyGround, from, to, &hit, owner))
        blockedTime += dt / 30.0f;
    else
        blockedTime = 0.0f;
    if (blockedTime > 1.0f) blocked = 1;
}
