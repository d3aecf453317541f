#pragma once
// Writes a scripted-input file (HALCYRA_INPUT) beside the demo's archive.
#include <string>

// The script's text into folder/name; false with the reason when the file
// cannot be written whole.
bool INPUTKIT_WriteScript(const std::string& folder, const char* name, const std::string& text, std::string* error);
