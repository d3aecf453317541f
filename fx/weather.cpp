/*
 * Runs snow, rain drops, wind, lightning flashes and the weather's sound streams from one shared
 * state, g_weather. The setters change levels, and a new kind of weather drives out the others'
 * levels while drops already in the air live on. FX_UpdateWeather then runs each step in a fixed
 * order: find the player's unit, move the drops, spawn snow, step the flash, and, unless paused,
 * the sounds and the wind. Snow and rain share one fixed pool, and its counts must match the used
 * entries because walks over the pool stop by count. World drops are stored as 16-bit offsets from
 * an origin that can move, so moving it means adjusting them.
 */
#include "fx/weather.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/music_variables.h"
#include "audio/sound_info.h"
#include "audio/stream/multiplex_stream.h"
#include "camera/camera.h"
#include "core/files/file_system.h"
#include "core/math/angles.h"
#include "core/math/trig_table.h"
#include "core/trace/call_record.h"
#include "core/util/random.h"
#include "fx/effect_manager.h"
#include "fx/object_effects.h"
#include "fx/record_update.h"
#include "fx/weather_internal.h"
#include "platform/host/host.h"
#include "world/eventcode/sound_stream_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/level_queries.h"
#include "world/units/object_format.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

WeatherState g_weather;
// Ground lookups go through this pointer, so another probe can be put in its place; kNoGround is
// the answer for no ground.
WeatherGroundProbe g_weatherGround = STREAM_GetGroundHeight;

namespace {

constexpr int32_t kMusicWeatherVariable = 2;
constexpr int32_t kFlashTable[] = {1300, 800,  1400, 1500, 1400, 1300, 0,    2600, 1700, 1400, 1000, 2800, 4000,
                                   3100, 1400, 0,    1100, 1400, 1300, 1000, 600,  800,  500,  400,  0,    -1};
// Entry 25 is the -1 itself, so reading at this index ends a pattern.
constexpr int32_t kFlashSequence = 25;  // the entries before the -1

// Percents come from level code: past 100 is full and below 0 is none, so
// the levels (and the spawn counts drawn from them) stay in range.
int32_t LevelOf(int32_t percent) {
    // The product is taken in 64 bits so that a huge percent cannot overflow before the clamp. 50
    // gives half the full level.
    return int32_t(std::clamp<int64_t>(int64_t(percent) * kWeatherLevelFull / 100, 0, kWeatherLevelFull));
}

// A missing list or a zero minimum or range each keep FX_UpdateAmbientSounds from playing. The
// countdown is left as it is.
void ClearAmbientList() {
    g_weather.ambientList = nullptr;
    g_weather.ambientMinimum = 0;
    g_weather.ambientRange = 0;
}

// The lists of ambient sound names of an object's effect data, each a count
// and that many 32-byte names; checked as the object loaded.
const uint8_t* AmbientList(const ObjectEffectData* data, uint32_t index) {
    const uint8_t* list = data->ambientSounds.Get();
    for (uint32_t l = 0; list && l < index; ++l) {
        uint32_t count;
        std::memcpy(&count, list, 4);
        // Skips the count and its names: a list of three is 4 + 3 * 32 = 100 bytes long.
        list += 4 + count * kAmbientSoundNameSize;
    }
    return list;
}

uint32_t ListCount(const uint8_t* list) {
    uint32_t count;
    std::memcpy(&count, list, 4);
    return count;
}

// Walks the used entries until `count` were seen; the visit may free the
// entry it is given.
template <class Visit>
void ForLiveDrops(int32_t count, Visit visit) {
    for (int32_t slot = 0; slot < kWeatherPoolSize && count > 0; ++slot) {
        WeatherDrop& d = g_weather.pool[slot];
        if (d.life == 0) continue;
        // Counted before the visit, and on a copy of the caller's count, so a visit that frees its
        // entry does not disturb the walk.
        --count;
        visit(d);
    }
}

// Pairs freeing the slot with lowering the snow count. Freeing without it would make later walks
// expect an entry that is gone.
void FreeSnowFlake(WeatherDrop* d) {
    FX_FreeWeatherParticle(d);
    if (g_weather.snowCount > 0) --g_weather.snowCount;
}

void FreeRainDrop(WeatherDrop* d) {
    FX_FreeWeatherParticle(d);
    if (g_weather.rainCount > 0) --g_weather.rainCount;
}

// A random world point in front of the camera above its ground, two tries;
// a camera standing still (d below 16) spawns along the top of the view.
bool SnowPoint(int32_t d, Vector* at, int32_t* ground, int32_t* depth) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        Vector screen;
        if (d >= 16) {
            FX_RandomScreenPoint(&screen);
        } else {
            const float x = float(FX_WeatherRandom(511));
            screen = Vector(x, 5.0f, float(1024 + RAND_Next() % 12288));
        }
        FX_ScreenToWorld(screen, at);
        const int32_t g = g_weatherGround(g_weather.playerUnit, *at);
        // A point must be at least 32 units above its ground, the margin at which
        // FX_UpdateSnowFlakes treats a flake as landed.
        if (g == kNoGround || float(g + 32) > at->z) continue;
        *ground = g;
        if (depth) *depth = int32_t(screen.z);
        return true;
    }
    return false;
}

// Whole units about the weather's origin, as the drops keep them.
bool AboutOrigin(const Vector& at, int16_t out[3]) {
    // Fails as soon as one axis does not fit 16 bits; the output may then be partly written and
    // must not be used.
    const Vector& o = g_weather.origin;
    return MATH_TruncateToInt16(at.x - o.x, &out[0]) && MATH_TruncateToInt16(at.y - o.y, &out[1]) &&
           MATH_TruncateToInt16(at.z - o.z, &out[2]);
}

int16_t Saturated16(int32_t v) {
    return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

void WarnStream(const char* name) {
    char text[160];
    std::snprintf(text, sizeof text, "WARNING: Unable to create soundstream: %s\n", name);
    HOST_DebugOutput(text);
}

bool FileSystemBusy() {
    FileSystem* fs = FILE_GetFileSystem();
    return fs && fs->Busy();
}

}  // namespace

// The top value is included: 511 gives 0 to 511. It must not be -1, which would divide by zero.
int32_t FX_WeatherRandom(int32_t top) {
    return RAND_Next() % (top + 1);
}

bool FX_PlayerUnitHas(uint32_t flag) {
    return g_weather.playerUnit && (g_weather.playerUnit->flags & flag);
}

float FX_WeatherStreamVolume() {
    return EVENT_AnySoundStream() ? 0.3f : 0.6f;
}

// --- State -------------------------------------------------------------------------------

void FX_InitWeather() {
    // The wind's strength and angle survive the reset, so its random walk carries on from where it
    // was.
    WeatherState& w = g_weather;
    const int32_t strength = w.windStrength, angle = w.windAngle;
    w = WeatherState{};
    w.windStrength = strength;
    w.windAngle = angle;
}

// Ends the stream, the snow and rain levels and all drops; the wind level and the ambient list
// stay as they are.
void FX_ResetWeather() {
    if (g_weather.thunderStream) g_weather.thunderStream->Release();
    g_weather.thunderStream = nullptr;
    g_weather.snowLevel = g_weather.rainLevel = 0;
    FX_ClearWeatherPools();
    g_weather.poolClearCountdown = 0;
}

LightningValues FX_GetLightning() {
    return LightningValues{g_weather.flashLevels[0], {255.0f, 255.0f, 255.0f}, g_weather.flashLevels[1]};
}

void FX_SetSnow(int32_t percent) {
    WeatherState& w = g_weather;
    // Compares with the old level, so it has to come before the new one is stored. Turning snow
    // off leaves rain and wind alone.
    if (w.snowLevel != 0 && percent == 0) ClearAmbientList();
    w.snowLevel = LevelOf(percent);
    if (percent == 0) return;
    if (w.windLevel != 0) ClearAmbientList();
    // The music variable is given back only if rain was on, which has to be asked before the rain
    // level is cleared below.
    if (w.rainLevel != 0) MUSIC_SetVariable(kMusicWeatherVariable, 0);
    w.rainLevel = 0;
    w.windLevel = 0;
}

void FX_SetRain(int32_t percent) {
    WeatherState& w = g_weather;
    const bool wasOn = w.rainLevel != 0;
    w.rainLevel = LevelOf(percent);
    if (w.rainLevel == 0) {
        w.rainRamp = 0;
        w.rainBurst = false;
    } else if (!wasOn) {
        // The burst is armed on the change from none to some rain; going from 40 to 80 percent
        // does not start it again.
        w.rainBurst = true;
    }
    if (percent != 0) {
        if (w.snowLevel != 0 || w.windLevel != 0) ClearAmbientList();
        w.snowLevel = 0;
        w.windLevel = 0;
    }
    // Sent on every call, including one that turns the rain off.
    MUSIC_SetVariable(kMusicWeatherVariable, w.rainLevel != 0 ? 1 : 0);
}

void FX_SetWindWeather(int32_t percent) {
    WeatherState& w = g_weather;
    if (w.windLevel != 0 && percent == 0) ClearAmbientList();
    w.windLevel = LevelOf(percent);
    if (percent == 0) return;
    ClearAmbientList();
    const ObjectData* particle = FX_ParticleObject();
    const ObjectEffectData* data = particle ? particle->effects.Get() : nullptr;
    // Wind uses the second list of the particle object, so at least two must exist; otherwise the
    // wind has no ambient sounds.
    if (data && data->ambientSoundCount > 1) {
        w.ambientList = AmbientList(data, 1);
        w.ambientMinimum = 1200;
        w.ambientRange = 600;
        // Gives 1200 to 1799 frames. At the 30 a second that FX_SetAmbientSounds reckons with,
        // that is 40 seconds to just under a minute.
        w.ambientCountdown = 1200 + RAND_Next() % 600;
    }
    if (w.rainLevel != 0) MUSIC_SetVariable(kMusicWeatherVariable, 0);
    w.snowLevel = 0;
    w.rainLevel = 0;
}

// The old list goes first, so bad arguments silence the ambient sounds instead of keeping the
// previous ones.
void FX_SetAmbientSounds(const ObjectData* object, int32_t list, int32_t minimumSeconds, int32_t rangeSeconds) {
    WeatherState& w = g_weather;
    ClearAmbientList();
    const ObjectEffectData* data = object ? object->effects.Get() : nullptr;
    if (!data || minimumSeconds <= 0 || list < 0 || uint32_t(list) >= data->ambientSoundCount) return;
    w.ambientList = AmbientList(data, uint32_t(list));
    if (!w.ambientList) return;
    w.ambientMinimum = 30 * minimumSeconds;
    // At least 1, because the range is a divisor here and at each later draw. A minimum of 10 and
    // a range of 5 seconds wait 300 to 449 frames.
    w.ambientRange = 30 * rangeSeconds < 1 ? 1 : 30 * rangeSeconds;
    w.ambientCountdown = w.ambientMinimum + RAND_Next() % w.ambientRange;
}

void FX_ResetThunderTimer() {
    g_weather.thunderTimer = 0;
}

// --- The pool ----------------------------------------------------------------------------

WeatherDrop* FX_AllocWeatherParticle() {
    for (int32_t word = 0; word < kWeatherPoolSize / 32; ++word) {
        const uint32_t bits = g_weather.used[word];
        if (bits == 0xFFFFFFFFu) continue;
        // Takes the lowest free bit; the full-word test above matters because __builtin_ctz has no
        // defined result for zero. With word 1 holding 0x7 the bit is 3 and the slot 35.
        const int32_t bit = __builtin_ctz(~bits);
        g_weather.used[word] |= 1u << bit;
        // Just the used bit is set. Until the caller gives the entry a life and raises its count,
        // walks over the pool pass it by.
        return &g_weather.pool[word * 32 + bit];
    }
    return nullptr;
}

// Undoes the allocation, slot 35 being bit 3 of word 1. The snow and rain counts are the caller's
// to lower.
void FX_FreeWeatherParticle(WeatherDrop* drop) {
    const int32_t slot = int32_t(drop - g_weather.pool);
    drop->life = 0;
    g_weather.used[slot >> 5] &= ~(1u << (slot & 31));
}

// Lives, used bits and counts are cleared together, as each has to agree with the others.
void FX_ClearWeatherPools() {
    for (WeatherDrop& d : g_weather.pool) d.life = 0;
    std::memset(g_weather.used, 0, sizeof g_weather.used);
    g_weather.snowCount = g_weather.rainCount = 0;
}

void FX_ScreenToWorld(const Vector& screen, Vector* out) {
    // The inverse of the projection the drawing uses: a view point at the
    // depth, back through the camera's world-to-screen matrix.
    const float d = g_camera.projectionDistance != 0.0f ? g_camera.projectionDistance : 512.0f;
    // With a projection distance of 512, screen x 512 at depth 1024 lies 512 units to the side of
    // the view's centre line.
    const Vector view((screen.x - 256.0f) * screen.z / d, (screen.y - 224.0f) * screen.z / d, screen.z);
    // Rain spawns dozens of points a frame through one camera: the inverse
    // is kept while the matrix stays the same.
    static Matrix s_inverted = MATH_IdentityMatrix, s_inverse = MATH_IdentityMatrix;
    // Both kept matrices start as the identity, which is its own inverse, so the pair is already
    // valid before the first camera arrives.
    if (std::memcmp(&s_inverted, &g_camera.worldToScreen, sizeof(Matrix)) != 0) {
        s_inverted = g_camera.worldToScreen;
        MATH_InvertMatrix(&s_inverse, s_inverted);
    }
    MATH_TransformPoint(out, s_inverse, view);
}

// A point on the 512 by 448 screen at a depth of 1024 to 13311.
void FX_RandomScreenPoint(Vector* out) {
    const float x = float(FX_WeatherRandom(511));
    const float y = float(FX_WeatherRandom(447));
    *out = Vector(x, y, float(1024 + RAND_Next() % 12288));
}

// If the point lies out of 16-bit reach, the origin moves to the camera, which shifts the other
// drops too, and one more try is made. On false the drop has not been given the new place and the
// caller must discard it.
bool FX_PlaceWeatherDrop(WeatherDrop* d, const Vector& at, int32_t ground) {
    int16_t p[3];
    if (!AboutOrigin(at, p)) {
        FX_CentreWeather(g_camera.position);
        if (!AboutOrigin(at, p)) return false;
    }
    d->x = p[0];
    d->y = p[1];
    d->z = p[2];
    // The ground lies below the point; one beyond the field's reach is as
    // good as none.
    if (!MATH_TruncateToInt16(float(ground) - g_weather.origin.z, &d->groundZ)) d->groundZ = INT16_MIN;
    return true;
}

void FX_CentreWeather(const Vector& centre) {
    WeatherState& w = g_weather;
    const Vector to(std::trunc(centre.x), std::trunc(centre.y), std::trunc(centre.z));
    // A broken camera position would spoil every drop, so the old origin is kept.
    if (!to.IsFinite()) return;
    // Whole numbers apart, so a drop's move is exact wherever it still fits.
    const float move[3] = {w.origin.x - to.x, w.origin.y - to.y, w.origin.z - to.z};
    const auto moved = [](int16_t* v, float by) {
        const float at = float(*v) + by;
        if (MATH_TruncateToInt16(at, v)) return true;
        *v = at > 0.0f ? INT16_MAX : INT16_MIN;
        return false;
    };
    const bool snow = w.snowCount > 0;
    for (WeatherDrop& d : w.pool) {
        // While snow is alive, a nonzero speedY marks a near streak holding screen coordinates,
        // which must not be shifted. Rain uses speedY as real movement, hence the check for snow.
        if (d.life == 0 || (snow && d.speedY != 0)) continue;
        // Three separate calls, so that all axes are moved even when the first no longer fits.
        const bool keptX = moved(&d.x, move[0]), keptY = moved(&d.y, move[1]), keptZ = moved(&d.z, move[2]);
        const bool kept = keptX && keptY && keptZ;
        moved(&d.groundZ, move[2]);
        // A drop pushed out of reach is not freed here; with life 1 it stays counted, and the next
        // update of at least one tick frees it properly.
        if (!kept) d.life = 1;
    }
    w.origin = to;
}

void FX_ShiftWeather(const Vector& offset) {
    // The drops keep their places about the origin, which moves; near snow
    // streaks hold screen points and never read it.
    if (!offset.IsFinite()) return;
    g_weather.origin = Vector(g_weather.origin.x + offset.x, g_weather.origin.y + offset.y,
                              g_weather.origin.z + offset.z);
}

// --- Snow --------------------------------------------------------------------------------

void FX_PickFlakeShape(WeatherDrop* d) {
    // Exactly one of the two values is nonzero for a falling flake, the height in three of four
    // draws, and that is the one its update advances. Near streaks have neither. This reads
    // speedY, which must be set beforehand.
    if (d->speedY != 0) {
        d->widthMod = d->heightMod = 0;
    } else if ((RAND_Next() & 0xFFF) < 3072) {
        d->widthMod = 0;
        d->heightMod = uint8_t(127 + FX_WeatherRandom(127));
    } else {
        d->widthMod = uint8_t(127 + FX_WeatherRandom(127));
        d->heightMod = 0;
    }
}

void FX_SpawnSnowFlakes() {
    WeatherState& w = g_weather;
    MUSIC_SetVariable(kMusicWeatherVariable, FX_PlayerUnitHas(kUnitWindy) ? 1 : 0);
    const float height = g_camera.position.z;
    // Only whether d reaches 16 and the cap of 50 read it: a jump of any
    // height (or from a broken camera) is held below the 32-bit range.
    const float change = std::fabs(height - w.lastCameraHeight) * 4096.0f;
    const int32_t d = change >= 0.0f ? MATH_TruncateToInt32(std::min(change, 1.0e6f)) : 0;
    w.lastCameraHeight = height;
    // Aims for half the snow level: level 200 with 60 flakes alive wants 40 more. A lowered level
    // removes nothing here.
    int32_t wanted = w.snowLevel / 2 - w.snowCount;
    if (wanted <= 0) return;
    // A still camera adds at most 20 flakes a call. A height change of 0.01 gives d = 40 and a cap
    // of 40, and from d = 60 the cap stays at 50.
    const int32_t cap = 20 + d / 2 < 50 ? 20 + d / 2 : 50;
    if (wanted > cap) wanted = cap;
    const int32_t cameraGround = g_weatherGround(w.playerUnit, g_camera.position);
    // With the camera less than 128 units above its ground no near streaks are made.
    const bool covered = cameraGround != kNoGround && float(cameraGround + 128) > height;
    for (int32_t n = 0; n < wanted; ++n) {
        Vector at;
        int32_t ground, depth;
        // A failed point uses up its turn, so fewer flakes than wanted may appear; later calls
        // make up the difference.
        if (!SnowPoint(d, &at, &ground, &depth)) continue;
        WeatherDrop flake{};
        flake.speedZ = int16_t(-14 - FX_WeatherRandom(3));
        flake.speedX = int16_t(RAND_Next() & 0xFFF);
        // Depths of 1024 to 1535 qualify, and 823 of 1024 draws then become a streak.
        if (!covered && depth < 1536 && (RAND_Next() & 0x3FF) > 200) {
            // A near streak, kept in screen space.
            const int32_t near = depth - 1024;
            // Nearer streaks are faster: depth 1024 gives 14 to 17 down and 20 to 23 to the left,
            // depth 1535 gives 7 to 10 and 5 to 8. The result is never zero, which matters because
            // a nonzero speedY is what marks a streak.
            flake.speedY = int16_t(8 - near / 64 + FX_WeatherRandom(3) + 6);
            flake.speedX = int16_t(-4 - (16 - near / 32) - FX_WeatherRandom(3));
            flake.speedZ = 0;
            // Streaks move down and to the left, so they enter from the right edge or from the
            // top, with even chances.
            const int32_t x = FX_WeatherRandom(1023);
            if (x >= 512) {
                flake.x = 511;
                flake.y = int16_t(FX_WeatherRandom(447));
            } else {
                flake.x = int16_t(x);
                flake.y = 0;
            }
            const int32_t streakDepth = 1152 + FX_WeatherRandom(1023);
            flake.z = int16_t(streakDepth);
            // Keeping this ground 448 below z means the landing test never catches a streak; it
            // ends by its life.
            flake.groundZ = int16_t(streakDepth - 448);
        } else if (!FX_PlaceWeatherDrop(&flake, at, ground)) {
            continue;
        }
        // The slot is taken after the flake has found its place, so a failed placement holds none.
        // A full pool ends the spawning.
        WeatherDrop* entry = FX_AllocWeatherParticle();
        if (!entry) return;
        flake.life = kSnowFlakeLife;
        flake.variant = uint8_t(FX_WeatherRandom(7));
        FX_PickFlakeShape(&flake);
        *entry = flake;
        ++w.snowCount;
    }
}

namespace {

uint8_t NextSway(uint8_t v) {
    // Skips 0 when the byte wraps, since 0 means no sway on that axis: 247 goes to 255, 248 to 1
    // and 255 to 8.
    return uint8_t(v > 247 ? v + 9 : v + 8);
}

}  // namespace

// Moves streaks on the screen and flakes in the world, then ages both. A landed flake is moved to
// a new point in its own slot while it still snows.
void FX_UpdateSnowFlakes(int32_t n) {
    WeatherState& w = g_weather;
    ForLiveDrops(w.snowCount, [&](WeatherDrop& d) {
        if (d.speedY != 0) {
            d.y = int16_t(d.y + d.speedY * n);
            d.x = int16_t(d.x + d.speedX * n);
        } else {
            // Below the field's reach a flake has met its ground.
            d.z = Saturated16(d.z + d.speedZ * n);
            // Drawn tick by tick because of the random part. For a falling flake speedX is a
            // running value that does not move x here.
            for (int32_t k = 0; k < n; ++k) d.speedX = int16_t(d.speedX + FX_WeatherRandom(63) - d.speedZ / 2);
            if (d.widthMod != 0)
                d.widthMod = NextSway(d.widthMod);
            else
                d.heightMod = NextSway(d.heightMod);
        }
        if (d.groundZ + 32 >= d.z) {
            Vector at;
            int32_t ground;
            // The order matters: the point and ground are filled in by a successful SnowPoint
            // before the placement reads them. Life is not renewed, so a moved flake still ages
            // out.
            if (w.snowLevel == 0 || !SnowPoint(16, &at, &ground, nullptr) || !FX_PlaceWeatherDrop(&d, at, ground)) {
                FreeSnowFlake(&d);
                return;
            }
        }
        d.life = int16_t(d.life - n);
        if (d.life <= 0) FreeSnowFlake(&d);
    });
}

// --- Rain drops, wind, flashes -------------------------------------------------------------

void FX_UpdateRainDrops(int32_t n) {
    // The camera's sinking carries the drops down with it, so they do not
    // seem to hang while the view drops; rising adds nothing.
    const float sink = std::trunc(g_camera.targetVerticalSpeed);
    // A vertical speed of -5.7 adds -5 to each drop's fall. Rising, out-of-range and NaN speeds
    // fail the comparisons and give 0.
    const int32_t w = sink < 1.0f && sink > -32768.0f ? int32_t(sink) : 0;
    ForLiveDrops(g_weather.rainCount, [&](WeatherDrop& d) {
        // A drop falling past the field's reach has met its ground.
        const int32_t z = d.z + n * (w + d.speedZ);
        d.z = Saturated16(z);
        const int32_t remaining = d.life - n;
        // A drop must stay above its ground and have life left; otherwise it is freed, not moved
        // to a new place as snow is.
        if (d.groundZ < z && remaining > 0) {
            d.life = int16_t(remaining);
            d.y = int16_t(d.y + n * d.speedY);
            d.x = int16_t(d.x + n * d.speedX);
        } else {
            FreeRainDrop(&d);
        }
    });
}

// One step of a bounded random walk: strength changes by up to 2 within 10 to 30, the angle by up
// to 7 within 768 to 1280.
void FX_UpdateWind() {
    WeatherState& w = g_weather;
    const int32_t strengthStep = FX_WeatherRandom(2);
    w.windStrength += (RAND_Next() & 1) ? strengthStep : -strengthStep;
    w.windStrength = w.windStrength < 10 ? 10 : w.windStrength > 30 ? 30 : w.windStrength;
    const int32_t angleStep = FX_WeatherRandom(7);
    w.windAngle += (RAND_Next() & 1) ? angleStep : -angleStep;
    w.windAngle = w.windAngle < 768 ? 768 : w.windAngle > 1280 ? 1280 : w.windAngle;
    w.windX = float(MATH_Cos(w.windAngle) * w.windStrength) / 4096.0f;
    w.windY = float(MATH_Sin(w.windAngle) * w.windStrength) / 4096.0f;
}

// Answers the brightness at a step of a pattern, or -1 once the pattern is over. A level of 0 is a
// dark moment inside a pattern, not its end.
int32_t FX_FlashLevelAt(int32_t pattern, int32_t p) {
    if (p < 0) return -1;
    switch (pattern) {
        case 1:
            return p <= kFlashSequence ? kFlashTable[p] : -1;
        case 2:
        case 3:
        case 4:
            // Plays the sequence twice: steps 25 to 49 repeat entries 0 to 24, and step 50 reads
            // the closing -1.
            return p < kFlashSequence ? kFlashTable[p] : p <= 2 * kFlashSequence ? kFlashTable[p - kFlashSequence] : -1;
        case 5:
            // Runs backwards from entry 24 at step 0 to entry 1 at step 23.
            return p < kFlashSequence - 1 ? kFlashTable[kFlashSequence - 1 - p] : -1;
        case 6:
            return p < 6 ? kFlashTable[p] : -1;
        default:
            return -1;
    }
}

void FX_UpdateFlash() {
    WeatherState& w = g_weather;
    const int32_t level = FX_FlashLevelAt(w.flashPattern, w.flashPosition);
    if (level < 0) {
        // A zero pattern is what keeps FX_UpdateWeather from calling this again.
        w.flashPattern = w.flashPosition = 0;
        w.flashLevels[0] = w.flashLevels[1] = 0;
        return;
    }
    w.flashLevels[0] = w.flashLevels[1] = int16_t(level);
    w.flashAlpha = 255;
    ++w.flashPosition;
}

// --- Streams -----------------------------------------------------------------------------

bool FX_PlayThunderStream(const char* name, float volume) {
    WeatherState& w = g_weather;
    // Thunder and ambient sounds share this one slot, and whichever holds it blocks the other
    // until it is released.
    if (w.thunderStream) return false;
    // A stream level code is playing keeps the slot.
    const MultiplexStream* levelStream = EVENT_GetSoundStreamObject(EVENT_GetCurrentSoundStreamId());
    if (levelStream && levelStream->IsActive()) return false;
    MultiplexStream* stream = MultiplexStream::CreateSoundStream(name);
    if (!stream) {
        WarnStream(name);
        return false;
    }
    stream->SetVolumeGroup(SOUND_GetSpecialGroup(SOUNDGROUP_EFFECTS));
    // Volumes above 1 are held at full; 0.6 gives 19660. The stream is only prepared here and
    // sounds once FX_StartThunderStream is called.
    const int32_t level = int32_t((volume > 1.0f ? 1.0f : volume) * 32767.0f);
    stream->SetLevels(level, level);
    w.thunderStream = stream;
    return true;
}

void FX_StartThunderStream() {
    if (g_weather.thunderStream) g_weather.thunderStream->Start();
}

void FX_ReleaseFinishedThunderStream() {
    MultiplexStream* stream = g_weather.thunderStream;
    if (!stream || stream->IsActive()) return;
    stream->Release();
    g_weather.thunderStream = nullptr;
}

void FX_UpdateAmbientSounds(int32_t frames) {
    WeatherState& w = g_weather;
    // Rain silences the ambient sounds and also halts their countdown.
    if (w.rainLevel != 0 || !w.ambientList || w.ambientMinimum == 0 || w.ambientRange == 0) return;
    const bool windy = FX_PlayerUnitHas(kUnitWindy);
    if (w.windLevel != 0 && !windy) return;
    // The countdown goes on below zero while a stream holds the slot, so the next sound comes soon
    // after the slot is free.
    if (w.ambientCountdown > 0 || w.thunderStream) {
        w.ambientCountdown -= frames;
        return;
    }
    // A busy file system puts the sound off to a later call instead of dropping it.
    if (FileSystemBusy()) {
        w.ambientCountdown -= frames;
        return;
    }
    const float volume = FX_WeatherStreamVolume();
    // Renewed before playing, so a stream that fails to start also waits a full interval.
    w.ambientCountdown = RAND_Next() % w.ambientRange + w.ambientMinimum;
    const uint32_t count = ListCount(w.ambientList);
    if (count == 0) {
        w.ambientList = nullptr;
        return;
    }
    // One name plays that name; otherwise the first half of the list is for
    // calm units and the second for windy ones.
    const uint32_t half = count / 2;
    // With eight names, calm units draw from 0 to 3 and windy ones from 4 to 7.
    const uint32_t index = half == 0 ? 0 : uint32_t(RAND_Next()) % half + (windy ? half : 0);
    char name[kAmbientSoundNameSize];
    std::memcpy(name, w.ambientList + 4 + index * kAmbientSoundNameSize, sizeof name);
    // A name that fills all 32 bytes would otherwise have no terminator.
    name[sizeof name - 1] = 0;
    if (FX_PlayThunderStream(name, volume)) FX_StartThunderStream();
}

// --- The phase ---------------------------------------------------------------------------

void FX_UpdateWeather(int32_t ticks, int32_t frames, bool paused) {
    WeatherState& w = g_weather;
    const Instance* player = g_gameTracker.playerInstance.Get();
    // Without a player the current unit stands in, and the steps below all read this choice.
    w.playerUnit = STREAM_GetUnitData(player ? player->unitId : g_gameTracker.currentUnitId);
    // Acts on the value left by the previous call, and before any movement, so the cleared drops
    // are not updated once more.
    if (w.poolClearCountdown == 1 && w.rainLevel != 0) FX_ClearWeatherPools();
    // Moving comes before spawning, so new flakes are not moved in the call that makes them.
    if (w.snowCount > 0) FX_UpdateSnowFlakes(ticks);
    if (w.snowLevel != 0) FX_SpawnSnowFlakes();
    if (w.rainCount > 0) FX_UpdateRainDrops(ticks);
    if (w.rainLevel != 0) FX_UpdateThunder();
    // One step per call however many frames passed, so no entry of the pattern is skipped.
    if (w.flashPattern != 0 && frames > 0) FX_UpdateFlash();
    // Drops and flashes above still follow the ticks and frames given; a pause stops the sounds
    // and wind and cancels a pending pool clear.
    if (paused) {
        w.poolClearCountdown = 0;
        return;
    }
    if (w.windLevel != 0) MUSIC_SetVariable(kMusicWeatherVariable, FX_PlayerUnitHas(kUnitWindy) ? 1 : 0);
    FX_UpdateAmbientSounds(frames);
    if (w.poolClearCountdown > 0) --w.poolClearCountdown;
    for (int32_t f = 0; f < frames; ++f) FX_UpdateWind();
    // Runs after the ambient sounds, so a slot freed here can be used from the next call on.
    FX_ReleaseFinishedThunderStream();
}

void FX_DrawWeather(const Camera& view) {
    TRACE_NoteCall("FX_DrawWeather");
    // The pool holds both kinds, but one is drawn per call: while any snow is left, rain is not
    // drawn.
    if (g_weather.snowCount > 0)
        FX_DrawSnow(view);
    else if (g_weather.rainCount > 0)
        FX_DrawRain(view);
}

void FX_DrawWeatherParticles() {
    FX_DrawWeather(g_camera);
}
