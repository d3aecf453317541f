#pragma once
// Data files held in memory and read through the file loader, the way the
// game reads its files from disk: the loader over a memory device is the
// current file system while a target runs.
#include <cstddef>
#include <cstdint>

class FileLoader;

// Makes the loader over the memory files the current file system.
FileLoader* FUZZ_UseMemoryFiles();
// Serves the bytes under the name (as the game asks for it, backslashes and
// all) until FUZZ_ClearFiles; they are not copied.
void FUZZ_PutFile(const char* name, const uint8_t* data, size_t size);
void FUZZ_ClearFiles();
// Pumps the current file system until it is idle (bounded).
void FUZZ_PumpFiles();
// After a fatal error: the loader may have been left in the middle of a
// step, so it is replaced by a fresh one (requests still open on it are
// forgotten: pump first where their receivers must hear of the end).
void FUZZ_RenewFileLoader();
