#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"

struct Instance;
struct MarkupLink;

// What the animation system reads of the player character until the
// player's own record provides it: the words its anim-graph natives test,
// the move that drives the turn-and-speed blend, and the smoothing of
// segment 1. PlayerData carries these fields.

struct PlayerAnimWords {
    int32_t animQueryA, animQueryB, animQueryC;
    float speedNow, speedLimit;
    float referenceHeight;
    int32_t animCounter;
    Vector moveDirection;  // drives entry kind 1 with the speed blend and the target speed
    float speedBlend;      // 0..1
    float targetSpeed;
    uint8_t smoothSegment1;
    Quaternion segment1Rotation;
    bool probeGroupOn;
};

// The player object's tuning that the animation system reads.
struct PlayerObjectTuning {
    uint32_t flags;  // natives 4 and 9
    uint8_t mode;    // native 10
    float angleDegrees;  // native 15
    int16_t moveRows[3];       // the two-phase move: before, stretched, after
    int16_t reachRows[2];      // the reach of the two-phase move
    int16_t timedMoveRows[2];  // built-in states 0x10000 and 0x10001
};
// Null until the player's object is known.
extern PlayerObjectTuning* g_playerTuning;

// The two probes of the built-in two-phase move.
struct PlayerMoveProbes {
    bool (*canMove)(const Vector& from, const Vector& to);
    bool (*canReach)(float distance);
};
extern PlayerMoveProbes g_playerMoveProbes;

// Runs before the player's first section is evaluated.
void PLAYER_PrePoseStep(Instance* player, int32_t flag);
void PLAYER_SetProbeGroup(bool on);
