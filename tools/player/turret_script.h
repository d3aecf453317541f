#pragma once
#include <cstdint>
#include <string>

// The script that has the heroine man the hall's turret: she runs west and
// then north to stand before it, takes the controls (Q), turns it toward
// the crate that breaks in stages, fires (G held) until the crate has
// broken, and leaves the controls (Q again).

// Frames of 1/30 s from the script's first frame.
struct TurretScriptTimes {
    int32_t west = 0;       // Up with Left: west
    int32_t north = 0;      // Up with Right: north, up the ramp onto the platform
    int32_t alongWall = 0;  // Up with Left again: west along the north wall
    int32_t face = 0;       // Down with Left: she turns toward the turret
    int32_t stand = 0;      // every key up
    int32_t man = 0;        // Q tapped
    int32_t turn = 0;       // the stick held to one side
    int32_t turnEnd = 0;
    int32_t fire = 0;       // G held
    int32_t fireEnd = 0;
    int32_t leave = 0;      // Q tapped again
};
TurretScriptTimes PLAYERKIT_TurretScriptTimes(int32_t firstFrame);
std::string PLAYERKIT_TurretScript(int32_t firstFrame);
// The frame after the script's last key is let go.
int32_t PLAYERKIT_TurretScriptEnd(int32_t firstFrame);
// Written as `turret.input` into a folder.
bool PLAYERKIT_WriteTurretScript(const std::string& folder, int32_t firstFrame, std::string* error);
