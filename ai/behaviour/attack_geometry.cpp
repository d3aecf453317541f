/*
 * Computes where an enemy should go around its best perceived target and whether a given attack
 * fits the present situation. The functions start from the enemy's record, and most take their
 * distances and angles from the tuning chain and the target from perception.
 * ENEMY_PickApproachPoint keeps state between calls in the orbit of the tree's type-15 node, and
 * ENEMY_FindFlankPoint keeps its state in the caller's FlankChoice; the other functions store
 * nothing. A missing record, target or tuning mostly ends in a zero vector or false, so callers
 * have to test the result before they move.
 */
#include "ai/behaviour/attack_geometry.h"

#include <cmath>
#include <cstring>

#include "ai/behaviour/nodes/approach_nodes.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/jobs/ai_clock.h"
#include "ai/nav/nav_clients.h"
#include "anim/anim_format.h"
#include "core/math/angles.h"
#include "core/util/random.h"
#include "physics/line_probes.h"
#include "world/instance/instance_anim.h"

namespace {

// Record flag: the enemy circles clockwise and its approach radii take the
// type-10 bonus.
constexpr uint32_t kEnemyClockwise = 0x10000000;
// Just short of a half turn, so the too-near turn does not land exactly
// opposite.
constexpr float kTurnBack = 3.0707965f;
constexpr float k30Degrees = 0.5235988f;
constexpr float k45Degrees = 0.7853982f;
constexpr float k150Degrees = 2.6179938f;
// The line query between the landing point and the mesh's reach.

const TuningTactics* GeometryTactics(const EnemyRecord* r) {
    return r->chain.current ? reinterpret_cast<const TuningTactics*>(ENEMY_FindTuning144(r->chain.current))
                            : nullptr;
}

PerceptionTarget* SeenBest(EnemyRecord* r) {
    return r->perception.GetBestTarget(0x7fffffff, false);
}

// The sum keeps the left operand's w while Minus and Times set w to 0, so the point belongs on the
// left and the offset on the right.
Vector Plus(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z, a.w);
}
Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}
Vector Times(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s, 0.0f);
}
Vector Unit(const Vector& v) {
    Vector u = v;
    u.Normalize();
    return u;
}
Vector Rotated(const Vector& v, float angle) {
    Vector out;
    MATH_RotateXY(&out, v, angle);
    return out;
}

}  // namespace

// Steers by distance bands around the target. With radii 1500 and 2000 the middle is 1750; with a
// tolerance of 100, circling begins between 1650 and 1850 and then lasts until the distance
// reaches 1500 or 2000. The wider exit band keeps the enemy from switching back and forth at one
// edge.
Vector ENEMY_PickApproachPoint(Instance* enemy) {
    EnemyRecord* r = ENEMY_GetRecord(enemy);
    if (!r) return MATH_VectorZero;
    const TuningTactics* t = GeometryTactics(r);
    float outer = t ? t->approachOuter : 2000.0f;
    float inner = t ? t->approachInner : 1500.0f;
    PerceptionTarget* best = SeenBest(r);
    Vector target = best ? best->position : MATH_VectorZero;
    const EnemyData* data = ENEMY_GetData(enemy);
    const bool type10 = data && data->objectType == 10;
    if (type10) {
        // The anchor's word carries the outer radius's bits.
        int32_t outerBits;
        memcpy(&outerBits, &outer, sizeof outerBits);
        ENEMY_GetAdvanceTarget(enemy, &target, &inner, &outerBits);
        memcpy(&outer, &outerBits, sizeof outer);
    }
    float middle = (inner + outer) * 0.5f;
    const auto* t10 =
        type10 && r->chain.current ? reinterpret_cast<const TuningType10*>(ENEMY_FindTuning244(r->chain.current)) : nullptr;
    // The bonus moves all three radii alike, so the band keeps its width: 1500, 1750 and 2000 with
    // a bonus of 200 become 1700, 1950 and 2200.
    if (t10 && (r->flags & kEnemyClockwise)) {
        middle += t10->approachBonus;
        inner += t10->approachBonus;
        outer += t10->approachBonus;
    }
    // These exits come before the orbit is touched, so a lost target leaves its state as it was.
    // Without tuning the default radii above do not reach a result.
    if (!best || (best->flags & kTargetLost) || !t) return MATH_VectorZero;
    NodeTypePath path;
    // The one-entry path finds a type-15 node only directly below the root. The cast below relies
    // on that type number belonging to BTNodeTacticalMove15.
    path.Push(15);
    BehaviourNode* node = r->tree.FindNodeByTypePath(path);
    auto* approach = node ? static_cast<BTNodeTacticalMove15*>(node) : nullptr;
    if (!approach) return MATH_VectorZero;
    ApproachOrbit& orbit = approach->orbit;

    const Vector& position = enemy->position;
    Vector v = Minus(position, target);
    const float d = MATH_VectorLengthXY(v);
    const bool clockwise = (r->flags & kEnemyClockwise) != 0;
    const float side = clockwise ? -1.0f : 1.0f;
    const float tolerance = t->approachTolerance;
    Vector goal;
    if ((orbit.circling && d >= outer) || (!orbit.circling && d >= middle + tolerance)) {
        orbit.circling = 0;
        orbit.turnedBack = 0;
        // Aims at the point where a line from the enemy touches the middle circle. At distance
        // 3500 with a middle of 1750 the angle is acos(0.5), so the goal lies 60 degrees round the
        // circle from the enemy's own bearing.
        const float a = MATH_SafeAcos(middle / d);
        if (a > 0.0f)
            v = Rotated(v, side * a);
        else
            v = Plus(Rotated(v, side * kMathHalfPi), position);
        goal = Plus(target, Times(Unit(v), middle));
    } else if ((orbit.circling && d <= inner) || (!orbit.circling && d <= middle - tolerance)) {
        orbit.circling = 0;
        // The turn to the far side is chosen once. Later calls only carry the old goal along with
        // the target's movement; turning again from each new position would keep moving the goal.
        if (!orbit.turnedBack) {
            orbit.turnedBack = 1;
            goal = Plus(target, Times(Rotated(Unit(v), side * kTurnBack), middle));
        } else {
            goal = Plus(orbit.lastGoal, Minus(target, orbit.lastTarget));
        }
    } else {
        orbit.circling = 1;
        orbit.circleStart = 0;
        orbit.turnedBack = 0;
        const float x = d > middle ? d : middle;
        // Outside the middle circle the goal lies on the tangent, but a full middle radius ahead.
        // At distance 1800 with a middle of 1750 the touching point is about 421 away and the goal
        // 1750, so the enemy does not arrive and stop.
        const float a = MATH_SafeAcos(middle / x);
        if (a > 0.0f) {
            const Vector p = Plus(target, Times(Unit(Rotated(v, side * a)), middle));
            goal = Plus(position, Times(Unit(Minus(p, position)), middle));
        } else {
            // Inside the circle the missing distance is added on top: at distance 1700 with a
            // middle of 1750 the radius becomes 1800, which leads the enemy outward while it moves
            // sideways.
            const float gap = middle - d;
            v = Times(Unit(v), gap > 0.0f ? middle + gap : middle);
            goal = Plus(Plus(target, v), Rotated(v, side * kMathHalfPi));
        }
    }
    // Saved in every branch, because the too-near branch shifts this goal by the target's movement
    // on a later call.
    orbit.lastGoal = goal;
    orbit.lastTarget = target;
    return goal;
}

// Draws one of three spots by weight: to either side of the point, or back toward the enemy. A
// spot that is not clear has weight 0 and stays out even when favoured. If none is left the result
// is false and outPoint holds the unchanged point.
bool ENEMY_FindFlankPoint(Vector* outPoint, int16_t* outSide, Instance* enemy, const Vector& point, float distance,
                          FlankChoice* history) {
    EnemyRecord* r = ENEMY_GetRecord(enemy);
    const TuningTactics* t = r ? GeometryTactics(r) : nullptr;
    const float backOff = t ? float(t->flankBackOff) : 0.0f;
    *outPoint = point;
    // This exit leaves outSide and history unwritten, so the caller has to give outSide a value
    // beforehand.
    if (distance < 10.0f) return true;
    const Vector dir = Unit(Minus(point, enemy->position));
    const Vector perp = Rotated(dir, kMathHalfPi);
    const Vector options[3] = {Plus(point, Times(perp, distance)), Minus(point, Times(perp, distance)),
                               Minus(point, Times(dir, backOff))};
    int32_t weights[3];
    for (int32_t i = 0; i < 3; ++i) weights[i] = AI_IsSpotClear(options[i], point, &dir, true) ? 1 : 0;
    // Backing off counts only if it is at least 1 unit and its spot still lies ahead of the enemy.
    if (!(backOff >= 1.0f && MATH_DotProduct(Minus(options[2], enemy->position), dir) > 0.0f)) weights[2] = 0;
    // Without a history the second side is favoured. With one, the last option is favoured until
    // its repeats exceed the limit: weights 1, 1, 1 become 100, 1, 1, so rolls 0 to 99 out of 102
    // keep it. After that the clear options have equal odds.
    if (!history)
        weights[1] *= 100;
    else if (t && history->repeats <= t->flankRepeatLimit && history->option >= 1 && history->option <= 3)
        weights[history->option - 1] *= 100;
    const int32_t total = weights[0] + weights[1] + weights[2];
    int32_t chosen = 0;
    if (total > 0) {
        const int32_t roll = RAND_Next() % total;
        if (roll < weights[0]) {
            chosen = 1;
            *outPoint = options[0];
            if (outSide) *outSide = int16_t(-distance);
        } else if (roll < weights[0] + weights[1]) {
            chosen = 2;
            *outPoint = options[1];
            if (outSide) *outSide = int16_t(distance);
        } else {
            // Backing off is only tested: the point stays.
            chosen = 3;
            if (outSide) *outSide = 0;
        }
    }
    if (history) {
        if (chosen == history->option) {
            history->repeats += 1;
        } else {
            history->repeats = 0;
            history->option = chosen;
        }
    }
    return chosen != 0;
}

// Headings outside the band go to its nearest edge on the same side, and headings inside move to
// another edge, so the enemy does not stay put. With a at 120 degrees and b at 40, a heading of 10
// gives 40, 150 gives 120, and 60 gives 120 as the farther edge.
float ENEMY_NearTargetAngle(float h, float a, float b) {
    const float magnitude = std::fabs(h);
    const float sign = h < 0.0f ? -1.0f : 1.0f;
    // When the band lies on the other side of the target, the enemy goes round in steps of 45
    // degrees: a heading of 10 gives 55, and in the opposite case 170 gives 125.
    if (b > k150Degrees && magnitude < k30Degrees) return h < 0.0f ? h - k45Degrees : h + k45Degrees;
    if (a < k30Degrees && magnitude > k150Degrees) return h < 0.0f ? h + k45Degrees : h - k45Degrees;
    if (magnitude > a) return sign * a;
    if (magnitude < b) return sign * b;
    if (a == kMathPi) {
        if (b == 0.0f) return h + kMathHalfPi;
        return h > 0.0f ? -b : b;
    }
    if (b == 0.0f) return h > 0.0f ? -a : a;
    // Inside the band: the boundary farther from where it stands.
    return sign * (a - magnitude < magnitude - b ? b : a);
}

bool ENEMY_PickPositionNearTarget(Vector* outPoint, Instance* enemy) {
    EnemyRecord* r = ENEMY_GetRecord(enemy);
    PerceptionTarget* best = r ? SeenBest(r) : nullptr;
    const TuningTactics* t = r ? GeometryTactics(r) : nullptr;
    if (!best || !t) return false;
    Instance* targetInstance = best->Target();
    const float yaw = targetInstance ? targetInstance->rotation.z : 0.0f;
    float a = float(t->nearAngles[0]) * kMathRadiansPerDegree;
    float b = float(t->nearAngles[1]) * kMathRadiansPerDegree;
    a = MATH_Clamp(a, 0.0f, kMathPi);
    // Clamping b to a keeps the band ordered, as ENEMY_NearTargetAngle expects.
    b = MATH_Clamp(b, 0.0f, a);
    const Vector& target = best->position;
    const float h = MATH_WrapAnglePi(MATH_HeadingOfVector(Minus(enemy->position, target)) - yaw);
    const float f = ENEMY_NearTargetAngle(h, a, b);
    const Vector goal =
        Plus(target, Rotated(Vector(0.0f, float(t->nearDistance), 0.0f, 0.0f), MATH_WrapAngle2Pi(f + yaw)));
    *outPoint = goal;
    // The point has been written by now, so it is filled in even when the regions are not
    // connected and the result is false.
    return NAV_RegionsConnected(NAV_GetRegionAt(goal), enemy->unitId, NAV_GetRegionAt(enemy->position),
                                enemy->unitId);
}

bool ENEMY_HasClearance(Instance* enemy, const Vector& point, float radius) {
    EnemyRecord* r = ENEMY_GetRecord(enemy);
    PerceptionTarget* best = r ? SeenBest(r) : nullptr;
    if (!best || (best->flags & kTargetLost)) return false;
    if (!ENEMY_IsPointAllowed(enemy, point, point)) return false;
    // The radius concerns friends near the target, not near the point; zero or less skips that
    // test.
    if (radius <= 0.0f) return true;
    return !best->FriendNearTarget(radius);
}

// Runs the cheap refusals first (arc, speed, volume, stance, player's aim) and simulates the
// landing only if those leave the question open.
bool ENEMY_IsAttackUsable(Instance* enemy, const Vector& from, const Vector& target, const EnemyAttackRecord* attack) {
    EnemyRecord* r = ENEMY_GetRecord(enemy);
    if (!r || !attack) return false;
    if (!AI_IsHeadingInArc(from, enemy->rotation, target, attack->arc)) return false;
    if (attack->movement > 0.0f) {
        // Speed, not distance² over time: a frame time of 0 is no speed.
        const Vector moved = Minus(enemy->position, enemy->previousPosition);
        const float frame = AI_FrameSeconds();
        // Squares are compared, which saves a root. A move of 10 units in 0.05 seconds gives
        // 40000, a speed of 200, so an attack that needs 250 is refused.
        const float speed2 = frame > 0.0f ? MATH_VectorLengthSquared(moved) / (frame * frame) : 0.0f;
        if (attack->movement * attack->movement > speed2) return false;
    }
    const uint32_t flags = attack->flags;
    if (r->membership.submerged) {
        if (flags & kAttackNotInVolume) return false;
    } else if (flags & kAttackOnlyInVolume) {
        return false;
    }
    // The stance must match both ways: a stance attack needs the rising meter, and any other
    // attack needs it not rising.
    if (((flags & kAttackStance) != 0) != (r->tactical.meterRising != 0)) return false;
    const bool aimedAt = AI_IsPlayerAimingAt(enemy);
    if ((flags & kAttackOnlyAimedAt) && !aimedAt) return false;
    if ((flags & kAttackNoAimedAt) && aimedAt) return false;
    // An attack that fails its second arc here is not refused yet; it goes on to the landing test.
    if (!(flags & kAttackCheckLanding) &&
        (!(flags & kAttackSecondArc) || AI_IsHeadingInArc(from, enemy->rotation, target, attack->secondArc)))
        return true;

    const AnimData* anim = attack->animation ? INSTANCE_GetAnimEntry(enemy, *attack->animation) : nullptr;
    const Vector m = anim ? MATH_VectorFromFloat3(anim->displacement) : MATH_VectorZero;
    // Forward is negative y, so an animation that does not carry the enemy forward, or no
    // animation at all, needs no landing test.
    if (m.y >= 0.0f) return true;
    const auto* shape =
        r->chain.current ? reinterpret_cast<const TuningProxyShape*>(ENEMY_FindTuning196(r->chain.current)) : nullptr;
    // Adds the shape's reach ahead of the enemy: a tilt of 30 degrees, height 200, forward 20 and
    // radius 40 give 50 + 20 + 40 = 110.
    const float drop = shape ? std::sin(shape->tiltDegrees * kMathRadiansPerDegree) * shape->height * 0.5f +
                                   shape->forward + shape->radius
                             : 0.0f;
    const Vector offset(0.0f, -drop, 0.0f, 0.0f);
    // Turned so that −y points from `from` toward the target.
    const float heading = MATH_HeadingOfVector(Vector(target.x - from.x, target.y - from.y, 0.0f, 0.0f));
    const Vector landing = Plus(enemy->position, Rotated(Plus(m, offset), heading));

    const NavMesh* mesh = NAV_GetMesh();
    const NavLocation location = mesh ? mesh->FindNearestPolygon(enemy->position) : NavLocation{};
    if (!location) return false;
    const Vector reached = mesh->TraceLine(location, enemy->position, landing);
    if (MATH_DistanceXY(reached, landing) < 100.0f) return true;
    LineHit hit;
    // The mesh ended short of the landing point. If the raised line from there meets nothing, the
    // attack may still cross the rest.
    if (!PHYS_LineQuery(kProbeMaskEnemyGround, Vector(reached.x, reached.y, reached.z + 200.0f, 0.0f),
                        Vector(landing.x, landing.y, landing.z + 200.0f, 0.0f), &hit, nullptr))
        return true;
    if (MATH_DistanceXY(hit.point, landing) < 100.0f) return true;
    if (!(flags & kAttackSecondArc)) return false;
    const Vector back(hit.point.x - offset.x, hit.point.y - offset.y, from.z, 0.0f);
    return AI_IsHeadingInArc(back, enemy->rotation, target, attack->secondArc);
}
