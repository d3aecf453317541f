// Profile files: the profile data and its game image taken as a profile
// load takes them, then every question the front end asks of a profile. The
// input is the profile data followed by the leading bytes of its game image;
// the harness writes the file's checksum as the game does, so that the
// fuzzing reaches past it.
#include <algorithm>
#include <cstring>

#include "core/util/crc32.h"
#include "core/util/little_endian.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/saves/save_writer.h"
#include "world/save/profile_data.h"
#include "world/save/save_file_format.h"
#include "world/save/save_files.h"
#include "world/save/saved_memory.h"

namespace {

uint8_t* g_profileImage;
uint8_t* g_file;
SaveBytes* g_newGame;

void MakeFile(const uint8_t* data, size_t size) {
    memset(g_file, kSaveFiller, kProfileFileSize);
    memset(g_file, 0, kProfileDataSize);
    memcpy(g_file, data, std::min<size_t>(size, kProfileDataSize));
    if (size > kProfileDataSize) {
        memcpy(g_file + kProfileFileImage, g_newGame->data(), kSavedMemorySize);
        memcpy(g_file + kProfileFileImage, data + kProfileDataSize,
               std::min<size_t>(size - kProfileDataSize, kSavedMemorySize));
    }
    LE_Put32(g_file + kProfileFileChecksum, 0, UTIL_Crc32(g_file, int32_t(kProfileFileChecksum)));
}

void AskEverything() {
    for (int32_t chapter = -1; chapter <= 8; ++chapter) {
        PROFILE_IsLevelUnlocked(chapter);
        PROFILE_IsChapterFullyCompleted(chapter);
        PROFILE_IsChapterCompletedMode2(chapter);
        PROFILE_GetChapterRow(chapter);
    }
    for (int32_t level = -1; level <= 16; ++level) {
        PROFILE_IsLevelCompleted(level);
        PROFILE_GetLevelRow(level);
    }
    PROFILE_AreAllLevelsCompleted();
    PROFILE_IsGameCompleted();
    for (int32_t intro = 0; intro < 40; ++intro) PROFILE_IsIntroCollected(intro);
    PROFILE_ApplyCollectedIntros();
    PROFILE_UpdateFromOptions();
}

}  // namespace

void FUZZ_Start() {
    SAVE_InitSavedMemory();
    g_profileImage = new uint8_t[kProfileFileSize];
    g_file = new uint8_t[kProfileFileSize];
    g_newGame = new SaveBytes(SAVEKIT_Image());
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    MakeFile(data, size);
    if (!SAVE_VerifyFile(SAVEIO_READ_PROFILE, g_file)) return;
    PROFILE_Apply(g_file, g_profileImage);
    AskEverything();
    if (PROFILE_FileHasGame(g_file)) {
        memcpy(g_savedMemoryMirror, g_file + kProfileFileImage, kSavedMemorySize);
        SAVE_RestoreGameState(0);
    }
}

void FUZZ_Finish(const char*) {
    PROFILE_Reset(0);
    SAVE_ResetGameState(0);
}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("new.profile", SAVEKIT_ProfileData());
    SaveBytes withGame = SAVEKIT_ProfileData();
    const SaveBytes image = SAVEKIT_Image();
    withGame.insert(withGame.end(), image.begin(), image.begin() + 200);
    FUZZ_WriteSeed("with-game.profile", withGame);
}
