#include "tools/demo/demo_effects.h"

#include <cmath>

#include "tools/render/texture_writer.h"

namespace {

constexpr uint32_t kDotTexture = 120, kSparkTexture = 121, kPuffTexture = 122;
constexpr uint16_t kSpriteSize = 16;

// A white sprite whose alpha falls from the centre by the shape's profile.
TextureDesc Sprite(uint32_t (*alpha)(float dx, float dy)) {
    TextureDesc t;
    t.width = t.height = kSpriteSize;
    t.levels = 1;
    t.texels.resize(4u * kSpriteSize * kSpriteSize);
    for (uint32_t y = 0; y < kSpriteSize; ++y)
        for (uint32_t x = 0; x < kSpriteSize; ++x) {
            const float dx = (float(x) + 0.5f) / kSpriteSize * 2.0f - 1.0f;
            const float dy = (float(y) + 0.5f) / kSpriteSize * 2.0f - 1.0f;
            const uint32_t texel = alpha(dx, dy) << 24 | 0xFFFFFFu;
            for (int k = 0; k < 4; ++k) t.texels[4 * (y * kSpriteSize + x) + uint32_t(k)] = uint8_t(texel >> (8 * k));
        }
    return t;
}

uint32_t Falloff(float d) {
    return d >= 1.0f ? 0u : uint32_t(std::lround(255.0f * (1.0f - d) * (1.0f - d)));
}

}  // namespace

ObjectDesc DEMO_ParticleObject() {
    ObjectDesc particle;
    particle.name = "particle";
    particle.id = kDemoParticleObjectId;
    // Frame 4 is the one trails, ribbons and beams fall back on: the dot
    // again, with the spark as frame 3.
    particle.animatedTextures = {kDotTexture, kSparkTexture, kPuffTexture, kSparkTexture, kDotTexture};
    particle.textures = {
        {kDotTexture, Sprite([](float dx, float dy) { return Falloff(std::sqrt(dx * dx + dy * dy)); })},
        // A spark: a bright core with a thin cross.
        {kSparkTexture, Sprite([](float dx, float dy) {
             const float d = std::sqrt(dx * dx + dy * dy);
             const float cross = std::min(std::fabs(dx), std::fabs(dy));
             return std::max(Falloff(d * 2.0f), cross < 0.12f ? Falloff(d) : 0u);
         })},
        // A puff: soft and wide, with a lumpy edge.
        {kPuffTexture, Sprite([](float dx, float dy) {
             const float d = std::sqrt(dx * dx + dy * dy) * (0.9f + 0.1f * std::sin(5.0f * std::atan2(dy, dx)));
             return Falloff(d) * 3 / 4;
         })},
    };
    return particle;
}

KitEffectData DEMO_LampEffects() {
    KitEffectData d;
    // Smoke: puffs from the lamp's head rise, grow and fade over three keys.
    KitEffectRow smoke;
    smoke.flagsA = 0x01 | 0x04;  // starts at birth, emits when not drawn
    smoke.textureFrame = 2;
    smoke.lifetime = 60;
    smoke.rate = 1;
    smoke.shape = 2;  // a ring around the head
    smoke.radiusMax = 6;
    smoke.emitOffset[2] = 140;
    smoke.velocitySpread[0] = smoke.velocitySpread[1] = 1.0f;
    smoke.velocitySpread[2] = 3.0f;
    smoke.fixedAxes = 1;  // all three fixed: straight up with the drift below
    smoke.velocityJitter[0] = smoke.velocityJitter[1] = 0.6f;
    smoke.acceleration[2] = 0.02f;
    smoke.first = {0x50707070u, 10, 2, 0, 1};
    smoke.middle[0] = {0x38606060u, 24, 4, 1600, 1};
    smoke.last = {0x00505050u, 40, 6, 4096, 1};
    d.rows.push_back(smoke);
    // Sparks: a trickle falling from the head.
    KitEffectRow sparks;
    sparks.flagsA = 0x01 | 0x04;
    sparks.textureFrame = 1;
    sparks.lifetime = 24;
    sparks.rate = -2;  // a quarter of a spark a tick
    sparks.radiusMax = 10;
    sparks.emitOffset[2] = 124;
    sparks.velocitySpread[0] = sparks.velocitySpread[1] = 12.0f;
    sparks.velocitySpread[2] = 4.0f;
    sparks.acceleration[2] = -0.6f;
    sparks.first = {0x80FFE080u, 6, 1, 0, 0};
    sparks.last = {0x00FF6020u, 3, 0, 4096, 0};
    d.rows.push_back(sparks);
    // A dim warm light from the head that lights the floor and walls near
    // the lamp: a bright one washes the hall into one colour.
    KitLightRow light;
    light.birth = 1;
    light.segment = 0;
    light.priority = 2;
    light.rendererByte = 1;
    light.colour[0] = 110;
    light.colour[1] = 80;
    light.colour[2] = 45;
    light.nearRadius = 450;
    d.lights.push_back(light);
    return d;
}

void DEMO_AddLampEffects(ObjectDesc* lamp) {
    lamp->effects = [](SectionBuilder& b) { return FXKIT_PutEffectData(b, DEMO_LampEffects()); };
    lamp->filledRecords.push_back(FXKIT_EffectCommandRecord(5, 0, 0));
    lamp->filledRecords.push_back(FXKIT_EffectCommandRecord(5, 0, 1));
    lamp->filledRecords.push_back(FXKIT_EffectCommandRecord(22, 0, 0));
    lamp->dependencies.push_back(kDemoParticleObjectId);
}
