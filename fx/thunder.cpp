// The rain step (thunder claps, splashes on the heroine, new drops) and the
// drawing of snow flakes and rain drops.
#include <cmath>
#include <cstdio>

#include "audio/music_variables.h"
#include "camera/camera.h"
#include "core/files/file_system.h"
#include "core/math/projection.h"
#include "core/math/trig_table.h"
#include "core/util/random.h"
#include "fx/effect_manager.h"
#include "fx/instance_commands.h"
#include "fx/object_effects.h"
#include "fx/record_update.h"
#include "fx/water_effects.h"
#include "fx/weather.h"
#include "fx/weather_internal.h"
#include "render/port/particles.h"
#include "render/port/port_2d.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"
#include "world/units/unit_format.h"

namespace {

constexpr int32_t kMusicWeatherVariable = 2;
constexpr int32_t kThunderStreams = 15;
constexpr int32_t kRoofClearance = 256;
constexpr uint32_t kSplashColour = 0x80101010u;
constexpr uint32_t kSplashEndColour = 0x80000000u;
constexpr int16_t kCameraModeCinematic = 5;

void StartSplash(const Vector& at) {
    EffectRecord* r = FX_AllocEffect();
    if (!r) return;
    const ObjectData* particle = FX_ParticleObject();
    r->position = at;
    r->width = 6.0f;
    r->scale = 1.0f;
    r->height = 0.0f;
    r->colour = r->startColour = kSplashColour;
    r->endColour = kSplashEndColour;
    r->velocity = r->acceleration = Vector(0.0f, 0.0f, 0.0f);
    r->lifetime = 3;
    r->textureFrame = int16_t(particle ? FX_GetModelTextureFrame(particle, 0, 1) : 0);
    r->flags |= FXR_COLOUR_FADE;
    r->colourPhase = 0;
    r->colourStep = 0x1000;
    FX_SlotCallback(r) = FX_UpdateEffectRecord;
    FX_AddRecyclable(&g_effectManager.recyclableList, r);
}

void SplashPlayer(int32_t intensity) {
    Instance* player = g_gameTracker.playerInstance.Get();
    if (g_camera.mode == kCameraModeCinematic || !player) return;
    if (player->fade >= 1.0f || (player->flags & INSTANCE_FLAG_HIDDEN)) return;
    // Under a roof: ground more than a little above her.
    const int32_t above = g_weatherGround(g_weather.playerUnit, player->position);
    if (above != kNoGround && float(above) > player->position.z + float(kRoofClearance)) return;
    for (int32_t n = (intensity + 63) / 64; n > 0; --n) {
        Vector at;
        if (FX_RandomModelSurfacePoint(FX_InstanceModel(player), player, &at)) StartSplash(at);
    }
}

void Thunder(int32_t intensity) {
    WeatherState& w = g_weather;
    FileSystem* fs = FILE_GetFileSystem();
    if (w.thunderTimer > 0 || w.thunderStream || (fs && fs->Busy())) {
        w.thunderTimer -= FX_GetWholeTicks();
        return;
    }
    const float volume = FX_WeatherStreamVolume();
    w.flashPattern = 1 + RAND_Next() % 6;
    w.flashPosition = 0;
    w.thunderTimer = 1068 + FX_WeatherRandom(255) - intensity / 2;
    char name[32];
    std::snprintf(name, sizeof name, FX_PlayerUnitHas(kUnitWindy) ? "ambience\\thndrWnd%.3d" : "ambience\\thndr%.3d",
                  1 + RAND_Next() % kThunderStreams);
    if (FX_PlayThunderStream(name, volume)) FX_StartThunderStream();
}

void SpawnRain(int32_t intensity) {
    WeatherState& w = g_weather;
    int32_t n = intensity / 2 - w.rainCount;
    if (n <= 0) return;
    if (!w.rainBurst && n > (intensity + 31) / 32) n = (intensity + 31) / 32;
    const bool wide = FX_PlayerUnitHas(kUnitWideRain);
    for (; n > 0; --n) {
        Vector at;
        int32_t ground = kNoGround, depth = 0;
        bool found = false;
        for (int attempt = 0; attempt < 2 && !found; ++attempt) {
            const float x = float(FX_WeatherRandom(511)), y = float(FX_WeatherRandom(447));
            depth = wide ? RAND_Next() % 18000 : RAND_Next() % 8192;
            if (w.rainBurst && wide) {
                RAND_Next();
                RAND_Next();
            }
            depth += 1024;
            FX_ScreenToWorld(Vector(x, y, float(depth)), &at);
            ground = g_weatherGround(w.playerUnit, at);
            found = ground != kNoGround && float(ground) < at.z;
        }
        if (!found) continue;
        float fall = float((-14 - FX_WeatherRandom(3)) * 8);
        if (!wide && depth > 4096) fall = fall * float(depth) / 4096.0f;
        if (wide && depth > 8192) fall = fall * float(depth) / 8192.0f;
        WeatherDrop* d = FX_AllocWeatherParticle();
        if (!d) return;
        ++w.rainCount;
        d->x = int16_t(at.x);
        d->y = int16_t(at.y);
        d->z = int16_t(at.z);
        d->speedX = int16_t(w.windX * float(3072 + FX_WeatherRandom(1023)) / 32768.0f);
        d->speedY = int16_t(w.windY * float(3072 + FX_WeatherRandom(1023)) / 32768.0f);
        d->speedZ = int16_t(fall / 2.0f);
        d->groundZ = int16_t(ground);
        d->life = kRainDropLife;
        d->widthMod = d->heightMod = 0;
    }
}

}  // namespace

void FX_UpdateThunder() {
    WeatherState& w = g_weather;
    MUSIC_SetVariable(kMusicWeatherVariable, FX_PlayerUnitHas(kUnitWindy) ? 1 : 0);
    w.rainRamp += int32_t(g_gameTracker.timeMult * 4096.0f);
    if (w.rainRamp > 4096) w.rainRamp = 4096;
    const int32_t intensity = w.rainLevel * w.rainRamp / 4096;
    Thunder(intensity);
    SplashPlayer(intensity);
    SpawnRain(intensity);
    w.rainBurst = false;
}

// --- Drawing -----------------------------------------------------------------------------

namespace {

float SizeFactor(uint8_t mod, int32_t depth, float s) {
    int32_t v = mod > 127 ? 255 - mod : mod;
    if (depth < 1536) v += (1536 - depth) / 16;
    if (v > 128) return s;
    return float(v < 16 ? 16 : v) * s / 128.0f;
}

}  // namespace

int32_t FX_SnowBrightness(const WeatherDrop& d) {
    const int32_t above = d.z - d.groundZ;
    int32_t b = above >= 128 ? 64 : above / 2;
    if (d.life < 2) b = b * d.life / 2;
    if (kSnowFlakeLife - d.life < 8) b = b * (kSnowFlakeLife - d.life) / 8;
    return b;
}

void FX_DrawSnow(const Camera& view) {
    MATH_SetCurrentMatrix(view.worldToScreen);
    const ObjectData* particle = FX_ParticleObject();
    const int32_t texture = particle ? FX_GetModelTextureFrame(particle, 0, 3) : 0;
    const float s0 = view.projectionDistance * 12.0f;
    const float aspectX = view.scaleY != 0.0f ? view.scaleX / view.scaleY : 1.0f;
    int32_t left = g_weather.snowCount;
    for (WeatherDrop& d : g_weather.pool) {
        if (left <= 0) break;
        if (d.life == 0) continue;
        --left;
        Vector p;
        if (d.speedY != 0) {
            p = Vector(float(d.x) / 256.0f - 1.0f, float(d.y) / 224.0f - 1.0f, float(d.z));
        } else {
            const float sway = float(MATH_Cos(d.speedX)) / 128.0f;
            MATH_ProjectPointNormalized(&p, float(d.x) + sway, float(d.y) - sway, float(d.z));
        }
        if (std::fabs(p.x) > 1.1f || std::fabs(p.y) > 1.1f || p.z < 1024.0f || p.z > 12288.0f) {
            d.z = d.groundZ;
            continue;
        }
        const int32_t depth = int32_t(p.z);
        float s = (depth >= 1024 ? s0 / float(depth) : s0 / 1024.0f) + 0.5f;
        if (s > 2.5f) s = 2.5f;
        const float halfW = aspectX * SizeFactor(d.widthMod, depth, s) / 256.0f;
        const float halfH = SizeFactor(d.heightMod, depth, s) / 224.0f;
        const int32_t b = FX_SnowBrightness(d);
        const uint32_t colour = GFX_PortColourOfEffect(0x80000000u | uint32_t(b) * 0x010101u);
        QuadVertex quad[4];
        const float sx[4] = {-1.0f, 1.0f, -1.0f, 1.0f}, sy[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
        for (int k = 0; k < 4; ++k)
            quad[k] = QuadVertex{p.x + sx[k] * halfW, p.y + sy[k] * halfH, p.z, colour, sx[k] > 0 ? 1.0f : 0.0f,
                                 sy[k] > 0 ? 1.0f : 0.0f, {}};
        GFX_DrawQuadList(1, texture, quad, 1);
    }
}

void FX_DrawRain(const Camera& view) {
    MATH_SetCurrentMatrix(view.worldToScreen);
    Matrix toWorld;
    MATH_InvertMatrix(&toWorld, view.worldToView);
    Vector right;
    MATH_TransformDirection(&right, toWorld, Vector(1.0f, 0.0f, 0.0f, 0.0f));
    static constexpr uint32_t kAlpha[3] = {0x08, 0x20, 0x10};
    uint32_t colours[3];
    for (int k = 0; k < 3; ++k) colours[k] = GFX_PortColourOfEffect(kAlpha[k] << 24 | 0x808080u);
    int32_t left = g_weather.rainCount;
    for (const WeatherDrop& d : g_weather.pool) {
        if (left <= 0) break;
        if (d.life == 0) continue;
        --left;
        if (d.speedZ == 0) continue;
        const Vector a(float(d.x), float(d.y), float(d.z));
        const Vector b(a.x + 2.0f * d.speedX, a.y + 2.0f * d.speedY, a.z + 2.0f * d.speedZ);
        const Vector c(b.x + right.x, b.y + right.y, b.z + right.z);
        const Vector* corners[3] = {&a, &b, &c};
        QuadVertex tri[3];
        bool seen = true;
        for (int k = 0; k < 3 && seen; ++k) {
            Vector p;
            seen = MATH_ProjectPointNormalized(&p, corners[k]->x, corners[k]->y, corners[k]->z);
            tri[k] = QuadVertex{p.x, p.y, p.z, colours[k], 0.0f, 0.0f, {}};
        }
        if (seen) GFX_DrawTriangleList(2, 0, tri, 1);
    }
}
