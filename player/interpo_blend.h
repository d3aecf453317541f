#pragma once
#include <cstdint>

// The player's animation-blend controller, as far as the state machine
// tells it about state changes: until its table of state-pair rows exists it
// keeps what it was last told and how often.
struct InterpoBlend {
    int32_t lastLocal = -2;
    int32_t lastPushed = -2;
    int32_t lastStart = 0;
    int32_t selections = 0;

    // Starts the blend set of the first row for (local, pushed); -1 means the
    // current local state, or the pushed state on top. Answers whether a set
    // other than 0 was chosen: none while there is no table.
    bool SelectSetForState(int32_t localIndex, int32_t pushedIndex, int32_t start);
};

extern InterpoBlend g_interpoBlend;
