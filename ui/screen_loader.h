#pragma once
#include <cstdint>

// The screen loader: created and registered at start-up, destroyed at
// shut-down. It loads the front-end or the in-game screen set, each with its
// work size, from the "uigeneral" object and waits until it has loaded.

enum UIScreenSet : int32_t {
    UISCREENSET_NONE = 0,
    UISCREENSET_FRONT_END = 1,
    UISCREENSET_IN_GAME = 2,
};

constexpr int32_t kUIFrontEndWorkSize = 40960;
constexpr int32_t kUIInGameWorkSize = 20480;

void UI_CreateScreenLoader();
void UI_DestroyScreenLoader();
bool UI_HasScreenLoader();
void UI_LoadFrontEndScreens(int32_t workSize);
void UI_LoadInGameScreens(int32_t workSize);
// The set loaded last.
UIScreenSet UI_GetLoadedScreenSet();
