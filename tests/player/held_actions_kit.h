/*
 * Points the settings folder and host input at its own members for its lifetime, and lets a test
 * write an action's held flag straight into controller 0's map.
 */
#pragma once
// Her controller with an empty table: the tests hold actions by hand.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/host/registry.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/tools/test_files.h"

namespace playertest {

struct HeldActions {
    HeldActions() {
        HOST_SetSettingsFolder(folder.Path().c_str());
        INPUT_SetHostInput(&host);
        PAD_Init();
        PAD_LoadKeyBindings();
    }
    ~HeldActions() {
        PAD_Shutdown();
        // Both pointers are cleared here because folder and host are destroyed only after this
        // body ends.
        INPUT_SetHostInput(nullptr);
        HOST_SetSettingsFolder(nullptr);
    }
    void Hold(int32_t action, bool down) {
        ActionMap* map = PAD_GetActionMap(0);
        ASSERT_NE(nullptr, map);
        auto& record = const_cast<ActionRecord&>(map->GetAction(action));
        // Other flag bits survive.
        record.flags = down ? (record.flags | ACTION_HELD) : (record.flags & ~ACTION_HELD);
    }
    TempFolder folder;
    FakeHostInput host;
};

}  // namespace playertest
