/*
 * Moves instance fades in a straight line from the current value to a target. Starting a fade
 * works out a speed per frame, and each update adds that speed times the frame's time multiplier
 * until the target is reached. A plain fade is also copied to the direct children, a mask fade is
 * not.
 */
#include "world/instance/instance_fades.h"

#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

constexpr uint8_t kMaskFadeMode = 0x80;

}  // namespace

void INSTANCE_StartFade(Instance* instance) {
    // Prevents a division by zero below. From 0, a raw target of 2048 over 10 frames gives target
    // 0.5 and speed 0.05.
    if (instance->fadeFrames == 0) instance->fadeFrames = 1;
    instance->flags &= ~INSTANCE_FLAG_HIDDEN;
    instance->flags |= INSTANCE_FLAG_FADING;
    instance->fadeMode = 0;
    instance->fadeTarget = float(instance->fadeTargetRaw) / 4096.0f;
    instance->fadeSpeed = (instance->fadeTarget - instance->fade) / float(instance->fadeFrames);
}

void INSTANCE_SetFadeNow(Instance* instance, float value) {
    instance->fade = instance->fadeTarget = value;
    INSTANCE_UpdateFade(instance);
}

void INSTANCE_UpdateFade(Instance* instance) {
    if (instance->drawState != 0) return;
    if ((instance->flags & INSTANCE_FLAG_HIDDEN) && instance != g_gameTracker.playerInstance) {
        instance->flags &= ~INSTANCE_FLAG_FADING;
        instance->fadeTarget = 1.0f;
        instance->fadeSpeed = 0.0f;
        instance->fade = 0.0f;
        return;
    }
    const bool mask = instance->fadeMode & kMaskFadeMode;
    const float step = g_gameTracker.timeMult * instance->fadeSpeed;
    float value = (mask ? instance->maskFade : instance->fade) + step;
    // The sign of the step tells from which side the target is crossed; zero speed ends at once.
    const bool ends = (step < 0.0f && value <= instance->fadeTarget) || (step > 0.0f && value >= instance->fadeTarget) ||
                      instance->fadeSpeed == 0.0f;
    if (ends) {
        if (mask) {
            // Mode 0x83 sets bit 3, and only when the value has reached 1.
            if (value >= 1.0f) instance->filterMask2 |= 1u << ((instance->fadeMode - kMaskFadeMode) & 31);
            value = 0.0f;
            instance->fadeMode = 0;
        } else {
            value = instance->fadeTarget;
        }
        instance->flags &= ~INSTANCE_FLAG_FADING;
    }
    if (mask) {
        instance->maskFade = value;
        return;
    }
    instance->fade = value;
    for (Instance* child = instance->firstChild; child; child = child->nextSibling) child->fade = value;
}

float INSTANCE_GetFade(const Instance* instance) {
    return instance->fade;
}
