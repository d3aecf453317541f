#pragma once
#include <cstdint>

// Where a frame's time goes, by subsystem: the update order's calls are
// bracketed by share scopes, and while a profile is installed the time
// between two scope changes goes to the share that was current. Each moment
// of the frame goes to exactly one share (a nested scope takes its time out
// of the enclosing one), so the shares add up to the frame. Off (one load
// and one branch per scope) unless a measurement installs a profile; the
// game never does.
enum FrameShare : uint8_t {
    FRAMESHARE_OTHER,      // input, level code, interface, timing, file pump
    FRAMESHARE_PLAYER,     // the heroine's pre-update, process and post-move
    FRAMESHARE_AI,         // the AI's frame hooks, perception, enemies' process and post-move
    FRAMESHARE_PHYSICS,    // the world step and bodies moving their instances
    FRAMESHARE_INSTANCES,  // other instances' passes: process, matrices, probes, lights, animation
    FRAMESHARE_CAMERA,
    FRAMESHARE_EFFECTS,
    FRAMESHARE_DRAW,       // the draw: visibility, drawing lists, the device's calls
    FRAMESHARE_SOUND,
    FRAMESHARE_COUNT,
};

struct FrameProfile {
    uint64_t nanoseconds[FRAMESHARE_COUNT] = {};
    FrameShare current = FRAMESHARE_OTHER;
    uint64_t since = 0;  // when `current` last took over
};

// The profile being filled, or null (the default): nothing is measured.
extern FrameProfile* g_frameProfile;

// Starts filling `profile` (null stops); its time counts from now.
void PROFILE_Install(FrameProfile* profile);
// Hands the time from now on to `share`; answers the share that had it.
FrameShare PROFILE_Switch(FrameShare share);
// Brings the current share's count up to now.
void PROFILE_Flush();

// Gives its lifetime to a share, then hands back to the one before.
class FrameShareScope {
public:
    explicit FrameShareScope(FrameShare share) {
        if (g_frameProfile) {
            m_active = true;
            m_previous = PROFILE_Switch(share);
        }
    }
    ~FrameShareScope() {
        if (m_active && g_frameProfile) PROFILE_Switch(m_previous);
    }
    FrameShareScope(const FrameShareScope&) = delete;
    FrameShareScope& operator=(const FrameShareScope&) = delete;

private:
    bool m_active = false;
    FrameShare m_previous = FRAMESHARE_OTHER;
};
