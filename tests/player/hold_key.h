/*
 * Binds one action to controller 0 through a one-row table and feeds it fake key events, each
 * followed by a frame. Standard error stays captured until destruction, so a test can't start its
 * own capture meanwhile.
 */
#pragma once
// The controllers on a scripted input with one of her actions (83 unless
// told) on key G, so a test can hold and release it.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/host/registry.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "player/player_input.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/tools/test_files.h"

struct HoldKey {
    explicit HoldKey(uint8_t action = 83) {
        HOST_SetSettingsFolder(folder.Path().c_str());
        INPUT_SetHostInput(&host);
        testing::internal::CaptureStderr();
        PAD_Init();
        PAD_LoadKeyBindings();
        row = ActionRow{action, 0, 0, 255, 0};
        definition = ActionDefinition{0, 0x10, 4, 200, 150, 0, 0.5f, 1.0f};
        table = ActionTable{1, &row, 1, &definition};
        PAD_GetController(0)->SetActionTable(&table, 0);
        PAD_GetController(0)->Clear();
        Frame();
        g_playerInputEnabled = 1;
    }
    ~HoldKey() {
        PAD_Shutdown();
        INPUT_SetHostInput(nullptr);
        HOST_SetSettingsFolder(nullptr);
        testing::internal::GetCapturedStderr();
    }
    // The table points at this object's own row and definition, so a copy's table would still
    // point into the original.
    HoldKey(const HoldKey&) = delete;
    HoldKey& operator=(const HoldKey&) = delete;
    void Frame() {
        host.now += 33;
        PAD_UpdateAll();
    }
    void Key(bool down) {
        // Stamped inside the coming frame: with now at 100 the event gets 101 and the update runs
        // at 133.
        host.Key(0x22, down, host.now + 1);
        Frame();
    }
    TempFolder folder;
    FakeHostInput host;
    ActionRow row;
    ActionDefinition definition;
    ActionTable table;
};
