// Loads that are cancelled part way, and files reloaded when the language
// changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/ui/locals_writer.h"
#include "anim/anim_registry.h"
#include "core/resources/dtp_data.h"
#include "core/resources/language_change.h"
#include "tests/core/resources/resource_test_kit.h"

namespace {

using namespace restest;

constexpr uint32_t kLanguage1 = 1;
constexpr uint32_t kLanguage2 = 2;

// Global because the callback is a plain function that ignores its arguments. It has to be zeroed
// before each load whose calls are counted.
int g_callbackCount;
void CountCallback(void*, uint32_t, uint32_t, SectionFile*) {
    ++g_callbackCount;
}

class SectionCancelTest : public ResourceTest {};

TEST_F(SectionCancelTest, ResourcesBeforeTheCurrentSectionAreReleasedAndTheRestAbandoned) {
    // The cancelled file holds a tuning record that another file has loaded.
    ResourceWriter keep;
    // MakeSection takes type, id, size in bytes and a seed; a fifth argument, used further down,
    // is the language mask. Record 57 is in both files, so c.drm's use of it comes on top of the
    // one keep.drm holds.
    keep.AddSection(MakeSection(0, 0, 16, 1));
    keep.AddSection(MakeSection(SECTIONTYPE_DTPDATA, 57, 32, 2));
    ResourceWriter w;
    w.AddSection(MakeSection(0, 0, 16, 3));
    w.AddSection(MakeSection(0, 0, 32, 4));
    w.AddSection(MakeSection(0, 0, 200, 5));
    w.AddSection(MakeSection(SECTIONTYPE_TEXTURE, 900, 64, 6));
    w.AddSection(MakeSection(SECTIONTYPE_DTPDATA, 57, 32, 7));
    w.AddSection(MakeSection(SECTIONTYPE_ANIMATION, 300, 48, 8));
    Add("keep.drm", keep);
    Add("c.drm", w);
    Open();
    SectionFile* kept = Load("keep.drm");

    // The moments differ in how far the reader is driven before the cancel: not pumped, pumped
    // once with the device holding its read, or pumped until the gate stops it.
    enum When { BEFORE_THE_READER_BEGAN, WITH_THE_FIRST_READ_IN_FLIGHT, IN_THE_THIRD_SECTION };
    struct Case {
        const char* what;
        When when;
        // One call per section, in file order. In the last case sections 0 and 1 have loaded and
        // are released; section 2 is partly received and 3 and 5 still wait for their bytes, so
        // they are abandoned. Section 4 is record 57, already loaded through keep.drm, so its use
        // is released although the reader had not reached it.
        std::vector<std::string> opsBySection;  // after the cancel; empty: no calls at all
    };
    const Case cases[] = {
        {"before the reader began", BEFORE_THE_READER_BEGAN, {}},
        {"with the first read in flight", WITH_THE_FIRST_READ_IN_FLIGHT, {}},
        {"in the middle of the third section",
         IN_THE_THIRD_SECTION,
         {"Release", "Release", "Abandon", "Abandon", "Release", "Abandon"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        device->reads.clear();
        g_callbackCount = 0;
        // The out pointer starts at a local, so a write by the loader is visible as a change of
        // address.
        int sentinel = 0;
        void* out = &sentinel;
        // The gate is a file offset the reader does not pass: 50 bytes into the 200 of section 2
        // for the last case, and the highest uint32_t, out of reach, for the others.
        slicer.slicing.gate = c.when == IN_THE_THIRD_SECTION
                                  ? uint32_t(ResourceWriter::DataOffset(w.GetSections(), 2) + 50)
                                  : 0xFFFFFFFFu;
        SectionFile* file = SECTION_RequestLoad("c.drm", CountCallback, 0, 0, &out);
        if (c.when == WITH_THE_FIRST_READ_IN_FLIGHT) {
            device->hold = true;
            slicer.Pump();
            ASSERT_EQ(device->reads.size(), 1u);
        } else if (c.when == IN_THE_THIRD_SECTION) {
            PumpUntilStuck();
            // Sections 0 and 1 give Receive and Loaded, section 2 one Receive: 6 + 2 * 2 + 1 = 11.
            // The copy of the begins below relies on the first six entries being the Begin calls.
            ASSERT_EQ(log.size(), 6u + 5u);  // six begins, two sections loaded, the third receiving
            EXPECT_EQ(log.back().op, "Receive");
            // The caller's pointer is filled as soon as the first section has its data, well
            // before the file is complete; log[0] is the Begin of section 0.
            EXPECT_EQ(out, SECTION_GetResolver(0)->GetData(log[0].handle));
        }
        // Copied before the log is cleared, because the handles are needed to find each section's
        // calls after the cancel. The minimum keeps the end iterator inside a log with fewer than
        // six entries.
        const std::vector<Call> begins(log.begin(), log.begin() + std::min<size_t>(log.size(), 6));
        log.clear();
        const void* outBefore = out;

        SECTION_CancelLoad(&file);
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(SECTION_FirstFile(), kept);
        // Hold and gate are lifted only after the cancel, so reads still under way end when the
        // file is already gone. Pumping to idle gives a late write or callback the chance to show
        // in the checks below.
        device->hold = false;
        slicer.slicing.gate = 0xFFFFFFFFu;
        PumpUntilIdle();

        EXPECT_EQ(out, outBefore) << "written after the cancel";
        EXPECT_EQ(g_callbackCount, 0);
        if (c.opsBySection.empty()) {
            EXPECT_TRUE(log.empty());
            continue;
        }
        ASSERT_EQ(begins.size(), c.opsBySection.size());
        for (size_t k = 0; k < begins.size(); ++k)
            EXPECT_EQ(OpsOf(begins[k].type, begins[k].handle), std::vector<std::string>{c.opsBySection[k]})
                << "section " << k;
        // Each section has matched exactly one call, so an equal total rules out calls on other
        // handles.
        EXPECT_EQ(log.size(), c.opsBySection.size());
        // The remaining use is keep.drm's own; the record also stays readable, because that file
        // is complete.
        EXPECT_EQ(SECTION_GetResolver(SECTIONTYPE_DTPDATA)->GetUseCount(57), 1u);
        EXPECT_NE(SECTION_GetDTPData(57), nullptr);
        EXPECT_EQ(ANIM_FindLoadedAnim(300), -1);
        EXPECT_EQ(SECTION_GetResolver(SECTIONTYPE_TEXTURE)->Lookup(900), 0u);
    }
    SECTION_Unload(&kept);
}

TEST_F(SectionCancelTest, CancellingAFileThatIsCompleteUnloadsIt) {
    ResourceWriter w;
    w.AddSection(MakeSection(SECTIONTYPE_DTPDATA, 57, 32, 1));
    Add("done.drm", w);
    Open();
    SectionFile* file = Load("done.drm");
    // Drops the calls made while loading, so that the Release is the only entry expected for the
    // record. A loaded file is released, not abandoned.
    log.clear();
    SECTION_CancelLoad(&file);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(OpsOf(SECTIONTYPE_DTPDATA, 57), std::vector<std::string>{"Release"});
    EXPECT_EQ(SECTION_GetDTPDataHead(57), nullptr);
}

// A file with textures and plain data in two languages, beside language-free
// sections; a texture of the first language has no counterpart in the second.
ResourceWriter LanguageFile() {
    // Language 1 takes sections 0, 1, 3, 5 and 6, language 2 takes 0, 2, 4 and 5. Sections made
    // without a mask serve both. The two copies of texture 900 differ in size, 48 and 80 bytes, so
    // a test can tell which one was streamed.
    ResourceWriter w;
    w.AddSection(MakeSection(0, 0, 16, 1));
    w.AddSection(MakeSection(SECTIONTYPE_TEXTURE, 900, 48, 2, kLanguage1));
    w.AddSection(MakeSection(SECTIONTYPE_TEXTURE, 900, 80, 3, kLanguage2));
    w.AddSection(MakeSection(0, 0, 16, 4, kLanguage1));
    w.AddSection(MakeSection(0, 0, 24, 5, kLanguage2));
    w.AddSection(MakeSection(SECTIONTYPE_DTPDATA, 58, 32, 6));
    w.AddSection(MakeSection(SECTIONTYPE_TEXTURE, 901, 8, 7, kLanguage1));
    return w;
}

class LanguageChangeTest : public ResourceTest {
protected:
    // A switch reloads the localization table too: an empty one in every
    // language.
    LanguageChangeTest() { AddBytes(LocalsPath(), LOCALSKIT_Build(std::vector<std::string>{})); }
    static std::string LocalsPath() { return std::string(FILE_GetDataPrefix()) + "local\\locals.bin"; }
    // Steps the change to its end; the number of calls that answered false.
    int ChangeTo(uint32_t mask) {
        // No pumping happens here: the repeated calls themselves have to carry the change forward.
        // A result of 0 means the first call already answered true. The limit turns an endless
        // change into a failure; ASSERT macros cannot be used in a function that returns a value.
        int waits = 0;
        while (!FILE_ChangeLanguageMask(mask)) {
            if (++waits > 1000000) {
                ADD_FAILURE() << "the change does not end";
                break;
            }
        }
        return waits;
    }
    std::vector<SectionResource> Entries(const SectionFile* file) {
        // A copy, so that it can be compared with the file's table after a later change.
        return std::vector<SectionResource>(file->resources->entries,
                                            file->resources->entries + file->resources->count);
    }
    bool SameEntries(const SectionFile* file, const std::vector<SectionResource>& before) {
        const std::vector<SectionResource> now = Entries(file);
        // The count is compared first, which keeps the index below within both lists.
        if (now.size() != before.size()) return false;
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i].handle != before[i].handle || now[i].type != before[i].type) return false;
        return true;
    }
};

// Gives one line per call, such as "Release 0/12" for type 0 and handle 12, so a mismatch prints
// both sequences in full. The id is not part of the text.
std::string Describe(const std::vector<Call>& calls) {
    std::string text;
    for (const Call& c : calls) text += c.op + " " + std::to_string(c.type) + "/" + std::to_string(c.handle) + "\n";
    return text;
}

TEST_F(LanguageChangeTest, OnlyFilesWithSectionsOfAChangedLanguageAreReloaded) {
    const ResourceWriter lang = LanguageFile();
    ResourceWriter plain;
    plain.AddSection(MakeSection(0, 0, 16, 8));
    plain.AddSection(MakeSection(SECTIONTYPE_DTPDATA, 59, 16, 9));
    ResourceWriter both;  // language-specific masks that serve either language
    both.AddSection(MakeSection(0, 0, 16, 10, kLanguage1 | kLanguage2));
    both.AddSection(MakeSection(SECTIONTYPE_DTPDATA, 60, 16, 11, kLanguage1 | kLanguage2 | 4));
    Add("lang.drm", lang);
    Add("plain.drm", plain);
    Add("both.drm", both);
    Open();
    ASSERT_EQ(bigFile->GetLanguageMask(), kLanguage1);
    SectionFile* a = Load("lang.drm");
    SectionFile* b = Load("plain.drm");
    SectionFile* c = Load("both.drm");
    const std::vector<SectionResource> plainBefore = Entries(b), bothBefore = Entries(c);
    // Under language 1: sections 0, 1, 3, 5 and 6.
    ASSERT_EQ(a->resources->count, 5u);
    // Entries follow the order of the sections in use, so entry 2 is section 3 and entry 4 is
    // section 6. A texture's handle is a slot number, which Lookup finds from the id.
    const uint32_t root = a->resources->entries[0].handle;
    const uint32_t slot900 = a->resources->entries[1].handle;
    const uint32_t oldPlain = a->resources->entries[2].handle;
    const uint32_t slot901 = a->resources->entries[4].handle;
    SectionResolver* textures = SECTION_GetResolver(SECTIONTYPE_TEXTURE);
    EXPECT_EQ(textures->Lookup(900), slot900);

    slicer.opened.clear();
    log.clear();
    EXPECT_GT(ChangeTo(kLanguage2), 0);
    EXPECT_EQ(bigFile->GetLanguageMask(), kLanguage2);
    // The localization table is read first, then the one file whose sections differ between the
    // languages; plain.drm and both.drm are not opened.
    EXPECT_EQ(slicer.opened, (std::vector<std::string>{LocalsPath(), "lang.drm"}));
    ASSERT_EQ(a->resources->count, 4u);
    // The new handle cannot be known beforehand, so it is taken from the table and then required
    // in the expected calls.
    const uint32_t newPlain = a->resources->entries[2].handle;
    // Kept sections are passed over; the texture stays in its slot and takes
    // the new language's bytes; the other texture and the plain data of the
    // old language go; the new plain data is begun.
    const std::vector<SectionResource> expected = {
        {root, 0}, {slot900, SECTIONTYPE_TEXTURE}, {newPlain, 0}, {58, SECTIONTYPE_DTPDATA}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(a->resources->entries[i].handle, expected[i].handle) << i;
        EXPECT_EQ(a->resources->entries[i].type, expected[i].type) << i;
    }
    // What the old language held is released or handed over before the new plain data begins.
    // Bytes then arrive in file order, section 2 before section 4, and both Finished calls come
    // after the last Loaded. Root and record 58 have no calls.
    const std::vector<Call> toLanguage2 = {
        {0, "Release", oldPlain, 0},
        {SECTIONTYPE_TEXTURE, "Reuse", slot900, 900},
        {SECTIONTYPE_TEXTURE, "Release", slot901, 0},
        {0, "Begin", newPlain, 0},
        {SECTIONTYPE_TEXTURE, "Receive", slot900, 0},
        {SECTIONTYPE_TEXTURE, "Loaded", slot900, 0},
        {0, "Receive", newPlain, 0},
        {0, "Loaded", newPlain, 0},
        {SECTIONTYPE_TEXTURE, "Finished", slot900, 0},
        {0, "Finished", newPlain, 0},
    };
    EXPECT_EQ(Describe(log), Describe(toLanguage2));
    EXPECT_EQ((received[{SECTIONTYPE_TEXTURE, slot900}]), lang.GetSections()[2].data);
    EXPECT_EQ(textures->Lookup(900), slot900);
    EXPECT_EQ(textures->Lookup(901), 0u);
    EXPECT_EQ(textures->GetData(slot900), nullptr);
    EXPECT_TRUE(SameEntries(b, plainBefore));
    EXPECT_TRUE(SameEntries(c, bothBefore));
    // These values match the bits shared by a file's section masks: 1 & 2 = 0 for lang.drm, and 3
    // & 7 = 3 for both.drm, which covers either language.
    EXPECT_EQ(a->commonLanguageMask, 0u);
    EXPECT_EQ(c->commonLanguageMask, kLanguage1 | kLanguage2);

    // The current mask again: nothing.
    slicer.opened.clear();
    log.clear();
    EXPECT_EQ(ChangeTo(kLanguage2), 0);
    EXPECT_TRUE(slicer.opened.empty());
    EXPECT_TRUE(log.empty());

    // And back: the texture returns to the first language's bytes in the
    // same slot, and the texture without counterpart is loaded anew.
    EXPECT_GT(ChangeTo(kLanguage1), 0);
    EXPECT_EQ(slicer.opened, (std::vector<std::string>{LocalsPath(), "lang.drm"}));
    ASSERT_EQ(a->resources->count, 5u);
    EXPECT_EQ(a->resources->entries[1].handle, slot900);
    EXPECT_EQ(CountOps("Reuse"), 1u);
    // Just the first call on this handle is pinned down; later ones under the same number are left
    // open. The two begins are section 3's plain data and texture 901.
    EXPECT_EQ(OpsOf(0, newPlain).front(), "Release");
    EXPECT_EQ(CountOps("Begin"), 2u);
    EXPECT_EQ((received[{SECTIONTYPE_TEXTURE, slot900}]), lang.GetSections()[1].data);
    // Texture 901 may land in another slot than before, so the slot is looked up again and
    // compared with the file's entry.
    const uint32_t slot = textures->Lookup(901);
    ASSERT_NE(slot, 0u);
    EXPECT_EQ(a->resources->entries[4].handle, slot);
    EXPECT_TRUE(SameEntries(b, plainBefore));
    EXPECT_TRUE(SameEntries(c, bothBefore));

    SECTION_Unload(&a);
    SECTION_Unload(&b);
    SECTION_Unload(&c);
    EXPECT_EQ(textures->Lookup(900), 0u);
}

TEST_F(LanguageChangeTest, ATextureSharedByTwoOldSectionsIsHandedOverOnce) {
    // Both languages list texture 900 twice; the second section of each
    // shares the first one's slot. The new language's first copy is larger
    // than its second.
    ResourceWriter w;
    w.AddSection(MakeSection(0, 0, 16, 1));
    w.AddSection(MakeSection(SECTIONTYPE_TEXTURE, 900, 8, 2, kLanguage1));
    w.AddSection(MakeSection(SECTIONTYPE_TEXTURE, 900, 8, 3, kLanguage1));
    w.AddSection(MakeSection(SECTIONTYPE_TEXTURE, 900, 4000, 4, kLanguage2));
    w.AddSection(MakeSection(SECTIONTYPE_TEXTURE, 900, 8, 5, kLanguage2));
    Add("twice.drm", w);
    Open();
    SectionFile* file = Load("twice.drm");
    SectionResolver* textures = SECTION_GetResolver(SECTIONTYPE_TEXTURE);
    const uint32_t slot = textures->Lookup(900);
    ASSERT_NE(slot, 0u);
    // Uses are counted per section, not per file: one file holds two.
    EXPECT_EQ(textures->GetUseCount(slot), 2u);

    struct Step {
        uint32_t mask;
        uint32_t streamed;  // the section whose bytes the slot holds afterwards
    };
    // The file starts in language 1, so the steps go there and back. In each language the first
    // copy is the one streamed: section 3 with 4000 bytes, then section 1 with 8.
    const Step steps[] = {{kLanguage2, 3}, {kLanguage1, 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mask);
        log.clear();
        ChangeTo(step.mask);
        // One section streams into the slot; the other shares it.
        ASSERT_EQ(file->resources->count, 3u);
        EXPECT_EQ(file->resources->entries[1].handle, slot);
        EXPECT_EQ(file->resources->entries[2].handle, slot);
        EXPECT_EQ(textures->GetUseCount(slot), 2u);
        EXPECT_EQ(CountOps("Reuse"), 1u);
        const std::vector<uint8_t>& bytes = w.GetSections()[step.streamed].data;
        EXPECT_EQ((received[{SECTIONTYPE_TEXTURE, slot}]), bytes);
        // Textures keep no bytes in section memory.
        EXPECT_EQ(textures->GetData(slot), nullptr);
    }
    SECTION_Unload(&file);
    EXPECT_EQ(textures->Lookup(900), 0u);
}

TEST_F(LanguageChangeTest, UnloadingAFileWhileItReloadsLetsGoOfEveryResource) {
    const ResourceWriter lang = LanguageFile();
    Add("lang.drm", lang);
    Open();
    enum When { BEFORE_THE_FIRST_READ, IN_THE_NEW_TEXTURE };
    for (When when : {BEFORE_THE_FIRST_READ, IN_THE_NEW_TEXTURE}) {
        SCOPED_TRACE(when == BEFORE_THE_FIRST_READ ? "before the first read" : "in the new texture");
        // The previous round ends in language 2, so each round has to return to language 1 before
        // it loads. In the first round this changes nothing.
        ChangeTo(kLanguage1);
        log.clear();
        SectionFile* file = Load("lang.drm");
        device->hold = when == BEFORE_THE_FIRST_READ;
        // The gate lies 10 bytes into the 80 of section 2, the new language's copy of texture 900.
        slicer.slicing.gate =
            when == IN_THE_NEW_TEXTURE ? uint32_t(ResourceWriter::DataOffset(lang.GetSections(), 2) + 10) : 0xFFFFFFFFu;
        // One call is enough to put the file into its reload: it no longer counts as loaded,
        // though the switch is not finished.
        EXPECT_FALSE(FILE_ChangeLanguageMask(kLanguage2));
        if (when == IN_THE_NEW_TEXTURE) PumpUntilStuck();
        ASSERT_FALSE(SECTION_IsLoaded(file));

        SECTION_Unload(&file);
        EXPECT_EQ(file, nullptr);
        device->hold = false;
        slicer.slicing.gate = 0xFFFFFFFFu;
        // Finishes the switch that was begun before the unload, now without the file.
        ChangeTo(kLanguage2);

        // Each resource begun, under either language, went again.
        for (uint32_t type : {0u, uint32_t(SECTIONTYPE_TEXTURE), uint32_t(SECTIONTYPE_DTPDATA)}) {
            // Reuse counts on neither side, since the slot keeps its first Begin. Textures 900 and
            // 901 begin under language 1, which makes 2, and each is let go once, which makes 2
            // again.
            size_t begun = 0, gone = 0;
            for (const Call& c : log) {
                if (c.type != type) continue;
                begun += c.op == "Begin";
                gone += c.op == "Release" || c.op == "Abandon";
            }
            EXPECT_EQ(gone, begun) << "type " << type << "\n" << Describe(log);
        }
        EXPECT_EQ(SECTION_GetResolver(SECTIONTYPE_TEXTURE)->Lookup(900), 0u);
        EXPECT_EQ(SECTION_GetResolver(SECTIONTYPE_TEXTURE)->Lookup(901), 0u);
        EXPECT_EQ(SECTION_GetDTPDataHead(58), nullptr);
    }
}

TEST_F(LanguageChangeTest, TheSwitchWaitsForReadsUnderWay) {
    ResourceWriter plain;
    plain.AddSection(MakeSection(0, 0, 16, 1));
    Add("plain.drm", plain);
    Open();
    device->hold = true;
    SectionFile* file = SECTION_RequestLoad("plain.drm", nullptr, 0, 0, nullptr);
    // While the device holds the read, repeated calls must keep answering false and leave the old
    // mask in force.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(FILE_ChangeLanguageMask(kLanguage2));
        EXPECT_EQ(bigFile->GetLanguageMask(), kLanguage1);
    }
    device->hold = false;
    // The pending load completes inside these calls, as nothing else here drives the reader.
    ChangeTo(kLanguage2);
    EXPECT_EQ(bigFile->GetLanguageMask(), kLanguage2);
    EXPECT_TRUE(SECTION_IsLoaded(file));
    // Loaded under the old mask and free of language sections: not reloaded;
    // the switch reads the localization table.
    EXPECT_EQ(slicer.opened, (std::vector<std::string>{"plain.drm", LocalsPath()}));
    SECTION_Unload(&file);
}

}  // namespace
