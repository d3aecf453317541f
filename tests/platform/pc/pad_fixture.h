#pragma once
// Controllers started on a scripted system input, with a settings folder of
// the test's own and frames of 33 ms at a frame factor of 1.
#include <gtest/gtest.h>

#include "platform/host/registry.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/tools/test_files.h"
#include "world/game_tracker.h"

class PadFixture : public testing::Test {
protected:
    static constexpr uint32_t kFrameMs = 33;

    void SetUp() override {
        m_timeMult = g_gameTracker.timeMult;
        g_gameTracker.timeMult = 1.0f;
        HOST_SetSettingsFolder(m_folder.Path().c_str());
        INPUT_SetHostInput(&m_host);
        testing::internal::CaptureStderr();
        PAD_Init();
        PAD_LoadKeyBindings();
    }
    void TearDown() override {
        PAD_Shutdown();
        INPUT_SetHostInput(nullptr);
        HOST_SetSettingsFolder(nullptr);
        g_gameTracker.timeMult = m_timeMult;
        testing::internal::GetCapturedStderr();
    }

    // One frame: the time moves on and both controllers read.
    void Frame() {
        m_host.now += kFrameMs;
        PAD_UpdateAll();
    }
    void Key(int32_t scan, bool down) { m_host.Key(scan, down, m_host.now + 1); }
    ControllerState* Pad() { return PAD_GetController(0); }
    // What the test wrote to standard error so far; capturing goes on.
    std::string Warnings() {
        const std::string text = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return text;
    }

    TempFolder m_folder;
    FakeHostInput m_host;
    float m_timeMult = 1.0f;
};
