/*
 * Computes a CRC-32, highest bit first, using a table built on first use.
 */
#include "core/util/crc32.h"

namespace {

constexpr uint32_t kCrcPolynomial = 0x04C11DB7u;

uint32_t g_crcTable[256];
bool g_crcTableBuilt;

void BuildCrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t entry = i << 24;
        // Entry 1 shifts up to the top bit, then becomes the polynomial itself.
        for (int bit = 0; bit < 8; ++bit) entry = (entry & 0x80000000u) ? (entry << 1) ^ kCrcPolynomial : entry << 1;
        g_crcTable[i] = entry;
    }
    g_crcTableBuilt = true;
}

}  // namespace

uint32_t UTIL_Crc32(const void* data, int32_t length) {
    // Matches the formula for no bytes: the complement of 0xFFFFFFFF is 0.
    if (length <= 0) return 0;
    if (!g_crcTableBuilt) BuildCrcTable();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (int32_t i = 0; i < length; ++i) crc = g_crcTable[(crc >> 24) ^ bytes[i]] ^ (crc << 8);
    return ~crc;
}
