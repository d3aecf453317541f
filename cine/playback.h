#pragma once
#include <cstdint>

// A cinematic playback: the handle the tracker holds while one runs. The
// frame asks it whether it is active, in which mode and which unit it shows.
struct Instance;

struct CinePlayback {
    uint8_t active;
    int32_t mode;
    int32_t unitId;

    // Whether the playback places the instance's segments itself; the
    // instance matrices then leave them alone.
    bool DrivesInstance(const Instance* instance) const;
};

// Services the current cinematic playback handle when there is one; called
// by the platform tick.
void CINE_ServicePlayback();
// The playback's per-frame operation.
void CINE_UpdatePlayback(CinePlayback* playback);
