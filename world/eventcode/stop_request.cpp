/*
 * Keeps one flag, so several requests before a take count once.
 */
#include "world/eventcode/stop_request.h"

namespace {
bool s_stopRequested;
}

void EVENT_RequestStop() {
    s_stopRequested = true;
}

bool EVENT_TakeStopRequest() {
    const bool requested = s_stopRequested;
    s_stopRequested = false;
    return requested;
}
