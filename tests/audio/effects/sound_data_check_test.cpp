// Sound definitions of units and objects are checked where their files
// arrive: lists outside the file, negative counts and lists of triggers
// without their end stop the load with a message naming the file.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "audio/effects/sound_data_format.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/audio/sound_data_writer.h"

namespace {

using worldtest::WorldTest;

// A marker with one entry in each list the cases follow: a loop sound with two ids, a triggered
// sound with one id and one trigger. Its stream list is not filled, so the stream case has to
// write both the count and the pointer.
KitSoundMarker Marker() {
    KitSoundMarker m;
    m.markerId = 4;
    KitLoopSound loop;
    loop.ids = {1, 2};
    m.defs.loops = {loop};
    KitTriggeredSound triggered;
    triggered.ids = {3};
    m.defs.triggered = {triggered};
    m.triggers = {KitMarkerTrigger{}};
    return m;
}

// Where the first marker's record lies in the unit's section.
uint32_t MarkerAt(UnitFile& f) {
    // Pointers in the section are read here as offsets from its start, so the word found can be
    // passed straight back to GetWord and PutWord.
    return f.Section().GetWord(offsetof(StreamUnitData, soundMarkers));
}

class SoundDataCheckTest : public WorldTest {};

TEST_F(SoundDataCheckTest, DamagedMarkersEndTheLoadOfTheirUnit) {
    const auto word = [](UnitFile& f, uint32_t at, uint32_t value) { f.Section().PutWord(at, value); };
    const auto withMarker = [](UnitDesc* u) { u->soundMarkerRecords = {Marker()}; };
    // Takes the offset of a field within InstanceSoundDefs and gives that field's place in the
    // section, through the defs embedded in the first marker.
    const auto defs = [](UnitFile& f, size_t field) {
        return MarkerAt(f) + uint32_t(offsetof(UnitSoundMarker, defs) + field);
    };
    const BadUnitCase cases[] = {
        {"loop sounds past the file", withMarker,
         [&](UnitFile& f) { word(f, defs(f, offsetof(InstanceSoundDefs, loopCount)), 100000); },
         "Bad data in unit bad: loop sounds lies outside the file's sections"},
        {"negative triggered count", withMarker,
         [&](UnitFile& f) { word(f, defs(f, offsetof(InstanceSoundDefs, triggeredCount)), 0xFFFFFFFFu); },
         "Bad data in unit bad: triggered sounds has a negative count"},
        {"loop sound ids past the file", withMarker,
         [&](UnitFile& f) {
             const uint32_t loop = f.Section().GetWord(defs(f, offsetof(InstanceSoundDefs, loops)));
             // The count is a single byte, so 255 is the most it can hold. The ids are moved to
             // the last 8 to 11 bytes, rounded down to a word: in a section of 1003 bytes they
             // start at 992. The start is still inside, and only the 255 ids of four bytes each
             // run out.
             f.Section().data[loop + offsetof(LoopSoundDef, idCount)] = 255;
             word(f, loop + offsetof(LoopSoundDef, ids), (uint32_t(f.Section().data.size()) - 8) & ~3u);
         },
         "Bad data in unit bad: loop sound ids lies outside the file's sections"},
        {"stream candidates past the file", withMarker,
         [&](UnitFile& f) {
             // Both candidates start 128 to 131 bytes before the end, so the list begins inside
             // the section and its length is what fails.
             word(f, defs(f, offsetof(InstanceSoundDefs, streamCount)), 2);
             word(f, defs(f, offsetof(InstanceSoundDefs, streams)), (uint32_t(f.Section().data.size()) - 128) & ~3u);
         },
         "Bad data in unit bad: stream candidates lies outside the file's sections"},
        {"triggers without their end", withMarker,
         [&](UnitFile& f) {
             std::vector<uint8_t>& bytes = f.Section().data;
             // Padding comes first so that the new list, which starts at the old end, is aligned
             // to a word.
             bytes.resize((bytes.size() + 3) & ~size_t(3));
             const uint32_t end = uint32_t(bytes.size());
             // Two steps: the marker's pointer leads to the list, and the list's first word is the
             // offset of the trigger itself.
             const uint32_t trigger = f.Section().GetWord(f.Section().GetWord(MarkerAt(f) + offsetof(UnitSoundMarker, triggers)));
             // The one entry is a valid trigger, written low byte first, and nothing follows it.
             // The top byte is written as 0, which holds for offsets below 0x1000000. A reader
             // looking for the end of the list then reaches the end of the section.
             bytes.insert(bytes.end(), {uint8_t(trigger), uint8_t(trigger >> 8), uint8_t(trigger >> 16), 0});
             word(f, MarkerAt(f) + offsetof(UnitSoundMarker, triggers), end);
         },
         "Bad data in unit bad: sound marker triggers runs past the end of its section"},
        {"trigger outside the file", withMarker,
         [&](UnitFile& f) {
             // Overwrites the first entry of the list and leaves the marker's pointer to the list
             // intact, so the list is found and its trigger is not.
             word(f, f.Section().GetWord(MarkerAt(f) + offsetof(UnitSoundMarker, triggers)), 0x00123450);
         },
         "Bad data in unit bad: sound marker trigger lies outside the file's sections"},
    };
    for (const BadUnitCase& c : cases) ExpectLoadFails(c);
}

TEST_F(SoundDataCheckTest, DamagedSoundInformationEndsTheLoadOfItsObject) {
    KitSoundDefs sounds;
    KitContactSound contact;
    contact.curves = {KitContactCurve{}};
    sounds.contacts = {contact};
    KitPadshock padshock;
    padshock.name = "hum";
    sounds.padshocks = {padshock};
    const auto info = [](ObjectFile& f) { return f.Section().GetWord(offsetof(ObjectData, soundInfo)); };
    struct Case {
        const char* what;
        std::function<void(ObjectFile&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"sound information outside the file",
         [](ObjectFile& f) { f.Section().PutWord(offsetof(ObjectData, soundInfo), 0x00123450); },
         "Bad data in object door: sound information lies outside the file's sections"},
        {"padshocks past the file",
         [&](ObjectFile& f) { f.Section().PutWord(info(f) + offsetof(InstanceSoundDefs, padshockCount), 5000); },
         "Bad data in object door: padshock sounds lies outside the file's sections"},
        {"contact sound outside the file",
         [&](ObjectFile& f) {
             // The contact list's defs lead to a table of offsets, one word per contact sound. The
             // table stays readable and only its first entry is made bad.
             const uint32_t list = f.Section().GetWord(info(f) + offsetof(InstanceSoundDefs, contacts));
             f.Section().PutWord(f.Section().GetWord(list + offsetof(ContactDefList, defs)), 0x00123450);
         },
         "Bad data in object door: contact sound lies outside the file's sections"},
        {"negative curve count",
         [&](ObjectFile& f) {
             const uint32_t list = f.Section().GetWord(info(f) + offsetof(InstanceSoundDefs, contacts));
             const uint32_t def = f.Section().GetWord(f.Section().GetWord(list + offsetof(ContactDefList, defs)));
             // With only the top bit set, the word is the lowest signed 32-bit value.
             f.Section().PutWord(def + offsetof(ContactSoundDef, curveCount), 0x80000000u);
         },
         "Bad data in object door: contact sound curves has a negative count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The load ends the process, so each case runs in a child and the files it adds never
        // reach the next case. The damage is made after OBJFILE_Build has laid out the offsets and
        // before Write turns them into bytes.
        EXPECT_EXIT(
            {
                ObjectDesc o = worldtest::Object("door", 1);
                o.soundInfo = SOUNDKIT_ObjectSoundInfo(sounds);
                ObjectFile file = OBJFILE_Build(o);
                c.change(file);
                std::vector<uint8_t> bytes;
                std::string error;
                file.Write(&bytes, &error);
                AddFile(WORLDKIT_DataName("PC-W", o.name), bytes);
                const std::string text = OBJNAMES_Build({{o.id, o.name}});
                AddFile("\\ZOVE\\PC-W\\objectlist.txt", std::vector<uint8_t>(text.begin(), text.end()));
                OpenArchive();
                OBJECT_Track(o.id);
                PumpUntilIdle();
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

}  // namespace
