#include "render/model_draw.h"

#include <cstring>

#include "world/instance/instance.h"

namespace {

RecordedModelDraw s_draws[kRecordedDrawCapacity];
int32_t s_drawCount;
RecordedTextureAnim s_anims[kRecordedDrawCapacity];
int32_t s_animCount;
uint32_t s_renderFlags;

}  // namespace

void GFX_DrawInstanceModel(Instance* instance, int32_t code, float depth, int32_t fade, uint32_t flags, int32_t,
                           int32_t, int32_t, int32_t) {
    if (s_drawCount == kRecordedDrawCapacity) return;
    RecordedModelDraw& draw = s_draws[s_drawCount++];
    draw = {instance, code, depth, fade, flags, instance->drawState,
            (instance->flags2 & INSTANCE_FLAG2_MARKED_DRAW) != 0, {}};
    memcpy(draw.tint, instance->tint, sizeof draw.tint);
}

void GFX_AnimateTextures(uint32_t first, uint32_t second) {
    if (s_animCount < kRecordedDrawCapacity) s_anims[s_animCount++] = {first, second};
}

int32_t GFX_GetModelDrawCount() {
    return s_drawCount;
}

const RecordedModelDraw* GFX_GetModelDraw(int32_t index) {
    return index >= 0 && index < s_drawCount ? &s_draws[index] : nullptr;
}

int32_t GFX_GetTextureAnimCount() {
    return s_animCount;
}

const RecordedTextureAnim* GFX_GetTextureAnim(int32_t index) {
    return index >= 0 && index < s_animCount ? &s_anims[index] : nullptr;
}

void GFX_ClearModelDraws() {
    s_drawCount = 0;
    s_animCount = 0;
}

uint32_t GFX_GetRenderFlags() {
    return s_renderFlags;
}

void GFX_SetRenderFlags(uint32_t flags) {
    s_renderFlags = flags;
}
