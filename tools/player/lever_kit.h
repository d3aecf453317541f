#pragma once
#include <cstdint>
#include <string>

// The script that walks the demo heroine to the hall's lever and works it
// with the action key: the slow-stick key with Left walks her south-west
// across the hall until the lever is in reach in front of her, and a tap of
// E (the action) works it.

std::string PLAYERKIT_LeverScript(int32_t firstFrame);
// The frame of the script's last key.
int32_t PLAYERKIT_LeverScriptEnd(int32_t firstFrame);
// Writes lever.input into the folder; false (and error) when it cannot.
bool PLAYERKIT_WriteLeverScript(const std::string& folder, int32_t firstFrame, std::string* error);
