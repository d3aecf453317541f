/*
 * Formats the player's movement as single text lines and hands them to the host's debug output.
 * Position and rope lines are held to one per second of game time by state kept here between
 * calls, which the two reset functions clear for a new player or a new hang. The band, idle, jump
 * and fall lines have no such limit and print as their events are reported. Coordinates go through
 * one rounding helper so that none prints as negative zero.
 */
#include "player/player_report.h"

#include <cmath>
#include <cstdio>

#include "platform/host/host.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

// Returns -0.04 as 0.0, while -0.06 passes unchanged and prints as -0.1.
double PLAYER_ReportFigure(float value) {
    // Anything under half the printed digit rounds to zero, whose sign a
    // reader should not see.
    return fabsf(value) < 0.05f ? 0.0 : double(value);
}

namespace {

constexpr int32_t kReportIntervalMs = 1000;

// The time moves on at each check that falls due, but the position and heading only when a line is
// printed.
struct MotionReport {
    bool started = false;
    int32_t lastTimeMs = 0;
    Vector lastPosition{};
    float lastHeading = 0.0f;
};
MotionReport s_report;

bool s_ropeReported = false;
int32_t s_ropeReportMs = 0;

}  // namespace

void PLAYER_ResetMotionReport() {
    s_report = MotionReport{};
}

void PLAYER_ReportMotion(const Instance* instance) {
    if (!instance) return;
    const int32_t now = g_gameTracker.gameTimeMs;
    if (!s_report.started) {
        // The first call only takes the starting point to compare with, so it prints nothing.
        s_report = MotionReport{true, now, instance->position, instance->rotation.z};
        return;
    }
    if (now - s_report.lastTimeMs < kReportIntervalMs) return;
    const Vector& p = instance->position;
    const bool moved = p.x != s_report.lastPosition.x || p.y != s_report.lastPosition.y ||
                       p.z != s_report.lastPosition.z || instance->rotation.z != s_report.lastHeading;
    // Set before the movement test, so standing still also uses up the interval: a move just after
    // a check is reported at the next one, up to a second later.
    s_report.lastTimeMs = now;
    if (!moved) return;
    s_report.lastPosition = p;
    s_report.lastHeading = instance->rotation.z;
    char line[128];
    snprintf(line, sizeof line, "Player at: (%.1f, %.1f, %.1f) heading %.3f\n", PLAYER_ReportFigure(p.x),
             PLAYER_ReportFigure(p.y), PLAYER_ReportFigure(p.z), double(instance->rotation.z));
    HOST_DebugOutput(line);
}

void PLAYER_ReportBand(int32_t from, int32_t to, const Instance* instance) {
    if (!instance || from == to) return;
    const Vector& p = instance->position;
    char line[128];
    snprintf(line, sizeof line, "Player band: %d -> %d at (%.1f, %.1f, %.1f)\n", int(from), int(to),
             PLAYER_ReportFigure(p.x), PLAYER_ReportFigure(p.y), PLAYER_ReportFigure(p.z));
    HOST_DebugOutput(line);
}

void PLAYER_ReportIdle(int32_t from, int32_t to, const Instance* instance) {
    if (!instance) return;
    auto name = [](int32_t n, char* out, size_t size) {
        // Only kReportIdleApart becomes a word; -1 for none is printed as the number.
        if (n == kReportIdleApart)
            snprintf(out, size, "default");
        else
            snprintf(out, size, "%d", int(n));
    };
    // Sixteen bytes hold the longest 32-bit number, 11 characters with its sign, and the
    // terminator.
    char old[16], now[16];
    name(from, old, sizeof old);
    name(to, now, sizeof now);
    const Vector& p = instance->position;
    char line[128];
    snprintf(line, sizeof line, "Player idle: %s -> %s at (%.1f, %.1f, %.1f)\n", old, now, PLAYER_ReportFigure(p.x),
             PLAYER_ReportFigure(p.y), PLAYER_ReportFigure(p.z));
    HOST_DebugOutput(line);
}

void PLAYER_ResetRopeReport() {
    // Clearing the flag is enough: the old time is not looked at until a line has been printed
    // again.
    s_ropeReported = false;
}

void PLAYER_ReportRope(float climberDistance, float ropeLength, float swingAngle) {
    const int32_t now = g_gameTracker.gameTimeMs;
    // The flag is tested first, so the first call after a reset prints whatever the clock says.
    if (s_ropeReported && now - s_ropeReportMs < kReportIntervalMs) return;
    s_ropeReported = true;
    s_ropeReportMs = now;
    char line[128];
    snprintf(line, sizeof line, "Player rope: climber at %.0f of %.0f, swing %.2f\n", double(climberDistance),
             double(ropeLength), double(swingAngle));
    HOST_DebugOutput(line);
}

void PLAYER_ReportJump(int32_t kind, uint32_t targetKind, const Vector& grabPoint, float flightFrames) {
    // A line too long for the buffer would be cut by snprintf, not written past the end, but it
    // would lose its line break.
    char line[160];
    snprintf(line, sizeof line, "Player jump: kind %d target 0x%x at (%.1f, %.1f, %.1f) flight %.1f\n", int(kind),
             unsigned(targetKind), PLAYER_ReportFigure(grabPoint.x), PLAYER_ReportFigure(grabPoint.y),
             PLAYER_ReportFigure(grabPoint.z), double(flightFrames));
    HOST_DebugOutput(line);
}

// Prints on each call, so the caller decides which falls are worth a line.
void PLAYER_ReportFall(float drop, float damage) {
    char line[128];
    snprintf(line, sizeof line, "Player fall: drop %.0f damage %.1f\n", double(drop), double(damage));
    HOST_DebugOutput(line);
}
