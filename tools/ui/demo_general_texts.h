#pragma once
#include <cstdint>
#include <vector>

// The demo's general texts: the entries of the general data's text-number
// block that the menus, the heads-up display, the save manager and the
// control names read, each with its English text. Entry k names the demo's
// text number kDemoGeneralTextBase + k.
constexpr int32_t kDemoGeneralTextBase = 2000;

struct DemoGeneralText {
    int32_t entry;
    const char* text;
};
const std::vector<DemoGeneralText>& DEMOUI_GeneralTexts();
// The block as the general bank holds it: the number of each entry above,
// 0 for entries the demo has no text for.
std::vector<int16_t> DEMOUI_GeneralTextNumbers();
