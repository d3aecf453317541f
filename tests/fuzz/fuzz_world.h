#pragma once
// The demo's small world (two units and their objects, the object name list
// and the object lists) served from memory files, for targets that load
// units and objects the way a level does; one of its files is replaced by
// the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Data folder, file system, tracker and instance pool as a level start
// leaves them.
void FUZZ_StartWorld();
// Serves every file of the world; the file of that archive name (when given, for
// instance "PC-W\\demo_hall.drm") is the input's bytes instead.
void FUZZ_ServeWorld(const char* replacedName, const uint8_t* data, size_t size);
// Loads a unit as the start unit and waits for it and its objects.
void FUZZ_LoadStartUnit(const char* name);
// Instances, units, objects and their files all go; the lists are freed.
void FUZZ_ResetWorld(const char* fatal);
// The world's file of that archive name, as the data kit writes it.
std::vector<uint8_t> FUZZ_WorldFile(const std::string& name);
