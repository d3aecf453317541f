#pragma once
#include <cstdint>

// The ids of the global states that other tables name by variable rather
// than by number: each holds the number its class is registered under.
// Until the global classes register, they hold those numbers from the start.
extern int32_t g_playerStateClimbRangeId;     // 64, the first global id
extern int32_t g_playerStateHeightLimitsId;   // 92
extern int32_t g_playerStateMarkupMoveBId;    // 85
extern int32_t g_playerStateHangGrabId;       // 69
