/*
 * Gives each camera test a known world: zeroed general data with one camera block, unit time
 * scales, no player and a newly initialised global camera. Records pass through the DTPDATA
 * section resolver and are then chosen by id. A test places the target, calls Follow and steps the
 * camera itself. The state is global, so SetUp resets it before each test.
 */
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_math.h"
#include "camera/camera_settings.h"
#include "core/general_data.h"
#include "core/resources/section_resolver.h"
#include "player/player.h"
#include "render/port/port.h"
#include "tools/camera/camera_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace camtest {

constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;

// The camera with general data whose camera block is the kit's steady one,
// records loaded by DTPData id, and a target instance that stands for the
// player.
class CameraTest : public testing::Test {
protected:
    void SetUp() override {
        SECTION_InitResolvers();
        memset(s_general, 0, sizeof s_general);
        const GeneralCameraBlock block = CAMKIT_GeneralBlock(kDefaultId);
        // Copied bytewise into the raw buffer at the block's offset; the rest of the general data
        // stays zero.
        memcpy(s_general + kGeneralCameraOffset, &block, sizeof block);
        g_generalGameData = s_general;
        g_gameTracker.timeMult = 1.0f;
        g_gameTracker.realTimeMult = 1.0f;
        g_gameTracker.timeScale = g_gameTracker.timeScaleTarget = 1.0f;
        g_gameTracker.gameFlags = 0;
        g_gameTracker.playState = 0;
        GFX_SetWidescreenMode(false);
        s_target = Instance{};
        s_target.position = Vector(0.0f, 0.0f, 0.0f);
        g_gameTracker.playerInstance = nullptr;
        gPlayer = nullptr;
        Load(kDefaultId, CAMKIT_SteadyFollow());
        CAMERA_Init(&g_camera);
    }
    void TearDown() override {
        // Holds one entry per Load, so an id loaded twice is released twice.
        for (uint32_t id : m_loaded) SECTION_GetResolver(SECTIONTYPE_DTPDATA)->Release(id);
        g_generalGameData = nullptr;
        g_gameTracker.playerInstance = nullptr;
    }

    // A record of that id as the loader hands it over.
    void Load(uint32_t id, const CameraSettings& record, uint32_t size = sizeof(CameraSettings)) {
        // The record arrives in one piece between Begin and Finished. A smaller size gives a
        // truncated record; a size above sizeof(CameraSettings) would read past it.
        SectionResolver* dtp = SECTION_GetResolver(SECTIONTYPE_DTPDATA);
        bool already = false;
        const uint32_t handle = dtp->Begin(id, 0, size, &already);
        dtp->Receive(handle, &record, size, 0);
        dtp->Finished(handle, SectionHeader{});
        m_loaded.push_back(id);
    }

    // The target follows; its unit's base record is installed.
    void Follow(const CameraSettings& base) {
        Load(kBaseId, base);
        CAMERA_SetBaseSettingsById(kBaseId, nullptr, 1);
        CAMERA_SetTarget(&g_camera, &s_target);
    }

    static constexpr uint32_t kDefaultId = 700, kBaseId = 701;
    // Static storage outlives each fixture object, so the target given to the global camera does
    // not dangle between tests.
    static inline uint8_t s_general[kGeneralGameDataSize];
    static inline Instance s_target;
    std::vector<uint32_t> m_loaded;
};

// Ignores w. An eye 225 behind and 389.7 above its focus is 450 away.
inline float Distance(const Vector& a, const Vector& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace camtest
