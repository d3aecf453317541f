// An object's effect data is checked as the object loads: the glow rows'
// colour and texture lists and the beam rows' six lists must lie inside the
// object's data with their entries, else the load stops with a message
// naming the object.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fx/object_effects.h"
#include "platform/pc/fatal_error.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/fx/effect_data_writer.h"
#include "world/units/object_tracker.h"

namespace {

using worldtest::WorldTest;

// One glow row (colour list at 4, texture list at 48) and one beam row
// (lists at 84 to 104), each list a frame list of its own: the glow's
// colours are list 0, its textures list 1, the beam's lists list 2 (whose
// one entry, 60000, read as a count, runs far past the data).
KitEffectData GlowAndBeam() {
    KitEffectData d;
    d.frameLists = {{0x80FFFFFFu, 0x80FF8040u}, {0, 0, 0}, {60000}};
    KitRawRow glow = FXKIT_RawRow(2);
    glow.lists = {{4, 0}, {48, 1}};
    d.blocks[2].push_back(glow);
    KitRawRow beam = FXKIT_RawRow(3);
    for (uint32_t offset = 84; offset <= 104; offset += 4) beam.lists.push_back({offset, 2});
    d.blocks[3].push_back(beam);
    return d;
}

class EffectDataLoadTest : public WorldTest {
public:
    // Builds the object with the data, lets `change` damage its file (given
    // the offsets of the glow row and the beam row in section 0), and loads it.
    void LoadSparkler(const std::function<void(ObjectFile&, uint32_t glow, uint32_t beam)>& change) {
        ObjectDesc o = worldtest::Object("sparkler", 1);
        const KitEffectData d = GlowAndBeam();
        o.effects = [d](SectionBuilder& b) { return FXKIT_PutEffectData(b, d); };
        ObjectFile file = OBJFILE_Build(o);
        const uint32_t effects = file.Section().GetWord(offsetof(ObjectData, effects));
        const uint32_t glow = effects + kEffectHeaderSize;
        if (change) change(file, glow, glow + kEffectRowSizes[2]);
        std::vector<uint8_t> bytes;
        std::string error;
        file.Write(&bytes, &error);
        AddFile(WORLDKIT_DataName("PC-W", o.name), bytes);
        const std::string text = OBJNAMES_Build({{o.id, o.name}});
        AddFile("\\ZOVE\\PC-W\\objectlist.txt", std::vector<uint8_t>(text.begin(), text.end()));
        OpenArchive();
        OBJECT_Track(o.id);
        PumpUntilIdle();
    }
};

TEST_F(EffectDataLoadTest, WholeListsLoad) {
    LoadSparkler(nullptr);
    const ObjectData* sparkler = OBJECT_GetLoadedData(1);
    ASSERT_NE(sparkler, nullptr);
    ASSERT_NE(sparkler->effects.Get(), nullptr);
    EXPECT_EQ(sparkler->effects->rowCounts[2], 1);
    EXPECT_EQ(sparkler->effects->rowCounts[3], 1);
}

TEST_F(EffectDataLoadTest, ListsOutsideTheDataOrTooLongEndTheLoadNamingTheObject) {
    struct Case {
        const char* what;
        std::function<void(ObjectFile&, uint32_t glow, uint32_t beam)> damage;
        const char* message;
    };
    std::vector<Case> cases = {
        {"the colour list outside", [](ObjectFile& f, uint32_t glow, uint32_t) { f.Section().PutWord(glow + 4, 0x00123450); },
         "glow colour list lies outside the file's sections"},
        {"the texture list outside",
         [](ObjectFile& f, uint32_t glow, uint32_t) { f.Section().PutWord(glow + 48, 0x00123450); },
         "glow texture list lies outside the file's sections"},
        // Lists that start inside the data (at an entry of a frame list, so
        // that the frame lists themselves stay whole) with a bad count.
        {"a texture list counting 0x80FFFFFF entries",
         [](ObjectFile& f, uint32_t glow, uint32_t) {
             f.Section().PutWord(glow + 48, f.Section().GetWord(glow + 4) + 4);
         },
         "glow texture list is longer than 65535 entries"},
        {"a beam list's entries past the end",
         [](ObjectFile& f, uint32_t, uint32_t beam) {
             f.Section().PutWord(beam + 96, f.Section().GetWord(beam + 96) + 4);
         },
         "beam texture list lies outside the file's sections"},
    };
    for (uint32_t offset = 84; offset <= 104; offset += 4)
        cases.push_back({"a beam list outside",
                         [offset](ObjectFile& f, uint32_t, uint32_t beam) {
                             f.Section().PutWord(beam + offset, 0x00123450);
                         },
                         "beam texture list lies outside the file's sections"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(LoadSparkler(c.damage), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                    std::string("Bad data in object sparkler: ") + c.message);
    }
}

}  // namespace
