#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/ui/ui_writer.h"

// Screens, pages and items with every field the menus read, written through
// a UI kit builder. Element and keyframe offsets are the builder's (0: none).

struct UIKitTimedAction {
    int16_t special = 0;
    int16_t action = 0;
    float period = 0.0f;  // seconds
    int32_t value[2] = {};
    std::string stream;   // at most 31 bytes
    std::string picture;  // "" or "NULL": none
};

struct UIKitDebugHook {
    bool openAfresh = true;
    int16_t fill = 0;
};

struct UIKitScreen {
    int16_t id = 0;
    int16_t page = 0;
    uint32_t flags = 0;
    uint32_t root = 0;
    uint32_t keyframes = 0;
    std::optional<UIKitTimedAction> timed;
    std::optional<UIKitDebugHook> debugHook;
};

struct UIKitPageSettings {
    int16_t lineSpacing = 16;  // of 448
    uint32_t focusColour = 0x80808080u;
    uint32_t greyColour = 0x80404040u;
    // move, value, step, confirm, back, leave, activate, deactivate
    std::array<int32_t, 8> sounds = {};
    uint32_t keyframes = 0;
};

struct UIKitPage {
    int16_t id = 0;
    int16_t handler = 0;
    uint16_t flags = 0;
    int16_t focusVariable = 0;
    float x = 0.0f, y = 0.0f;
    float ringAcross = 0.0f, ringDepth = 0.0f, ringSwing = 0.0f;
    uint32_t settings = 0;
    uint32_t highlight = 0, title = 0, frame = 0;
    std::vector<uint32_t> items;
};

struct UIKitFullItem {
    int16_t subPage = 0;
    uint16_t visibleCondition = 0;
    std::array<int16_t, 3> visibleArgs = {};
    uint16_t greyCondition = 0;
    std::array<int16_t, 3> greyArgs = {};
    int16_t special = 0;
    int16_t action = 0;
    int32_t value = 0;
    int32_t visibleArgument = 0;
    int32_t greyArgument = 0;
    std::string text;  // at most 31 bytes
    uint32_t flags = 0;
    uint32_t label = 0, second = 0, selection = 0, option = 0;
    uint32_t list = 0;  // a dynamic list
    int16_t id = 0;  // for game code that names the item
};

// Each answers the record's offset; screens and pages join the table.
uint32_t UIKIT_Screen(UIKitBuilder& b, const UIKitScreen& screen);
uint32_t UIKIT_PageSettings(UIKitBuilder& b, const UIKitPageSettings& settings);
uint32_t UIKIT_Page(UIKitBuilder& b, const UIKitPage& page);
uint32_t UIKIT_Item(UIKitBuilder& b, const UIKitFullItem& item);
