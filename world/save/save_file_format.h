#pragma once
#include <cstdint>

#include "world/save/saved_memory.h"

// Save files and the profile file, byte for byte. Every byte the layout does
// not assign holds the filler. A checksum field is 20 bytes: the CRC-32 of
// its range (UTIL_Crc32), little-endian, then 16 filler bytes; the whole
// field is compared.
constexpr uint8_t kSaveFiller = 0x26;  // '&'
constexpr uint32_t kChecksumFieldSize = 20;

// A save file: a copy of the image's first 48 header bytes, the header
// checksum, then the whole image and the data checksum. The first 2048 bytes
// are the header block, which the lists read alone.
constexpr uint32_t kSaveFileSize = 100864;
constexpr uint32_t kSaveFileHeaderCopySize = 48;
constexpr uint32_t kSaveFileHeaderChecksum = 2028;  // over bytes 0 to 2027
constexpr uint32_t kSaveFileHeaderBlockSize = 2048;
constexpr uint32_t kSaveFileImage = 2048;
constexpr uint32_t kSaveFileDataChecksum = 100844;  // over the bytes from 2048 up to it
constexpr char kSaveFileExtension[] = ".ZOVSave";
static_assert(kSaveFileHeaderChecksum + kChecksumFieldSize == kSaveFileHeaderBlockSize);
static_assert(kSaveFileImage + kSavedMemorySize < kSaveFileDataChecksum);
static_assert(kSaveFileDataChecksum + kChecksumFieldSize == kSaveFileSize);

// The profile file: the profile data, then the profile's own game image (a
// saved-memory image, or filler when it holds none), then one checksum over
// everything before it.
constexpr uint32_t kProfileFileSize = 162816;
constexpr uint32_t kProfileFileImage = 65516;
constexpr uint32_t kProfileFileChecksum = 162796;
constexpr char kProfileFileName[] = "Profile.ZOVProfile";
static_assert(kProfileDataSize < kProfileFileImage);
static_assert(kProfileFileImage + kSavedMemorySize == kProfileFileChecksum);
static_assert(kProfileFileChecksum + kChecksumFieldSize == kProfileFileSize);

// Header fields the save and profile lists show from the header block.
constexpr uint32_t kSaveFileCompletion = kSaveCompletion;
constexpr uint32_t kSaveFileChapter = kSaveChapter;
constexpr uint32_t kSaveFilePlaySeconds = kSavePlaySeconds;
static_assert(kSaveFilePlaySeconds + 4 <= kSaveFileHeaderCopySize);
