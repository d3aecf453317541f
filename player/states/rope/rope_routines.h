#pragma once
// What the rope family's files share and nobody else needs.
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "physics/rope_proxy.h"
#include "player/player_tuning.h"
#include "world/messages/message_catalogue.h"
#include "core/math/angles.h"
#include "physics/instance_physics.h"

class PlayerStateRopeGrab;
struct PlayerStick;

constexpr int32_t kRopeStateFall = 2;
constexpr int32_t kRopeStateGrab = 59;
constexpr int32_t kRopeStateEnter = 101, kRopeStateSwing = 102, kRopeStateSwingA = 103, kRopeStateSwingB = 104;
constexpr int32_t kRopeStateClimbUp = 105, kRopeStateClimbDown = 106, kRopeStateTurnA = 107, kRopeStateTurnB = 108;
constexpr int32_t kRopeStateShorten = 109, kRopeStateAttach = 110, kRopeStateMoveA = 111, kRopeStateMoveB = 112;
constexpr int32_t kRopeStateDrop = 113, kRopeStateGrappleSwing = 114, kRopeStateMoveC = 115, kRopeStateMoveD = 116;

constexpr uint32_t kRopeControlLineOut = 0x800;
constexpr int8_t kRopeGrappleSlot = 4;
constexpr float kRopePi = 3.14159265f;

PlayerTuning RopeTuning();
float RopeFrameTime();
int32_t RopeTopIndex();
PlayerStick* RopeStick();
// Her local state changes now (the deferred request is cancelled).
void RopeSetLocal(int32_t local);
// The pushed sibling on top gives way to another; the base remembers which
// one went.
void RopeReplacePushed(PlayerStateRopeGrab* base, int32_t global, uintptr_t argument);
void RopeSetStickPreset(TuningField<int8_t> field);
// The axes of an x-y-z rotation in the instances' order (rows 0 to 2).
Matrix RopeFrameOf(const Vector& rotation);
// Her frame with a side-on line's quarter turn taken back: the climber's.
Matrix RopeClimberFrame(const PlayerStateRopeGrab* state, const Instance* player);
// The grapple swing's boost on entering 114 from a run-up (115): larger
// the narrower her swing; 0 from anywhere else.
float PLAYER_GrappleSwingBoost(const PlayerStateRopeGrab* base);
// Her grip, capsule, weight and push limits for the rope's climber.
ClimberDescription RopeDescribeClimber(Instance* player, const Vector& startVelocity);

inline float RopeDot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector RopeAdd(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f);
}
inline Vector RopeScale(const Vector& a, float s) {
    return Vector(a.x * s, a.y * s, a.z * s, 0.0f);
}
