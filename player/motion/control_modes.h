#pragma once
#include <cstdint>

struct Instance;

// Her heading is never set by the stick directly: each frame the stick is
// fed to the machine's stick processor, and one of sixteen steering rules,
// her control mode, turns the heading. States choose the mode as they
// enter; the blend controller chooses modes by its records' turn kinds.
// Turn rates are 4096ths of a turn per frame.

constexpr uint32_t kStickMessageDeflected = 0x10000000;
constexpr uint32_t kStickMessageAhead = 0x10000001;
constexpr uint32_t kStickMessageLeft = 0x10000002;
constexpr uint32_t kStickMessageBehind = 0x10000003;
constexpr uint32_t kStickMessageRight = 0x10000004;

// Reads the stick, steers by the control mode; 0x10000000 while the stick
// is deflected (in mode 0 its quadrant code), else 0.
uint32_t PLAYER_ProcessStickByMode(Instance* player);
// The steering step of that frame: turns her heading by her control mode
// from the stick fields of her data.
void PLAYER_SteerByControlMode(Instance* player);
// Leaves the old mode and enters the new one; the same mode again changes
// nothing.
void PLAYER_SetControlMode(Instance* player, int32_t mode);
// The rate limit of mode 12 (0 at start).
extern float g_playerMaxTimedTurnRate;
void PLAYER_SetMaxTimedTurnRate(float rate);
// The turn target of mode 9, wrapped to [0, 2π).
void PLAYER_SetTurnTargetHeading(float angle);
// The quadrant code of a stick angle relative to her heading.
uint32_t PLAYER_StickQuadrantMessage(float angle);
