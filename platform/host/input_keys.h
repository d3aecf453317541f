#pragma once
#include <cstdint>

// The keyboard's keys by position: SDL scancodes to the PC scan codes that
// key bindings store, and the keys' names.

// The scan code of an SDL scancode; 0 for keys the game does not know.
int32_t HOST_ScanCodeFromSdl(int32_t sdlScancode);
// The key's name; null for a scan code without a key.
const char* HOST_GetKeyName(int32_t scanCode);
