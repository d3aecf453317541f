/*
 * Lays out save and profile files in memory, seals them with checksums and checks those checksums
 * again after a read. The builders start from filler, copy game data over it and compute each
 * checksum only once its range is final. Verification rebuilds the field with the same helper, so
 * both directions must keep using identical ranges. Reading and writing the disk happens
 * elsewhere; these functions see only buffers, which must have the full size of their file kind.
 */
#include "world/save/save_files.h"

#include <cstring>

#include "core/game_variables.h"
#include "core/util/crc32.h"
#include "ui/menus/menu_tables.h"
#include "world/save/game_progress.h"
#include "world/save/profile_data.h"

namespace {

constexpr int32_t kConditionInHub = 21;
constexpr int32_t kDifficultyHard = 3;

// Fills the whole field before placing the CRC in its first 4 bytes, so the other 16 are
// predictable and can be compared too. The field must lie outside the data range.
void BuildChecksum(uint8_t* field, const uint8_t* data, uint32_t length) {
    memset(field, kSaveFiller, kChecksumFieldSize);
    LE_Put32(field, 0, UTIL_Crc32(data, int32_t(length)));
}

void BuildSaveChecksums(uint8_t* file) {
    BuildChecksum(file + kSaveFileHeaderChecksum, file, kSaveFileHeaderChecksum);
}

}  // namespace

// The checksums are real, so an empty save passes verification like a used one and is told apart
// by its first byte.
void SAVE_BuildBlankFile(uint8_t* file) {
    memset(file, kSaveFiller, kSaveFileSize);
    BuildSaveChecksums(file);
    BuildChecksum(file + kSaveFileDataChecksum, file + kSaveFileImage, kSaveFileDataChecksum - kSaveFileImage);
}

void SAVE_BuildSaveFile(uint8_t* file) {
    const uint8_t* mirror = g_savedMemoryMirror;
    memset(file, kSaveFiller, kSaveFileSize);
    // The header copy must precede the header checksum, which covers it. Without a mirror the
    // result equals a blank file.
    if (mirror) memcpy(file, mirror, kSaveFileHeaderCopySize);
    BuildSaveChecksums(file);
    if (mirror) memcpy(file + kSaveFileImage, mirror, kSavedMemorySize);
    BuildChecksum(file + kSaveFileDataChecksum, file + kSaveFileImage, kSaveFileDataChecksum - kSaveFileImage);
}

bool SAVE_IsEmptySave(const uint8_t* file) {
    // A used save must therefore never begin with 0x26.
    return file[0] == kSaveFiller;
}

void PROFILE_BuildFile(uint8_t* file, int32_t blankImage) {
    PROFILE_UpdateFromOptions();
    // The fill stops at 65516, where the game image starts, so an image already in the buffer
    // survives unless replaced below.
    memset(file, kSaveFiller, kProfileFileImage);
    if (g_profileData) memcpy(file, g_profileData, kProfileDataSize);
    if (GAMEVAR_Get(GV_SEPARATE_MODE) == 0.0f) {
        // In the hub the mirror is stored, or filler if there is none. Elsewhere blankImage
        // decides between filler and the old image. In the separate mode blankImage has no effect.
        const bool inHub = MENU_GetConditionCallback(kConditionInHub)(0);
        if (inHub || blankImage) memset(file + kProfileFileImage, kSaveFiller, kSavedMemorySize);
        if (inHub && g_savedMemoryMirror) memcpy(file + kProfileFileImage, g_savedMemoryMirror, kSavedMemorySize);
    }
    BuildChecksum(file + kProfileFileChecksum, file, kProfileFileChecksum);
}

void PROFILE_Apply(const uint8_t* file, uint8_t* profileImage) {
    // The two pointers may be the same buffer, and memcpy must not be given overlapping ranges.
    if (profileImage != file) memcpy(profileImage, file, kProfileFileSize);
    if (!g_profileData) return;
    memcpy(g_profileData, file, kProfileDataSize);
    if (GAMEVAR_GetInt(GV_DIFFICULTY) == kDifficultyHard) GAMEVAR_Set(GV_DIFFICULTY, 1.0f, true);
}

bool PROFILE_FileHasGame(const uint8_t* file) {
    return file[kProfileFileImage] != kSaveFiller;
}

bool SAVE_VerifyFile(int32_t ioState, const uint8_t* file) {
    switch (ioState) {
        case SAVEIO_READ_SAVE:
            if (!SAVE_VerifyChecksum(file + kSaveFileDataChecksum, file + kSaveFileImage,
                                     kSaveFileDataChecksum - kSaveFileImage))
                return false;
            return SAVE_VerifyChecksum(file + kSaveFileHeaderChecksum, file, kSaveFileHeaderChecksum);
        case SAVEIO_READ_SAVE_HEADER:
            // Only the 2048-byte header block was read in this state, so the data checksum cannot
            // be tested.
            return SAVE_VerifyChecksum(file + kSaveFileHeaderChecksum, file, kSaveFileHeaderChecksum);
        case SAVEIO_READ_PROFILE:
            return SAVE_VerifyChecksum(file + kProfileFileChecksum, file, kProfileFileChecksum);
        default:
            return true;
    }
}

bool SAVE_VerifyChecksum(const uint8_t* field, const uint8_t* data, uint32_t length) {
    uint8_t expected[kChecksumFieldSize];
    BuildChecksum(expected, data, length);
    return memcmp(field, expected, kChecksumFieldSize) == 0;
}
