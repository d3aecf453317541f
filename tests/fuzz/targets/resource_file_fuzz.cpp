// Resource files: the header, every section streamed to the resolver of its
// type and patched through its relocations, reloaded for a change of
// language, then released.
#include <cstring>

#include "core/files/file_system.h"
#include "core/resources/dtp_data.h"
#include "core/resources/section_file.h"
#include "core/resources/section_format.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_sections.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/resources/resource_writer.h"

namespace {

constexpr char kPath[] = "PC-W\\fuzz.drm";

// What a reader of the loaded data may ask: whether addresses lie in it and
// the data of the DTP ids the seeds use.
void Inspect(SectionFile* file, void* section0) {
    SECTION_BytesFrom(section0, file);
    SECTION_ContainsPointer(section0, file);
    for (uint32_t id = 1; id <= 3; ++id) SECTION_GetDTPData(id);
}

}  // namespace

void FUZZ_Start() {
    FUZZ_UseMemoryFiles();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_PutFile(kPath, data, size);
    FileSystem* files = FILE_GetFileSystem();
    files->SetLanguageMask(1);
    void* section0 = nullptr;
    SectionFile* file = SECTION_RequestLoad(kPath, nullptr, 0, 0, &section0);
    FUZZ_PumpFiles();
    if (SECTION_IsLoaded(file)) {
        Inspect(file, section0);
        // The language changes: sections of the old one go, the new one's
        // are streamed in.
        files->SetLanguageMask(2);
        SECTION_ReloadForLanguage(1, 2);
        FUZZ_PumpFiles();
        if (SECTION_IsLoaded(file)) Inspect(file, section0);
    }
    SECTION_Unload(&file);
}

void FUZZ_Finish(const char* fatal) {
    FUZZ_UnloadSectionFiles(fatal);
    if (fatal) FUZZ_RenewFileLoader();
    FUZZ_ClearFiles();
}

void FUZZ_WriteSeeds() {
    ResourceWriter writer;
    ResourceSection plain;  // type 0: plain data pointing into itself and the next section
    plain.id = 1;
    plain.PutWord(0, 8);
    plain.PutWord(4, 0);
    plain.PutWord(8, 0x11223344);
    plain.relocations = {RESOURCE_SectionPointer(0, 0), RESOURCE_SectionPointer(4, 1), RESOURCE_IdToHandle(8, 7),
                         RESOURCE_IdToData(12, 7), RESOURCE_IdToLow16(16, 5, 0)};
    plain.PutWord(12, 2);
    plain.PutWord(16, 9);
    writer.AddSection(plain);
    ResourceSection dtp;  // DTP data of id 2 with its 16-byte head
    dtp.type = SECTIONTYPE_DTPDATA;
    dtp.id = 2;
    dtp.data.resize(48, 0x5A);
    writer.AddSection(dtp);
    ResourceSection texture;
    texture.type = SECTIONTYPE_TEXTURE;
    texture.id = 9;
    texture.data.resize(64, 0x33);
    writer.AddSection(texture);
    ResourceSection english;  // the same id in two languages
    english.type = 4;
    english.id = 3;
    english.languageMask = 1;
    english.data.resize(12, 1);
    writer.AddSection(english);
    ResourceSection german = english;
    german.languageMask = 2;
    german.data.resize(20, 2);
    writer.AddSection(german);
    ResourceSection empty;
    empty.type = SECTIONTYPE_EMPTY;
    writer.AddSection(empty);
    std::vector<uint8_t> bytes;
    std::string error;
    writer.Write(&bytes, &error);
    FUZZ_WriteSeed("six-sections.drm", bytes);

    ResourceWriter one;
    ResourceSection only;
    only.data = {1, 2, 3, 4};
    one.AddSection(only);
    one.Write(&bytes, &error);
    FUZZ_WriteSeed("one-section.drm", bytes);
}
