#pragma once
#include <cstdint>

// A stream an animation may pick, one of the candidates of an object's sound
// information: weight, chance in percent, radius and volume, four music
// variables that must all be set (0: no condition), and the stream's name.
struct StreamCandidate {
    int16_t weight;
    int16_t chance;
    int16_t radius;
    int16_t volume;
    uint8_t conditions[4];
    char name[116];
};
static_assert(sizeof(StreamCandidate) == 128);

// Candidate index of the sound information, or null.
const StreamCandidate* SOUND_GetStreamCandidate(const void* soundInfo, int32_t index);
// Until sound information is read, tests give one its candidates (null
// takes them back).
void SOUND_ScriptStreamCandidates(const void* soundInfo, const StreamCandidate* candidates, int32_t count);
