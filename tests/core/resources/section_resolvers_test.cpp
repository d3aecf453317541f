// Resources shared between files: loaded once, counted per use, freed with
// their last user; tuning records hidden until their file is complete.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/anim_registry.h"
#include "core/resources/dtp_data.h"
#include "render/shader_load.h"
#include "tests/core/resources/resource_test_kit.h"

namespace {

using namespace restest;

// The id is what files share a resource by; the handle in a file's table is found from it and may
// differ, as with texture slots.
struct Shared {
    uint8_t type;
    uint32_t id;
};
// Every kind of resource that files share by id.
const Shared kShared[] = {
    {SECTIONTYPE_DTPDATA, 57},
    {SECTIONTYPE_SHADER, 44},
    {SECTIONTYPE_ANIMATION, 300},
    {SECTIONTYPE_TEXTURE, 900},
};

// Plain data first, then the shared resources with bytes of the file's own.
ResourceWriter ObjectFile(uint32_t seed) {
    ResourceWriter w;
    w.AddSection(MakeSection(0, 0, 16, seed));
    // Section k of the file is kShared[k - 1], for k from 1 to 4. The seed is 10 + type for file 1
    // and 20 + type for file 2, so the same resource has a different seed in each file and its
    // bytes tell whose copy is loaded.
    for (const Shared& s : kShared) w.AddSection(MakeSection(s.type, s.id, 64, seed * 10 + s.type));
    return w;
}

class SectionResolverTest : public ResourceTest {};

TEST_F(SectionResolverTest, ASharedResourceIsReadOnceAndStaysUntilItsLastFileGoes) {
    const ResourceWriter a = ObjectFile(1), b = ObjectFile(2);
    Add("a.drm", a);
    Add("b.drm", b);
    Open();
    SectionFile* fileA = Load("a.drm");
    // From here the log holds the second file's calls alone.
    log.clear();
    SectionFile* fileB = Load("b.drm");

    for (uint32_t k = 1; k <= 4; ++k) {
        const Shared& s = kShared[k - 1];
        SCOPED_TRACE(testing::Message() << "type " << int(s.type));
        SectionResolver* resolver = SECTION_GetResolver(s.type);
        const uint32_t handle = fileA->resources->entries[k].handle;
        // The second file lists the same resource, which it did not read.
        EXPECT_EQ(fileB->resources->entries[k].handle, handle);
        EXPECT_EQ(fileB->resources->entries[k].type, s.type);
        // The second file announces its use with Begin, but no Receive or Loaded follows, as the
        // resource is already there.
        EXPECT_EQ(OpsOf(s.type, handle), std::vector<std::string>{"Begin"});
        EXPECT_EQ(resolver->GetUseCount(handle), 2u);
        EXPECT_EQ(resolver->Lookup(s.id), handle);
    }
    EXPECT_EQ(CountOps("Receive"), 1u);  // b's own plain data
    // For a shader GetData gives a RenderShader, not the section's bytes. The pointer is kept to
    // show later that the object was not made again when the first file went.
    const RenderShader* shader = static_cast<const RenderShader*>(SECTION_GetResolver(SECTIONTYPE_SHADER)->GetData(44));
    ASSERT_NE(shader, nullptr);

    // Unloading the first file leaves every shared resource with a's bytes.
    SECTION_Unload(&fileA);
    for (uint32_t k = 1; k <= 4; ++k) {
        const Shared& s = kShared[k - 1];
        SCOPED_TRACE(testing::Message() << "type " << int(s.type));
        SectionResolver* resolver = SECTION_GetResolver(s.type);
        const uint32_t handle = fileB->resources->entries[k].handle;
        EXPECT_EQ(resolver->GetUseCount(handle), 1u);
        const uint8_t* data = static_cast<const uint8_t*>(resolver->GetData(handle));
        // Textures keep no bytes in section memory.
        if (s.type == SECTIONTYPE_TEXTURE) {
            EXPECT_EQ(data, nullptr);
            // Leaves before the null pointer would be read below.
            continue;
        }
        // The shader's section bytes are reached through its code pointer; the record and the
        // animation give theirs directly.
        if (s.type == SECTIONTYPE_SHADER) data = static_cast<const uint8_t*>(shader->code);
        EXPECT_EQ(std::vector<uint8_t>(data, data + 64), a.GetSections()[k].data);
    }
    EXPECT_EQ(SECTION_GetResolver(SECTIONTYPE_SHADER)->GetData(44), shader);

    SECTION_Unload(&fileB);
    // Each kind reports absence in its own way: null for records and shaders, -1 for animations
    // and 0 for textures.
    EXPECT_EQ(SECTION_GetDTPDataHead(57), nullptr);
    EXPECT_EQ(SECTION_GetResolver(SECTIONTYPE_SHADER)->GetData(44), nullptr);
    EXPECT_EQ(ANIM_FindLoadedAnim(300), -1);
    EXPECT_EQ(SECTION_GetResolver(SECTIONTYPE_TEXTURE)->Lookup(900), 0u);
}

TEST_F(SectionResolverTest, ATuningRecordIsHiddenUntilItsFileIsComplete) {
    ResourceWriter w;
    w.AddSection(MakeSection(0, 0, 16, 1));
    // The last two arguments are a mask with all language bits set and the tag, which is expected
    // back in the record's head.
    w.AddSection(MakeSection(SECTIONTYPE_DTPDATA, 57, 32, 2, 0xFFFFFFFFu, 0xBEEF));
    w.AddSection(MakeSection(0, 0, 5000, 3));
    Add("record.drm", w);
    Open();
    // Stop the reader inside the last section, after the record has loaded.
    slicer.slicing.gate = uint32_t(ResourceWriter::DataOffset(w.GetSections(), 2) + 100);
    SectionFile* file = SECTION_RequestLoad("record.drm", nullptr, 0, 0, nullptr);
    PumpUntilStuck();
    ASSERT_TRUE(slicer.Busy());
    EXPECT_FALSE(SECTION_IsLoaded(file));
    // Finished is not among the calls yet; the record has its bytes, but its file is still
    // loading.
    EXPECT_EQ(OpsOf(SECTIONTYPE_DTPDATA, 57), (std::vector<std::string>{"Begin", "Receive", "Loaded"}));
    // The head can be reached during the load, while the data lookup answers null and the size
    // lookup 0 until the loading flag is cleared.
    const DTPDataHead* head = SECTION_GetDTPDataHead(57);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->loading, 1);
    EXPECT_EQ(head->tag, 0xBEEF);
    EXPECT_EQ(head->useCount, 1);
    EXPECT_EQ(SECTION_GetDTPData(57), nullptr);
    EXPECT_EQ(SECTION_GetDTPDataSize(57), 0u);  // nothing to read while loading

    slicer.slicing.gate = 0xFFFFFFFFu;
    PumpUntilIdle();
    EXPECT_TRUE(SECTION_IsLoaded(file));
    // Read through the pointer taken during the load: the record completes in place and does not
    // move.
    EXPECT_EQ(head->loading, 0);
    const uint8_t* data = static_cast<const uint8_t*>(SECTION_GetDTPData(57));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data, reinterpret_cast<const uint8_t*>(head) + sizeof(DTPDataHead));
    EXPECT_EQ(std::vector<uint8_t>(data, data + 32), w.GetSections()[1].data);
    // The resolver's size includes the head in front of the data and may be larger still;
    // SECTION_GetDTPDataSize gives the 32 data bytes alone.
    EXPECT_GE(SECTION_GetResolver(SECTIONTYPE_DTPDATA)->GetSize(57), 32u + sizeof(DTPDataHead));
    EXPECT_EQ(SECTION_GetDTPDataSize(57), 32u);
    SECTION_Unload(&file);
    EXPECT_EQ(SECTION_GetDTPDataSize(57), 0u);
}

TEST_F(SectionResolverTest, AShaderShorterThanAWordIsMadeFromItsOwnBytes) {
    // Bytes the section lacks count as zero.
    struct Case {
        std::vector<uint8_t> code;
        uint32_t kind;
    };
    // In these cases kind is 0 when the first four bytes are zero and 1 otherwise. {0, 0, 1} is
    // padded to 0, 0, 1, 0 and gives 1; {0, 0, 0} is padded to four zeros and gives 0.
    const Case cases[] = {
        {{0}, 0}, {{0, 0, 0}, 0}, {{7}, 1}, {{0, 0, 1}, 1}, {{0, 0, 0, 0}, 0}, {{0, 0, 0, 1}, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        ResourceWriter w;
        // Made with size 0, then given the case's bytes, which may be fewer than four.
        ResourceSection shader = MakeSection(SECTIONTYPE_SHADER, 44, 0, 1);
        shader.data = c.code;
        w.AddSection(shader);
        const std::string name = "short" + std::to_string(i) + ".drm";
        Add(name, w);
        Open();
        SectionFile* file = Load(name.c_str());
        const RenderShader* made =
            static_cast<const RenderShader*>(SECTION_GetResolver(SECTIONTYPE_SHADER)->GetData(44));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->kind, c.kind);
        EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(made->code),
                                       static_cast<const uint8_t*>(made->code) + c.code.size()),
                  c.code);
        // Needed before the next round: while shader 44 is loaded, another file listing it would
        // share it and its own bytes would not be used.
        SECTION_Unload(&file);
    }
}

TEST(SectionDTPData, LookupsOutsideTheTableFindNothing) {
    // This test has no fixture, so it sets up the resolvers itself. No file is loaded, and the ids
    // run from 0 across 0x8000 to the highest uint32_t; each has to give null or 0.
    SECTION_InitResolvers();
    SectionResolver* resolver = SECTION_GetResolver(SECTIONTYPE_DTPDATA);
    for (uint32_t id : {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(SECTION_GetDTPData(id), nullptr);
        EXPECT_EQ(SECTION_GetDTPDataHead(id), nullptr);
        EXPECT_EQ(resolver->GetData(id), nullptr);
        EXPECT_EQ(resolver->GetSize(id), 0u);
        EXPECT_EQ(resolver->GetUseCount(id), 0u);
    }
}

}  // namespace
