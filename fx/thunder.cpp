// The rain step (thunder claps, splashes on the heroine, new drops) and the
// drawing of snow flakes and rain drops.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/music_variables.h"
#include "camera/camera.h"
#include "core/files/file_system.h"
#include "core/math/projection.h"
#include "core/math/projection_batch.h"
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
        WeatherDrop drop{};
        if (!FX_PlaceWeatherDrop(&drop, at, ground)) continue;
        WeatherDrop* d = FX_AllocWeatherParticle();
        if (!d) return;
        ++w.rainCount;
        *d = drop;
        d->speedX = int16_t(w.windX * float(3072 + FX_WeatherRandom(1023)) / 32768.0f);
        d->speedY = int16_t(w.windY * float(3072 + FX_WeatherRandom(1023)) / 32768.0f);
        d->speedZ = int16_t(fall / 2.0f);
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

// The frame's flakes or drops, drawn a band of depth at a time. One list per
// particle cost the port more than everything else the weather does; one
// list per band keeps that to a few a frame, while the other see-through
// effects of the overlay list still sort among the weather to within a band.
// Inside a band the particles go back to front, the order a list each would
// have been drawn in, and the band's list is keyed by its farthest member
// (its first vertex) as a list of one would have been.
constexpr float kWeatherBandDepth = 2048.0f;

class WeatherBands {
public:
    // Orders `count` particles by their keys (the depths of their first
    // corners), far to near; `exact`: inside the bands too, else only the
    // bands (for blending where the order among the particles does not show).
    void Order(int corners, const float* keys, int count, bool exact) {
        m_corners = corners;
        m_count = count;
        if (count > 0) Sort(keys, exact);
    }
    int Count() const { return m_count; }
    // The particle that goes i-th, and where its corners go.
    int Particle(int i) const { return int(uint32_t(m_sort[i])); }
    QuadVertex* Corners(int i) { return m_vertices + i * m_corners; }
    // The lists, once every particle's corners are written.
    void Draw(uint32_t flags, int32_t slot) {
        int first = 0;
        float bandEnd = 0.0f;
        for (int i = 0; i < m_count; ++i) {
            const float depth = m_vertices[i * m_corners].z;
            if (i == 0) bandEnd = depth - kWeatherBandDepth;
            if (depth > bandEnd) continue;
            Emit(flags, slot, first, i);
            first = i;
            bandEnd = depth - kWeatherBandDepth;
        }
        Emit(flags, slot, first, m_count);
        m_count = 0;
    }

private:
    void Emit(uint32_t flags, int32_t slot, int first, int end) {
        if (end <= first) return;
        if (m_corners == 4)
            GFX_DrawQuadList(flags, slot, &m_vertices[first * 4], end - first);
        else
            GFX_DrawTriangleList(flags, slot, &m_vertices[first * 3], end - first);
    }

    // m_sort := (inverted key bits, index), ascending (ties: first given
    // first). Keys are positive, so their bits order as the floats do. A
    // counting pass by coarse depth leaves only neighbours out of order,
    // which the insertion pass then sets right in about one step each: a
    // general sort of 512 keys cost more than all the drawing.
    void Sort(const float* keys, bool exact) {
        float nearest = keys[0], farthest = nearest;
        for (int i = 1; i < m_count; ++i) {
            nearest = keys[i] < nearest ? keys[i] : nearest;
            farthest = keys[i] > farthest ? keys[i] : farthest;
        }
        const float perBucket = kLastBucket / (farthest - nearest > 1.0f ? farthest - nearest : 1.0f);
        uint32_t start[kOrderBuckets + 1] = {};
        for (int i = 0; i < m_count; ++i) {
            const float bucket = (farthest - keys[i]) * perBucket;  // NaN from a broken view: bucket 0
            m_bucket[i] = bucket > 0.0f ? uint16_t(bucket < kLastBucket ? bucket : kLastBucket) : 0;
            ++start[m_bucket[i] + 1];
        }
        for (int b = 0; b < kOrderBuckets; ++b) start[b + 1] += start[b];
        for (int i = 0; i < m_count; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &keys[i], sizeof bits);
            m_sort[start[m_bucket[i]]++] = uint64_t(~bits) << 32 | uint32_t(i);
        }
        for (int i = 1; i < m_count && exact; ++i) {
            const uint64_t v = m_sort[i];
            int j = i;
            for (; j > 0 && m_sort[j - 1] > v; --j) m_sort[j] = m_sort[j - 1];
            m_sort[j] = v;
        }
    }

    static constexpr int kOrderBuckets = 512;
    static constexpr float kLastBucket = float(kOrderBuckets - 1);
    int m_corners = 4;
    int m_count = 0;
    uint16_t m_bucket[kWeatherPoolSize];
    uint64_t m_sort[kWeatherPoolSize];
    QuadVertex m_vertices[kWeatherPoolSize * 4];
};

WeatherBands s_weatherBands;

}  // namespace

int32_t FX_SnowBrightness(const WeatherDrop& d) {
    const int32_t above = d.z - d.groundZ;
    int32_t b = above >= 128 ? 64 : above / 2;
    if (d.life < 2) b = b * d.life / 2;
    if (kSnowFlakeLife - d.life < 8) b = b * (kSnowFlakeLife - d.life) / 8;
    return b;
}

// The frame's particle corners, projected together, and what each drawn
// particle needs.
struct WeatherCorners {
    float x[kWeatherPoolSize * 3], y[kWeatherPoolSize * 3], z[kWeatherPoolSize * 3];
    float sx[kWeatherPoolSize * 3], sy[kWeatherPoolSize * 3], sz[kWeatherPoolSize * 3];
    bool seen[kWeatherPoolSize * 3];
    WeatherDrop* drop[kWeatherPoolSize];
    int32_t count = 0;  // points
    // Drawn particles: key (depth), first corner, half extents and colour.
    float key[kWeatherPoolSize];
    int32_t first[kWeatherPoolSize];
    Vector centre[kWeatherPoolSize];
    float halfW[kWeatherPoolSize], halfH[kWeatherPoolSize];
    uint32_t colour[kWeatherPoolSize];

    void Add(float px, float py, float pz) {
        x[count] = px;
        y[count] = py;
        z[count] = pz;
        ++count;
    }
    void Project() { MATH_ProjectPointsNormalized(x, y, z, count, sx, sy, sz, seen); }
};

WeatherCorners s_weatherCorners;

void FX_DrawSnow(const Camera& view) {
    MATH_SetCurrentMatrix(view.worldToScreen);
    const ObjectData* particle = FX_ParticleObject();
    const int32_t texture = particle ? FX_GetModelTextureFrame(particle, 0, 3) : 0;
    const float s0 = view.projectionDistance * 12.0f;
    const float aspectX = view.scaleY != 0.0f ? view.scaleX / view.scaleY : 1.0f;
    // A flake's colour by its brightness (0 to 64), converted once a frame.
    uint32_t shades[65];
    for (uint32_t b = 0; b <= 64; ++b) shades[b] = GFX_PortColourOfEffect(0x80000000u | b * 0x010101u);
    // The drifting flakes' positions are projected together first; near
    // streaks already hold screen coordinates.
    WeatherCorners& c = s_weatherCorners;
    c.count = 0;
    int32_t flakes = 0;
    int32_t left = g_weather.snowCount;
    for (WeatherDrop& d : g_weather.pool) {
        if (left <= 0) break;
        if (d.life == 0) continue;
        --left;
        c.drop[flakes++] = &d;
        if (d.speedY != 0) {
            c.Add(0.0f, 0.0f, 0.0f);
        } else {
            const float sway = float(MATH_Cos(d.speedX)) / 128.0f;
            const Vector at = FX_WeatherDropPoint(d);
            c.Add(at.x + sway, at.y - sway, at.z);
        }
    }
    c.Project();
    int32_t drawn = 0;
    for (int32_t i = 0; i < flakes; ++i) {
        WeatherDrop& d = *c.drop[i];
        const Vector p = d.speedY != 0 ? Vector(float(d.x) / 256.0f - 1.0f, float(d.y) / 224.0f - 1.0f, float(d.z))
                                       : Vector(c.sx[i], c.sy[i], c.sz[i]);
        if (!(std::fabs(p.x) <= 1.1f && std::fabs(p.y) <= 1.1f && p.z >= 1024.0f && p.z <= 12288.0f)) {
            d.z = d.groundZ;
            continue;
        }
        const int32_t depth = int32_t(p.z);
        float s = (depth >= 1024 ? s0 / float(depth) : s0 / 1024.0f) + 0.5f;
        if (s > 2.5f) s = 2.5f;
        c.key[drawn] = p.z;
        c.centre[drawn] = p;
        c.halfW[drawn] = aspectX * SizeFactor(d.widthMod, depth, s) / 256.0f;
        c.halfH[drawn] = SizeFactor(d.heightMod, depth, s) / 224.0f;
        c.colour[drawn] = shades[std::clamp(FX_SnowBrightness(d), 0, 64)];
        ++drawn;
    }
    // Added light: the order among the flakes does not show.
    WeatherBands& bands = s_weatherBands;
    bands.Order(4, c.key, drawn, false);
    static constexpr float kSide[4] = {-1.0f, 1.0f, -1.0f, 1.0f}, kUp[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    for (int32_t i = 0; i < drawn; ++i) {
        const int32_t f = bands.Particle(i);
        const Vector& p = c.centre[f];
        QuadVertex* quad = bands.Corners(i);
        for (int k = 0; k < 4; ++k)
            quad[k] = QuadVertex{p.x + kSide[k] * c.halfW[f], p.y + kUp[k] * c.halfH[f], p.z, c.colour[f],
                                 kSide[k] > 0 ? 1.0f : 0.0f, kUp[k] > 0 ? 1.0f : 0.0f, {}};
    }
    bands.Draw(1, texture);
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
    // Each falling drop's streak: its position, two ticks on, and that
    // moved along the view's right axis, all projected together.
    WeatherCorners& c = s_weatherCorners;
    c.count = 0;
    int32_t left = g_weather.rainCount;
    for (const WeatherDrop& d : g_weather.pool) {
        if (left <= 0) break;
        if (d.life == 0) continue;
        --left;
        if (d.speedZ == 0) continue;
        const Vector a = FX_WeatherDropPoint(d);
        const Vector b(a.x + 2.0f * d.speedX, a.y + 2.0f * d.speedY, a.z + 2.0f * d.speedZ);
        c.Add(a.x, a.y, a.z);
        c.Add(b.x, b.y, b.z);
        c.Add(b.x + right.x, b.y + right.y, b.z + right.z);
    }
    c.Project();
    int32_t drawn = 0;
    for (int32_t i = 0; i < c.count; i += 3) {
        if (!c.seen[i] || !c.seen[i + 1] || !c.seen[i + 2]) continue;
        c.key[drawn] = c.sz[i];
        c.first[drawn++] = i;
    }
    WeatherBands& bands = s_weatherBands;
    bands.Order(3, c.key, drawn, true);
    for (int32_t i = 0; i < drawn; ++i) {
        const int32_t at = c.first[bands.Particle(i)];
        QuadVertex* tri = bands.Corners(i);
        for (int k = 0; k < 3; ++k)
            tri[k] = QuadVertex{c.sx[at + k], c.sy[at + k], c.sz[at + k], colours[k], 0.0f, 0.0f, {}};
    }
    bands.Draw(2, 0);
}
