/*
 * Prints debug lines about the ground under the player and the pushes from walls, leaving out
 * repeats. Both report functions compare the new state with s_world, which PLAYER_ResetWorldReport
 * returns to its defaults so that the next ground report prints again.
 */
#include "player/world/world_report.h"

#include <cmath>
#include <cstdio>

#include "platform/host/host.h"
#include "player/player_report.h"

namespace {

constexpr float kHeightStep = 8.0f;

struct WorldReport {
    // Lets the first report through even when its kind and height match the defaults.
    bool groundSeen = false;
    PlayerGroundKind kind = PlayerGroundKind::None;
    float height = 0.0f;
    bool pushing = false;
};
WorldReport s_world;

}  // namespace

const char* PLAYER_GroundKindName(PlayerGroundKind kind) {
    switch (kind) {
        case PlayerGroundKind::Plain:
            return "plain";
        case PlayerGroundKind::Steep:
            return "steep";
        case PlayerGroundKind::Pressed:
            return "pressed";
        case PlayerGroundKind::Below:
            return "below";
        case PlayerGroundKind::None:
            break;
    }
    return "none";
}

void PLAYER_ReportGround(PlayerGroundKind kind, const Vector& position) {
    // The height is compared with the last printed line, not the last call, so slow drift adds up:
    // after a line at 100, heights 103 and 106 stay silent and 108 prints.
    if (s_world.groundSeen && kind == s_world.kind && fabsf(position.z - s_world.height) < kHeightStep) return;
    s_world.groundSeen = true;
    s_world.kind = kind;
    s_world.height = position.z;
    char line[128];
    snprintf(line, sizeof line, "Player ground: %s at (%.1f, %.1f, %.1f)\n", PLAYER_GroundKindName(kind),
             PLAYER_ReportFigure(position.x), PLAYER_ReportFigure(position.y), PLAYER_ReportFigure(position.z));
    HOST_DebugOutput(line);
}

void PLAYER_ReportWallPush(const Vector& push, const Vector& position) {
    // Only the horizontal part counts; a push along z alone ends a run.
    const bool pushing = push.x != 0.0f || push.y != 0.0f;
    const bool first = pushing && !s_world.pushing;
    s_world.pushing = pushing;
    if (!first) return;
    char line[160];
    snprintf(line, sizeof line, "Player wall: pushed (%.1f, %.1f) at (%.1f, %.1f, %.1f)\n", double(push.x),
             double(push.y), PLAYER_ReportFigure(position.x), PLAYER_ReportFigure(position.y),
             PLAYER_ReportFigure(position.z));
    HOST_DebugOutput(line);
}

void PLAYER_ResetWorldReport() {
    s_world = WorldReport{};
}
