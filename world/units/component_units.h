#pragma once
#include <cstdint>

struct GameTracker;
struct Instance;

// The stream master system: the class of the object that drives a level's
// component units.
void MASTERSYSTEM_Init(Instance* instance, GameTracker* tracker);
void MASTERSYSTEM_Process(Instance* instance, GameTracker* tracker);
uint64_t MASTERSYSTEM_Query(Instance* instance, uint32_t code);
uint64_t MASTERSYSTEM_Message(Instance* instance, uint32_t code, uint32_t payload);
