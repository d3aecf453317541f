/*
 * Builds small object files in memory, breaks one thing in each, and loads them through the object
 * loader to check that bad enemy or vocal data ends the process with a message naming the spot,
 * and that sound data loads. A fault goes in by one of two ways: GuardWith changes the kit's
 * description before the file is built, while a change passed to Load rewrites words of the
 * finished section. Load then writes the file into an archive, tracks the object and pumps until
 * loading is done. Faulty loads run inside EXPECT_EXIT, in a child process, so they leave nothing
 * behind in the test's own process.
 */
#include "ai/enemy/enemy_data_check.h"

#include <cstring>
#include <limits>

#include "ai/behaviour/condition_bits.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/enemy/tuning_chain.h"
#include "anim/anim_object_data.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/ai/enemy_kit.h"

namespace {

using worldtest::WorldTest;

// The guard's file, changed after it was built: offsets within section 0.
struct GuardFile {
    ObjectFile file;
    ResourceSection& S() { return file.Section(); }
    // Pointer fields hold section offsets here, so the accessors follow them like links: the
    // object record at offset 0, its data block, the tuning list, a record, a sub-record. They
    // read the section anew on each call, so a rewritten link changes where the later ones lead.
    uint32_t Data() { return S().GetWord(offsetof(ObjectData, dataBlock)); }
    uint32_t List() { return S().GetWord(Data() + offsetof(EnemyData, tuning)); }
    // List entries are four-byte words: record 1's offset stands at List() + 4.
    uint32_t Record(int32_t i) { return S().GetWord(List() + 4 * uint32_t(i)); }
    // `offset` is the byte offset of the sub-record's pointer within the tuning record, the same
    // number that keys `subs` and that the loader's messages print.
    uint32_t Sub(int32_t record, int32_t offset) { return S().GetWord(Record(record) + uint32_t(offset)); }
};

class EnemyDataCheckTest : public WorldTest {
public:
    // Builds the object, lets `change` edit the built section, then loads the result. The edit
    // comes between building and writing, so the builder does not see it and cannot lay the data
    // out to suit. The vocal test uses this too, with an object that is no guard.
    void Load(const ObjectDesc& object, const std::function<void(GuardFile&)>& change) {
        GuardFile g{OBJFILE_Build(object)};
        change(g);
        std::vector<uint8_t> bytes;
        std::string error;
        // A failed assertion returns from Load alone; the calling test goes on, and then fails on
        // the object or the exit it expects.
        ASSERT_TRUE(g.file.Write(&bytes, &error)) << error;
        AddFile(WORLDKIT_DataName("PC-W", object.name), bytes);
        // Tracking names the object by id, while its file is stored under its name; this list
        // joins the two. Both files are in place before the archive is opened.
        const std::string text = OBJNAMES_Build({{object.id, object.name}});
        AddFile("\\ZOVE\\PC-W\\objectlist.txt", std::vector<uint8_t>(text.begin(), text.end()));
        OpenArchive();
        OBJECT_Track(object.id);
        // Callers look the object up as soon as Load returns, so loading has to be finished here.
        PumpUntilIdle();
    }
};

// Makes the guard with changed tuning. The change is made to the description, so the builder still
// places and links the altered records itself; faults that depend on where a block lies are put in
// afterwards through Load.
ObjectDesc GuardWith(const std::function<void(EnemyKitData&)>& change) {
    ObjectDesc o = ENEMYKIT_GuardObject("guard", 60);
    EnemyKitData d = ENEMYKIT_GuardData();
    change(d);
    // The lambda keeps its own copy of the data, because it is called when the object file is
    // built, after this function has returned.
    o.dataBlock = [d](SectionBuilder& b) { return ENEMYKIT_PutData(b, d); };
    return o;
}

TEST_F(EnemyDataCheckTest, TheGuardsDataLoads) {
    Load(ENEMYKIT_GuardObject("guard", 60), [](GuardFile&) {});
    const ObjectData* object = OBJECT_GetLoadedData(60);
    ASSERT_NE(object, nullptr);
    const auto* data = reinterpret_cast<const EnemyData*>(object->dataBlock.Get());
    EXPECT_EQ(data->tuningCount, 2);
    // After loading, the links are real pointers, so record 1's parent can be compared directly
    // with record 0. This parent link is also what the two-record cycle case below relies on.
    EXPECT_EQ(data->tuning[1]->parent.Get(), data->tuning[0].Get());
    // A plain hit from the front or from behind plays its reaction, which
    // ends by itself: each word names row 5 of its table, played once.
    const auto* reactions = reinterpret_cast<const TuningHealth*>(ENEMY_FindTuning072(data->tuning[0].Get()));
    ASSERT_NE(reactions, nullptr);
    for (const int32_t word : {reactions->front, reactions->back, reactions->light.front, reactions->light.back}) {
        // The words are looked up in the object's own table, and the result must be the very row
        // 5, not merely one with equal contents.
        const AnimEntry* row = OBJECT_FindAnimTableRow(object, uint32_t(word));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row, OBJECT_GetAnimTableRow(object, 5));
        EXPECT_EQ(row->playMode, ANIM_PLAY_ONCE);
    }
}

// Each case puts one fault into a guard that otherwise loads, so the message can be tied to it.
// The number after "sub-record at" is the key used in `subs`. A bad pointer held inside a
// sub-record is mostly reported under that sub-record's offset, not under a name of its own.
TEST_F(EnemyDataCheckTest, FaultsEndWithTheLoadersMessage) {
    struct Case {
        const char* what;
        // A case holds a function rather than a loaded object, so building the table loads
        // nothing; the fault strikes when EXPECT_EXIT runs it in the child.
        std::function<void(EnemyDataCheckTest*)> run;
        const char* message;
    };
    // For faults in the finished bytes: offsets and counts that the builder would have written
    // correctly.
    const auto put = [](std::function<void(GuardFile&)> change) {
        return [change](EnemyDataCheckTest* t) { t->Load(ENEMYKIT_GuardObject("guard", 60), change); };
    };
    // For faults that can be described as tuning values; the built file is then left as it is.
    const auto data = [](std::function<void(EnemyKitData&)> change) {
        return [change](EnemyDataCheckTest* t) { t->Load(GuardWith(change), [](GuardFile&) {}); };
    };
    // Two methods recur below. The offset 0x100000, one megabyte, lies far beyond these small
    // files. To cut a record short, its pointer is moved to the section size rounded down to a
    // multiple of 4, less n bytes. For a section of 1003 bytes and n = 16 that is 1000 - 16 = 984,
    // which leaves 19 bytes. So n to n + 3 bytes remain, and the record must need more than that
    // for the case to hold.
    const Case cases[] = {
        {"wrong tag", data([](EnemyKitData& d) { d.tag = 0xDAF00001; }),
         "Bad data in object guard: enemy data has the wrong tag"},
        {"no records", data([](EnemyKitData& d) { d.list.clear(); }),
         "Bad data in object guard: enemy data's tuning record count is not positive"},
        {"count past the list", put([](GuardFile& g) { g.S().data[g.Data() + offsetof(EnemyData, tuningCount)] = 120; }),
         "Bad data in object guard: enemy data's tuning records lies outside the file's sections"},
        {"no default", data([](EnemyKitData& d) { d.defaultRecord = -1; }),
         "Bad data in object guard: enemy data's default tuning record is missing"},
        {"record outside the file", put([](GuardFile& g) { g.S().PutWord(g.List() + 4, 0x100000); }),
         "Bad data in object guard: tuning record 1 lies outside the file's sections"},
        {"parent cycle through two records", data([](EnemyKitData& d) { d.records[0].parent = 1; }),
         "Bad data in object guard: tuning record 0 has a parent cycle"},
        {"parent is itself",
         data([](EnemyKitData& d) {
             // The cycle above joins two records: 1 already has 0 as its parent, and 0 is given 1.
             // Here a new record 2 names itself, the shortest cycle there is. It is also added to
             // the list, which makes it tuning record 2.
             d.records.push_back(EnemyKitTuning{});
             d.records[2].parent = 2;
             d.list.push_back(2);
         }),
         "Bad data in object guard: tuning record 2 has a parent cycle"},
        {"negative spread",
         data([](EnemyKitData& d) { d.records[1].subs[48] = ENEMYKIT_Bytes(TuningRolledValue{10.0f, -1}); }),
         "Bad data in object guard: tuning record 1's sub-record at 48 has a negative spread"},
        {"count maximum below minimum",
         data([](EnemyKitData& d) {
             // The two values are each plausible alone; the fault lies in their order, 2 as the
             // maximum under 3 as the minimum.
             TuningRolledCount count{};
             count.maximum = 2.0f;
             count.minimum = 3.0f;
             d.records[0].subs[256] = ENEMYKIT_Bytes(count);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 256 has its maximum below its minimum"},
        {"health pairs past the file",
         data([](EnemyKitData& d) {
             // The record itself fits in the file. The pairs it counts do not: 100000 of them
             // reach past the end even at one byte each.
             TuningHealth h{};
             h.pairCount = 100000;
             d.records[0].subs[72] = ENEMYKIT_Bytes(h);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 72 lies outside the file's sections"},
        {"alert entries past the file",
         data([](EnemyKitData& d) {
             TuningAlert a{};
             a.entryCount = 100000;
             d.records[0].subs[156] = ENEMYKIT_Bytes(a);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 156 lies outside the file's sections"},
        {"a negative alert entry count",
         data([](EnemyKitData& d) {
             // A negative count needs a check of its own, since a length worked out from it would
             // not reach past the end of the file.
             TuningAlert a{};
             a.entryCount = -1;
             d.records[0].subs[156] = ENEMYKIT_Bytes(a);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 156 has a negative entry count"},
        {"a look animation outside the file",
         data([](EnemyKitData& d) {
             // SetRaw stores the number as it is, in place of a link made by the builder. The
             // other pointers stay null, so this is the one under test.
             TuningAlert a{};
             a.lookLeft.SetRaw(0x100000);
             d.records[0].subs[156] = ENEMYKIT_Bytes(a);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 156 lies outside the file's sections"},
        {"an attack record outside the file",
         data([](EnemyKitData& d) {
             TuningAttacks a{};
             a.counterRecord.SetRaw(0x100000);
             d.records[0].subs[180] = ENEMYKIT_Bytes(a);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 180 lies outside the file's sections"},
        {"step animations outside the file",
         data([](EnemyKitData& d) {
             TuningStep step{100.0f, nullptr};
             step.animations.SetRaw(0x100000);
             d.records[0].subs[160] = ENEMYKIT_Bytes(step);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 160 lies outside the file's sections"},
        {"a carrying move data outside the file",
         data([](EnemyKitData& d) {
             // Sub-record 144 holds several styles and attacks, and each gets its own case: a
             // check that missed one of the fields would still pass the others' cases.
             TuningTactics tactics{};
             tactics.carryMove.SetRaw(0x100000);
             d.records[0].subs[144] = ENEMYKIT_Bytes(tactics);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 144 lies outside the file's sections"},
        // The move beside's seconds, after the next-carry window, is the
        // record's last field.
        {"a carry record whose last fields run past the end of the file",
         [](EnemyDataCheckTest* t) {
             // The kit first links a block of its own here, and the step below then moves the
             // pointer to the end of the section.
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.records[0].subs[224] = std::vector<uint8_t>(66, 0); });
             t->Load(o, [](GuardFile& g) {
                 // 64 to 67 bytes remain, enough for the earlier fields but not for the last one.
                 g.S().PutWord(g.Record(0) + 224, uint32_t((g.S().data.size() & ~size_t(3)) - 64));
             });
         },
         "Bad data in object guard: tuning record 0's sub-record at 224 lies outside the file's sections"},
        {"a partner record past the end of the file",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.records[0].subs[76] = std::vector<uint8_t>(40, 0); });
             t->Load(o, [](GuardFile& g) {
                 // Leaves 40 to 43 bytes, so the partner record has to be checked for more than
                 // 43.
                 g.S().PutWord(g.Record(0) + 76, uint32_t((g.S().data.size() & ~size_t(3)) - 40));
             });
         },
         "Bad data in object guard: tuning record 0's sub-record at 76 lies outside the file's sections"},
        {"a route move style outside the file",
         data([](EnemyKitData& d) {
             TuningRoute r{};
             r.moveStyle.SetRaw(0x100000);
             d.records[0].subs[164] = ENEMYKIT_Bytes(r);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 164 lies outside the file's sections"},
        {"a flank record a word short at the end of the file",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.records[0].subs[212] = std::vector<uint8_t>(16, 0); });
             t->Load(o, [](GuardFile& g) {
                 // Leaves 16 to 19 bytes where the flank record needs 20, so the case holds for
                 // any section size.
                 g.S().PutWord(g.Record(0) + 212, uint32_t((g.S().data.size() & ~size_t(3)) - 16));
             });
         },
         "Bad data in object guard: tuning record 0's sub-record at 212 lies outside the file's sections"},
        {"a back-off style outside the file",
         data([](EnemyKitData& d) {
             TuningTactics t{};
             t.retreatStyle.SetRaw(0x100000);
             d.records[0].subs[144] = ENEMYKIT_Bytes(t);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 144 lies outside the file's sections"},
        {"a go-to run outside the file",
         data([](EnemyKitData& d) {
             TuningGoToMarker g{};
             g.run.SetRaw(0x100000);
             // Set on record 1 rather than record 0: the records after the first are checked too,
             // and the message must carry the right index.
             d.records[1].subs[168] = ENEMYKIT_Bytes(g);
         }),
         "Bad data in object guard: tuning record 1's sub-record at 168 lies outside the file's sections"},
        {"a marker kind's wait animation outside the file",
         data([](EnemyKitData& d) {
             TuningMarkerKinds k{};
             // An entry well inside the array, so that looking at the first one alone would not be
             // enough.
             k.entries[7].waitAnimation.SetRaw(0x100000);
             d.records[0].subs[220] = ENEMYKIT_Bytes(k);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 220 lies outside the file's sections"},
        // Attack records (the chooser's and the ones orders name) are read
        // to their movement field, and their animation row through them.
        {"an attack's animation row outside the file",
         data([](EnemyKitData& d) {
             EnemyAttackRecord a{};
             a.animation.SetRaw(0x100000);
             std::vector<uint8_t> bytes = ENEMYKIT_Bytes(a);
             const int16_t period = 1;  // the record's condition roll is sound
             // The condition fields stand at the very start of the attack record, so an offset
             // within ConditionSource is also one within these bytes. Left at 0, the period would
             // bring up the roll message instead of the one expected here.
             memcpy(bytes.data() + offsetof(ConditionSource, periodA), &period, sizeof period);
             d.records[0].subs[104] = bytes;
         }),
         "Bad data in object guard: tuning record 0's sub-record at 104 lies outside the file's sections"},
        // The attack states read on into the follow-up attacks a record
        // chains to.
        {"an attack's follow-up outside the file",
         data([](EnemyKitData& d) {
             EnemyAttackRecord a{};
             a.followMelee.SetRaw(0x100000);
             std::vector<uint8_t> bytes = ENEMYKIT_Bytes(a);
             const int16_t period = 1;
             // The period is 1 for the same reason as in the case above: the follow-up pointer
             // must be the one fault.
             memcpy(bytes.data() + offsetof(ConditionSource, periodA), &period, sizeof period);
             d.records[0].subs[104] = bytes;
         }),
         "Bad data in object guard: tuning record 0's sub-record at 104 lies outside the file's sections"},
        {"a flank order's attack outside the file",
         data([](EnemyKitData& d) {
             TuningTactics t{};
             // The second slot, so the check has to go through the array and not stop at its first
             // attack.
             t.flankAttacks[1].SetRaw(0x100000);
             d.records[0].subs[144] = ENEMYKIT_Bytes(t);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 144 lies outside the file's sections"},
        {"an approach style outside the file",
         data([](EnemyKitData& d) {
             TuningTactics t{};
             t.approachStyle.SetRaw(0x100000);
             d.records[0].subs[144] = ENEMYKIT_Bytes(t);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 144 lies outside the file's sections"},
        {"type-10 anchors past the file",
         data([](EnemyKitData& d) {
             TuningType10 t{};
             // The anchor count is checked even though no anchor has an attack: the count alone
             // takes the list past the end.
             t.anchorCount = 100000;
             d.records[0].subs[244] = ENEMYKIT_Bytes(t);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 244 lies outside the file's sections"},
        {"a negative type-10 anchor count",
         data([](EnemyKitData& d) {
             TuningType10 t{};
             t.anchorCount = -1;
             d.records[0].subs[244] = ENEMYKIT_Bytes(t);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 244 has a negative count"},
        {"attack entries past the file",
         data([](EnemyKitData& d) {
             TuningAttacks a{};
             // Differs from the counter-attack case above, also at 180: there a pointer is wrong,
             // here the length of the list.
             a.entryCount = 100000;
             d.records[0].subs[180] = ENEMYKIT_Bytes(a);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 180 lies outside the file's sections"},
        // Aiming lines are read to their turn threshold (+173), the rows of
        // their turn set through them; the hold node reads the dormant
        // record as one.
        {"a line record a byte short at the end of the file",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.records[0].subs[172] = ENEMYKIT_Bytes(TuningAim{}); });
             t->Load(o, [](GuardFile& g) {
                 // The pointer changed is one step further in, the `record` field inside
                 // sub-record 172. The sub-record itself stays whole, yet the message names 172,
                 // as the owner of the line.
                 g.S().PutWord(g.Sub(0, 172) + offsetof(TuningAim, record),
                               uint32_t((g.S().data.size() & ~size_t(3)) - 172));
             });
         },
         "Bad data in object guard: tuning record 0's sub-record at 172 lies outside the file's sections"},
        {"a dormant record too short for a line",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.records[0].subs[148] = ENEMYKIT_Bytes(TuningDormant{}); });
             t->Load(o, [](GuardFile& g) {
                 // 12 to 15 bytes remain, far from the +173 that a line is read to, so the length
                 // asked for must be the line's and not just the dormant record's own.
                 g.S().PutWord(g.Record(0) + 148, uint32_t((g.S().data.size() & ~size_t(3)) - 12));
             });
         },
         "Bad data in object guard: tuning record 0's sub-record at 148 lies outside the file's sections"},
        {"a line's turn row outside the file",
         data([](EnemyKitData& d) {
             // A full line is stored in the dormant slot, so its length is right and the check
             // goes on to the turn rows, where entry 3 is bad.
             TuningAimLine line{};
             line.turnSet.entries[3].SetRaw(0x100000);
             d.records[0].subs[148] = ENEMYKIT_Bytes(line);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 148 lies outside the file's sections"},
        {"a use record a word short at the end of the file",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.records[0].subs[192] = std::vector<uint8_t>(4, 0); });
             t->Load(o, [](GuardFile& g) {
                 // Leaves 4 to 7 bytes for a record that needs two words.
                 g.S().PutWord(g.Record(0) + 192, uint32_t((g.S().data.size() & ~size_t(3)) - 4));
             });
         },
         "Bad data in object guard: tuning record 0's sub-record at 192 lies outside the file's sections"},
        {"part-mask list outside the file",
         put([](GuardFile& g) { g.S().PutWord(g.Data() + offsetof(EnemyData, partMasks), 0x100000); }),
         "Bad data in object guard: part-mask list lies outside the file's sections"},
        {"item record past the end of the file",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.records[0].subs[28] = std::vector<uint8_t>(4, 0); });
             t->Load(o, [](GuardFile& g) {
                 // The item record is cut in the same way: at most 7 bytes are left for it.
                 g.S().PutWord(g.Record(0) + 28, uint32_t((g.S().data.size() & ~size_t(3)) - 4));
             });
         },
         "Bad data in object guard: tuning record 0's sub-record at 28 lies outside the file's sections"},
        {"capsule shape past the end of the file",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.records[0].subs[196] = std::vector<uint8_t>(4, 0); });
             t->Load(o, [](GuardFile& g) {
                 // The kit's block has 4 bytes, but the pointer goes 8 back from the rounded end,
                 // so 8 to 11 remain; even those are too few for the capsule shape.
                 g.S().PutWord(g.Record(0) + 196, uint32_t((g.S().data.size() & ~size_t(3)) - 8));
             });
         },
         "Bad data in object guard: tuning record 0's sub-record at 196 lies outside the file's sections"},
        {"a condition roll that would never end",
         data([](EnemyKitData& d) {
             // An attack record whose condition fields roll with no period.
             ConditionSource c{};
             c.chanceA = 5000;
             // The attack record is zero apart from the condition fields copied to its front. That
             // leaves a chance of 5000 with a period of 0, and its pointers null, so the roll is
             // what the loader has to object to.
             std::vector<uint8_t> bytes(sizeof(EnemyAttackRecord), 0);
             memcpy(bytes.data(), &c, sizeof c);
             d.records[0].subs[128] = bytes;
         }),
         "Bad data in object guard: tuning record 0's sub-record at 128 has a roll period of 0 or less"},
        {"slot 11's roll without a period",
         data([](EnemyKitData& d) { d.records[1].subs[224] = std::vector<uint8_t>(kCarryTuningSize, 0); }),
         "Bad data in object guard: tuning record 1's sub-record at 224 has a roll period of 0 or less"},
        {"station animations outside the file",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.stations = EnemyKitStations{2, 2, {0, 1}, true}; });
             // Sub(0, 60) is the address of the sub-record itself, so this replaces its first
             // word, the pointer to the animations. Unlike most nested pointers it is reported by
             // name and not as "sub-record at 60".
             t->Load(o, [](GuardFile& g) { g.S().PutWord(g.Sub(0, 60), 0x100000); });
         },
         "Bad data in object guard: enemy station animations lies outside the file's sections"},
        // The engine writes into the object record once it is checked: turn
        // rows read from there would change under the enemy. Here the words
        // taken for the turn set name no animation-table rows either, and
        // that is found first.
        {"station animations lying across the object record",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.stations = EnemyKitStations{2, 2, {0, 1}, true}; });
             // Offset 8 is inside the file, in the object record that opens section 0, so asking
             // whether the address lies in a section does not catch it.
             t->Load(o, [](GuardFile& g) { g.S().PutWord(g.Sub(0, 60), 8); });
         },
         "Bad data in object guard: enemy station animations' turn rows lies outside the file's sections"},
        {"short type-10 record at the end of the file",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.records[1].subs[244] = std::vector<uint8_t>(16, 0); });
             t->Load(o, [](GuardFile& g) {
                 // The last whole aligned 16 bytes of the section.
                 g.S().PutWord(g.Record(1) + 244, uint32_t((g.S().data.size() & ~size_t(3)) - 16));
             });
         },
         "Bad data in object guard: tuning record 1's sub-record at 244 lies outside the file's sections"},
        // The attack records of enemy types 9 to 12.
        {"a type-9 action's attack outside the file",
         data([](EnemyKitData& d) {
             TuningType9 t{};
             // Each of the creature types keeps its attacks in a sub-record of its own: 240 for
             // type 9, 244 for type 10, 248 for type 11. The guard is of none of these types, so
             // the sub-records are checked whatever type the object has.
             t.actionAttack.SetRaw(0x100000);
             d.records[0].subs[240] = ENEMYKIT_Bytes(t);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 240 lies outside the file's sections"},
        {"a type-10 block's attack outside the file",
         data([](EnemyKitData& d) {
             TuningType10 t{};
             // The second block, so the check must step through the blocks by their size.
             t.blocks[1].attack.SetRaw(0x100000);
             d.records[1].subs[244] = ENEMYKIT_Bytes(t);
         }),
         "Bad data in object guard: tuning record 1's sub-record at 244 lies outside the file's sections"},
        {"a type-10 anchor's attack outside the file",
         data([](EnemyKitData& d) {
             TuningType10 t{};
             // The anchor count stays 0, and the attack is still expected to be checked: the first
             // anchor is held in the record itself, whatever the count says.
             t.anchors[0].attack.SetRaw(0x100000);
             d.records[1].subs[244] = ENEMYKIT_Bytes(t);
         }),
         "Bad data in object guard: tuning record 1's sub-record at 244 lies outside the file's sections"},
        {"a type-10 arrival attack outside the file",
         data([](EnemyKitData& d) {
             TuningType10 t{};
             t.arrivalAttack.SetRaw(0x100000);
             d.records[1].subs[244] = ENEMYKIT_Bytes(t);
         }),
         "Bad data in object guard: tuning record 1's sub-record at 244 lies outside the file's sections"},
        {"a type-11 special attack outside the file",
         data([](EnemyKitData& d) {
             TuningType11 t{};
             // The third special attack; a check of the first one or two would let it through.
             t.special[2].SetRaw(0x100000);
             d.records[0].subs[248] = ENEMYKIT_Bytes(t);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 248 lies outside the file's sections"},
        {"a type-11 recovery attack outside the file",
         data([](EnemyKitData& d) {
             TuningType11 t{};
             t.recoveryAttack.SetRaw(0x100000);
             d.records[0].subs[248] = ENEMYKIT_Bytes(t);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 248 lies outside the file's sections"},
        // The creature states read the type-11 record up to its death
        // animation at 304.
        {"a type-11 record that ends before its death animation",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.records[1].subs[248] = std::vector<uint8_t>(304, 0); });
             t->Load(o, [](GuardFile& g) {
                 // 304 to 307 bytes remain: everything before the death animation is there, and
                 // the animation at 304 is cut off.
                 g.S().PutWord(g.Record(1) + 248, uint32_t((g.S().data.size() & ~size_t(3)) - 304));
             });
         },
         "Bad data in object guard: tuning record 1's sub-record at 248 lies outside the file's sections"},
        {"a type-11 hold record outside the file",
         data([](EnemyKitData& d) {
             TuningType11 t{};
             // The second hold record, again so that more than the first entry has to be looked
             // at.
             t.holdRecords[1].SetRaw(0x100000);
             d.records[0].subs[248] = ENEMYKIT_Bytes(t);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 248 lies outside the file's sections"},
        // The grab reads its tuning up to the throw's elevation at 70.
        {"a grab tuning that ends before its throw's elevation",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.records[1].subs[228] = std::vector<uint8_t>(68, 0); });
             t->Load(o, [](GuardFile& g) {
                 // 68 to 71 bytes remain, so the record breaks off at the elevation at 70 while
                 // the fields before it are whole.
                 g.S().PutWord(g.Record(1) + 228, uint32_t((g.S().data.size() & ~size_t(3)) - 68));
             });
         },
         "Bad data in object guard: tuning record 1's sub-record at 228 lies outside the file's sections"},
        // The stance's walk is read as whole move data (its lead time at 108).
        {"a stance walk too short for move data at the end of the file",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) {
                 TuningRolledCount c{};
                 // The minimum is 0, so a maximum of 2 passes the test for a maximum below the
                 // minimum, and the walk is left as the fault.
                 c.maximum = 2.0f;
                 d.records[1].subs[256] = ENEMYKIT_Bytes(c);
             });
             t->Load(o, [](GuardFile& g) {
                 // 104 to 107 bytes remain, and the lead time at 108 lies beyond them. The rolled
                 // count itself is untouched; its walk pointer is what moves.
                 g.S().PutWord(g.Sub(1, 256) + offsetof(TuningRolledCount, moveStyle),
                               uint32_t((g.S().data.size() & ~size_t(3)) - 104));
             });
         },
         "Bad data in object guard: tuning record 1's sub-record at 256 lies outside the file's sections"},
        // Records read by perception and the follow module: settings end
        // with their no-probe byte at 36, kind lists hold 16 words.
        {"perception settings running past the end of the file",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.records[1].subs[40] = std::vector<uint8_t>(36, 0); });
             t->Load(o, [](GuardFile& g) {
                 // 32 bytes before the last aligned word: the 37 it needs
                 // pass the end whatever the section's last bytes.
                 g.S().PutWord(g.Record(1) + 40, uint32_t((g.S().data.size() & ~size_t(3)) - 32));
             });
         },
         "Bad data in object guard: tuning record 1's sub-record at 40 lies outside the file's sections"},
        {"kind lists a word short at the end of the file",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.records[1].subs[32] = std::vector<uint8_t>(60, 0); });
             t->Load(o, [](GuardFile& g) {
                 // Sixteen words take 64 bytes, and 60 to 63 remain.
                 g.S().PutWord(g.Record(1) + 32, uint32_t((g.S().data.size() & ~size_t(3)) - 60));
             });
         },
         "Bad data in object guard: tuning record 1's sub-record at 32 lies outside the file's sections"},
        {"a watch walk outside the file",
         data([](EnemyKitData& d) {
             TuningGuardAnims g{};
             // From here on several walks are tested, each reached through a different sub-record.
             // They are all move data, but every pointer to one has to be checked where it is
             // held.
             g.moveStyle.SetRaw(0x100000);
             d.records[0].subs[64] = ENEMYKIT_Bytes(g);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 64 lies outside the file's sections"},
        {"a search walk outside the file",
         data([](EnemyKitData& d) {
             TuningSearch s{};
             s.moveStyle.SetRaw(0x100000);
             d.records[1].subs[152] = ENEMYKIT_Bytes(s);
         }),
         "Bad data in object guard: tuning record 1's sub-record at 152 lies outside the file's sections"},
        {"a close-in walk outside the file",
         data([](EnemyKitData& d) {
             TuningTactics t{};
             t.closeInStyle.SetRaw(0x100000);
             d.records[0].subs[144] = ENEMYKIT_Bytes(t);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 144 lies outside the file's sections"},
        {"an intro walk outside the file",
         data([](EnemyKitData& d) {
             TuningTactics t{};
             t.introStyle.SetRaw(0x100000);
             d.records[1].subs[144] = ENEMYKIT_Bytes(t);
         }),
         "Bad data in object guard: tuning record 1's sub-record at 144 lies outside the file's sections"},
        {"a stance walk outside the file",
         data([](EnemyKitData& d) {
             TuningRolledCount c{};
             c.maximum = 2.0f;
             // In this record the walk is a plain word and not a pointer type, so the bad offset
             // is simply assigned. The maximum of 2 again keeps the order check quiet.
             c.moveStyle = 0x100000;
             d.records[0].subs[256] = ENEMYKIT_Bytes(c);
         }),
         "Bad data in object guard: tuning record 0's sub-record at 256 lies outside the file's sections"},
        // A walk reads its move data to the last leap speed (+176).
        {"a route's move data a word short at the end of the file",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) { d.records[0].subs[164] = ENEMYKIT_Bytes(TuningRoute{}); });
             t->Load(o, [](GuardFile& g) {
                 // Move data is used whole, so leaving out its last word is enough; at most three
                 // bytes of that word can remain after the rounding.
                 g.S().PutWord(g.Sub(0, 164) + offsetof(TuningRoute, moveStyle),
                               uint32_t((g.S().data.size() & ~size_t(3)) - (sizeof(MoveData) - 4)));
             });
         },
         "Bad data in object guard: tuning record 0's sub-record at 164 lies outside the file's sections"},
        {"a walk's animation set a word short at the end of the file",
         [](EnemyDataCheckTest* t) {
             ObjectDesc o = GuardWith([](EnemyKitData& d) {
                 d.records[0].subs[164] = ENEMYKIT_Bytes(TuningRoute{});
                 // `links` hangs a block on a pointer inside a sub-record, keyed by the
                 // sub-record's offset and the field's. This gives the route sound move data, so
                 // the check gets past it to the animation set.
                 d.records[0].links[{164, uint32_t(offsetof(TuningRoute, moveStyle))}] = ENEMYKIT_Bytes(MoveData{});
             });
             t->Load(o, [](GuardFile& g) {
                 // Three steps in: route, move data, animation set. The move data's offset is read
                 // back from the built section, since the builder chose its place.
                 const uint32_t move = g.S().GetWord(g.Sub(0, 164) + offsetof(TuningRoute, moveStyle));
                 g.S().PutWord(move + offsetof(MoveData, anims),
                               uint32_t((g.S().data.size() & ~size_t(3)) - (sizeof(MoveAnimSet) - 4)));
             });
         },
         "Bad data in object guard: tuning record 0's sub-record at 164 lies outside the file's sections"},
        {"a launch coefficient that is no number",
         data([](EnemyKitData& d) {
             TuningMovement m{};
             // Infinity and not a large number: the rule is that the value is finite, not that it
             // stays under a limit.
             m.launchCoefficient = std::numeric_limits<float>::infinity();
             d.records[1].subs[68] = ENEMYKIT_Bytes(m);
         }),
         "Bad data in object guard: tuning record 1's sub-record at 68 has a launch coefficient that is not a finite "
         "number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the exit code and the text must match. A crash on the bad data fails the case,
        // because ExitedWithCode takes nothing but a normal exit with this code. The message is
        // matched as a pattern anywhere in the child's stderr.
        EXPECT_EXIT(c.run(this), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

// The idle, reaction and death sub-records: counts of entries held in place
// may not run past their record, and lists that follow a record must lie in
// the file.
TEST_F(EnemyDataCheckTest, StateTuningCountsStayInsideTheirRecords) {
    struct Case {
        const char* what;
        int32_t offset;
        std::vector<uint8_t> bytes;
        const char* problem;
    };
    // `count` is for the animations held inside the record, with room for eight; `freeCount` is
    // for those that follow it. They fail differently: the first runs past the record, the second
    // past the file.
    const auto idle = [](int32_t count, int32_t freeCount) {
        TuningIdle t{};
        t.count = count;
        t.freeCount = freeCount;
        return ENEMYKIT_Bytes(t);
    };
    const auto variants = [](int32_t count) {
        TuningIdleVariants t{};
        t.count = count;
        return ENEMYKIT_Bytes(t);
    };
    // Takes a function, because the reaction record has several lists, and each case sets a count
    // in a different one or at a different depth.
    const auto reactions = [](std::function<void(TuningHealth&)> change) {
        TuningHealth h{};
        change(h);
        return ENEMYKIT_Bytes(h);
    };
    const auto deathA = [](int32_t count) {
        TuningDeathA a{};
        a.count = count;
        return ENEMYKIT_Bytes(a);
    };
    const auto deathB = [](int32_t count) {
        TuningDeathB b{};
        b.count = count;
        return ENEMYKIT_Bytes(b);
    };
    // The three wordings mark three kinds of check: entries held in place against the record's
    // size, trailing lists against the file, and the sign of a count.
    const char* past = "has a count that runs past its record";
    const char* outside = "lies outside the file's sections";
    const char* negative = "has a negative count";
    // Several counts are one over their limit: nine where eight fit, four entries or front
    // animations where three fit, and twelve of the heavy list's front animations where eleven
    // reach the record's end. The load after the loop uses the limits themselves, so the two
    // together fix where each line runs.
    const Case cases[] = {
        {"nine idle animations in room for eight", 52, idle(9, 0), past},
        {"a negative idle count", 52, idle(-1, 0), negative},
        {"free idle animations past the file", 52, idle(2, 100000), outside},
        {"nine idle variants", 56, variants(9), past},
        {"four reaction entries", 72, reactions([](TuningHealth& h) { h.knockDown.count = 4; }), past},
        {"an entry's fourth front animation", 72,
         reactions([](TuningHealth& h) {
             // With a count of 1, the first entry is in use, so its own front count matters.
             h.light.count = 1;
             h.light.entries[0].frontCount = 4;
         }),
         past},
        {"a list's front animations past the record", 72, reactions([](TuningHealth& h) { h.heavy.frontCount = 12; }),
         past},
        {"a negative list count", 72, reactions([](TuningHealth& h) { h.stagger.count = -2; }), negative},
        {"death animations past the file", 80, deathA(100000), outside},
        {"a negative directional count", 84, deathB(-1), negative},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = c.bytes;
        const int32_t offset = c.offset;
        const std::string message =
            "Bad data in object guard: tuning record 0's sub-record at " + std::to_string(c.offset) + " " + c.problem;
        // Building the guard and loading it both happen in the child, so the object with id 60 is
        // still unloaded here when the sound version follows.
        EXPECT_EXIT(Load(GuardWith([&](EnemyKitData& d) { d.records[0].subs[offset] = bytes; }), [](GuardFile&) {}),
                    testing::ExitedWithCode(PC_FATAL_EXIT_CODE), message);
    }
    // At the limits the records load: eight in place, three entries with
    // three front animations each, and the heavy list's own front
    // animations up to the record's end.
    Load(GuardWith([](EnemyKitData& d) {
             // Eight animations in place and none after them, which fills the record exactly.
             d.records[0].subs[52] = ENEMYKIT_Bytes(TuningIdle{0, 0, 8, {}, 0});
             TuningHealth h{};
             h.light.count = 3;
             for (ReactionEntry& e : h.light.entries) e.frontCount = 3;
             // One less than the count of 12 refused above, so this is the last value that ends
             // within the record.
             h.heavy.frontCount = 11;
             d.records[0].subs[72] = ENEMYKIT_Bytes(h);
         }),
         [](GuardFile&) {});
    // Having the object at all shows that none of the counts was refused, as a refusal would have
    // ended the process.
    EXPECT_NE(OBJECT_GetLoadedData(60), nullptr);
}

// A vocal object's block: it loads as written; a count past the variants
// the usage table keeps, or arrays and entries outside the file, end with
// the loader's message.
TEST_F(EnemyDataCheckTest, AVocalBlockIsCheckedWhereItsObjectLoads) {
    struct Case {
        const char* what;
        int32_t variants;
        std::function<void(GuardFile&)> change;
        const char* message;
    };
    // Overwrites one word of the vocal block. Data() works here because the block hangs on the
    // same pointer of the object record; the accessors for the tuning list would not fit this
    // data.
    const auto field = [](uint32_t offset, uint32_t value) {
        return [offset, value](GuardFile& g) { g.S().PutWord(g.Data() + offset, value); };
    };
    // Seventeen is one over the limit of 16. The third case stays at the limit: its count of 16 is
    // allowed as such, but the file has just two variants, so the entries after them are wrong.
    // Its message is given as a beginning alone, without saying which variant is named, and the
    // pattern still matches.
    const Case cases[] = {
        {"seventeen variants", 17, [](GuardFile&) {}, "Bad data in object voices: vocal data has more than 16 variants"},
        {"variants outside the file", 2, field(offsetof(VocalVariantData, variants), 0x100000),
         "Bad data in object voices: vocal variants lies outside the file's sections"},
        {"count past the table", 2, field(offsetof(VocalVariantData, variantCount), 16),
         "Bad data in object voices: vocal variant"},
        {"default entry outside the file", 2, field(offsetof(VocalVariantData, defaultEntry), 0x100000),
         "Bad data in object voices: vocal default entry lies outside the file's sections"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(Load(ENEMYKIT_VocalObject("voices", 70, EnemyKitVocals{c.variants, {1, 1, 1}}), c.change),
                    testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
    // Loaded last: the faults above load the same object in their own
    // processes.
    Load(ENEMYKIT_VocalObject("voices", 70, EnemyKitVocals{}), [](GuardFile&) {});
    const ObjectData* object = OBJECT_GetLoadedData(70);
    ASSERT_NE(object, nullptr);
    const auto* data = reinterpret_cast<const VocalVariantData*>(object->dataBlock.Get());
    // The kit's default block has two variants, so the index 1 used below is the last one.
    // Asserted, because a smaller count would make that read go past the array.
    ASSERT_EQ(data->variantCount, 2);
    int32_t pair[2];
    // The offset table gives the place of a pair within a variant, here the third pair of the
    // second one. Reading a later variant and a later pair shows that both the array and the
    // offsets survive loading.
    memcpy(pair, data->variants.Get()[1].Get() + kVocalPairOffsets[2], sizeof pair);
    EXPECT_EQ(pair[0], 105);
    EXPECT_EQ(pair[1], 106);
    memcpy(pair, data->defaultEntry.Get() + kVocalPairOffsets[0], sizeof pair);
    // The default entry has the same layout as a variant but its own pointer, and its value lies
    // far from the variants', so the two cannot be mistaken for each other.
    EXPECT_EQ(pair[0], 9001);
}

}  // namespace
