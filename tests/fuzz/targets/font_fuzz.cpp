// The font: a resource file with the font's record and the first of its two
// pictures, put through FONT_Init on a recording device. The input is a
// 4-byte length, that many bytes of resource file, then the picture file; a
// record or picture that holds no font is fatal.
#include <cstring>

#include "core/files/file_system.h"
#include "core/resources/section_file.h"
#include "render/port/font.h"
#include "render/port/texture_slots.h"
#include "tests/fuzz/fuzz_device.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_sections.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/render/font_writer.h"
#include "tools/render/picture_writer.h"

namespace {

constexpr char kRecordPath[] = "pc-w\\fontdata.drm";
constexpr char kGlyphs[] = "pc-w\\glyphs.raw";
constexpr char kIcons[] = "pc-w\\icons.raw";

// Joins the two files in the layout FUZZ_Run takes apart. The length is copied in the machine's
// own byte order, and FUZZ_Run reads it back the same way.
std::vector<uint8_t> Input(const std::vector<uint8_t>& record, const std::vector<uint8_t>& picture) {
    const uint32_t length = uint32_t(record.size());
    std::vector<uint8_t> input(4);
    memcpy(input.data(), &length, 4);
    input.insert(input.end(), record.begin(), record.end());
    input.insert(input.end(), picture.begin(), picture.end());
    return input;
}

}  // namespace

void FUZZ_Start() {
    FILE_SetDataPrefix("pc-w\\");
    FUZZ_UseMemoryFiles();
    FUZZ_StartRecordingDevice();
    GFX_InitTextureSlots();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    uint32_t length = 0;
    if (size >= 4) memcpy(&length, data, 4);
    // A length beyond the bytes left counts as 0. Of 10 bytes, a length of 6 gives a 6-byte record
    // and no picture, while 7 gives an empty record and 6 bytes of picture. Testing size first
    // keeps size - 4 from wrapping.
    const size_t recordSize = size >= 4 && length <= size - 4 ? length : 0;
    FUZZ_PutFile(kRecordPath, data + 4 * (size >= 4), recordSize);
    // Under 4 bytes there is no prefix, so both files come out empty.
    const size_t pictureAt = size >= 4 ? 4 + recordSize : size;
    FUZZ_PutFile(kGlyphs, data + pictureAt, size - pictureAt);
    // The second picture is the same in each run; the input reaches only the record and the first.
    const std::vector<uint8_t> icons = PICTURE_Write(16, 16, 3);
    FUZZ_PutFile(kIcons, icons.data(), icons.size());
    SectionFile* file = SECTION_RequestLoad(kRecordPath, nullptr, 0, 0, nullptr);
    FUZZ_PumpFiles();
    if (SECTION_IsLoaded(file)) {
        FONT_Init();
        // The text mixes plain letters with a line break, an escape byte and UTF-8 sequences of
        // two and three bytes. Z has no glyph in the seed.
        FONT_Print(FONT_GetDefault(), "A\nB\xC2\xA0\xD0\x96\x1b\xE1\xA2\xAFZ", false);
        FONT_FlushText();
        FONT_Shutdown();
    }
    SECTION_Unload(&file);
}

void FUZZ_Finish(const char* fatal) {
    // A fatal error can end FUZZ_Run between FONT_Init and its own shutdown, so the font is shut
    // down here too, before the section files go.
    FONT_Shutdown();
    FUZZ_UnloadSectionFiles(fatal);
    if (fatal) FUZZ_RenewFileLoader();
    FUZZ_ClearFiles();
}

void FUZZ_WriteSeeds() {
    FontDesc desc;
    // These bare names must agree with kGlyphs and kIcons, the paths under which FUZZ_Run serves
    // the pictures.
    desc.pictures[0] = "glyphs";
    desc.pictures[1] = "icons";
    desc.glyphHeight = 16;
    desc.spacing = 1;
    desc.glyphs = {{32, 4, 20, 0}, {'A', 10, 0, 0}, {'B', 6, 12, 0}, {kLastIconGlyph, 8, 4, 0}};
    ResourceWriter writer;
    writer.AddSection(FONTKIT_Section(desc));
    std::vector<uint8_t> record;
    std::string error;
    if (!writer.Write(&record, &error)) return;
    FUZZ_WriteSeed("three-glyphs", Input(record, PICTURE_Write(32, 16, 3)));
}
