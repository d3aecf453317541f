/*
 * Converts UI coordinates, colours and sizes into the port's quad vertices, and wraps the lookups
 * of frame time, fade levels, texture slots and text slot values. UI_RectQuad builds its corners
 * through UI_Vertex, which also converts the colour.
 */
#include "ui/elements/element_draw.h"

#include <algorithm>

#include "render/port/texture_slots.h"
#include "ui/hud/fade_groups.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"

// Swaps red and blue and keeps alpha and green: 0x80FF4020 becomes 0x802040FF.
uint32_t UI_PortColour(uint32_t c) {
    return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
}

QuadVertex UI_Vertex(const UIPoint& p, float depth, uint32_t colour) {
    // Maps 0..1 to -1..1, so 0.25 becomes -0.5; y is not flipped.
    return QuadVertex{2.0f * p.x - 1.0f, 2.0f * p.y - 1.0f, depth, UI_PortColour(colour), p.u, p.v, {}};
}

void UI_RectQuad(QuadVertex out[4], float left, float top, float right, float bottom, float depth, uint32_t colour,
                 const float texture[4]) {
    out[0] = UI_Vertex({left, top, texture[0], texture[1]}, depth, colour);
    out[1] = UI_Vertex({right, top, texture[2], texture[1]}, depth, colour);
    out[2] = UI_Vertex({left, bottom, texture[0], texture[3]}, depth, colour);
    out[3] = UI_Vertex({right, bottom, texture[2], texture[3]}, depth, colour);
}

float UI_FrameSeconds() {
    return float(g_gameTracker.frameTimeUs) * 0.000001f;
}

float UI_FadeOfGroups(int32_t a, int32_t b) {
    const float level = HUD_GetFadeLevel(a);
    return b != 0 ? std::max(level, HUD_GetFadeLevel(b)) : level;
}

int32_t UI_TextureSlot(uint32_t textureId) {
    return int32_t(GFX_MapTextureId(textureId));
}

float UI_SlotFloat(int32_t slot) {
    const float* value = UI_GetTextSlotValue(slot);
    return value ? *value : 0.0f;
}
