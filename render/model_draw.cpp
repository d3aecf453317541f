/*
 * Records each model draw and texture animation as it is called instead of rendering it. Two fixed
 * logs fill in call order until GFX_ClearModelDraws empties them, and the getters read them back
 * by index; the render flag word is kept apart from both.
 */
#include "render/model_draw.h"

#include <cstring>

#include "render/call_log.h"
#include "world/instance/instance.h"

namespace {

constinit CallLog<RecordedModelDraw, kRecordedDrawCapacity> s_draws;
constinit CallLog<RecordedTextureAnim, kRecordedDrawCapacity> s_anims;
uint32_t s_renderFlags;

}  // namespace

void GFX_DrawInstanceModel(Instance* instance, int32_t code, float depth, int32_t fade, uint32_t flags, int32_t,
                           int32_t, int32_t, int32_t) {
    RecordedModelDraw* draw = s_draws.Add();
    if (!draw) return;
    *draw = {instance, code, depth, fade, flags, instance->drawState,
             (instance->flags2 & INSTANCE_FLAG2_MARKED_DRAW) != 0, {}};
    // The tint is an array, so it is copied here; the list above only zeroes it.
    memcpy(draw->tint, instance->tint, sizeof draw->tint);
}

void GFX_AnimateTextures(uint32_t first, uint32_t second) {
    if (RecordedTextureAnim* anim = s_anims.Add()) *anim = {first, second};
}

int32_t GFX_GetModelDrawCount() {
    return s_draws.Count();
}

const RecordedModelDraw* GFX_GetModelDraw(int32_t index) {
    return s_draws.At(index);
}

int32_t GFX_GetTextureAnimCount() {
    return s_anims.Count();
}

const RecordedTextureAnim* GFX_GetTextureAnim(int32_t index) {
    return s_anims.At(index);
}

// Leaves the render flags as they are.
void GFX_ClearModelDraws() {
    s_draws.Clear();
    s_anims.Clear();
}

uint32_t GFX_GetRenderFlags() {
    return s_renderFlags;
}

void GFX_SetRenderFlags(uint32_t flags) {
    s_renderFlags = flags;
}
