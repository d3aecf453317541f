/*
 * Runs colours, positions, scales and angles through the stacked animation levels. Each Apply
 * method walks from the innermost level, depth - 1, out to level 0, skips entries whose mode is -1
 * and lets Combine multiply, add or replace. The order matters, since a replacing outer level
 * discards what the inner ones produced. Init must come before any other use of a stack.
 */
#include "ui/elements/draw_state.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

float Combine(int16_t mode, float value, float by) {
    switch (mode) {
        case 0:
            return value * by;
        case 1:
            return value + by;
        // Mode -1 would also land here and overwrite the value, so callers have to skip unset
        // entries first.
        default:
            return by;
    }
}

// Track values come from data: a value that is not a number draws as 0.
uint8_t Channel(float value) {
    // The limit comes before the cast because converting a float outside the range of uint8_t is
    // undefined. Fractions are cut off, so 127.9 becomes 127.
    return value > 0.0f ? uint8_t(std::min(value, 255.0f)) : 0;
}

}  // namespace

void DRAWSTATE_EmptyLevel(DrawLevel* level) {
    level->colour = DrawColourEntry{-1, 0, 1.0f, 1.0f, 1.0f, 1.0f};
    level->position = DrawVectorEntry{-1, 0, 0, {0.0f, 0.0f, 0.0f}};
    level->scale = DrawVectorEntry{-1, 0, 0, {1.0f, 1.0f, 1.0f}};
    level->fourth = DrawVectorEntry{-1, 0, 0, {0.0f, 0.0f, 0.0f}};
}

void DrawStateStack::Init() {
    memset(this, 0, sizeof *this);
    // Zeroed memory alone would mean mode 0 with zero values, a level that multiplies everything
    // to nothing.
    for (DrawLevel& level : levels) DRAWSTATE_EmptyLevel(&level);
}

void DrawStateStack::Pop() {
    if (depth <= 0) return;
    --depth;
    DRAWSTATE_EmptyLevel(&levels[depth]);
}

uint32_t DrawStateStack::ApplyColour(uint32_t colour, float alphaFactor, bool useLevels) const {
    if (depth == 0 && alphaFactor == 1.0f) return colour;
    return ApplyColour(uint8_t(colour >> 24), uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour),
                       alphaFactor, useLevels);
}

uint32_t DrawStateStack::ApplyColour(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue, float alphaFactor,
                                     bool useLevels) const {
    float a = alpha, r = red, g = green, b = blue;
    if (useLevels) {
        // With alpha 128, an inner level adding -28 gives 100 and an outer one multiplying by 0.5
        // gives 50; the other order would give 36. The min keeps the index inside the array should
        // depth exceed it.
        for (int32_t i = std::min(depth, kDrawLevels) - 1; i >= 0; --i) {
            const DrawColourEntry& e = levels[i].colour;
            if (e.mode == -1) continue;
            // Alpha stops at 128, its full value, after each set level, while the colours run to
            // 255.
            a = std::clamp(Combine(e.mode, a, e.alpha), 0.0f, 128.0f);
            r = std::clamp(Combine(e.mode, r, e.red), 0.0f, 255.0f);
            g = std::clamp(Combine(e.mode, g, e.green), 0.0f, 255.0f);
            b = std::clamp(Combine(e.mode, b, e.blue), 0.0f, 255.0f);
        }
    }
    return uint32_t(Channel(a * alphaFactor)) << 24 | uint32_t(Channel(r)) << 16 | uint32_t(Channel(g)) << 8 |
           Channel(b);
}

namespace {
// The member pointer selects which entry of each level is used, so position and scale share one
// loop.
void ApplyVector(const DrawStateStack& s, DrawVectorEntry DrawLevel::*entry, float* x, float* y, float* z) {
    for (int32_t i = std::min(s.depth, kDrawLevels) - 1; i >= 0; --i) {
        const DrawVectorEntry& e = s.levels[i].*entry;
        if (e.mode == -1) continue;
        *x = Combine(e.mode, *x, e.values[0]);
        *y = Combine(e.mode, *y, e.values[1]);
        *z = Combine(e.mode, *z, e.values[2]);
    }
}
}  // namespace

void DrawStateStack::ApplyPosition(float* x, float* y, float* z) const {
    ApplyVector(*this, &DrawLevel::position, x, y, z);
}

void DrawStateStack::ApplyScale(float* x, float* y, float* z) const {
    ApplyVector(*this, &DrawLevel::scale, x, y, z);
}

void DrawStateStack::ApplyRotation(float* x, float* y, float* z, bool filtered) const {
    for (int32_t i = std::min(depth, kDrawLevels) - 1; i >= 0; --i) {
        const DrawVectorEntry& e = levels[i].fourth;
        // Entries hold turns and the angles are radians: in mode 1 a value of 0.25 adds about
        // 1.571.
        if (e.mode == -1 || (filtered && !e.byte)) continue;
        *x = Combine(e.mode, *x, e.values[0] * kTwoPi);
        *y = Combine(e.mode, *y, e.values[1] * kTwoPi);
        *z = Combine(e.mode, *z, e.values[2] * kTwoPi);
    }
}

void DrawStateStack::AddBaseOffset(float* x, float* y, float* z) const {
    *x += baseOffset[0];
    *y += baseOffset[1];
    *z += baseOffset[2];
}

void DrawStateStack::AddBaseTurn(float* angle) const {
    *angle += baseTurn;
}
