#pragma once
#include <cstdint>
#include <vector>

#include "tools/ui/demo_screens.h"

class UIKitBuilder;

// The demo's front-end screens of pictures, sliders and lists: the splash
// (1008) with its picture over a rounded panel, the options (1030) with
// sliders for the three sound volumes and a row to the controls, and the
// credits (1040) in a scrolling list.
void DEMOUI_OptionScreens(UIKitBuilder& b);
std::vector<DemoMenuText> DEMOUI_OptionTexts();

// The splash's picture, written into the demo's data under this name.
constexpr char kDemoSplashPicture[] = "legal";
std::vector<uint8_t> DEMOUI_SplashPicture();
