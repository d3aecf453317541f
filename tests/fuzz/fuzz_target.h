#pragma once
// A fuzz target feeds one input at a time through a loader's real entry
// point, on the game thread and in the game's low memory, as the game reads
// that data. Each target's source file defines the four functions below;
// fuzz_main.cpp drives them with libFuzzer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Once, before the first input.
void FUZZ_Start();
// One input. A fatal data error is an expected end: the fatal routine's hook
// leaves the input and FUZZ_Finish follows with its text.
void FUZZ_Run(const uint8_t* data, size_t size);
// After every input: gives back what the input loaded and puts the subsystem
// back as FUZZ_Start left it, also after a fatal error left it half-done;
// `fatal` is the error's text, null when the input ended normally.
void FUZZ_Finish(const char* fatal);
// Writes the seed corpus: small valid files made with the data kit.
void FUZZ_WriteSeeds();

// One seed file of the corpus being written.
void FUZZ_WriteSeed(const std::string& name, const std::vector<uint8_t>& bytes);
