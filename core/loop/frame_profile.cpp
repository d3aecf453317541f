/*
 * Charges the time since the last switch to the share that was current, whenever the share changes
 * or a flush asks.
 */
#include "core/loop/frame_profile.h"

#include "platform/host/host.h"

FrameProfile* g_frameProfile;

void PROFILE_Install(FrameProfile* profile) {
    g_frameProfile = profile;
    if (profile) {
        profile->current = FRAMESHARE_OTHER;
        profile->since = HOST_MonotonicNanoseconds();
    }
}

// Needs an installed profile; PROFILE_Flush and FrameShareScope test for null before they call.
FrameShare PROFILE_Switch(FrameShare share) {
    FrameProfile* p = g_frameProfile;
    const uint64_t now = HOST_MonotonicNanoseconds();
    const FrameShare previous = p->current;
    p->nanoseconds[previous] += now - p->since;
    p->current = share;
    p->since = now;
    return previous;
}

void PROFILE_Flush() {
    if (g_frameProfile) PROFILE_Switch(g_frameProfile->current);
}
