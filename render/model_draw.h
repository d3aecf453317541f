#pragma once
#include <cstdint>

struct Instance;

// The model draw of instances: the renderer draws an instance's current
// drawn model with its segment matrices and lighting. Until the model
// renderer exists each draw is kept in the frame's list with what it was
// given, so tests compare what was drawn, in which order, with which fade
// and flags.

// fade is in 1/4096 (0 opaque, 4096 invisible); code 0 draws the normal
// copy, a mirror code the copy mirrored about the instance's ground point
// height. The last four arguments are always 0.
void GFX_DrawInstanceModel(Instance* instance, int32_t code, float depth, int32_t fade, uint32_t flags, int32_t a,
                           int32_t b, int32_t c, int32_t d);
// Advances the texture animations named by a model's two words; once per
// frame for each drawn instance.
void GFX_AnimateTextures(uint32_t first, uint32_t second);

// The renderer's flag word; bits 0x18000 keep the player's mirrored copy
// from being drawn. 0 until the renderer sets its switches.
constexpr uint32_t kRenderNoPlayerReflection = 0x18000;
uint32_t GFX_GetRenderFlags();
void GFX_SetRenderFlags(uint32_t flags);

// One kept draw, with the instance's draw state, marked-draw bit and tint as
// they were during the call.
struct RecordedModelDraw {
    Instance* instance;
    int32_t code;
    float depth;
    int32_t fade;
    uint32_t flags;
    uint8_t drawState;
    bool marked;
    uint8_t tint[3];
};
struct RecordedTextureAnim {
    uint32_t first;
    uint32_t second;
};
constexpr int32_t kRecordedDrawCapacity = 1024;
// What the frame drew so far, in call order; draws past the capacity are
// dropped. The port forgets both at the end of the frame.
int32_t GFX_GetModelDrawCount();
const RecordedModelDraw* GFX_GetModelDraw(int32_t index);
int32_t GFX_GetTextureAnimCount();
const RecordedTextureAnim* GFX_GetTextureAnim(int32_t index);
void GFX_ClearModelDraws();
