#include "fx/weather.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/trace/call_record.h"
#include "core/util/random.h"
#include "fx/weather_internal.h"
#include "tests/fx/fx_mesh.h"
#include "tests/fx/fx_rows.h"
#include "tests/fx/fx_test_kit.h"
#include "tests/render/port/port_test_kit.h"
#include "world/units/level_queries.h"
#include "world/units/unit_format.h"

namespace {

// The ground under every point, and how often it was asked.
int32_t s_groundHeight;
int32_t s_groundCalls;
int32_t Ground(const StreamUnitData*, const Vector&) {
    ++s_groundCalls;
    return s_groundHeight;
}

std::vector<std::string> s_streams;
void RecordStreams(const char* line) {
    const std::string s = line;
    const std::string prefix = "MultiplexStream::CreateSoundStream ";
    if (s.rfind(prefix, 0) == 0) s_streams.push_back(s.substr(prefix.size()));
}

class WeatherTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        g_randSeed = 1234;
        savedCamera = g_camera;
        // The camera at the origin looking along +z: a screen point's depth is
        // its world z.
        g_camera = Camera{};
        g_camera.worldToScreen = MATH_IdentityMatrix;
        g_camera.worldToView = MATH_IdentityMatrix;
        g_camera.projectionDistance = 512.0f;
        g_camera.scaleX = g_camera.scaleY = 1.0f;
        s_groundHeight = -100;
        s_groundCalls = 0;
        g_weatherGround = Ground;
        g_gameTracker.playerInstance = nullptr;
        s_streams.clear();
        g_callRecorder = RecordStreams;
        unit = StreamUnitData{};
        g_weather.playerUnit = &unit;
    }
    void TearDown() override {
        g_callRecorder = nullptr;
        g_weatherGround = STREAM_GetGroundHeight;
        g_gameTracker.playerInstance = nullptr;
        FxTest::TearDown();
        g_camera = savedCamera;
    }
    static int32_t Recyclables() {
        int32_t n = 0;
        for (const EffectRecord* r = g_effectManager.recyclableList.next; r; r = r->next) ++n;
        return n;
    }
    StreamUnitData unit;
    Camera savedCamera;
};

TEST_F(WeatherTest, PercentsBecomeLevelsOf1024) {
    // Level code's percents past 100 or below 0 are full or none.
    const int32_t cases[][2] = {{100, 1024}, {50, 512}, {1, 10}, {60, 614}, {0, 0},
                                {150, 1024}, {2147483647, 1024}, {-20, 0}, {-2147483647 - 1, 0}};
    for (const auto& c : cases) {
        FX_SetSnow(c[0]);
        EXPECT_EQ(g_weather.snowLevel, c[1]) << c[0];
        FX_SetRain(c[0]);
        EXPECT_EQ(g_weather.rainLevel, c[1]) << c[0];
    }
}

TEST_F(WeatherTest, RainSwitchesSnowOffAndDropsItsAmbientList) {
    const uint8_t list[4] = {};
    FX_SetSnow(40);
    g_weather.ambientList = list;
    g_weather.ambientMinimum = g_weather.ambientRange = 30;
    FX_SetRain(60);
    EXPECT_EQ(g_weather.snowLevel, 0);
    EXPECT_EQ(g_weather.rainLevel, 614);
    EXPECT_EQ(g_weather.ambientList, nullptr);
    EXPECT_EQ(g_weather.ambientMinimum, 0);
    // And snow switches rain off again, keeping a list set since.
    g_weather.ambientList = list;
    FX_SetSnow(10);
    EXPECT_EQ(g_weather.rainLevel, 0);
    EXPECT_EQ(g_weather.ambientList, list);
}

TEST_F(WeatherTest, SnowSpawnsTwentyAFrameStandingAndFiftyMoving) {
    struct Case {
        float move;
        int32_t expected;
    };
    // d = the height change x 4096; at most 20 + d / 2, never past 50.
    const Case cases[] = {{0.0f, 20}, {10.0f / 4096.0f, 25}, {1.0f, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        FX_ClearWeatherPools();
        FX_SetSnow(100);
        g_weather.lastCameraHeight = 0.0f;
        g_camera.position.z = c.move;
        FX_SpawnSnowFlakes();
        EXPECT_EQ(g_weather.snowCount, c.expected);
    }
    // Never more than half the level.
    FX_ClearWeatherPools();
    FX_SetSnow(2);  // level 20: ten flakes
    g_weather.lastCameraHeight = g_camera.position.z;
    FX_SpawnSnowFlakes();
    EXPECT_EQ(g_weather.snowCount, 10);
}

TEST_F(WeatherTest, FlakesOnTheGroundAfterSnowStoppedAreFreed) {
    FX_SetSnow(100);
    g_weather.lastCameraHeight = g_camera.position.z;
    FX_SpawnSnowFlakes();
    ASSERT_GT(g_weather.snowCount, 0);
    FX_SetSnow(0);
    for (WeatherDrop& d : g_weather.pool) d.groundZ = 30000;  // every flake is on it now
    FX_UpdateSnowFlakes(2);
    EXPECT_EQ(g_weather.snowCount, 0);
    for (const uint32_t word : g_weather.used) EXPECT_EQ(word, 0u);
}

TEST_F(WeatherTest, FlashPatternsAsSequences) {
    // The flash table, then each pattern's run of levels.
    const std::vector<int32_t> table = {1300, 800,  1400, 1500, 1400, 1300, 0,   2600, 1700,
                                        1400, 1000, 2800, 4000, 3100, 1400, 0,   1100, 1400,
                                        1300, 1000, 600,  800,  500,  400,  0};
    std::vector<int32_t> twice = table;
    twice.insert(twice.end(), table.begin(), table.end());
    const std::vector<int32_t> backwards(table.rbegin(), table.rend() - 1);
    const std::vector<int32_t> expected[7] = {
        {}, table, twice, twice, twice, backwards, {1300, 800, 1400, 1500, 1400, 1300},
    };
    for (int32_t pattern = 1; pattern <= 6; ++pattern) {
        SCOPED_TRACE(pattern);
        g_weather.flashPattern = pattern;
        g_weather.flashPosition = 0;
        std::vector<int32_t> seen;
        for (int guard = 0; g_weather.flashPattern != 0 && guard < 100; ++guard) {
            FX_UpdateFlash();
            if (g_weather.flashPattern != 0) {
                seen.push_back(g_weather.flashLevels[0]);
                EXPECT_EQ(g_weather.flashLevels[1], g_weather.flashLevels[0]);
                EXPECT_EQ(FX_GetLightning().flashLevel, g_weather.flashLevels[0]);
            }
        }
        EXPECT_EQ(seen, expected[pattern]);
        EXPECT_EQ(g_weather.flashLevels[0], 0);
        EXPECT_EQ(FX_GetLightning().fogLevel, 0);
    }
}

TEST_F(WeatherTest, WindStaysInItsBoundsOverTenThousandFrames) {
    g_randSeed = 99;
    int32_t lowest = 1 << 30, highest = -1;
    for (int frame = 0; frame < 10000; ++frame) {
        FX_UpdateWind();
        ASSERT_GE(g_weather.windStrength, 10);
        ASSERT_LE(g_weather.windStrength, 30);
        ASSERT_GE(g_weather.windAngle, 768);
        ASSERT_LE(g_weather.windAngle, 1280);
        lowest = std::min(lowest, g_weather.windAngle);
        highest = std::max(highest, g_weather.windAngle);
        const float length = std::sqrt(g_weather.windX * g_weather.windX + g_weather.windY * g_weather.windY);
        ASSERT_NEAR(length, float(g_weather.windStrength), 0.05f);
    }
    // It wanders rather than stays put.
    EXPECT_GT(highest - lowest, 64);
}

TEST_F(WeatherTest, RainFillsThePoolInItsFirstFrameThenSpawnsByIntensity) {
    g_weather.thunderTimer = 100000;
    FX_SetRain(100);
    FX_UpdateThunder();  // the burst: I / 2 = 512 drops, the pool's size
    EXPECT_EQ(g_weather.rainCount, 512);
    EXPECT_EQ(FX_AllocWeatherParticle(), nullptr);
    // A fresh pool at 60 %: (614 + 31) / 32 = 20 a frame after the burst.
    FX_ClearWeatherPools();
    FX_SetRain(60);
    g_weather.rainBurst = false;
    FX_UpdateThunder();
    EXPECT_EQ(g_weather.rainCount, 20);
    // Drops fall, and die at the ground or when their life runs out.
    const WeatherDrop before = g_weather.pool[0];
    FX_UpdateRainDrops(2);
    EXPECT_EQ(g_weather.pool[0].z, before.z + 2 * before.speedZ);
    EXPECT_EQ(g_weather.pool[0].life, kRainDropLife - 2);
    s_groundHeight = 0;
    for (WeatherDrop& d : g_weather.pool) d.groundZ = 30000;
    FX_UpdateRainDrops(2);
    EXPECT_EQ(g_weather.rainCount, 0);
}

// A sinking camera carries the drops down by its whole units a tick; a
// rising one, or one sinking by less than a unit, adds nothing.
TEST_F(WeatherTest, RainDropsFallWithTheSinkingCamera) {
    struct Case {
        float cameraSpeed;
        int32_t z;  // after 2 ticks from 1000 at speed -10
    };
    const Case cases[] = {{0.0f, 980}, {-0.9f, 980}, {-3.7f, 974}, {0.99f, 980}, {1.0f, 980}, {25.0f, 980}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cameraSpeed);
        FX_ClearWeatherPools();
        WeatherDrop* d = FX_AllocWeatherParticle();
        ASSERT_NE(d, nullptr);
        *d = WeatherDrop{};
        d->z = 1000;
        d->speedZ = -10;
        d->groundZ = 0;
        d->life = 100;
        g_weather.rainCount = 1;
        g_camera.targetVerticalSpeed = c.cameraSpeed;
        FX_UpdateRainDrops(2);
        EXPECT_EQ(d->z, c.z);
        EXPECT_EQ(d->life, 98);
    }
}

TEST_F(WeatherTest, TwoFailedGroundTestsSkipTheDrop) {
    g_weather.thunderTimer = 100000;
    FX_SetRain(60);
    g_weather.rainBurst = false;
    s_groundHeight = kNoGround;
    FX_UpdateThunder();
    EXPECT_EQ(g_weather.rainCount, 0);
    EXPECT_EQ(s_groundCalls, 2 * 20);
}

// Splashes land on the surface of her model: here a flat triangle facing up
// 50 above her segment, so every splash lies in it.
TEST_F(WeatherTest, SplashesOnTheHeroineOnlyInTheOpen) {
    FxRowObject player({});
    player.GiveSegments({Vector(0.0f, 0.0f, 1000.0f)});
    FxMesh skin({{0, 0, 50, 0}, {100, 0, 50, 0}, {0, 100, 50, 0}}, {{{0, 1, 2}}});
    skin.Attach(&player.model);
    player.host.position = Vector(0.0f, 0.0f, 1000.0f);
    g_gameTracker.playerInstance = &player.host;
    g_weather.thunderTimer = 100000;
    FX_SetRain(100);
    struct Case {
        int32_t ground;
        int32_t splashes;
    };
    // (1024 + 63) / 64 = 16 attempts under the open sky.
    const Case cases[] = {{1000 + 300, 0}, {1000 + 256, 16}, {kNoGround, 16}, {-100, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ground);
        FX_KillAllEffects();
        FX_ClearWeatherPools();
        s_groundHeight = c.ground;
        FX_UpdateThunder();
        EXPECT_EQ(Recyclables(), c.splashes);
        for (const EffectRecord* r = g_effectManager.recyclableList.next; r; r = r->next) {
            EXPECT_FLOAT_EQ(r->position.z, 1050.0f);
            EXPECT_GE(r->position.x, -1e-3f);
            EXPECT_GE(r->position.y, -1e-3f);
            EXPECT_LE(r->position.x + r->position.y, 100.0f + 1e-3f);
        }
    }
    // A skin facing down gives no point, so no splash.
    FxMesh under({{0, 0, 50, 0, -127}, {100, 0, 50, 0, -127}, {0, 100, 50, 0, -127}}, {{{0, 1, 2}}});
    under.Attach(&player.model);
    FX_KillAllEffects();
    s_groundHeight = -100;
    FX_UpdateThunder();
    EXPECT_EQ(Recyclables(), 0);
    skin.Attach(&player.model);
    // Hidden: none.
    player.host.flags |= INSTANCE_FLAG_HIDDEN;
    FX_KillAllEffects();
    FX_UpdateThunder();
    EXPECT_EQ(Recyclables(), 0);
}

TEST_F(WeatherTest, SnowBrightness) {
    struct Case {
        int16_t z, ground, life;
        int32_t brightness;
    };
    const Case cases[] = {
        {228, 100, 150, 64},  // exactly 128 above
        {500, 100, 150, 64},
        {200, 100, 150, 50},  // half the height
        {500, 100, 299, 8},   // its first frame: 1/8
        {500, 100, 296, 32},  // four frames in
        {500, 100, 1, 32},    // its last: half
    };
    for (const Case& c : cases) {
        WeatherDrop d{};
        d.z = c.z;
        d.groundZ = c.ground;
        d.life = c.life;
        EXPECT_EQ(FX_SnowBrightness(d), c.brightness) << c.z << " " << c.life;
    }
}

TEST_F(WeatherTest, ThunderNamesItsStreamByTheUnit) {
    FX_SetRain(100);
    testing::internal::CaptureStderr();  // no stream files: each clap warns
    for (uint32_t flags : {0u, kUnitWindy}) {
        unit.flags = flags;
        s_streams.clear();
        for (int clap = 0; clap < 20; ++clap) {
            g_weather.thunderTimer = 0;
            FX_UpdateThunder();
        }
        ASSERT_EQ(s_streams.size(), 20u);
        const std::string prefix = flags ? "ambience\\thndrWnd" : "ambience\\thndr";
        for (const std::string& name : s_streams) {
            ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
            const std::string digits = name.substr(prefix.size());
            ASSERT_EQ(digits.size(), 3u) << name;
            const int number = std::stoi(digits);
            EXPECT_GE(number, 1);
            EXPECT_LE(number, 15);
        }
        EXPECT_GE(g_weather.thunderTimer, 1068 - 512);
        EXPECT_LE(g_weather.thunderTimer, 1068 + 255);
        EXPECT_GE(g_weather.flashPattern, 1);
        EXPECT_LE(g_weather.flashPattern, 6);
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(WeatherTest, AMissingStreamWarnsAndIsTriedAgainWhenTheTimerRunsOut) {
    FX_SetRain(50);
    g_weather.thunderTimer = 0;
    testing::internal::CaptureStderr();
    FX_UpdateThunder();
    const std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_NE(warned.find("Unable to create soundstream: ambience\\thndr0"), std::string::npos) << warned;
    EXPECT_EQ(g_weather.thunderStream, nullptr);
    EXPECT_EQ(s_streams.size(), 1u);
    // Not again before the timer runs out.
    g_gameTracker.timeMult = 1.0f;
    FX_Update();
    EXPECT_EQ(s_streams.size(), 1u);
    g_weather.thunderTimer = 0;
    testing::internal::CaptureStderr();
    FX_UpdateThunder();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_streams.size(), 2u);
}

TEST_F(WeatherTest, AnAmbientListOfOneNamePlaysItCutAt31Characters) {
    // A list of one 32-byte name without a terminator.
    std::vector<uint8_t> list(4 + kAmbientSoundNameSize);
    list[0] = 1;
    std::memset(list.data() + 4, 'w', kAmbientSoundNameSize);
    g_weather.ambientList = list.data();
    g_weather.ambientMinimum = 30;
    g_weather.ambientRange = 1;
    g_weather.ambientCountdown = 0;
    testing::internal::CaptureStderr();
    for (uint32_t flags : {0u, kUnitWindy}) {
        unit.flags = flags;
        g_weather.ambientCountdown = 0;
        FX_UpdateAmbientSounds(1);
        EXPECT_EQ(g_weather.ambientCountdown, 30);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_streams, (std::vector<std::string>{std::string(31, 'w'), std::string(31, 'w')}));
    // Rain silences the list; an empty list is dropped.
    FX_SetRain(10);
    g_weather.ambientList = list.data();
    g_weather.ambientMinimum = g_weather.ambientRange = 30;
    g_weather.ambientCountdown = 0;
    FX_UpdateAmbientSounds(1);
    EXPECT_EQ(s_streams.size(), 2u);
    FX_SetRain(0);
    list[0] = 0;
    g_weather.ambientList = list.data();
    g_weather.ambientMinimum = g_weather.ambientRange = 30;
    FX_UpdateAmbientSounds(1);
    EXPECT_EQ(g_weather.ambientList, nullptr);
}

// The front end draws the weather through its own view: the drops are
// projected by that view, not by the game camera's, and the view is left
// current.
TEST_F(WeatherTest, WeatherDrawnThroughAnotherViewIsProjectedByIt) {
    RecordedPort port;
    ASSERT_TRUE(port.started);
    GFX_SetShaderPath(false);
    const float savedDistance = MATH_GetProjectionDistance();
    MATH_SetProjectionDistance(256.0f);
    // One drop 2000 behind the game camera, falling.
    WeatherDrop* d = FX_AllocWeatherParticle();
    ASSERT_NE(d, nullptr);
    *d = WeatherDrop{};
    d->x = 100;
    d->z = -2000;
    d->speedZ = -10;
    d->life = 10;
    g_weather.rainCount = 1;
    struct Case {
        const char* what;
        float turn;  // of the view about its y axis, in half turns
        bool drawn;
    };
    // Turned half a turn about y, the view sees world (x, z) at (-x, -z):
    // the drop stands 2000 ahead of it, 100 to its left.
    const Case cases[] = {{"the game camera", 0.0f, false}, {"a view turned round", 1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera view = g_camera;
        if (c.turn != 0.0f) {
            view.worldToScreen = MATH_IdentityMatrix;
            view.worldToScreen.m[0][0] = view.worldToScreen.m[2][2] = -1.0f;
            view.worldToView = view.worldToScreen;
        }
        GFX_ResetFrameLists();
        FX_DrawWeather(c.turn != 0.0f ? view : g_camera);
        const std::vector<PortShape> drawn = PORTKIT_ReadOverlay(3);
        ASSERT_EQ(drawn.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            // The streak's head is the drop itself: depth 2000, normalised
            // x = 2 x 256 x -100 / (512 x 2000).
            EXPECT_NEAR(drawn[0].key, 2000.0f, 1e-3f);
            EXPECT_NEAR(drawn[0].vertices[0].x, -0.05f, 1e-5f);
            EXPECT_NEAR(drawn[0].vertices[0].y, 0.0f, 1e-5f);
            EXPECT_NEAR(drawn[0].vertices[0].z, 2000.0f, 1e-3f);
        }
        Vector p;
        MATH_TransformXYZByCurrentMatrix(&p, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(p.z, c.turn != 0.0f ? -1.0f : 1.0f);  // the view drawn through is current
    }
    // The game camera was left as it was.
    EXPECT_EQ(g_camera.worldToScreen.m[0][0], 1.0f);
    GFX_ResetFrameLists();
    MATH_SetProjectionDistance(savedDistance);
}

// The drops keep 16-bit positions: wherever the camera stands (a sanitizer
// build reports any conversion that does not fit), snow and rain spawn
// within their caps, and every drop left lies in the camera's view volume,
// at most as far as the far corner of the depths spawned into.
TEST_F(WeatherTest, WeatherAroundACameraAnywhereStaysNearIt) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        Vector camera;
        int32_t ground;
        bool spawns;
    };
    const Case cases[] = {
        {"at the world's origin", Vector(0.0f, 0.0f, 0.0f), -100, true},
        {"just inside the 16-bit range", Vector(32000.0f, -32000.0f, 0.0f), -100, true},
        {"just outside it", Vector(32768.0f, 32768.0f, -40000.0f), -40100, true},
        {"far out", Vector(3.0e6f, -2.5e6f, 1.0e5f), 99900, true},
        {"after a jump of a billion units up", Vector(0.0f, 0.0f, 1.0e9f), -100, true},
        {"beyond whole-number precision", Vector(1.0e30f, -1.0e30f, 1.0e30f), -100, true},
        {"on a broken view", Vector(nan, 0.0f, 0.0f), -100, false},
    };
    // The far corner of the view volume at a depth: x spans 256 and y 224
    // of the 512 units of focal length each side.
    const auto corner = [](float depth) {
        const float x = 256.0f * depth / 512.0f, y = 224.0f * depth / 512.0f;
        return std::sqrt(x * x + y * y + depth * depth);
    };
    struct Kind {
        bool snow;
        float reach;   // the far corner of the spawn depths, plus four frames of fall
        int32_t cap;   // a frame's spawns after the first
    };
    const Kind kinds[] = {{true, corner(1024.0f + 12287.0f) + 4 * 2 * 17, 50},
                          {false, corner(1024.0f + 8191.0f) + 4 * 2 * 153, 512}};
    for (const Kind& kind : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.snow ? "snow " : "rain ") + c.what);
            FX_InitWeather();
            g_weather.thunderTimer = 100000;
            const auto frame = [&] {
                if (kind.snow) {
                    FX_UpdateSnowFlakes(2);
                    FX_SpawnSnowFlakes();
                } else {
                    FX_UpdateRainDrops(2);
                    FX_UpdateThunder();
                }
            };
            if (kind.snow)
                FX_SetSnow(100);
            else
                FX_SetRain(100);
            // A view along +z through the camera.
            g_camera.position = c.camera;
            g_camera.worldToScreen = MATH_IdentityMatrix;
            g_camera.worldToScreen.m[3][0] = -c.camera.x;
            g_camera.worldToScreen.m[3][1] = -c.camera.y;
            g_camera.worldToScreen.m[3][2] = -c.camera.z;
            s_groundHeight = c.ground;
            int32_t before = 0;
            for (int f = 0; f < 4; ++f) {
                before = kind.snow ? g_weather.snowCount : g_weather.rainCount;
                frame();
            }
            const int32_t count = kind.snow ? g_weather.snowCount : g_weather.rainCount;
            EXPECT_LE(count, kWeatherPoolSize);
            EXPECT_LE(count - before, c.spawns ? kind.cap : 0);
            if (!c.spawns) {
                FX_ResetWeather();
                continue;
            }
            int32_t live = 0;
            for (const WeatherDrop& d : g_weather.pool) {
                if (d.life == 0 || (kind.snow && d.speedY != 0)) continue;  // near streaks live on the screen
                ++live;
                const Vector& o = g_weather.origin;
                const float dx = float(d.x) + o.x - c.camera.x, dy = float(d.y) + o.y - c.camera.y,
                            dz = float(d.z) + o.z - c.camera.z;
                // Beyond 2^24 floats are whole numbers apart; a point there
                // can only be the camera's own, to within their spacing.
                const float slack = std::max({std::fabs(c.camera.x), std::fabs(c.camera.y), std::fabs(c.camera.z)}) * 1e-6f;
                ASSERT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), kind.reach + slack)
                    << "(" << d.x << ", " << d.y << ", " << d.z << ") about (" << o.x << ", " << o.y << ", " << o.z << ")";
            }
            EXPECT_GT(live, 0);
            if (c.camera.x == 0.0f && c.camera.z == 0.0f) {
                // Near the world's origin the drops keep world units.
                EXPECT_EQ(g_weather.origin.x, 0.0f);
                EXPECT_EQ(g_weather.origin.z, 0.0f);
            }
            FX_ResetWeather();
        }
    }
}

// The camera's height change only chooses the cap: any jump, even one that
// overflows a float, allows 50 flakes; a height that is not a number counts
// as standing still.
TEST_F(WeatherTest, AnyHeightJumpCapsTheSnowAtFifty) {
    const float nan = std::nanf("");
    struct Case {
        float last, now;
        int32_t flakes;
    };
    const Case cases[] = {{0.0f, 1.0e9f, 50}, {-3.0e38f, 3.0e38f, 50}, {nan, 0.0f, 20}, {0.0f, nan, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        FX_ClearWeatherPools();
        FX_SetSnow(100);
        g_weather.lastCameraHeight = c.last;
        g_camera.position.z = c.now;
        FX_SpawnSnowFlakes();
        EXPECT_EQ(g_weather.snowCount, c.flakes);
    }
}

// When the origin moves to the camera, a drop that still fits keeps its
// world point; one that does not (or whose move does not) stays at the edge
// of the field, dies in its next update and is never drawn again.
TEST_F(WeatherTest, MovingTheOriginKeepsTheDropsThatStillFit) {
    struct Case {
        const char* what;
        Vector to;
        bool kept;
    };
    const Case cases[] = {
        {"a short way", Vector(30000.5f, -20000.0f, 100.0f), true},
        {"past the drop's reach", Vector(-2000.0f, 0.0f, 0.0f), false},
        {"past 32 bits", Vector(3.0e38f, 0.0f, 0.0f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FX_ClearWeatherPools();
        g_weather.origin = Vector(0.0f, 0.0f, 0.0f);
        WeatherDrop* d = FX_AllocWeatherParticle();
        *d = WeatherDrop{};
        d->x = 31000;
        d->y = -100;
        d->z = 500;
        d->groundZ = -100;
        d->speedZ = -10;
        d->life = 40;
        g_weather.rainCount = 1;
        FX_CentreWeather(c.to);
        EXPECT_EQ(g_weather.origin.x, std::trunc(c.to.x));
        if (c.kept) {
            const Vector at = FX_WeatherDropPoint(*d);
            EXPECT_EQ(at.x, 31000.0f);
            EXPECT_EQ(at.y, -100.0f);
            EXPECT_EQ(at.z, 500.0f);
            EXPECT_EQ(float(d->groundZ) + g_weather.origin.z, -100.0f);
            EXPECT_EQ(d->life, 40);
        }
        FX_UpdateRainDrops(1);
        EXPECT_EQ(g_weather.rainCount, c.kept ? 1 : 0);
    }
    // A centre that is not a number moves nothing.
    g_weather.origin = Vector(5.0f, 6.0f, 7.0f);
    FX_CentreWeather(Vector(std::nanf(""), 0.0f, 0.0f));
    EXPECT_EQ(g_weather.origin.x, 5.0f);
}

// Rain drops and snow flakes are drawn where the origin puts them: a drop
// kept about an origin far out is drawn as a drop at the same world point
// about the world's origin.
TEST_F(WeatherTest, DropsAreDrawnAtTheirWorldPointAboutTheOrigin) {
    RecordedPort port;
    ASSERT_TRUE(port.started);
    GFX_SetShaderPath(false);
    const float savedDistance = MATH_GetProjectionDistance();
    MATH_SetProjectionDistance(256.0f);
    const Vector far(100000.0f, -70000.0f, 50000.0f);
    std::vector<PortShape> drawn[2];
    for (int k = 0; k < 2; ++k) {
        const Vector origin = k == 0 ? Vector(0.0f, 0.0f, 0.0f) : far;
        g_camera.worldToScreen = MATH_IdentityMatrix;
        g_camera.worldToScreen.m[3][0] = -origin.x;
        g_camera.worldToScreen.m[3][1] = -origin.y;
        g_camera.worldToScreen.m[3][2] = -origin.z;
        g_camera.worldToView = g_camera.worldToScreen;
        FX_ClearWeatherPools();
        g_weather.origin = origin;
        WeatherDrop* d = FX_AllocWeatherParticle();
        ASSERT_NE(d, nullptr);
        *d = WeatherDrop{};
        d->x = 100;
        d->z = 2000;
        d->speedZ = -10;
        d->life = 10;
        g_weather.rainCount = 1;
        GFX_ResetFrameLists();
        FX_DrawWeather(g_camera);
        drawn[k] = PORTKIT_ReadOverlay(3);
    }
    ASSERT_EQ(drawn[0].size(), 1u);
    ASSERT_EQ(drawn[1].size(), 1u);
    // 2 x 256 x 100 / (512 x 2000) across, at depth 2000.
    EXPECT_NEAR(drawn[1][0].vertices[0].x, 0.05f, 1e-4f);
    EXPECT_NEAR(drawn[1][0].vertices[0].z, 2000.0f, 1e-2f);
    EXPECT_NEAR(drawn[1][0].vertices[0].x, drawn[0][0].vertices[0].x, 1e-4f);
    GFX_ResetFrameLists();
    MATH_SetProjectionDistance(savedDistance);
}

// A world shift moves the drops with the world: their origin moves, the
// near streaks of the snow (screen points) stay.
TEST_F(WeatherTest, AWorldShiftMovesTheDropsWorldPointsButNotTheStreaks) {
    g_weather.snowCount = 2;
    WeatherDrop* flake = FX_AllocWeatherParticle();
    WeatherDrop* streak = FX_AllocWeatherParticle();
    *flake = WeatherDrop{};
    flake->x = 10;
    flake->y = 20;
    flake->z = 30;
    flake->life = 5;
    *streak = WeatherDrop{};
    streak->x = 200;
    streak->speedY = 8;
    streak->life = 5;
    FX_ShiftEffectLists(Vector(1000.0f, -2000.0f, 3000.5f));
    const Vector at = FX_WeatherDropPoint(*flake);
    EXPECT_EQ(at.x, 1010.0f);
    EXPECT_EQ(at.y, -1980.0f);
    EXPECT_EQ(at.z, 3030.5f);
    EXPECT_EQ(streak->x, 200);
    // A shift that is not a number leaves them.
    FX_ShiftEffectLists(Vector(std::nanf(""), 0.0f, 0.0f));
    EXPECT_EQ(FX_WeatherDropPoint(*flake).x, 1010.0f);
}

TEST_F(WeatherTest, ThePoolHandsOutItsLowestFreeSlot) {
    WeatherDrop* a = FX_AllocWeatherParticle();
    WeatherDrop* b = FX_AllocWeatherParticle();
    EXPECT_EQ(a, &g_weather.pool[0]);
    EXPECT_EQ(b, &g_weather.pool[1]);
    FX_FreeWeatherParticle(a);
    EXPECT_EQ(FX_AllocWeatherParticle(), a);
    for (int k = 2; k < kWeatherPoolSize; ++k) ASSERT_NE(FX_AllocWeatherParticle(), nullptr) << k;
    EXPECT_EQ(FX_AllocWeatherParticle(), nullptr);
    FX_ClearWeatherPools();
    EXPECT_EQ(FX_AllocWeatherParticle(), a);
}

}  // namespace
