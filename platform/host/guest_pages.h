#pragma once
#include <cstdint>

// True when some byte of the range has the access asked for (see
// HOST_HasGuestAccess for every byte). Read a page at a time: the engine
// asks it of every handler it is about to call.
bool HOST_HasAnyGuestAccess(uint32_t address, uint32_t size, uint8_t access);
