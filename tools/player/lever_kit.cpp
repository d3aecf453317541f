#include "tools/player/lever_kit.h"

#include <cstdio>

#include "tools/input/input_script_writer.h"

namespace {

// Frames of 1/30 s from the script's first frame: the walk, then a pause
// for her to come to rest before the tap.
constexpr int32_t kWalkFrames = 52;
constexpr int32_t kActionDown = 165;
constexpr int32_t kTapFrames = 6;

}  // namespace

int32_t PLAYERKIT_LeverScriptEnd(int32_t first) {
    return first + kActionDown + kTapFrames;
}

std::string PLAYERKIT_LeverScript(int32_t first) {
    std::string s = "# She walks south-west across the hall (the slow-stick key with Left) until the lever is in\n";
    s += "# reach in front of her, stands, and works it with a tap of the action key (E).\n";
    auto at = [&](int32_t frame, const char* what) { s += std::to_string(first + frame) + " " + what + "\n"; };
    at(0, "key-down R");
    at(0, "key-down Left");
    at(kWalkFrames, "key-up Left");
    at(kWalkFrames, "key-up R");
    at(kActionDown, "key-down E");
    at(kActionDown + kTapFrames, "key-up E");
    return s;
}

bool PLAYERKIT_WriteLeverScript(const std::string& folder, int32_t firstFrame, std::string* error) {
    return INPUTKIT_WriteScript(folder, "lever.input", PLAYERKIT_LeverScript(firstFrame), error);
}

