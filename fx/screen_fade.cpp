/*
 * Hands the fade to the renderer, with 0 as third argument.
 */
#include "fx/screen_fade.h"

#include "render/screen_fade.h"

void FX_StartScreenFade(int32_t percent, int32_t frames) {
    GFX_StartFade(percent, frames, 0);
}
