#pragma once
#include <cstdint>
#include <string>

struct ObjectDesc;

// Her animations at a turret (taking hold, working it, letting go, turning
// against a limit): her push kit's arm poses, a set of their own, which
// her costume table names under the turret's animation numbers.
void PLAYERKIT_AddTurretAnimations(ObjectDesc* object, int16_t firstAnimId);

// The script that has the heroine man the hall's turret: she runs west and
// then north up the ramp to stand before it on the platform, takes the
// controls (Q), turns it a little, still toward the crate that breaks in
// stages, fires one shot at the crate (G held) and lets go of the controls (Q
// again). It must be done before the hall's level code turns the turret on
// the crate by itself (10 s).

// Frames of 1/30 s from the script's first frame.
struct TurretScriptTimes {
    int32_t west = 0;       // Up with Left: west across the floor
    int32_t north = 0;      // Up with Right: north, up the ramp onto the platform
    int32_t face = 0;       // Down with Right: she turns toward the turret
    int32_t stand = 0;      // every key up
    int32_t man = 0;        // Q tapped: she takes the controls
    int32_t turn = 0;       // Right held briefly: the turret turns a little,
    int32_t turnEnd = 0;    // still aiming at the crate
    int32_t fire = 0;       // G held for one shot
    int32_t fireEnd = 0;
    int32_t leave = 0;      // Q tapped again: she lets go
};
TurretScriptTimes PLAYERKIT_TurretScriptTimes(int32_t firstFrame);
std::string PLAYERKIT_TurretScript(int32_t firstFrame);
// The frame after the script's last key is let go.
int32_t PLAYERKIT_TurretScriptEnd(int32_t firstFrame);
// Written as `turret.input` into a folder.
bool PLAYERKIT_WriteTurretScript(const std::string& folder, int32_t firstFrame, std::string* error);
