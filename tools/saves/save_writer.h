#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Save files and profile files for tests and the command line, written
// without the engine: the images, filler and checksums are laid out here
// again and the CRC-32 is computed bit by bit.

using SaveBytes = std::vector<uint8_t>;

constexpr uint32_t kKitImageSize = 97280;
constexpr uint32_t kKitProfileDataSize = 844;
constexpr uint32_t kKitSaveFileSize = 100864;
constexpr uint32_t kKitProfileFileSize = 162816;
constexpr uint8_t kKitFiller = 0x26;

// CRC-32/BZIP2, bit by bit.
uint32_t SAVEKIT_Crc32(const uint8_t* data, size_t length);

// A saved-memory image of a new game: zeroed, with its version word, an
// empty record area, the chapter, level -1, the restart unit and point, the
// play seconds, the completion percentage and the sentinel.
struct SaveImageDesc {
    uint16_t version = 3113;
    int16_t chapter = 0;
    std::string restartUnit = "demo_hall";
    int32_t restartPoint = 0;
    uint32_t playSeconds = 0;
    uint8_t completion = 0;
};
SaveBytes SAVEKIT_Image(const SaveImageDesc& desc = {});

// A save file holding the image; a blank save file without one.
SaveBytes SAVEKIT_SaveFile(const SaveBytes& image);
SaveBytes SAVEKIT_BlankSaveFile();

// Profile data of a new profile: the version word and the three volumes.
SaveBytes SAVEKIT_ProfileData(uint16_t version = 3113);
// A profile file of the data and, when not empty, a game image.
SaveBytes SAVEKIT_ProfileFile(const SaveBytes& profileData, const SaveBytes& image = {});

// Writes the bytes to a file; false with the reason in *error.
bool SAVEKIT_WriteFile(const std::string& path, const SaveBytes& bytes, std::string* error);
