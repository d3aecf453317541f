#pragma once
#include <cstdint>

#include "render/port/port_2d.h"

struct DrawStateStack;
struct UIElement;

// Drawing helpers the textured elements share: screen fractions, quads of
// the port, the frame's duration and the fade groups.

constexpr float kUIScreenWidth = 512.0f;
constexpr float kUIScreenHeight = 448.0f;

// Quad list modes: opaque, blended, and the bars' blended batch.
constexpr uint32_t kUIQuadOpaque = 3072;
constexpr uint32_t kUIQuadBlended = 3074;
constexpr uint32_t kUIQuadBar = 1026;

// A size given in pixels when above 1.4, else already a fraction.
inline float UI_SizeFraction(float value, float pixels) {
    return value > 1.4f ? value / pixels : value;
}

// Opaque when the alpha byte is exactly 0x80.
inline uint32_t UI_QuadModeFor(uint32_t colour) {
    return (colour >> 24) == 0x80 ? kUIQuadOpaque : kUIQuadBlended;
}

// A UI colour (0xAARRGGBB) as the port's vertex colour (red in the low
// byte).
uint32_t UI_PortColour(uint32_t colour);

// One screen point of a quad or triangle, in fractions of the screen.
struct UIPoint {
    float x, y;
    float u, v;
};
QuadVertex UI_Vertex(const UIPoint& p, float depth, uint32_t colour);
// The rectangle's quad (corners top-left, top-right, bottom-left,
// bottom-right) with its texture rectangle.
void UI_RectQuad(QuadVertex out[4], float left, float top, float right, float bottom, float depth, uint32_t colour,
                 const float texture[4]);

// The frame's duration in seconds: the tracker's microsecond count.
float UI_FrameSeconds();
// The fade level of group A, or the larger of A's and B's when B is not 0.
float UI_FadeOfGroups(int32_t a, int32_t b);
// The port's slot of a texture id of loaded texture data; 0 (untextured)
// for ids no slot holds.
int32_t UI_TextureSlot(uint32_t textureId);
// The float a text element published in the slot; 0 when it holds none.
float UI_SlotFloat(int32_t slot);
