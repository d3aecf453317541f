#pragma once
#include <cstddef>
#include <string>

// The command line as the shell joins it: words apart by blanks, blanks
// between double quotes keeping to their word (a path with spaces in it,
// "-SAVEGAME=PATH" quoted whole or in part). Only its first line counts. A switch is a whole word, compared without
// regard to case; "-SAVEGAME" and "-PROFILE" take the word after them (or the text after '=' in "-SAVEGAME=PATH") as
// their path, and a path is never read as a switch, so folders and files may be named like switches.

// True when a word of the line, other than a path, is the switch.
bool CMDLINE_HasSwitch(const char* line, const char* name);
// The path of the switch's first appearance: false when the switch is not
// there, has no path, or the path does not fit the buffer with its zero.
// found tells the first case apart.
bool CMDLINE_GetPath(const char* line, const char* name, char* out, size_t size, bool* found);
// The line without the paths (their switches stay), for readers that look
// for options anywhere in it.
std::string CMDLINE_WithoutPaths(const char* line);
