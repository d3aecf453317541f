// Resource files of texture sections: each section's header makes a texture
// in a slot of the port, its texels stream in (plain, or gathered and
// decoded from either encoding), the file is reloaded for a change of
// language, in which a texture streams into the slot it keeps, then released.
#include <cstring>

#include "core/files/file_system.h"
#include "core/resources/section_file.h"
#include "render/pc/device_manager.h"
#include "render/port/texture_slots.h"
#include "tests/fuzz/fuzz_device.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_sections.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/render/texture_writer.h"

namespace {

constexpr char kPath[] = "PC-W\\textures.drm";

// What a fatal error left in the slots goes: every slot but the permanent
// ones free, no reference, no id mapped; slot 0 white again.
void ResetSlots() {
    GFX_FreeAllTextureSlots();
    for (TextureSlot& slot : g_textureSlots) {
        slot.refCount = 0;
        if (!(slot.flags & SLOT_PERMANENT)) slot = TextureSlot{};
    }
    GFX_ResetTextureIdMap();
    GFX_InitTextureSlots();
}

}  // namespace

void FUZZ_Start() {
    FUZZ_UseMemoryFiles();
    FUZZ_StartRecordingDevice();
    GFX_InitTextureSlots();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_PutFile(kPath, data, size);
    FileSystem* files = FILE_GetFileSystem();
    files->SetLanguageMask(1);
    void* section0 = nullptr;
    SectionFile* file = SECTION_RequestLoad(kPath, nullptr, 0, 0, &section0);
    FUZZ_PumpFiles();
    if (SECTION_IsLoaded(file)) {
        files->SetLanguageMask(2);
        SECTION_ReloadForLanguage(1, 2);
        FUZZ_PumpFiles();
    }
    SECTION_Unload(&file);
}

void FUZZ_Finish(const char* fatal) {
    FUZZ_UnloadSectionFiles(fatal);
    if (fatal) {
        FUZZ_RenewFileLoader();
        ResetSlots();
    }
    FUZZ_ClearFiles();
}

void FUZZ_WriteSeeds() {
    TextureDesc pattern;
    pattern.width = 8;
    pattern.height = 4;
    pattern.flags = kTextureWrapU;
    pattern.texels = TEXKIT_PatternTexels(
        8, 4, 1, [](uint32_t, uint32_t x, uint32_t y) { return y < 2 ? 0xFF336699u : 0x80000000u | x << 3; });
    TextureDesc levels;
    levels.width = levels.height = 4;
    levels.levels = 3;
    levels.format = 23;  // R5G6B5
    levels.texels.assign(32 + 8 + 2, 0x5A);
    TextureDesc dxt;
    dxt.width = dxt.height = 8;
    dxt.format = HOST_FMT_DXT1;
    dxt.texels.assign(32, 0xC3);

    ResourceWriter writer;
    ResourceSection root;
    root.PutWord(0, 0);
    writer.AddSection(root);
    writer.AddSection(TEXKIT_Section(5, pattern));
    writer.AddSection(TEXKIT_Section(6, pattern, TEXENC_RUN_LENGTH));
    writer.AddSection(TEXKIT_Section(7, pattern, TEXENC_SPREAD7));
    writer.AddSection(TEXKIT_Section(8, levels));
    writer.AddSection(TEXKIT_Section(9, dxt));
    // One id in each language: the second streams into the first's slot.
    ResourceSection english = TEXKIT_Section(10, levels);
    english.languageMask = 1;
    writer.AddSection(english);
    ResourceSection german = TEXKIT_Section(10, pattern, TEXENC_RUN_LENGTH);
    german.languageMask = 2;
    writer.AddSection(german);
    std::vector<uint8_t> bytes;
    std::string error;
    writer.Write(&bytes, &error);
    FUZZ_WriteSeed("three-encodings.drm", bytes);

    ResourceWriter shared;
    shared.AddSection(root);
    shared.AddSection(TEXKIT_Section(5, pattern, TEXENC_SPREAD7));
    shared.AddSection(TEXKIT_Section(5, pattern, TEXENC_SPREAD7));
    shared.Write(&bytes, &error);
    FUZZ_WriteSeed("one-id-twice.drm", bytes);
}
