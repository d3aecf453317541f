/*
 * Builds the shader records at compile time and serves pointers into the resulting constant table.
 * BuildRecord fills one record's slots with small code blocks that name a host program and its
 * features, BuildSection joins the records with padding, and MakeSection copies the words into
 * fixed arrays with each record's start. The two getters only read that table, so nothing has to
 * be set up first.
 */
#include "render/pc/builtin_shaders.h"

#include <array>
#include <cstddef>

#include "platform/host/gfx_device.h"
#include "render/pc/shader_record.h"

namespace {

// Slots of each record, by index, which is the record number less one: index 7 is record 8, whose
// 32 slots take variants up to 5 + 16 = 21.
constexpr uint32_t kSlotCounts[kBuiltinShaderRecordCount] = {1024, 32, 64, 8, 8, 2, 1, 32, 4, 64, 2, 1, 64, 8};
constexpr uint32_t kVertexShader11 = HOST_VertexShaderVersion(1, 1);

struct Variant {
    uint32_t slot;
    uint32_t program;
    uint32_t features;
};

// Record 8: every variant names its program and the vertex parts it reads.
constexpr Variant kVertexSet1[] = {
    {VSVAR_SCREEN_A, HOST_VSPROG_SCREEN, HOST_VSFEAT_COLOUR | HOST_VSFEAT_TEXCOORD0},
    {VSVAR_WORLD_A, HOST_VSPROG_WORLD, HOST_VSFEAT_COLOUR | HOST_VSFEAT_TEXCOORD0},
    {VSVAR_SCREEN_C, HOST_VSPROG_SCREEN, HOST_VSFEAT_COLOUR},
    {VSVAR_WORLD_C, HOST_VSPROG_WORLD, HOST_VSFEAT_COLOUR},
    {VSVAR_SCREEN_B, HOST_VSPROG_SCREEN, HOST_VSFEAT_TEXCOORD0 | HOST_VSFEAT_NORMAL},
    {VSVAR_WORLD_B, HOST_VSPROG_WORLD, HOST_VSFEAT_TEXCOORD0 | HOST_VSFEAT_NORMAL},
    {VSVAR_WORLD_D, HOST_VSPROG_WORLD, HOST_VSFEAT_COLOUR | HOST_VSFEAT_TEXCOORD0 | HOST_VSFEAT_TEXCOORD1},
};

constexpr uint32_t kPixelShader11 = HOST_PixelShaderVersion(1, 1);

constexpr uint32_t AddPixelVariant(ShaderRecordWriter& writer, uint32_t program) {
    const uint32_t code[HOST_SHADER_CODE_WORDS] = {kPixelShader11, program, 0, HOST_SHADER_END};
    return writer.AddVariant(code, HOST_SHADER_CODE_WORDS, true, 0x100 | program, 0);
}

constexpr std::vector<uint32_t> BuildRecord(uint32_t index) {
    ShaderRecordWriter writer(kSlotCounts[index]);
    // Record 6: the blur pair of the full-screen effects (0 keeps the
    // vertex alpha, 1 averages alpha too); record 7: the depth-of-field
    // blend of the blurred frame by its depth mask.
    if (index == 5) {
        writer.SetSlot(0, AddPixelVariant(writer, HOST_PSPROG_BLUR_COLOUR));
        writer.SetSlot(1, AddPixelVariant(writer, HOST_PSPROG_BLUR_ALL));
    }
    if (index == 6) writer.SetSlot(0, AddPixelVariant(writer, HOST_PSPROG_DEPTH_BLEND));
    if (index == 0) {
        // Record 1: the terrain programs, one a variant number; light counts
        // past six have none.
        for (uint32_t v = 0; v < HOST_TERRAIN_VARIANTS; ++v) {
            // Bits 2 to 4 of v are the light count: v = 28 gives 7 and is skipped, its slot
            // staying unset.
            if (((v >> 2) & 7) > 6) continue;
            const uint32_t code[HOST_SHADER_CODE_WORDS] = {kVertexShader11, HOST_VSPROG_TERRAIN, v, HOST_SHADER_END};
            writer.SetSlot(v, writer.AddVariant(code, HOST_SHADER_CODE_WORDS, true, HOST_VSPROG_TERRAIN, v));
        }
    }
    if (index == 7) {
        for (const Variant& v : kVertexSet1) {
            const uint32_t code[HOST_SHADER_CODE_WORDS] = {kVertexShader11, v.program, v.features, HOST_SHADER_END};
            const uint32_t offset = writer.AddVariant(code, HOST_SHADER_CODE_WORDS, true, v.program, v.features);
            // VSVAR_WORLD_A also fills slot 17 and VSVAR_WORLD_B slot 21 with the same offset.
            writer.SetSlot(v.slot, offset);
            // What the alternate variants add is not known: they share the program.
            if (v.slot == VSVAR_WORLD_A || v.slot == VSVAR_WORLD_B) writer.SetSlot(v.slot + VSVAR_ALTERNATE, offset);
        }
    }
    return writer.Words();
}

// Zero words pad each record to a multiple of four words, 16 bytes; as each starts on such a
// multiple, padding the total pads the record.
constexpr std::vector<uint32_t> BuildSection() {
    std::vector<uint32_t> words;
    for (uint32_t index = 0; index < kBuiltinShaderRecordCount; ++index) {
        const std::vector<uint32_t> record = BuildRecord(index);
        words.insert(words.end(), record.begin(), record.end());
        while (words.size() % 4) words.push_back(0);
    }
    return words;
}

// A constexpr vector cannot outlive its evaluation, so the section is built once for its size and
// again in MakeSection for its words.
constexpr size_t kSectionWords = BuildSection().size();

struct Section {
    std::array<uint32_t, kSectionWords> words;
    std::array<uint32_t, kBuiltinShaderRecordCount> starts;  // in words
};

constexpr Section MakeSection() {
    Section section{};
    const std::vector<uint32_t> words = BuildSection();
    for (size_t i = 0; i < words.size(); ++i) section.words[i] = words[i];
    uint32_t start = 0;
    for (uint32_t index = 0; index < kBuiltinShaderRecordCount; ++index) {
        section.starts[index] = start;
        // Must round as BuildSection pads, or later starts point into the wrong record: 5 words
        // take 8.
        start += uint32_t(BuildRecord(index).size() + 3) / 4 * 4;
    }
    return section;
}

// The 16-byte alignment puts every record, at its multiple-of-four word offset, on a 16-byte
// boundary in memory.
alignas(16) constexpr Section kSection = MakeSection();

}  // namespace

const void* RENDER_GetBuiltinShaderRecord(uint32_t number) {
    if (number < 1 || number > kBuiltinShaderRecordCount) return nullptr;
    return kSection.words.data() + kSection.starts[number - 1];
}

const void* RENDER_GetBuiltinShaderSection(uint32_t* size) {
    *size = uint32_t(kSectionWords * 4);
    return kSection.words.data();
}
