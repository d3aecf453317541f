#pragma once

#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// A coordinate as the report lines print it, to one decimal: a value that
// rounds to zero prints as 0.0, never -0.0 (a landing a hair under the floor
// reads as on it, as it is).
double PLAYER_ReportFigure(float value);

// What a headless run prints of the heroine's movement: her position and
// heading once a second of game time while she has moved since the last
// line.
void PLAYER_ReportMotion(const Instance* instance);
// Forgets the last line (a new player).
void PLAYER_ResetMotionReport();
// A ground state's stick band changed: "Player band: OLD -> NEW at (X, Y, Z)".
void PLAYER_ReportBand(int32_t from, int32_t to, const Instance* instance);
// An idle variation started: "Player idle: OLD -> NEW at (X, Y, Z)", each
// the variation's place in her idle table, -1 for none and
// kReportIdleApart for one kept apart from the table (the default one).
constexpr int32_t kReportIdleApart = -2;
void PLAYER_ReportIdle(int32_t from, int32_t to, const Instance* instance);
// While she hangs on a rope, once a second of game time from the catch:
// "Player rope: climber at D of L, swing S" (the climber's distance from the
// rope's anchor, the rope's length, her swing angle in radians).
void PLAYER_ReportRope(float climberDistance, float ropeLength, float swingAngle);
// A new hang: its first frame prints at once.
void PLAYER_ResetRopeReport();
// A jump launched at something to grab: "Player jump: kind K target 0xT at
// (X, Y, Z) flight F" (her jump kind, the target's markup kind, where she
// grabs it, the frames she flies).
void PLAYER_ReportJump(int32_t kind, uint32_t targetKind, const Vector& grabPoint, float flightFrames);
// A fall that hurt her: "Player fall: drop D damage N".
void PLAYER_ReportFall(float drop, float damage);
