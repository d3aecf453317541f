#pragma once
#include <cstdint>

// A cinematic playback: the handle the tracker holds while one runs. The
// frame asks it whether it is active, in which mode and which unit it shows;
// the level services ask its clock and may stop its stream.
struct Instance;
struct MultiplexStream;

struct CinePlayback {
    uint8_t active;
    int32_t mode;
    int32_t unitId;
    float time;   // frames
    float start;  // frames
    MultiplexStream* stream;  // or null

    // Whether the playback places the instance's segments itself; the
    // instance matrices then leave them alone.
    bool DrivesInstance(const Instance* instance) const;
};

// Services the current cinematic playback handle when there is one; called
// by the platform tick.
void CINE_ServicePlayback();
// The playback's per-frame operation.
void CINE_UpdatePlayback(CinePlayback* playback);
// The tracker's playback plays; its time and start in frames (2147483648
// and -2147483648 without one).
bool CINE_IsCurrentPlaybackPlaying();
float CINE_GetPlaybackTime();
float CINE_GetPlaybackStart();
