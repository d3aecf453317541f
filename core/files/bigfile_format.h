#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

// The archive: numbered part files (BIGFILE.000, BIGFILE.001, ...) forming
// one byte space in which part k begins at k × kBigFilePartStride. The index
// lies at the start of part 0, little-endian:
//   u32 entry count N
//   N × u32 name hashes, ascending as unsigned numbers; the entries of one
//           name (one per language) are adjacent
//   N × BigFileEntry, in the order of the hashes
// Every file starts on a sector and lies within one part.

static_assert(std::endian::native == std::endian::little, "the archive is read in place");

constexpr char kBigFileName[] = "BIGFILE.DAT";
constexpr uint64_t kBigFilePartStride = 157286400;  // 150 MiB
constexpr uint32_t kBigFileSectorSize = 2048;
static_assert(kBigFilePartStride % kBigFileSectorSize == 0);

struct BigFileEntry {  // 16 bytes, as stored
    uint32_t size;          // bytes
    uint32_t sector;        // start position in the byte space, in sectors
    uint32_t languageMask;  // the languages the entry serves
    uint32_t extra;         // handed to the request as it stands
};
static_assert(sizeof(BigFileEntry) == 16);
static_assert(offsetof(BigFileEntry, sector) == 4);
static_assert(offsetof(BigFileEntry, languageMask) == 8);
static_assert(offsetof(BigFileEntry, extra) == 12);

// Bytes of the index of count entries.
constexpr uint64_t BIGFILE_IndexSize(uint64_t count) {
    return 4 + count * (4 + sizeof(BigFileEntry));
}

constexpr uint64_t BIGFILE_BytePosition(const BigFileEntry& entry) {
    return uint64_t(entry.sector) * kBigFileSectorSize;
}

// The name as asked for (backslashes and all), with A to Z lower-cased and
// nothing else touched, through CRC-32/BZIP2 computed bit by bit: most
// significant bit first, polynomial 0x04C11DB7, initial value 0xFFFFFFFF,
// result complemented.
constexpr uint32_t BIGFILE_HashName(const char* name) {
    uint32_t crc = 0xFFFFFFFFu;
    for (; *name; ++name) {
        uint8_t c = uint8_t(*name);
        if (c >= 'A' && c <= 'Z') c = uint8_t(c + ('a' - 'A'));
        crc ^= uint32_t(c) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return ~crc;
}
static_assert(BIGFILE_HashName("123456789") == 0xFC891918u);
