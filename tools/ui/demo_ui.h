#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/archive/archive_writer.h"
#include "tools/units/object_writer.h"

// The demo's user interface: its localization tables and UI data objects.

// The language whose texts are marked, so that a switch to it shows.
constexpr int32_t kDemoMarkedLanguage = 1;
constexpr int32_t kDemoLanguages = 11;

// The texts of the demo by number: English of our own for every text the
// engine shows; numbers without one stay empty.
std::vector<std::string> DEMOUI_Texts(int32_t language);
// The hall's hint (naming the key of a control) and objective, which its
// level code shows by these numbers.
constexpr int32_t kDemoHallHintText = 910;
constexpr int32_t kDemoHallObjectiveText = 911;
// "local\locals.bin" of the edition folder for every language, each in that
// language's archive mask (with bit 31, which the archive may be asked for).
std::vector<ArchiveInput> DEMOUI_LocalTables(const std::string& edition);
class UIKitBuilder;
// A sample of every element type the UI reads so far (texts of the three
// kinds, a stacked group, the switches, a knob, keyframe sets), on screens
// 6000 and 5000 and page 7.
void DEMOUI_SampleScreens(UIKitBuilder& b);
// "uigeneral" (with the sample screens) and "uifrontend".
constexpr int32_t kDemoUIGeneralId = 20;
constexpr int32_t kDemoUIFrontEndId = 21;
std::vector<ObjectDesc> DEMOUI_Objects();
