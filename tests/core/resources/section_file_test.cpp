// Resource files streamed through the archive and the reader: sections placed
// by their resolvers, words patched by every kind of relocation, whatever the
// size of the pieces the bytes arrive in.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "anim/anim_registry.h"
#include "audio/driver/sound_driver.h"
#include "audio/sound_banks.h"
#include "core/resources/dtp_data.h"
#include "platform/pc/fatal_error.h"
#include "render/shader_load.h"
#include "tests/core/resources/resource_test_kit.h"

namespace {

using namespace restest;

constexpr char kMixedName[] = "PC-W\\units\\mixed.drm";
constexpr uint32_t kMixedSections = 12;
// Eight bytes of version and section count, then 20 bytes for each section: 8 + 20 * 12 = 248. The
// piece lists below build their first piece from this, so the whole header arrives in it. It must
// follow the number of sections MixedFile adds.
constexpr uint32_t kMixedHeader = 8 + 20 * kMixedSections;
constexpr uint32_t kBigSize = 700000;
// Masks without a common bit, so a section meant for one language never applies to the other and
// the two masks combine to 0.
constexpr uint32_t kLanguage1 = 1;
constexpr uint32_t kLanguage2 = 2;

// Where the word of the big section that straddles the end of the reader's
// first read of the file lies, within that section.
uint32_t StraddlingOffset(const ResourceWriter& w) {
    // The big section is number 10 and carries three relocations.
    const uint64_t data = ResourceWriter::BodyOffset(w.GetSections(), 10) + 3 * sizeof(SectionRelocation);
    // A section's relocations lie in front of its data, hence the three added to the body's
    // offset. Going back 2 from the end of the read leaves two bytes of the word in the first read
    // and two in the next. The result holds as long as the sections before number 10 keep their
    // sizes and relocation counts and section 10 carries exactly three relocations.
    return uint32_t(FileLoader::kMaxRead - data - 2);
}

// Twelve sections: plain data, a tuning record, a texture in two languages,
// an animation, a shader, an empty section, one of size 0, a sound bank, a
// section larger than one read and a second texture. Relocations of every
// kind point across them.
ResourceWriter MixedFile() {
    ResourceWriter w;
    ResourceSection root = MakeSection(0, 0, 64, 1);
    // The word under a section pointer holds an offset into the target, to which the target's
    // address is added: 8 here becomes the address of section 1 plus 8. Sections 1, 2 and 10 come
    // later in the file, so these are forward references.
    Patch(&root, RESOURCE_SectionPointer(0, 1), 8);
    Patch(&root, RESOURCE_IdToHandle(4, SECTIONTYPE_DTPDATA), 57);
    Patch(&root, RESOURCE_IdToData(8, SECTIONTYPE_DTPDATA), 57);
    // The id sits in the low half of the word and the high half has to survive. 0xABCD0384 holds
    // id 900 (0x384); if the texture's handle were 2, the word would become 0xABCD0002.
    Patch(&root, RESOURCE_IdToLow16(12, SECTIONTYPE_TEXTURE, 0), 0xABCD0000u | 900);
    Patch(&root, RESOURCE_IdToHandle(16, SECTIONTYPE_ANIMATION), 300);
    Patch(&root, RESOURCE_IdToData(20, SECTIONTYPE_ANIMATION), 300);
    Patch(&root, RESOURCE_IdToHandle(24, SECTIONTYPE_SHADER), 44);
    Patch(&root, RESOURCE_SectionPointer(28, 2), 4);
    // The word keeps its value after loading, so it is left out of the table of patched words and
    // compared as plain data.
    Patch(&root, {5, 3, 0, 32}, 0x12345678u);  // kinds 4 to 7 do nothing
    // The stored offset addresses the last word of the big section, which is far beyond the first
    // read when this pointer is patched into section 0.
    Patch(&root, RESOURCE_SectionPointer(36, 10), kBigSize - 4);
    Patch(&root, RESOURCE_IdToLow16(40, SECTIONTYPE_TEXTURE, 0), 0x55551385u);
    w.AddSection(root);
    ResourceSection table = MakeSection(4, 1, 40, 2);
    Patch(&table, RESOURCE_SectionPointer(0, 0), 0);
    Patch(&table, RESOURCE_SectionPointer(36, 5), 0);
    w.AddSection(table);
    ResourceSection tuning = MakeSection(SECTIONTYPE_DTPDATA, 57, 32, 3, 0xFFFFFFFFu, 0x1234);
    Patch(&tuning, RESOURCE_SectionPointer(4, 1), 12);
    w.AddSection(tuning);
    // Both textures have id 900 but differ in language, size and seed. Taking the wrong one, or
    // counting the unused one in the list, shows up in the handles, the entry count or the
    // received bytes.
    w.AddSection(MakeSection(SECTIONTYPE_TEXTURE, 900, 48, 4, kLanguage1));
    w.AddSection(MakeSection(SECTIONTYPE_TEXTURE, 900, 56, 5, kLanguage2));
    ResourceSection anim = MakeSection(SECTIONTYPE_ANIMATION, 300, 48, 6);
    // Offset 0 stays clear of the animation header MakeSection writes at offsets 26 to 32, so the
    // patch cannot spoil the block the animation system checks.
    Patch(&anim, RESOURCE_IdToLow16(0, SECTIONTYPE_TEXTURE, 0), 0x77770000u | 900);
    w.AddSection(anim);
    ResourceSection shader = MakeSection(SECTIONTYPE_SHADER, 44, 16, 7);
    shader.PutWord(0, 0);  // a vertex shader
    w.AddSection(shader);
    w.AddSection(MakeSection(SECTIONTYPE_EMPTY, 0, 64, 8));
    ResourceSection nothing = MakeSection(10, 10, 0, 9);
    // Pushed directly rather than through Patch, as there is no word to store in a section of no
    // bytes. Loading has to pass over this relocation instead of rejecting it as lying outside its
    // section.
    nothing.relocations.push_back(RESOURCE_IdToHandle(0, SECTIONTYPE_DTPDATA));
    w.AddSection(nothing);
    w.AddSection(MakeSection(SECTIONTYPE_SOUNDBANK, 3, 100, 10));
    w.AddSection(MakeSection(0, 11, kBigSize, 11));
    w.AddSection(MakeSection(SECTIONTYPE_TEXTURE, 0x1385, 8, 12));
    // Patched in place, after the other sections have been added: the straddling offset depends on
    // everything in front of this section, and the reference is taken when no further AddSection
    // can move it.
    ResourceSection& big = w.Section(10);
    const uint32_t straddling = StraddlingOffset(w);
    Patch(&big, RESOURCE_SectionPointer(0, 0), 16);
    Patch(&big, RESOURCE_SectionPointer(straddling, 9), 0);
    Patch(&big, RESOURCE_IdToHandle(kBigSize - 4, SECTIONTYPE_DTPDATA), 57);
    return w;
}

// What the completion callback was given. The loaded flag is sampled during the call, since asking
// afterwards would not show whether the file was already complete at that moment.
struct CallbackRecord {
    void* section0;
    uint32_t user1, user2;
    SectionFile* file;
    bool loaded;
};
// Outlives the single test, so a test that counts callbacks has to clear it before its request.
std::vector<CallbackRecord> g_callbacks;

void RecordCallback(void* section0, uint32_t user1, uint32_t user2, SectionFile* file) {
    g_callbacks.push_back({section0, user1, user2, file, SECTION_IsLoaded(file)});
}

// The loaded file seen by section: the resource list has an entry for each
// section that applies, in section order.
struct LoadedFile {
    const SectionFile* file;
    // Index into the resource list for each section of the writer, or -1 where the language does
    // not match. For language 1 in the mixed file, section 3 has entry 3, section 4 has -1 and
    // section 5 has entry 4.
    std::vector<int> entryOf;

    LoadedFile(const SectionFile* f, const ResourceWriter& w, uint32_t languageMask) : file(f) {
        int entry = 0;
        for (const ResourceSection& s : w.GetSections())
            entryOf.push_back(SECTION_Applies(s.languageMask, languageMask) ? entry++ : -1);
    }
    // Ask only about sections that apply: an entry of -1 would index in front of the list.
    uint32_t Handle(uint32_t k) const { return file->resources->entries[entryOf[k]].handle; }
    uint32_t Type(uint32_t k) const { return file->resources->entries[entryOf[k]].type; }
    // Asks the resolver installed at the moment, which is the fixture's spy. The spy passes
    // GetData on without logging it, so looking at data does not disturb the recorded order of
    // calls.
    void* Data(uint32_t k) const { return SECTION_GetResolver(Type(k))->GetData(Handle(k)); }
    uint32_t Address(uint32_t k) const { return restest::Address(Data(k)); }
};

class SectionFileTest : public ResourceTest {};

// Loads the same file once per way of cutting the bytes and expects identical memory, handles and
// resolver calls each time. Every round ends by unloading, because a resource left over would be
// reported as already loaded in the next round and would not stream again.
TEST_F(SectionFileTest, EveryRelocationKindPatchesItsWordWhateverThePieces) {
    const ResourceWriter w = MixedFile();
    const std::vector<ResourceSection>& sections = w.GetSections();
    const uint32_t straddling = StraddlingOffset(w);
    Add(kMixedName, w);
    Open();

    struct Case {
        const char* what;
        std::vector<uint32_t> pieces;
        uint32_t takeAtMost;
    };
    // The first number is used once and the others repeat. The last case therefore offers 251
    // bytes, then 997, 13, 997, 13 and so on, each shortened where the reader's own offer ends. In
    // the fourth case the reader's offers stay whole and the spies shorten what the resolvers see.
    const Case cases[] = {
        {"offers as the reader makes them", {}, 0},
        {"pieces of 1 to 7 bytes", {kMixedHeader + 1, 1, 2, 3, 5, 7}, 0},
        {"pieces of 4093 bytes", {kMixedHeader, 4093}, 0},
        {"resolvers taking at most 4096 bytes a call", {}, 4096},
        {"odd pieces, resolvers taking at most 1000 bytes", {kMixedHeader + 3, 997, 13}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        received.clear();
        g_callbacks.clear();
        slicer.slicing.pieces = c.pieces;
        takeAtMost = c.takeAtMost;
        int sentinel = 0;
        // Starts at an address that is no section's data, so a pointer never written can be told
        // from one set to null.
        void* out = &sentinel;
        void* outAtFirstReceive = &sentinel;
        // The spy logs a receive before it passes the bytes on, so this catches the value of out
        // before the resolver has taken the first byte of section data.
        observer = [&](const Call& call) {
            if (call.op == "Receive" && outAtFirstReceive == &sentinel) outAtFirstReceive = out;
        };

        SectionFile* file = SECTION_RequestLoad(kMixedName, RecordCallback, 7, 9, &out);
        // Nothing has been pumped yet, so the request cannot be complete, but the file is already
        // in the list of files.
        EXPECT_FALSE(SECTION_IsLoaded(file));
        EXPECT_EQ(SECTION_FirstFile(), file);
        PumpUntilIdle();
        // The observer belongs to the fixture and refers to locals of this round, so it must be
        // gone before they are. The unloading below logs calls too.
        observer = nullptr;
        ASSERT_TRUE(SECTION_IsLoaded(file));
        ASSERT_NE(file->resources, nullptr);
        const LoadedFile loaded(file, w, kLanguage1);

        // The list: every section of language 1, in order, with its type.
        ASSERT_EQ(file->resources->count, kMixedSections - 1);
        for (uint32_t k = 0; k < kMixedSections; ++k) {
            if (loaded.entryOf[k] >= 0) {
                EXPECT_EQ(loaded.Type(k), sections[k].type) << "section " << k;
            }
        }
        // The masks of all sections are combined, including the texture that was not loaded:
        // 0xFFFFFFFF & 1 & 2 = 0.
        EXPECT_EQ(file->commonLanguageMask, kLanguage1 & kLanguage2);

        // Section 0's data went out with the header, before any section data,
        // and to the callback once the file was complete.
        EXPECT_EQ(outAtFirstReceive, loaded.Data(0));
        EXPECT_EQ(out, loaded.Data(0));
        ASSERT_EQ(g_callbacks.size(), 1u);
        EXPECT_EQ(g_callbacks[0].section0, loaded.Data(0));
        EXPECT_EQ(g_callbacks[0].user1, 7u);
        EXPECT_EQ(g_callbacks[0].user2, 9u);
        EXPECT_EQ(g_callbacks[0].file, file);
        EXPECT_TRUE(g_callbacks[0].loaded);

        // Handles and addresses as the resolvers hand them out.
        const uint32_t texture900 = SECTION_GetResolver(SECTIONTYPE_TEXTURE)->Lookup(900);
        const uint32_t texture1385 = SECTION_GetResolver(SECTIONTYPE_TEXTURE)->Lookup(0x1385);
        const int32_t animRow = ANIM_FindLoadedAnim(300);
        // A row of -1 means the animation is not loaded. Stopping here keeps it from being turned
        // into handle 0 and used to fetch row data.
        ASSERT_GE(animRow, 0);
        const uint32_t animHandle = uint32_t(animRow) + 1;  // rows are handed out from 1
        const AnimData* anim = ANIM_GetRowData(animRow);
        EXPECT_EQ(loaded.Handle(3), texture900);
        EXPECT_EQ(loaded.Handle(11), texture1385);
        EXPECT_NE(texture900, texture1385);
        // The handle must fit the low half of a word, or the 16-bit relocations to this texture
        // would end the program.
        EXPECT_LE(texture900, 0xFFFFu);
        EXPECT_EQ(loaded.Handle(5), animHandle);
        EXPECT_EQ(loaded.Handle(2), 57u);
        EXPECT_EQ(SECTION_GetDTPData(57), loaded.Data(2));
        EXPECT_EQ(SECTION_GetDTPDataHead(57)->tag, 0x1234);

        struct Word {
            uint32_t section, offset, value;
        };
        // The value each relocation should leave. Pointers are the target's address plus the word
        // stored in the file, handles replace the word, and 16-bit lookups replace its low half.
        // Offset 32 of section 0 is absent because its kind does nothing.
        const Word patched[] = {
            {0, 0, loaded.Address(1) + 8},
            {0, 4, 57},
            {0, 8, Address(SECTION_GetDTPData(57))},
            {0, 12, 0xABCD0000u | texture900},
            {0, 16, animHandle},
            {0, 20, Address(anim)},
            {0, 24, 44},
            {0, 28, loaded.Address(2) + 4},
            {0, 36, loaded.Address(10) + kBigSize - 4},
            {0, 40, 0x55550000u | texture1385},
            {1, 0, loaded.Address(0)},
            {1, 36, loaded.Address(5)},
            {2, 4, loaded.Address(1) + 12},
            {5, 0, 0x77770000u | texture900},
            {10, 0, loaded.Address(0) + 16},
            {10, straddling, loaded.Address(9)},
            {10, kBigSize - 4, 57},
        };
        // Every byte of every placed section: its own, except the patched
        // words. Textures and the sound bank keep no bytes in section memory.
        EXPECT_EQ(loaded.Data(3), nullptr);
        EXPECT_EQ(loaded.Data(11), nullptr);
        for (uint32_t k : {0u, 1u, 2u, 5u, 10u}) {
            // Starting from the bytes of the file and replacing just the patched words means the
            // comparison also catches a patch written to the wrong place and pieces that were lost
            // or repeated.
            std::vector<uint8_t> expected = sections[k].data;
            for (const Word& p : patched)
                if (p.section == k) memcpy(expected.data() + p.offset, &p.value, 4);
            const uint8_t* data = static_cast<const uint8_t*>(loaded.Data(k));
            ASSERT_NE(data, nullptr) << "section " << k;
            EXPECT_EQ(std::vector<uint8_t>(data, data + expected.size()), expected) << "section " << k;
        }
        // The sound bank keeps no bytes: its 88 bytes of data are two blocks
        // of 64 samples.
        const SoundBankEntry* bank = static_cast<const SoundBankEntry*>(loaded.Data(9));
        ASSERT_NE(bank, nullptr);
        EXPECT_EQ(bank->dataSize, 88u);
        ASSERT_NE(bank->sample, nullptr);
        // Two blocks of 64 samples at two bytes a sample: 2 * 64 * 2 = 256.
        EXPECT_EQ(bank->sample->pcmBytes, 256u);
        const RenderShader* shader = static_cast<const RenderShader*>(loaded.Data(6));
        EXPECT_EQ(shader->kind, 0u);
        EXPECT_EQ(memcmp(shader->code, sections[6].data.data(), 16), 0);

        // Each resolver saw its sections begin, stream, load and finish, in
        // that order; the empty section only began, the one of size 0 has
        // nothing to load, the other language's texture saw nothing.
        for (uint32_t k : {0u, 1u, 2u, 3u, 5u, 6u, 9u, 10u, 11u}) {
            // A single Receive stands for any number of consecutive pieces, because the spy logs a
            // run of receives for one handle once. That is why the same list fits every way of
            // cutting, and why sections that interleaved would fail it.
            const std::vector<std::string> full = {"Begin", "Receive", "Loaded", "Finished"};
            EXPECT_EQ(OpsOf(sections[k].type, loaded.Handle(k)), full) << "section " << k;
            // The spy copies the bytes as they are handed over, so they match the file's data
            // before relocation, without the patched words.
            EXPECT_EQ((received[{sections[k].type, loaded.Handle(k)}]), sections[k].data) << "section " << k;
        }
        EXPECT_EQ(OpsOf(SECTIONTYPE_EMPTY, loaded.Handle(7)), std::vector<std::string>{"Begin"});
        EXPECT_EQ(OpsOf(10, loaded.Handle(8)), (std::vector<std::string>{"Begin", "Finished"}));
        // Eleven of the twelve sections: the texture of language 2 is dropped before its resolver
        // is asked.
        EXPECT_EQ(CountOps("Begin"), size_t(kMixedSections - 1));
        // Resources are set up from the header, finished once all have loaded.
        size_t lastBegin = 0, firstReceive = log.size(), lastLoaded = 0, firstFinished = log.size();
        // The last index of one step against the first index of the next is enough to prove that
        // the steps do not overlap for any pair of sections.
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].op == "Begin") lastBegin = i;
            if (log[i].op == "Receive") firstReceive = std::min(firstReceive, i);
            if (log[i].op == "Loaded") lastLoaded = i;
            if (log[i].op == "Finished") firstFinished = std::min(firstFinished, i);
        }
        EXPECT_LT(lastBegin, firstReceive);
        EXPECT_LT(lastLoaded, firstFinished);

        // Unloading releases every resource but the empty one.
        log.clear();
        // Unloading clears the holder it is given, so a copy is passed. The pointer in file is
        // stale from here on.
        SectionFile* holder = file;
        SECTION_Unload(&holder);
        EXPECT_EQ(holder, nullptr);
        // Twelve sections less the texture of the other language and the empty one leaves ten. The
        // section of size 0 is released like the others.
        EXPECT_EQ(CountOps("Release"), size_t(kMixedSections - 2));
        EXPECT_EQ(OpsOf(SECTIONTYPE_EMPTY, 0), std::vector<std::string>{});
        // The lookups by id have to forget the resources as well, or the next round would find
        // them already loaded.
        EXPECT_EQ(SECTION_GetDTPDataHead(57), nullptr);
        EXPECT_EQ(ANIM_FindLoadedAnim(300), -1);
        EXPECT_EQ(SECTION_GetResolver(SECTIONTYPE_TEXTURE)->Lookup(900), 0u);
        EXPECT_EQ(SECTION_GetResolver(SECTIONTYPE_SHADER)->GetData(44), nullptr);
    }
}

TEST_F(SectionFileTest, ContainsPointerFindsAddressesInsideTheFilesResourcesOnly) {
    const ResourceWriter w = MixedFile();
    Add(kMixedName, w);
    ResourceWriter other;
    other.AddSection(MakeSection(0, 0, 32, 40));
    Add("other.drm", other);
    Open();
    SectionFile* file = Load(kMixedName);
    SectionFile* second = Load("other.drm");
    const LoadedFile loaded(file, w, kLanguage1);
    // Textures (sections 3 and 11) and the sound bank (9) keep no bytes of
    // their sections.
    for (uint32_t k : {0u, 1u, 2u, 5u, 10u}) {
        const uint8_t* data = static_cast<const uint8_t*>(loaded.Data(k));
        const uint32_t size = uint32_t(w.GetSections()[k].data.size());
        EXPECT_TRUE(SECTION_ContainsPointer(data, file)) << k;
        // The last byte still counts as inside, which fixes the upper end of the range.
        EXPECT_TRUE(SECTION_ContainsPointer(data + size - 1, file)) << k;
        EXPECT_FALSE(SECTION_ContainsPointer(data, second)) << k;
    }
    const int local = 0;
    EXPECT_FALSE(SECTION_ContainsPointer(&local, file));
    EXPECT_TRUE(SECTION_ContainsPointer(SECTION_GetResolver(0)->GetData(second->resources->entries[0].handle), second));
    EXPECT_FALSE(SECTION_ContainsPointer(loaded.Data(0), nullptr));
    SECTION_Unload(&file);
    SECTION_Unload(&second);
    SECTION_Unload(&second);  // an empty holder does nothing
}

TEST_F(SectionFileTest, SkippedSectionsBeyondTheThresholdAreSeekedPast) {
    // The header and section 0 fill the first read but for 100 bytes; the
    // next two sections, 300 KB each, are passed over.
    constexpr uint32_t kFirstSize = FileLoader::kMaxRead - 100 - (8 + 20 * 4);
    // The first read ends 100 bytes into the first of these sections, leaving 2 * 300000 - 100 =
    // 599900 bytes to pass over before the last section.
    constexpr uint32_t kSkipped = 300000;
    enum Why { OTHER_LANGUAGE, ALREADY_LOADED };
    for (Why why : {OTHER_LANGUAGE, ALREADY_LOADED}) {
        SCOPED_TRACE(why == OTHER_LANGUAGE ? "sections of another language" : "sections already loaded");
        ResourceWriter w;
        w.AddSection(MakeSection(0, 0, kFirstSize, 1));
        ResourceWriter tuning;
        tuning.AddSection(MakeSection(0, 0, 16, 9));
        for (uint32_t i = 0; i < 2; ++i) {
            if (why == OTHER_LANGUAGE) {
                w.AddSection(MakeSection(0, 0, kSkipped, 2 + i, kLanguage2));
            } else {
                // The same type and id as in tuning.drm, which is loaded first, so the resolver
                // answers that it already has the data and the bytes need not be read.
                w.AddSection(MakeSection(SECTIONTYPE_DTPDATA, 60 + i, kSkipped, 2 + i));
                tuning.AddSection(MakeSection(SECTIONTYPE_DTPDATA, 60 + i, kSkipped, 2 + i));
            }
        }
        w.AddSection(MakeSection(0, 0, 5000, 4));
        // Starts an empty archive, since files of the previous round would otherwise still be in
        // it under the same names.
        archive = ArchiveWriter();
        Add("seek.drm", w);
        Add("tuning.drm", tuning);
        Open();
        SectionFile* first = why == ALREADY_LOADED ? Load("tuning.drm") : nullptr;

        // Cleared after tuning.drm has loaded, so that the counts below cover the reads and calls
        // of seek.drm alone.
        device->reads.clear();
        log.clear();
        SectionFile* file = Load("seek.drm");
        const uint32_t start = PlacementOf("seek.drm");
        const uint64_t lastBody = ResourceWriter::BodyOffset(w.GetSections(), 3);
        // One read for the header and section 0, one for the last section. A third would mean that
        // skipped bytes were fetched.
        ASSERT_EQ(device->reads.size(), 2u);
        EXPECT_EQ(device->reads[0].offset, start);
        EXPECT_EQ(device->reads[0].length, FileLoader::kMaxRead);
        // The second read begins at the sector holding the last body. The mask clears the low bits
        // and needs a sector size that is a power of two; with 2048, for example, offset 5000
        // would become 4096.
        EXPECT_EQ(device->reads[1].offset, start + (lastBody & ~uint64_t(kFileSectorSize - 1)));
        // The last section is entry 3 when the skipped sections are listed and entry 1 when they
        // are not, so it is found from the end.
        const uint32_t handle = file->resources->entries[file->resources->count - 1].handle;
        EXPECT_EQ((received[{0, handle}]), w.GetSections()[3].data);
        EXPECT_EQ(CountOps("Receive"), 2u);
        if (why == ALREADY_LOADED) {
            // A section that is already loaded still gets an entry, because this file now holds a
            // use of it. One of another language gets none, which leaves two entries in the other
            // case.
            EXPECT_EQ(file->resources->count, 4u);
            EXPECT_EQ(OpsOf(SECTIONTYPE_DTPDATA, 60), (std::vector<std::string>{"Begin"}));
            // One use from each file. The data may go only when both have been unloaded, as the
            // last check of the round confirms.
            EXPECT_EQ(SECTION_GetResolver(SECTIONTYPE_DTPDATA)->GetUseCount(61), 2u);
        } else {
            EXPECT_EQ(file->resources->count, 2u);
        }
        SECTION_Unload(&file);
        // In the language case this holder is null, and unloading does nothing.
        SECTION_Unload(&first);
        EXPECT_EQ(SECTION_GetDTPDataHead(60), nullptr);
    }
}

TEST_F(SectionFileTest, AFileWithoutSectionsCompletesWithNoData) {
    Add("none.drm", ResourceWriter());
    Open();
    g_callbacks.clear();
    int sentinel = 0;
    void* out = &sentinel;
    SectionFile* file = SECTION_RequestLoad("none.drm", RecordCallback, 1, 2, &out);
    PumpUntilIdle();
    // Must be set to null rather than left at the sentinel, since there is no section 0 to point
    // to.
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(g_callbacks.size(), 1u);
    EXPECT_EQ(g_callbacks[0].section0, nullptr);
    EXPECT_EQ(file->resources->count, 0u);
    // With no masks to combine, the starting value with every bit set remains.
    EXPECT_EQ(file->commonLanguageMask, 0xFFFFFFFFu);
    EXPECT_TRUE(log.empty());
    SECTION_Unload(&file);
}

using SectionFileDeathTest = SectionFileTest;

// Three sections: plain data, a table and a tuning record.
ResourceWriter SmallFile() {
    // The header takes 8 + 20 * 3 = 68 bytes and the bodies 16, 40 and 8, so they end at 84, 124
    // and 132. The truncation messages depend on these sizes.
    ResourceWriter w;
    w.AddSection(MakeSection(0, 0, 16, 1));
    w.AddSection(MakeSection(4, 1, 40, 2));
    w.AddSection(MakeSection(SECTIONTYPE_DTPDATA, 57, 8, 3));
    return w;
}

// Feeds one damaged file after another to the loader and expects the process to end with the fatal
// exit code and a message that locates the fault. GoogleTest runs suites whose names end in
// DeathTest ahead of the others.
TEST_F(SectionFileDeathTest, MalformedFilesEndWithAMessageNamingFileAndSection) {
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> build;
        // A regular expression searched for in the error output, which is why dots and parentheses
        // are escaped. It may match just a part of the message.
        const char* message;
    };
    auto bytesOf = [](const ResourceWriter& w) {
        std::vector<uint8_t> bytes;
        std::string error;
        // An EXPECT, because the ASSERT macros return without a value and this lambda has to
        // return the bytes.
        EXPECT_TRUE(w.Write(&bytes, &error)) << error;
        return bytes;
    };
    auto withRelocation = [=](uint32_t section, ResourceRelocation r) {
        ResourceWriter w = SmallFile();
        w.Section(section).relocations.push_back(r);
        return bytesOf(w);
    };
    // Offset 38 of 40 bytes leaves room for half a word. Offset 0xFFFFFFFE checks the arithmetic:
    // adding 4 in 32 bits would wrap to 2 and seem to fit. The 16-bit lookup gets 1 as the upper
    // half of its id, so the id starts with 0x1 and its lower digits come from the section's
    // generated bytes.
    const Case cases[] = {
        {"version 13",
         [=] {
             ResourceWriter w = SmallFile();
             // The message prints versions in hexadecimal: 13 is d and the expected 14 is e.
             w.SetVersion(13);
             return bytesOf(w);
         },
         "Wrong mkloadob version data d, code e\nrebuild needed"},
        {"relocation of the last two bytes", [=] { return withRelocation(1, RESOURCE_SectionPointer(38, 0)); },
         "Bad relocation in bad\\.drm: section 1 \\(type 4, id 1\\), relocation 0 patches the word at offset 38, "
         "outside the section's 40 bytes"},
        {"relocation far past its section", [=] { return withRelocation(0, RESOURCE_IdToHandle(0xFFFFFFFEu, 0)); },
         "Bad relocation in bad\\.drm: section 0 \\(type 0, id 0\\), relocation 0 patches the word at offset "
         "4294967294, outside the section's 16 bytes"},
        {"section pointer past the last section", [=] { return withRelocation(2, RESOURCE_SectionPointer(4, 3)); },
         "Bad relocation in bad\\.drm: section 2 \\(type 7, id 57\\), relocation 0 points into section 3 of a file of "
         "3 "
         "sections"},
        {"relocation in a texture section, which keeps no bytes",
         [=] {
             ResourceWriter w = SmallFile();
             // The section has 8 bytes in the file, so a word at offset 0 would fit there. The
             // limit is what the resolver keeps in memory, which for a texture is nothing.
             w.AddSection(MakeSection(SECTIONTYPE_TEXTURE, 9, 8, 4));
             w.Section(3).relocations.push_back(RESOURCE_SectionPointer(0, 0));
             return bytesOf(w);
         },
         "Bad relocation in bad\\.drm: section 3 \\(type 5, id 9\\), relocation 0 patches the word at offset 0, "
         "outside the section's 0 bytes"},
        {"relocation in a sound bank section, whose data is the bank's entry",
         [=] {
             ResourceWriter w = SmallFile();
             w.AddSection(MakeSection(SECTIONTYPE_SOUNDBANK, 9, 64, 4));
             // Unlike a texture, a bank does return a data pointer. Patching through it would
             // overwrite the bank's entry, so the bytes available to relocations have to count as
             // 0.
             w.Section(3).relocations.push_back(RESOURCE_SectionPointer(0, 0));
             return bytesOf(w);
         },
         "Bad relocation in bad\\.drm: section 3 \\(type 6, id 9\\), relocation 0 patches the word at offset 0, "
         "outside the section's 0 bytes"},
        {"lookup in a type without resolver", [=] { return withRelocation(1, RESOURCE_IdToHandle(0, 3)); },
         "Bad relocation in bad\\.drm: section 1 \\(type 4, id 1\\), relocation 0 looks up section type 3, which has "
         "no resolver"},
        {"lookup in a type beyond the registry", [=] { return withRelocation(1, RESOURCE_IdToData(8, 4000)); },
         "section 1 \\(type 4, id 1\\), relocation 0 looks up section type 4000, which has no resolver"},
        {"16-bit lookup answering more", [=] { return withRelocation(0, RESOURCE_IdToLow16(4, 0, 1)); },
         "Bad relocation in bad\\.drm: section 0 \\(type 0, id 0\\), relocation 0 turns id 0x1[0-9A-F]{4} of type 0 "
         "into 0x1[0-9A-F]{4}, which does not fit 16 bits"},
        {"section of type 3",
         [=] {
             ResourceWriter w = SmallFile();
             w.Section(2).type = 3;
             return bytesOf(w);
         },
         "bad\\.drm: section 2 has type 3, which no resolver loads"},
        {"section of type 200",
         [=] {
             ResourceWriter w = SmallFile();
             w.Section(1).type = 200;
             return bytesOf(w);
         },
         "bad\\.drm: section 1 has type 200, which no resolver loads"},
        {"body cut short",
         [=] {
             std::vector<uint8_t> bytes = bytesOf(SmallFile());
             bytes.pop_back();
             return bytes;
         },
         "bad\\.drm is truncated: section 2 ends at byte 132, the file holds 131"},
        {"header cut short",
         [=] {
             std::vector<uint8_t> bytes = bytesOf(SmallFile());
             // Thirty bytes hold the version, the count and one full section entry, so the count
             // can be read but not everything it promises.
             bytes.resize(30);
             return bytes;
         },
         "bad\\.drm is truncated: a header of 3 sections needs 68 bytes, the file holds 30"},
        {"section count of 2^32 - 1",
         [=] {
             std::vector<uint8_t> bytes = bytesOf(SmallFile());
             // Bytes 4 to 7 are the section count. 8 + 20 * 4294967295 = 85899345908 does not fit
             // 32 bits, so the message also shows that the size was not wrapped.
             memset(bytes.data() + 4, 0xFF, 4);
             return bytes;
         },
         "bad\\.drm is truncated: a header of 4294967295 sections needs 85899345908 bytes"},
        {"too short for a header",
         [=] {
             // The version 14 is complete but just one byte of the count follows, so not even the
             // fixed 8 bytes are there.
             return std::vector<uint8_t>{14, 0, 0, 0, 1};
         },
         "bad\\.drm is truncated: 5 bytes cannot hold its header"},
        {"DTPData id 0",
         [=] {
             ResourceWriter w = SmallFile();
             w.Section(2).id = 0;
             return bytesOf(w);
         },
         "Out of range DTPData ID!"},
        {"DTPData id 0x8000",
         [=] {
             ResourceWriter w = SmallFile();
             w.Section(2).id = 0x8000;
             return bytesOf(w);
         },
         "Out of range DTPData ID!"},
        // Shader ids are their handles; this one was taken for no resource
        // and its relocations patched through a null section.
        {"shader id 0xFFFFFFFF",
         [=] {
             ResourceWriter w = SmallFile();
             w.Section(1).type = SECTIONTYPE_SHADER;
             w.Section(1).id = 0xFFFFFFFFu;
             w.Section(1).relocations.push_back(RESOURCE_SectionPointer(4, 0));
             return bytesOf(w);
         },
         "Out of range shader ID!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The block runs in a child process, so the archive entry and the half-loaded file do not
        // reach the next case. If the loader accepted the file, the block would run to its end
        // without exiting and the case would fail.
        EXPECT_EXIT(
            {
                AddBytes("bad.drm", c.build());
                Open();
                SectionFile* file = SECTION_RequestLoad("bad.drm", nullptr, 0, 0, nullptr);
                PumpUntilIdle();
                SECTION_Unload(&file);
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

}  // namespace
