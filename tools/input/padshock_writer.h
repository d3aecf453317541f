#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Builds the force-feedback effect library "padshocklib.tfb": the header,
// the directory sorted by effect name without regard to case, then each
// effect with its tracks.

struct PadShockWriterPoint {
    float time;
    float value;
};

struct PadShockWriterTrack {
    uint32_t type = 1;  // 1 linear, 2 step
    float offset = 0.0f;
    float scale = 1.0f;
    std::vector<PadShockWriterPoint> points;
};

struct PadShockWriterEffect {
    std::string name;  // at most 63 bytes
    bool loop = false;
    float loopStart = 0.0f;
    float loopEnd = 0.0f;
    std::vector<PadShockWriterTrack> tracks;
};

// False with a reason for a name that does not fit or two effects of one name.
bool PADSHOCK_WriteLibrary(const std::vector<PadShockWriterEffect>& effects, std::vector<uint8_t>* bytes,
                           std::string* error);
