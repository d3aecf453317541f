#pragma once
#include <cstdint>

struct UnitScreenWarp;

// The two full-screen overlays of the effects drawing. The distortion
// overlay lays a 51 by 44 grid over the screen whose texture coordinates
// wobble with moving sine waves over a copy of the picture: a shimmer in air,
// a stronger wobble under water, each set from the player's unit. The tint
// is one full-screen quad of one colour.

struct ScreenWarpState {
    uint8_t enable;  // on from FX_Init; 2 while the set in use is in front of everything
    float phases[4];
};
extern ScreenWarpState g_screenWarp;

// Set-up with the effects manager: on, phases at 0.
void FX_InitScreenDistortion();
// Pass 0 and pass 1 of the frame's effects drawing.
void FX_DrawScreenDistortion(int32_t pass);
// The same from given settings (null: nothing) with the camera above or
// under water.
void FX_DrawUnitScreenWarp(const UnitScreenWarp* warp, bool underWater, int32_t pass);
// Blend selector 1 blends by alpha, others add; the quad keys at depth + 1000.
void FX_DrawScreenTint(int32_t selector, uint32_t colour, float depth);

// Whether the picture can be copied for the set of that slot (the device
// renders into textures and the port keeps that copy); otherwise the simple
// form is drawn. Tests may put their answer here.
extern bool (*g_screenWarpCanCopy)(int32_t slot);
