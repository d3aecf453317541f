#pragma once
#include <cstdint>

// What the window's event pump hands the system input (inside platform/host
// only): every SDL event it takes from the queue, and the pointer warps it
// makes, so that a warp does not count as the player's movement.
union SDL_Event;
void HOST_InputTakeEvent(const SDL_Event& event);
void HOST_InputNoteWarp(int32_t x, int32_t y);

// The scripted input (input_script.h) as the system input starts and stops:
// a script that presses pad buttons has its pad made before the pads are
// counted, and taken away again.
void HOST_InputScriptStart();
void HOST_InputScriptStop();
