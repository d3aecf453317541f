/*
 * Compares UTIL_Crc32 with a known value and with a slow bitwise reference, then covers lengths of
 * zero and below.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/crc32.h"

namespace {

// Bit by bit, the way the archive computes it for file names.
uint32_t BitwiseCrc32(const std::vector<uint8_t>& bytes) {
    // The loop would agree: with no bytes the result is ~0xFFFFFFFF, which is 0.
    if (bytes.empty()) return 0;
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : bytes) {
        // The byte enters at the top and bits leave leftwards, so this is the unreflected CRC-32.
        crc ^= uint32_t(byte) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return ~crc;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(Crc32, CheckValue) {
    // The reflected form would give 0xCBF43926 for these digits, so this value also pins the bit
    // order.
    EXPECT_EQ(UTIL_Crc32("123456789", 9), 0xFC891918u);
}

TEST(Crc32, AgreesWithBitwiseForm) {
    std::vector<uint8_t> allBytes;
    for (int i = 0; i < 256; ++i) allBytes.push_back(uint8_t(i));
    std::vector<uint8_t> highBytes(1000);
    // The cast wraps the values: 0xFF, 0xF8, 0xF1 and so on.
    for (size_t i = 0; i < highBytes.size(); ++i) highBytes[i] = uint8_t(0xFF - i * 7);
    const std::vector<uint8_t> cases[] = {
        Bytes("a"), Bytes("\\Levels\\Unit01.drm"), allBytes, highBytes, std::vector<uint8_t>(64, 0),
    };
    for (const std::vector<uint8_t>& c : cases)
        EXPECT_EQ(UTIL_Crc32(c.data(), int32_t(c.size())), BitwiseCrc32(c)) << c.size();
}

TEST(Crc32, EmptyOrNegativeLengthGivesZero) {
    // The data pointer is never read for these lengths.
    EXPECT_EQ(UTIL_Crc32(nullptr, 0), 0u);
    EXPECT_EQ(UTIL_Crc32(nullptr, -1), 0u);
    EXPECT_EQ(UTIL_Crc32("123456789", -9), 0u);
}

}  // namespace
