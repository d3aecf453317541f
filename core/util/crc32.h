#pragma once
#include <cstdint>

// CRC-32/BZIP2 (polynomial 0x04C11DB7, most significant bit first, initial
// value 0xFFFFFFFF, final complement), as save and profile files store it.
// A length of 0 or less gives 0.
uint32_t UTIL_Crc32(const void* data, int32_t length);
