#pragma once
#include <cstdint>

// The save system's message state: two words the menu actions set when the
// player answers a save message (the first by the message's pop, the second
// by its accept) and the save screens read.
struct SaveMessageFlags {
    int32_t first;
    int32_t second;
};
extern SaveMessageFlags g_saveMessageFlags;
