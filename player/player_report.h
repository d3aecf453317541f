#pragma once

struct Instance;

// What a headless run prints of the heroine's movement: her position and
// heading once a second of game time while she has moved since the last
// line.
void PLAYER_ReportMotion(const Instance* instance);
// Forgets the last line (a new player).
void PLAYER_ResetMotionReport();
