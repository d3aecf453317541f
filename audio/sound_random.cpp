/*
 * Varies a sound's volume, pitch or other value around a base with at most one random draw, then
 * clamps the result to its range.
 */
#include "audio/sound_random.h"

#include "core/util/random.h"

namespace {

constexpr float kDrawScale = 0.00006103702f;
constexpr float kLowestPitch = -60.0f;
constexpr float kHighestPitch = 59.996f;

float Varied(float base, float spread) {
    return spread != 0.0f ? base + spread * (1.0f - float(RAND_Next()) * kDrawScale) : base;
}

}  // namespace

int32_t SOUND_RandomVolume(int32_t base, int32_t spread) {
    if (spread < 0) spread = -spread;
    // With base 100 and spread 10, a draw of 25 leaves 5 after the modulo and gives 105.
    int32_t volume = spread != 0 ? base + spread - RAND_Next() % (2 * spread) : base;
    return volume < 0 ? 0 : volume > 127 ? 127 : volume;
}

float SOUND_RandomPitch(float base, float spread) {
    const float pitch = Varied(base, spread);
    return pitch < kLowestPitch ? kLowestPitch : pitch > kHighestPitch ? kHighestPitch : pitch;
}

float SOUND_RandomNonNegative(float base, float spread) {
    const float value = Varied(base, spread);
    return value < 0.0f ? 0.0f : value;
}
