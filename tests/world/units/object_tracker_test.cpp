// The object tracker: objects requested by units and by other objects,
// released when nothing needs them, and the checks of their data.
#include <gtest/gtest.h>

#include <cmath>

#include <functional>

#include "core/util/little_endian.h"
#include "platform/pc/fatal_error.h"
#include "tests/world/units/world_test_kit.h"
#include "render/port/texture_anim.h"
#include "world/markup/markup_camera.h"
#include "world/markup/markup_format.h"
#include "world/instance/attachment.h"

namespace {

// A door drawn as one triangle of segment 0.
ObjectDesc DrawnObject() {
    ObjectDesc o = worldtest::Object("door", 1);
    for (int16_t k = 0; k < 3; ++k) o.drawing.vertices.push_back(ModelVertex{k, 0, 0, 0, 0, 127, 0, 0, 0, 0});
    // The run names its first and last vertex, both included: {0, 2} covers all three vertices.
    // The cases that start from this object each spoil one of these numbers.
    o.drawing.segmentRuns = {{0, 2}};
    o.drawing.groups = {{0, 0, 0.0f, 0.0f, {0, 1, 2}}};
    return o;
}

using namespace worldtest;

using ObjectTrackerTest = WorldTest;

TEST_F(ObjectTrackerTest, UnitObjectsAndTheirDependenciesLoadAndAreCounted) {
    // 1 depends on 2, which depends on 3; the unit names 1 and 4.
    kit.objects = {Object("door", 1, {2}), Object("hinge", 2, {3}), Object("pin", 3), Object("lamp", 4)};
    // Three record lengths in words, which is why recordCount is 3 after loading.
    kit.objects[0].recordWords = {1, 3, 2};
    UnitDesc unit = Unit("alpha", 1);
    unit.objectIds = {1, 4};
    // Both flags start out opposite to the expected result: object 1 will be tracked but is marked
    // untracked, and object 9 will not be tracked but is unmarked. Loading has to clear the one
    // and set the other.
    unit.intros = {{1, 10, {}, kIntroObjectUntracked}, {9, 11, {}, 0}};
    kit.units.push_back(unit);
    // Object 9 is in the archive but neither the unit nor a dependency names it, so it must not
    // get a tracker entry.
    kit.objects.push_back(Object("spare", 9));
    Open();

    StreamUnit* slot = LoadStart("alpha");
    // The unit names only 1 and 4; 2 and 3 arrive through the chain 1 to 2 to 3, the second link
    // being known only once 2 has loaded.
    for (int32_t id : {1, 2, 3, 4}) {
        ASSERT_NE(Tracked(id), nullptr) << id;
        EXPECT_EQ(Tracked(id)->state, OBJSTATE_LOADED) << id;
        // The name entry and the tracker entry refer to each other, so a lookup by id can reach
        // the tracked object without a search.
        EXPECT_EQ(OBJECT_GetNameEntry(id)->trackerIndex, int32_t(Tracked(id) - g_objectTracker)) << id;
    }
    EXPECT_EQ(Tracked(9), nullptr);
    // 10 for the unit and 5 for each object.
    EXPECT_EQ(GAMEVAR_Get(124), 30.0f);
    // A user list holds tracker indices, not object ids. Object 2 is used by the entry of 1, and
    // object 3 by the entry of 2.
    ObjectTrackerEntry* hinge = Tracked(2);
    ASSERT_EQ(hinge->userCount, 1);
    EXPECT_EQ(hinge->users[0], Tracked(1) - g_objectTracker);
    EXPECT_EQ(Tracked(3)->users[0], hinge - g_objectTracker);
    EXPECT_EQ(Tracked(1)->data->recordCount, 3);
    EXPECT_STREQ(Tracked(1)->data->name, "door");
    EXPECT_NE(Tracked(1)->data->flags2 & kObjectNoAnimations, 0u);
    // Intros are marked by whether their object is tracked.
    EXPECT_EQ(slot->data->intros[0].flags & kIntroObjectUntracked, 0u);
    EXPECT_NE(slot->data->intros[1].flags & kIntroObjectUntracked, 0u);
}

TEST_F(ObjectTrackerTest, TrackingAnObjectStillLoadingStartsNoSecondLoad) {
    kit.objects = {Object("door", 1)};
    kit.objects[0].animListCount = 3;
    kit.objects[0].shadowByte = 4;
    Open();
    // The index is valid at once, before any data has arrived. The load itself advances only when
    // the streaming is pumped, so the requests below all meet an object that is still loading.
    const int32_t index = OBJECT_Track(1);
    SectionFile* file = g_objectTracker[index].file;
    EXPECT_EQ(OBJECT_Track(1), index);
    EXPECT_EQ(OBJECT_Request(1), &g_objectTracker[index]);
    // The request by name ignores case and ends at the same entry as the requests by id.
    EXPECT_EQ(OBJECT_RequestByName("DOOR"), &g_objectTracker[index]);
    EXPECT_EQ(g_objectTracker[index].file, file);
    // The list of open section files has a single element, so none of the repeated requests opened
    // another file.
    EXPECT_EQ(SECTION_FirstFile()->next, nullptr);
    PumpUntilIdle();
    const ObjectData* data = g_objectTracker[index].data;
    // The animation count and the flags are read after pumping, because the object's data is not
    // there until the load is finished.
    EXPECT_EQ(data->animCount, 3);
    EXPECT_EQ(data->flags2 & kObjectNoAnimations, 0u);
    EXPECT_NE(data->flags & kObjectHasShadowByte, 0u);
}

TEST_F(ObjectTrackerTest, UnneededObjectsAreDumpedAndPersistentOnesSurvive) {
    // 1 is kept by a live instance and keeps 2 (its dependency); 3 and its
    // dependency 4 are needed by nothing; 5 is persistent; 6 still loads.
    kit.objects = {Object("statue", 1, {2}), Object("base", 2), Object("crate", 3, {4}),
                   Object("nail", 4),        Object("sky", 5),  Object("late", 6)};
    // Index 4 of the kit's list is object 5.
    kit.objects[4].flags = kObjectPersistent;
    Open();
    for (int32_t id : {1, 3, 5}) OBJECT_Track(id);
    PumpUntilIdle();
    // Object 6 is requested after the pump, which leaves it loading when the dump runs; 2 and 4
    // were already loaded as dependencies of 1 and 3.
    OBJECT_Track(6);
    // A live instance is what makes object 1 needed. Merely having been tracked does not keep an
    // object, as 3 shows.
    Bare(1, Vector(0.0f, 0.0f, 0.0f), Tracked(1)->data);

    OBJECT_DumpUnneeded(nullptr);
    EXPECT_EQ(Tracked(1)->state, OBJSTATE_LOADED);
    EXPECT_EQ(Tracked(2)->state, OBJSTATE_LOADED);
    // Object 3 is only marked as released here and its entry stays until the flush below. Object 4
    // goes in the same dump, although its user 3 was still loaded when the dump began.
    EXPECT_EQ(Tracked(3)->state, OBJSTATE_RELEASED);
    EXPECT_EQ(Tracked(4)->state, OBJSTATE_RELEASED);
    EXPECT_EQ(Tracked(5)->state, OBJSTATE_LOADED);
    EXPECT_EQ(Tracked(6), nullptr);  // a load nobody waits for is cancelled
    // The name entry is unlinked at once, ahead of the tracker entry, so a new request for 3 does
    // not find the released one through it.
    EXPECT_EQ(OBJECT_GetNameEntry(3)->trackerIndex, -1);

    // Released objects go at the end of the frame; a persistent one never.
    STREAM_FlushPendingReleases();
    EXPECT_EQ(Tracked(3), nullptr);
    EXPECT_EQ(Tracked(4), nullptr);
    // An explicit release of a persistent object changes nothing: the state and the link from its
    // name both stay.
    OBJECT_Release(Tracked(5));
    EXPECT_EQ(Tracked(5)->state, OBJSTATE_LOADED);
    EXPECT_NE(OBJECT_GetNameEntry(5)->trackerIndex, -1);
}

TEST_F(ObjectTrackerTest, EnteringAUnitKeepsWhatItsListAndItsNeighboursListsName) {
    kit.objects = {Object("a1", 1), Object("b1", 2), Object("c1", 3), Object("shared", 4)};
    UnitDesc a = Unit("alpha", 1);
    a.portals = {Portal("beta", 2, 10, 20, {})};
    a.signals = {Signal(10)};
    kit.units = {a};
    // Rows are indexed by unit id, so alpha is row 1 and Beta row 2. Object 3 is in neither list.
    // Beta is no unit of the kit: only alpha's portal and this row lead to objects 2 and 4, and
    // the two spell the name with different case.
    kit.rows = {{}, {"alpha", {1}}, {"Beta", {2, 4}}};
    Open();
    // All four objects are tracked by hand, so what survives the dump depends on the lists and not
    // on who asked for the load.
    for (int32_t id : {1, 2, 3, 4}) OBJECT_Track(id);
    StreamUnit* slot = LoadStart("alpha");
    EXPECT_EQ(OBJECT_GetUnitObjectListIndex("BETA"), 2);

    // Passing the unit that is entered makes the dump count its own list and those of the units
    // behind its portals as needs. None of these objects has an instance.
    OBJECT_DumpUnneeded(slot);
    EXPECT_EQ(Tracked(1)->state, OBJSTATE_LOADED);
    EXPECT_EQ(Tracked(2)->state, OBJSTATE_LOADED);
    EXPECT_EQ(Tracked(3)->state, OBJSTATE_RELEASED);
    EXPECT_EQ(Tracked(4)->state, OBJSTATE_LOADED);
}

TEST_F(ObjectTrackerTest, AFullTrackerEvictsAnObjectKeptOnlyByItsInstances) {
    // Indexed by object id, so element 0 stays unused.
    std::vector<Instance*> instances(kMaxObjects + 1);
    for (int32_t id = 1; id <= kMaxObjects + 1; ++id) kit.objects.push_back(Object("o" + std::to_string(id), id));
    Open();
    // Every slot is filled with a loaded object that has one instance. Pumping inside the loop
    // finishes each load first, since the instance needs the object's data.
    for (int32_t id = 1; id <= kMaxObjects; ++id) {
        OBJECT_Track(id);
        PumpUntilIdle();
        instances[size_t(id)] = Bare(1, Vector(0.0f, 0.0f, 0.0f), Tracked(id)->data);
    }
    // The player holds an instance of object 1: that one stays.
    Instance* player = Bare(1);
    g_gameTracker.playerInstance = player;
    INSTANCE_Attach(instances[1], player, 0);
    // The serial is noted before the eviction because an instance slot can be used again: the same
    // pointer with another serial would be a different instance.
    const uint32_t evictedSerial = instances[2]->serial;

    // One object more than there are slots. Object 1 is passed over because the player holds its
    // instance, so object 2 is the one to give up its slot, and its instance goes with it.
    const int32_t index = OBJECT_Track(kMaxObjects + 1);
    EXPECT_EQ(Tracked(2), nullptr);
    EXPECT_EQ(g_objectTracker[index].objectId, kMaxObjects + 1);
    EXPECT_EQ(Tracked(1)->state, OBJSTATE_LOADED);
    for (const Instance* i = g_instanceActiveList; i; i = i->next)
        EXPECT_FALSE(i == instances[2] && i->serial == evictedSerial);
    PumpUntilIdle();
}

// Link data that holds the camera entries its count promises loads with
// its object, and the model's record reads them.
TEST_F(ObjectTrackerTest, MarkupLinkDataWithItsCameraEntriesLoadsWithItsObject) {
    // The two entries differ in all but their last field, so reading from a wrong start or with a
    // wrong stride would show in the comparison below.
    const std::vector<MarkupCameraEntry> entries = {{5, 0, -1, 0, -1, 1, 0}, {9, 1, 2, 50, 30, 11, 0}};
    ObjectDesc o = Object("door", 1);
    // The markup record refers to its link data by the section id 3003, so the extra section must
    // carry the same id.
    o.markup = {{0, 0x40000, 3003}};
    o.extraSections = {UNIT_MarkupLinkDataSection(3003, 2, entries)};
    kit.objects = {o};
    Open();
    OBJECT_Track(1);
    PumpUntilIdle();
    ASSERT_NE(Tracked(1), nullptr);
    ASSERT_EQ(Tracked(1)->state, OBJSTATE_LOADED);
    const ObjectModel* model = Tracked(1)->data->models.Get()[0].Get();
    const ModelMarkup* markup = model->markup.Get();
    ASSERT_NE(markup, nullptr);
    ASSERT_EQ(markup->count, 1);
    int32_t count = 0;
    // The count is an output, taken from the link data; it must be 2 before the entries are
    // compared.
    const MarkupCameraEntry* read = MARKUP_GetCameraEntries(&markup->records.Get()[0], &count);
    ASSERT_EQ(count, 2);
    ASSERT_NE(read, nullptr);
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(read[i].value, entries[size_t(i)].value);
        EXPECT_EQ(read[i].firstSegment, entries[size_t(i)].firstSegment);
        EXPECT_EQ(read[i].lastHundredth, entries[size_t(i)].lastHundredth);
        EXPECT_EQ(read[i].condition, entries[size_t(i)].condition);
    }
}

// Each case builds a valid object, breaks one thing in it and expects the fatal exit with a given
// message. The message matters as much as the exit: it shows that the intended check stopped the
// load and not another one.
TEST_F(ObjectTrackerTest, FaultsInObjectDataAndInTheTrackerEndWithTheirMessages) {
    struct Case {
        const char* what;
        std::function<void(WorldTest*)> run;
        const char* message;
    };
    // One object file, changed after it was built, and a name list naming it.
    const auto loadOne = [](WorldTest* t, const ObjectDesc& object, std::function<void(ObjectFile&)> change) {
        // The file is complete and consistent before the change runs, so a case can patch single
        // words by their offset in the first section.
        ObjectFile file = OBJFILE_Build(object);
        change(file);
        std::vector<uint8_t> bytes;
        std::string error;
        // On failure this leaves only the lambda; the case then fails as well, because the child
        // never reaches the fatal exit.
        ASSERT_TRUE(file.Write(&bytes, &error)) << error;
        t->AddFile(WORLDKIT_DataName("PC-W", object.name), bytes);
        // The name list is made from the same id and name as the file, so that tracking the id
        // leads to the bytes added above.
        const std::string text = OBJNAMES_Build({{object.id, object.name}});
        t->AddFile("\\ZOVE\\PC-W\\objectlist.txt", std::vector<uint8_t>(text.begin(), text.end()));
        t->OpenArchive();
        OBJECT_Track(object.id);
        PumpUntilIdle();
    };
    // Two models of three segments and one extra segment, the second the
    // detail model of a level: model 0's count at `field` is cut by one.
    const auto loadLargerDetail = [&](WorldTest* t, int level, uint32_t field) {
        // Both models start with 3 segments and 1 extra segment. Lowering model 0 to 2 segments,
        // or to 0 extra segments, makes model 1 the larger by one.
        ObjectDesc o = Object("door", 1);
        o.flags = kObjectUsesDetail;
        o.modelCount = 2;
        o.segments = 3;
        o.extraSegments = 1;
        o.detailModels[level] = 1;
        loadOne(t, o, [field](ObjectFile& f) {
            // The first word of the model table is the offset of model 0, so the field's offset
            // can be added to it directly.
            const uint32_t model = f.Section().GetWord(f.models);
            f.Section().PutWord(model + field, f.Section().GetWord(model + field) - 1);
        });
    };
    // The messages are regular expressions, which is why literal parentheses are escaped.
    const Case cases[] = {
        {"missing model",
         [&](WorldTest* t) {
             // Of the models 0, 1 and 2 the middle one is left out, so the message must name the
             // index 1 and the total 3.
             ObjectDesc o = Object("door", 1);
             o.modelCount = 3;
             o.missingModel = 1;
             loadOne(t, o, [](ObjectFile&) {});
         },
         "FATAL ERROR: object 'door' is missing model '1' \\(out of 3 models\\)!"},
        {"model version",
         [&](WorldTest* t) {
             ObjectDesc o = Object("door", 1);
             // The message prints both versions in hexadecimal without the leading zero.
             o.modelVersion = 0x04C20452;
             loadOne(t, o, [](ObjectFile&) {});
         },
         "FATAL ERROR: model version \\(4C20452\\) for object 'door' does not match the game version \\(4C20454\\)!"},
        // A shader section's data is the shader made of it, not its bytes.
        {"section 0 a shader",
         [&](WorldTest* t) {
             // Only the type of the section that holds the object record changes; its bytes stay
             // as built.
             loadOne(t, Object("door", 1), [](ObjectFile& f) { f.Section().type = SECTIONTYPE_SHADER; });
         },
         "Bad data in object door: object record lies outside the file's sections"},
        // Loading writes counts into the record and rows into the list.
        {"animation list across the object record",
         [&](WorldTest* t) {
             ObjectDesc o = Object("door", 1);
             o.animations = {{100, {}}};
             loadOne(t, o, [](ObjectFile& f) {
                 f.Section().PutWord(offsetof(ObjectData, detailDistances), 0xFFFFFFFFu);
                 // The list is pointed back into the record itself. That place lies within the
                 // section, so a bounds check alone would accept it and only the overlap gives it
                 // away.
                 f.Section().PutWord(offsetof(ObjectData, animIds), offsetof(ObjectData, detailDistances));
             });
         },
         "Bad data in object door: animation list overlaps the object record"},
        // The extra segments follow the segments: they were read before them.
        {"negative segment count",
         [&](WorldTest* t) {
             // With 3 extra segments and a count of -2 the sum is 1, which looks plausible. The
             // count has to be checked by itself, or the extra segments would be read from index
             // -2.
             ObjectDesc o = Object("door", 1);
             o.segments = 2;
             o.extraSegments = 3;
             loadOne(t, o, [](ObjectFile& f) {
                 const uint32_t model = f.Section().GetWord(f.models);
                 f.Section().PutWord(model + offsetof(ObjectModel, segmentCount), uint32_t(-2));
             });
         },
         "Bad data in object door: model segment count is negative"},
        {"model count past the data",
         [&](WorldTest* t) {
             // The count claims 200 models while the table keeps the size it was built with.
             loadOne(t, Object("door", 1),
                     [](ObjectFile& f) { f.Section().data[offsetof(ObjectData, modelCount)] = 200; });
         },
         "Bad data in object door: model table lies outside the file's sections"},
        {"model entries past the data",
         [&](WorldTest* t) {
             ObjectDesc o = Object("door", 1);
             // One entry is built and 5000 are claimed, so the table starts inside the section and
             // runs out of it.
             o.entries = {{1, 2.0f}};
             loadOne(t, o, [](ObjectFile& f) {
                 uint8_t* data = f.Section().data.data();
                 LE_Put32(data, LE_Get32(data, f.models) + offsetof(ObjectModel, entryCount), 5000);
             });
         },
         "Bad data in object door: model entry table lies outside the file's sections"},
        {"extra segment of another segment",
         [&](WorldTest* t) {
             ObjectDesc o = Object("door", 1);
             o.segments = 2;
             o.extraSegments = 1;
             // With two segments the valid numbers are 0 and 1, so the blend of 0 and 2 is wrong
             // in its second half only.
             o.extraSegmentRecords = {{{0, 2}, 0.5f, {0, 0, 0}}};
             loadOne(t, o, [](ObjectFile&) {});
         },
         "Bad data in object door: model extra segment blends a segment the model does not have"},
        {"parent of another segment",
         [&](WorldTest* t) {
             ObjectDesc o = Object("door", 1);
             o.segments = 2;
             // Resizing gives both segments default records, so the parent set below is the only
             // unusual value. It is 2, one past the last segment.
             o.segmentRecords.resize(2);
             o.segmentRecords[1].parent = 2;
             loadOne(t, o, [](ObjectFile&) {});
         },
         "Bad data in object door: model segment names a parent the model does not have"},
        // One NaN in a body spreads through its whole island.
        {"box side of zero",
         [&](WorldTest* t) {
             ObjectDesc o = Object("door", 1);
             o.collision = {{0, 1, 0, 0}};
             // The sides beside the zero are valid, so every side has to be looked at, not just
             // the first.
             o.boxes = {{{10.0f, 0.0f, 10.0f}, 5}};
             loadOne(t, o, [](ObjectFile&) {});
         },
         "Bad data in object door: collision shape has a box side that is not finite and positive"},
        {"box side not a number",
         [&](WorldTest* t) {
             ObjectDesc o = Object("door", 1);
             o.collision = {{0, 1, 0, 0}};
             // Any ordered comparison with NaN is false, so a test for "zero or less" would let
             // this side pass. It must fail to be positive instead.
             o.boxes = {{{10.0f, 10.0f, NAN}, 5}};
             loadOne(t, o, [](ObjectFile&) {});
         },
         "Bad data in object door: collision shape has a box side that is not finite and positive"},
        {"box turned by infinity",
         [&](WorldTest* t) {
             ObjectDesc o = Object("door", 1);
             o.segments = 2;
             // The box belongs to segment 1 and segment 0 has no shape, so the check must go past
             // the first collision record.
             o.collision = {{0, 0, 0, 0}, {0, 1, 0, 0}};
             KitBox box;
             // The sides are finite and positive, which lets the box through the side check and
             // leaves the orientation as the only reason to refuse it.
             box.sides[0] = box.sides[1] = box.sides[2] = 4.0f;
             box.orientation[1] = INFINITY;
             o.boxes = {box};
             loadOne(t, o, [](ObjectFile&) {});
         },
         "Bad data in object door: collision shape has a box centre or orientation that is not finite"},
        {"capsule centre not a number",
         [&](WorldTest* t) {
             ObjectDesc o = Object("door", 1);
             o.collision = {{0, 0, 0, 1}};
             KitCapsule capsule;
             // The capsule keeps its defaults apart from one coordinate of the centre.
             capsule.centre[2] = NAN;
             o.capsules = {capsule};
             loadOne(t, o, [](ObjectFile&) {});
         },
         "Bad data in object door: collision shape has a capsule centre or orientation that is not finite"},
        {"markup on another segment",
         [&](WorldTest* t) {
             ObjectDesc o = Object("door", 1);
             o.segments = 2;
             // The first record names segment 1, the last valid one, and the second names 2. The
             // boundary is thus tried from both sides in one object.
             o.markup = {{1, 0x40000}, {2, 0x40000}};
             loadOne(t, o, [](ObjectFile&) {});
         },
         "Bad data in object door: markup record names a segment the model does not have"},
        // Link data arrives as a DTPData section of the object's own file.
        {"markup link data short of its camera entries",
         [&](WorldTest* t) {
             ObjectDesc o = Object("door", 1);
             o.markup = {{0, 0x40000, 3002}};
             // The section promises two camera entries and holds one; reading the second would run
             // past its data.
             o.extraSections = {UNIT_MarkupLinkDataSection(3002, 2, {{5, 0, -1, 0, -1, 1, 0}})};
             loadOne(t, o, [](ObjectFile&) {});
         },
         "Bad data in object door: markup link data holds fewer camera entries than its count"},
        {"drawn vertex past the vertex count",
         [&](WorldTest* t) {
             ObjectDesc o = DrawnObject();
             // The vertices are 0, 1 and 2, so index 3 is the first one outside.
             o.drawing.groups[0].indices[2] = 3;
             loadOne(t, o, [](ObjectFile&) {});
         },
         "Bad data in object door: model material group names a vertex the model does not have"},
        {"group of another segment",
         [&](WorldTest* t) {
             ObjectDesc o = DrawnObject();
             o.drawing.groups[0].segment = 1;
             loadOne(t, o, [](ObjectFile&) {});
         },
         "Bad data in object door: model material group names a segment the model does not have"},
        {"segment run past the vertices",
         [&](WorldTest* t) {
             ObjectDesc o = DrawnObject();
             // The run starts at a valid vertex, but its last, 3, does not exist.
             o.drawing.segmentRuns = {{1, 3}};
             loadOne(t, o, [](ObjectFile&) {});
         },
         "Bad data in object door: model segment runs over vertices it does not have"},
        {"vertex lit by another segment",
         [&](WorldTest* t) {
             ObjectDesc o = DrawnObject();
             // Vertices carry a segment of their own, apart from the run that covers them, so it
             // is checked vertex by vertex.
             o.drawing.vertices[1].segment = 1;
             loadOne(t, o, [](ObjectFile&) {});
         },
         "Bad data in object door: model vertex names a segment the model does not have"},
        {"environment vertex past the vertex count",
         [&](WorldTest* t) {
             ObjectDesc o = DrawnObject();
             // Vertex 0 is valid and 7 is not, so the whole list has to be walked.
             o.drawing.sphereMapped = {0, 7};
             loadOne(t, o, [](ObjectFile&) {});
         },
         "Bad data in object door: model environment list names a vertex the model does not have"},
        {"more vertices than indices reach",
         [&](WorldTest* t) {
             loadOne(t, DrawnObject(), [](ObjectFile& f) {
                 const uint32_t model = f.Section().GetWord(f.models);
                 // Indices of 16 bits reach no further than 65535. The expected message shows that
                 // this limit is tested before the vertices are measured against the data, which
                 // 100000 would fail as well.
                 f.Section().PutWord(model + offsetof(ObjectModel, vertexCount), 100000);
             });
         },
         "Bad data in object door: model vertex count is above 65535"},
        {"vertex count past the data",
         [&](WorldTest* t) {
             loadOne(t, DrawnObject(), [](ObjectFile& f) {
                 const uint32_t model = f.Section().GetWord(f.models);
                 // 60000 is below the index limit, so this count gets past the check of the case
                 // before and is stopped by the three vertices the file really holds.
                 f.Section().PutWord(model + offsetof(ObjectModel, vertexCount), 60000);
             });
         },
         "Bad data in object door: model vertices lies outside the file's sections"},
        // A chain that comes back to itself would draw forever.
        {"material chain in a cycle",
         [&](WorldTest* t) {
             ObjectDesc o = DrawnObject();
             // A copy of the first group makes a chain of two, which gives the second group a link
             // to turn back.
             o.drawing.groups.push_back(o.drawing.groups[0]);
             loadOne(t, o, [](ObjectFile& f) {
                 const uint32_t model = f.Section().GetWord(f.models);
                 const uint32_t first = f.Section().GetWord(model + offsetof(ObjectModel, groups));
                 // The chain is followed from the model to the first group and on to the second,
                 // whose link is then set to the first. All the offsets are valid, so only the
                 // missing end can be noticed.
                 const uint32_t second = f.Section().GetWord(first + offsetof(ModelMaterialGroup, next));
                 f.Section().PutWord(second + offsetof(ModelMaterialGroup, next), first);
             });
         },
         "Bad data in object door: model material group chain does not end"},
        {"flip frames past the data",
         [&](WorldTest* t) {
             ObjectDesc o = DrawnObject();
             o.drawing.flips = {{{1, 2}, 8.0f, 0.0f, {0}}};
             loadOne(t, o, [](ObjectFile& f) {
                 const uint32_t model = f.Section().GetWord(f.models);
                 const uint32_t list = f.Section().GetWord(model + offsetof(ObjectModel, textureFrames));
                 // The word at the list's start is its count, so the first entry begins at + 4.
                 // Its first word leads to the frames, and the first word there is their number,
                 // raised here from 2 to 100000.
                 const uint32_t frames = f.Section().GetWord(list + 4);
                 f.Section().PutWord(frames, 100000);
             });
         },
         "Bad data in object door: texture frames lies outside the file's sections"},
        {"scroll target outside the file",
         [&](WorldTest* t) {
             ObjectDesc o = DrawnObject();
             o.drawing.scrolls = {{0, 0.5f, 0, 0}};
             loadOne(t, o, [](ObjectFile& f) {
                 const uint32_t model = f.Section().GetWord(f.models);
                 const uint32_t list = f.Section().GetWord(model + offsetof(ObjectModel, textureScroll));
                 // The offset is 16777216 bytes, far beyond this small file.
                 f.Section().PutWord(list + 4 + offsetof(TextureScrollEntry, target), 0x01000000u);
             });
         },
         "Bad data in object door: texture scroll target lies outside the file's sections"},
        // Each frame would write 0.0 over the model's segment pointer.
        {"scroll target on the model's segments",
         [&](WorldTest* t) {
             ObjectDesc o = DrawnObject();
             o.drawing.scrolls = {{0, 0.5f, 0, 0}};
             loadOne(t, o, [](ObjectFile& f) {
                 const uint32_t model = f.Section().GetWord(f.models);
                 const uint32_t list = f.Section().GetWord(model + offsetof(ObjectModel, textureScroll));
                 // This target lies inside the file, unlike that of the case before, so it passes
                 // the bounds and is refused only because no material's value is there.
                 f.Section().PutWord(list + 4 + offsetof(TextureScrollEntry, target),
                                     model + offsetof(ObjectModel, segments));
             });
         },
         "Bad data in object door: texture scroll target is not the value of one of the materials"},
        // Its slot bits would be rewritten in a material's depth bias.
        {"flip target on a material's depth bias",
         [&](WorldTest* t) {
             ObjectDesc o = DrawnObject();
             o.drawing.flips = {{{1, 2}, 8.0f, 0.0f, {0}}};
             loadOne(t, o, [](ObjectFile& f) {
                 const uint32_t model = f.Section().GetWord(f.models);
                 const uint32_t list = f.Section().GetWord(model + offsetof(ObjectModel, textureFrames));
                 const uint32_t group = f.Section().GetWord(model + offsetof(ObjectModel, groups));
                 // The targets follow the entry directly, so the first one is found at the entry's
                 // start plus its size. The new target is even inside a material, only at the
                 // wrong field.
                 f.Section().PutWord(list + 4 + sizeof(TextureFrameEntry),
                                     group + offsetof(ModelMaterialGroup, depthBias));
             });
         },
         "Bad data in object door: texture frame target is not the mode word of one of the materials"},
        // An unrelocated word: a mirrored pose would walk the table there.
        {"mirror table outside the file",
         [&](WorldTest* t) {
             ObjectDesc o = Object("door", 1);
             o.segments = 2;
             loadOne(t, o, [](ObjectFile& f) {
                 const uint32_t model = f.Section().GetWord(f.models);
                 // As an offset 0x10 would fall inside the section. But the object was built
                 // without a mirror table, so nothing relocates this word and the loader meets it
                 // as a pointer outside the file.
                 f.Section().PutWord(model + offsetof(ObjectModel, mirrorTable), 0x10);
             });
         },
         "Bad data in object door: model mirror table lies outside the file's sections"},
        {"tuning record outside the file",
         [&](WorldTest* t) {
             loadOne(t, Object("door", 1),
                     [](ObjectFile& f) { f.Section().PutWord(offsetof(ObjectData, tuning), 0x10); });
         },
         "Bad data in object door: tuning record lies outside the file's sections"},
        {"record of no length",
         [&](WorldTest* t) {
             ObjectDesc o = Object("door", 1);
             o.recordWords = {2, 1};
             // The first record has 2 words, 8 bytes, so the second begins at + 8 and its length
             // is the byte at + 9. A walk that steps by the length would stand still on 0.
             loadOne(t, o, [](ObjectFile& f) { f.Section().data[f.records + 9] = 0; });
         },
         "Bad data in object door: record list holds a record of length 0"},
        // A detail model is drawn in the matrices sized for model 0.
        {"detail model with more segments",
         [&](WorldTest* t) { loadLargerDetail(t, 1, offsetof(ObjectModel, segmentCount)); },
         "Bad data in object door: detail model has more segments than model 0"},
        {"detail model with more extra segments",
         [&](WorldTest* t) { loadLargerDetail(t, 0, offsetof(ObjectModel, extraSegmentCount)); },
         "Bad data in object door: detail model has more segments than model 0"},
        {"detail model outside the table",
         [&](WorldTest* t) {
             ObjectDesc o = Object("door", 1);
             o.flags = kObjectUsesDetail;
             // The object has a single model, number 0, so level 0 names one past the end of the
             // table.
             o.detailModels[0] = 1;
             loadOne(t, o, [](ObjectFile&) {});
         },
         "Bad data in object door: detail model is not one of the object's models"},
        {"unknown dependency", [&](WorldTest* t) { loadOne(t, Object("door", 1, {77}), [](ObjectFile&) {}); },
         "Object id 77 is not in the object list"},
        {"unknown name",
         [&](WorldTest* t) {
             // The archive is opened first, so that the lookup fails for want of the name and not
             // for want of a list.
             t->Open();
             OBJECT_RequestByName("nothing");
         },
         "Unable to get ID for object: nothing"},
        {"full tracker",
         [&](WorldTest* t) {
             UnitDesc unit = Unit("big", 1);
             for (int32_t id = 1; id <= kMaxObjects + 1; ++id) {
                 t->kit.objects.push_back(Object("o" + std::to_string(id), id));
                 // The last object is in the name list but not in the unit. The loaded unit needs
                 // all the others, so no slot can be freed, unlike in the eviction test, where
                 // only instances kept the objects.
                 if (id <= kMaxObjects) unit.objectIds.push_back(uint16_t(id));
             }
             t->kit.units = {unit};
             t->Open();
             t->LoadStart("big");
             OBJECT_Track(kMaxObjects + 1);
         },
         "The Object tracker is full MAX_OBJECTS=94."},
        {"user list overflow",
         [&](WorldTest* t) {
             t->kit.objects = {Object("base", 1)};
             // The ids run from 2 to 19, which makes 18 users of object 1 for a list of 17. The
             // first 17 fit and user19 is the one too many.
             for (int32_t id = 2; id <= 2 + kObjectUserListSize; ++id)
                 t->kit.objects.push_back(Object("user" + std::to_string(id), id, {1}));
             t->Open();
             for (int32_t id = 2; id <= 2 + kObjectUserListSize; ++id) OBJECT_Track(id);
             PumpUntilIdle();
         },
         "The object base is needed by more than 17 objects \\(the last one user19\\)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs in a child process of its own, so the kit, the archive and the tracker
        // that it fills are gone before the next one starts.
        EXPECT_EXIT(c.run(this), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

}  // namespace
