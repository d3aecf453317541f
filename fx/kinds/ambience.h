#pragma once
#include <cstdint>

#include "fx/effect_primitives.h"

struct ObjectData;

// Ambience levels (kind 136): a full-screen settings record, or a screen
// tint, faded in, held and faded out around an instance. Times are kept in
// 1/256 frame; the clock in 1/4096 frame.

struct AmbienceLevel : EffectPrimitive {
    int32_t fadeInEnd = 0;
    int32_t fadeOutStart = -1;  // -1: held until ended
    int32_t fadeOutEnd = 0;
    int32_t clock = 0;
    uint32_t colour = 0;
    uint32_t recordId = 0;  // 0: a tint of colour
    float weightScale = 0.0f;
    int16_t radius = 0;          // 0: everywhere
    float listenerBlend = 0.0f;  // 0 the camera, 1 the player

    bool BeginFadeOut() override;
    void Draw(const Matrix* view) override;
};

// Effect command 16: a level from block 5's row; null without effect data,
// for a row past the block, or at birth for a row without its birth flag.
AmbienceLevel* FX_StartAmbienceLevel(Instance* instance, ObjectData* object, int32_t row, bool birth);
void FX_UpdateAmbienceLevel(EffectPrimitive* level, EffectManager* manager);
// The fade weight of 4096 at the level's clock.
int32_t FX_AmbienceWeight(const AmbienceLevel& level);
// The weight of a setting record's level: the fade weight, and with a radius
// the falloff around the instance at the listener point (0 outside).
float FX_AmbienceSettingWeight(const AmbienceLevel& level);
void FX_ApplyAmbienceLevel(AmbienceLevel* level);
