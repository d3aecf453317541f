#pragma once
// Seeded random scripts of input (HALCYRA_INPUT) for runs that look for
// faults: the same seed writes the same script on every machine.
#include <cstdint>
#include <string>

// A script of `frames` frames from the seed: from `firstFrame` on, one after
// another, holds of one or two of the game's keys, taps, bursts of taps,
// walks through the pause menu (opened with Escape, left with Escape), pad
// buttons and mouse moves, and pauses between them. Every key and button is
// up again by `frames - quietFrames`, so the run ends with that many frames
// without input.
std::string INPUTKIT_RandomScript(uint32_t seed, int32_t frames, int32_t firstFrame, int32_t quietFrames);
