#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Camera;
struct MultiplexStream;
struct ObjectData;
struct StreamUnitData;

// The weather: snow, rain (a storm with thunder and lightning) or wind
// weather, each a percentage intensity and at most one on at a time. Snow
// flakes and rain drops share a pool of 512 particles around the camera;
// thunder claps and ambient sounds play through one sound stream.

constexpr int32_t kWeatherPoolSize = 512;
constexpr int32_t kWeatherLevelFull = 1024;
constexpr int32_t kSnowFlakeLife = 300;
constexpr int32_t kRainDropLife = 60;

// Unit flags the weather reads.
constexpr uint32_t kUnitWindy = 0x2;         // wind gusts and the windy thunder
constexpr uint32_t kUnitWideRain = 0x20000;  // rain reaches twice as deep

struct WeatherDrop {
    int16_t x, y, z;  // world; near snow streaks: screen x, y and depth
    int16_t life;     // ticks; 0 free
    int16_t speedX;   // rain: drift x a tick; snow: sway phase
    int16_t speedY;   // rain: drift y a tick; snow: 0 drifting, else a near streak's step
    int16_t speedZ;   // fall a tick (negative falls)
    int16_t groundZ;
    uint8_t widthMod, heightMod;  // 0 none
    uint8_t variant;              // 0 to 7
    uint8_t spare;
};
static_assert(sizeof(WeatherDrop) == 20);

struct WeatherState {
    int32_t snowLevel;  // 0 to 1024; 0 off
    int32_t rainLevel;
    int32_t windLevel;
    int32_t snowCount;
    int32_t rainCount;
    int32_t poolClearCountdown;
    const StreamUnitData* playerUnit;  // refreshed each update
    // The wandering wind (kept over level starts).
    int32_t windStrength = 20;   // 10 to 30
    int32_t windAngle = 1024;    // 768 to 1280 of 4096 a turn
    float windX, windY;
    // Lightning.
    int32_t flashPattern;  // 0 none, 1 to 6
    int32_t flashPosition;
    int16_t flashLevels[2];
    uint8_t flashAlpha;
    // Ambient sounds: a list of a count and 32-byte names.
    const uint8_t* ambientList;
    int32_t ambientMinimum, ambientRange, ambientCountdown;  // frames
    MultiplexStream* thunderStream;
    float lastCameraHeight;
    // The rain step.
    int32_t rainRamp;      // 0 to 4096
    int32_t thunderTimer;  // frames
    bool rainBurst;        // the first rain frames fill the view at once
    // The world point the drops' 16-bit positions are kept about: moved to
    // the camera when a new drop would not fit about it, so weather far from
    // the world's origin still fits the fields.
    Vector origin;
    WeatherDrop pool[kWeatherPoolSize];
    uint32_t used[kWeatherPoolSize / 32];
};
extern WeatherState g_weather;

// A drop's world position (not for near streaks, which hold screen points).
inline Vector FX_WeatherDropPoint(const WeatherDrop& d) {
    const Vector& o = g_weather.origin;
    return Vector(float(d.x) + o.x, float(d.y) + o.y, float(d.z) + o.z);
}

// The lightning the unit fog reads each drawn frame: the first flash level
// (0 to 4096), white, and the second flash level as its fog level.
struct LightningValues {
    int32_t flashLevel;
    float colour[3];
    int32_t fogLevel;
};
LightningValues FX_GetLightning();

// Level start and front-end start: every weather value but the wind.
void FX_InitWeather();
// End of play: snow and rain off, the stream released, the pool cleared.
void FX_ResetWeather();
// The weather phase of the effects update with the update's ticks and
// whole frames; `paused` runs the front end's part (no rain step, no
// ambient sounds, no wind).
void FX_UpdateWeather(int32_t ticks, int32_t frames, bool paused);
// The snow flakes when there are any, else the rain drops, seen through the
// game camera; FX_DrawWeather through another view (the front end's).
void FX_DrawWeatherParticles();
void FX_DrawWeather(const Camera& view);

// Levels in percent (0 off); effect commands 10 and 11, wind weather from
// physical objects.
void FX_SetSnow(int32_t percent);
void FX_SetRain(int32_t percent);
void FX_SetWindWeather(int32_t percent);
// An object's ambient sound list by index, played every minimum to minimum
// + range seconds (effect command 46).
void FX_SetAmbientSounds(const ObjectData* object, int32_t list, int32_t minimumSeconds, int32_t rangeSeconds);
// The next thunder clap comes at once (effect command 35).
void FX_ResetThunderTimer();

WeatherDrop* FX_AllocWeatherParticle();
void FX_FreeWeatherParticle(WeatherDrop* drop);
void FX_ClearWeatherPools();
// A point of the 512 by 448 drawing space at a depth, in the world.
void FX_ScreenToWorld(const Vector& screen, Vector* out);
// A random point of the drawing space at a depth of 1024 to 13311.
void FX_RandomScreenPoint(Vector* out);
// Writes a world point and the ground under it into a drop, about the
// weather's origin (moved to the camera when the point does not fit about
// it); false, with nothing written, when it does not fit even then.
bool FX_PlaceWeatherDrop(WeatherDrop* drop, const Vector& at, int32_t ground);
// Moves the origin to the whole units of the centre, the drops with it; a
// drop that no longer fits is left at the edge to die in its next update.
void FX_CentreWeather(const Vector& centre);

// The steps, one by one.
void FX_SpawnSnowFlakes();
void FX_UpdateSnowFlakes(int32_t ticks);
void FX_UpdateRainDrops(int32_t ticks);
void FX_UpdateWind();
void FX_UpdateFlash();
void FX_UpdateAmbientSounds(int32_t frames);
void FX_UpdateThunder();
void FX_PickFlakeShape(WeatherDrop* drop);
// The flash level of a pattern at a step; -1 ends the pattern.
int32_t FX_FlashLevelAt(int32_t pattern, int32_t position);

// A thunder or ambient stream by name at a volume (at most 1): nothing while
// one plays; a stream that cannot be made is warned about and false.
bool FX_PlayThunderStream(const char* name, float volume);
void FX_StartThunderStream();
// Releases the stream once it has stopped.
void FX_ReleaseFinishedThunderStream();

// Moves the world particles with the world's origin (their origin moves).
void FX_ShiftWeather(const Vector& offset);

// A flake's brightness (0 to 64) from its height over the ground and its age.
int32_t FX_SnowBrightness(const WeatherDrop& drop);
// Both draw through the view's matrices (the game camera's in play).
void FX_DrawSnow(const Camera& view);
void FX_DrawRain(const Camera& view);
