#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct EnemyAttackRecord;
struct Instance;

// Points around the best target that approach, flank and attack choices go
// to, and the test whether an attack fits where the enemy stands. Angles
// are radians about the vertical axis.

// The approach's orbit around its target, kept by the approach node
// (type 15) and read and written by ENEMY_PickApproachPoint.
struct ApproachOrbit {
    uint8_t circling = 1;  // 1: circling in the band, 0: approaching (the node's committed flag)
    uint8_t circleStart = 0;  // cleared whenever circling starts
    uint8_t turnedBack = 0;   // the too-near turn was taken
    Vector lastTarget{};
    Vector lastGoal{};
};

// A caller's memory of the flank option it took last and how often in a
// row.
struct FlankChoice {
    int32_t option = 0;
    int32_t repeats = 0;
};

// The next goal for approaching and circling the best target; the zero
// vector when it cannot decide.
Vector ENEMY_PickApproachPoint(Instance* enemy);
// A point beside (or behind) P at distance x: side code -x for one side,
// +x for the other, 0 when only backing off was chosen. Below 10 the point
// stays P.
bool ENEMY_FindFlankPoint(Vector* outPoint, int16_t* outSide, Instance* enemy, const Vector& point, float distance,
                          FlankChoice* history);
// A point in the tuned angle band off the target's facing, reachable from
// the enemy's nav region.
bool ENEMY_PickPositionNearTarget(Vector* outPoint, Instance* enemy);
bool ENEMY_HasClearance(Instance* enemy, const Vector& point, float radius);
bool ENEMY_IsAttackUsable(Instance* enemy, const Vector& from, const Vector& target, const EnemyAttackRecord* attack);

// The angle ENEMY_PickPositionNearTarget turns to: h the enemy's heading
// off the target's facing, a and b the widest and narrowest band angles,
// all in radians and already clamped.
float ENEMY_NearTargetAngle(float h, float a, float b);
