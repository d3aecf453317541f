#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "player/player_utility.h"

class TargetRecord;

// The heroine's own heads-up markers over the 3D view: the aim reticle with
// its corner brackets, edge arrows for targets out of view, weak-point
// marks, flash markers on targets just hit or left, the interaction marker
// and the four damage-direction indicators. Icons come from the tuning's
// icon table; at most 24 are queued a frame and drawn in the 512 by 448
// screen.

constexpr int32_t kHudMarkerQueueSize = 24;
constexpr int32_t kHudFlashMarkers = 5;

struct QueuedHudIcon {
    int32_t texture;  // the port's texture slot
    float x, y, width, height;
    uint32_t colour;
};
struct DamageIndicator {
    float timer;
    float left[2], centre[2], right[2];
};
struct HudMarkers {
    int32_t count;
    QueuedHudIcon queue[kHudMarkerQueueSize];
    int32_t textures[53];
    DamageIndicator indicators[4];
    uint16_t markerSize;  // the reticle's marker size, from the table's header
};
extern HudMarkers g_hudMarkers;

struct FlashMarker {
    HandleRef target;
    Vector point;
    uint32_t flags;  // bit 0 in use, bit 1 variant A, bit 2 variant B
    float timeA, timeB;
};
extern FlashMarker g_flashMarkers[kHudFlashMarkers];

// A projected point: x and y relative to the screen's centre, z its depth.
struct ScreenPoint {
    Vector point;
    bool inFront;
    bool inside;
};

void PLAYER_ResetHudMarkers();
void PLAYER_UpdateHudMarkers();
void PLAYER_ResetFlashMarkers();
void PLAYER_QueueHudIcon(const Vector& point, int32_t icon, float widthScale, float heightScale, float xAdjust,
                         float yAdjust, float opacity);
void PLAYER_DrawDamageIndicator(int32_t i);
void PLAYER_ProjectToScreen(ScreenPoint* out, const Vector& world);
void PLAYER_DrawAimMarker(int32_t kind, const TargetRecord* target);
void PLAYER_DrawReticle(const Vector& point, bool variantA, bool variantB, bool marked, float fraction, float fade,
                        const TargetRecord* target);
void PLAYER_AddFlashMarker(TargetRecord* target, bool variantB, bool variantA, float fractionA, float fractionB);
void PLAYER_UpdateFlashMarkers();
// Draws the queued icons.
void PLAYER_DrawQueuedHudIcons();
// The global mark bits the reticle sets for the heads-up display.
extern uint32_t g_playerHudMarks;
