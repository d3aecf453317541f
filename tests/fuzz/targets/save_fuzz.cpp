// Save files: a save's game image, verified, restored as a load restores it,
// and the restart unit loaded so that its saved unit and instance records
// are applied. The input is the image in short: its header (the first 696
// bytes) followed by its record area; the rest is a new game's, and the
// game's own writer makes the file (checksums and all) so that the fuzzing
// reaches past them.
#include <algorithm>
#include <cstring>

#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_world.h"
#include "tools/demo/demo_data.h"
#include "tools/saves/save_writer.h"
#include "world/save/save_file_format.h"
#include "world/save/save_files.h"
#include "world/save/saved_memory.h"

namespace {

constexpr uint32_t kHeaderPart = kSaveLevelCodeArea;
constexpr uint32_t kRecordPart = kSaveSentinel - kSaveRecordArea;

SaveBytes* g_newGame;
uint8_t* g_file;

// The image goes into the mirror, which the file is written from.
void PutImage(const uint8_t* data, size_t size) {
    memcpy(g_savedMemoryMirror, g_newGame->data(), kSavedMemorySize);
    const size_t header = std::min<size_t>(size, kHeaderPart);
    memcpy(g_savedMemoryMirror, data, header);
    const size_t records = std::min<size_t>(size - header, kRecordPart);
    memcpy(g_savedMemoryMirror + kSaveRecordArea, data + header, records);
}

}  // namespace

void FUZZ_Start() {
    FUZZ_StartWorld();
    SAVE_InitSavedMemory();
    g_newGame = new SaveBytes(SAVEKIT_Image());
    g_file = new uint8_t[kSaveFileSize];
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    PutImage(data, size);
    SAVE_BuildSaveFile(g_file);
    memset(g_savedMemoryMirror, 0, kSavedMemorySize);
    if (!SAVE_VerifyFile(SAVEIO_READ_SAVE, g_file) || SAVE_IsEmptySave(g_file)) return;
    memcpy(g_savedMemoryMirror, g_file + kSaveFileImage, kSavedMemorySize);
    if (!SAVE_RestoreGameState(1)) return;
    FUZZ_ServeWorld(nullptr, nullptr, 0);
    FUZZ_LoadStartUnit(kDemoStartUnit);
}

void FUZZ_Finish(const char* fatal) {
    FUZZ_ResetWorld(fatal);
    SAVE_ResetGameState(0);
}

void FUZZ_WriteSeeds() {
    SaveImageDesc desc;
    desc.chapter = 1;
    desc.playSeconds = 3600;
    desc.completion = 12;
    const SaveBytes image = SAVEKIT_Image(desc);
    SaveBytes seed(image.begin(), image.begin() + kHeaderPart);
    seed.insert(seed.end(), image.begin() + kSaveRecordArea, image.begin() + kSaveRecordArea + 64);
    FUZZ_WriteSeed("new-game.save", seed);
}
