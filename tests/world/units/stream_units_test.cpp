// Unit slots: loading by name, the steps after a unit has loaded, dumping,
// and units whose data cannot be trusted.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/memory/allocator.h"
#include "physics/collision_mesh.h"
#include "physics/game_world.h"
#include "physics/mesh_queries.h"
#include "physics/physics_world.h"
#include "physics/vector_ops.h"
#include "platform/pc/fatal_error.h"
#include "tests/world/units/world_test_kit.h"

namespace {

using namespace worldtest;

using StreamUnitsTest = WorldTest;

TEST_F(StreamUnitsTest, LoadingUnitIsAskedForOnceAndBecomesCurrent) {
    kit.units.push_back(Unit("alpha", 7));
    Open();

    StreamUnit* slot = STREAM_LoadUnit("alpha", nullptr, 1);
    ASSERT_NE(slot, nullptr);
    // Kept so that the second request can be shown to reuse the file and not merely the slot.
    SectionFile* file = slot->file;
    // The call returns before the data is in. The slot and the tracker's unit name are set at
    // once, and the pump further down finishes the load.
    EXPECT_EQ(slot->state, UNITSTATE_LOADING);
    EXPECT_STREQ(g_gameTracker.unitName, "alpha");
    // Asked again while loading, in another case: the same slot, no second load.
    EXPECT_EQ(STREAM_LoadUnit("ALPHA", nullptr, 1), slot);
    EXPECT_EQ(slot->file, file);
    // One entry in the section list means that a single file was opened for both requests.
    EXPECT_EQ(SECTION_FirstFile()->next, nullptr);
    PumpUntilIdle();

    EXPECT_EQ(slot->state, UNITSTATE_LOADED);
    EXPECT_EQ(slot->unitId, 7);
    // The flags are compared as a whole, so a stray extra flag fails as well as a missing one.
    EXPECT_EQ(slot->flags, UNITFLAG_READY | UNITFLAG_LOADED | UNITFLAG_LOADED_CURRENT);
    EXPECT_EQ(g_gameTracker.currentUnitId, 7);
    EXPECT_EQ(g_gameTracker.drawUnitData, slot->data);
    EXPECT_EQ(GAMEVAR_Get(124), 10.0f);
    EXPECT_EQ(STREAM_FindUnit(7), slot);
    EXPECT_EQ(STREAM_GetUnitData(7), slot->data);
    // The lookup by name ignores case, as the load does.
    EXPECT_EQ(STREAM_FindUnitByName("Alpha"), slot);
    EXPECT_EQ(STREAM_FindUnit(8), nullptr);
    EXPECT_EQ(slot->fogNear, 1000.0f);
    EXPECT_EQ(slot->fogFar, 9000.0f);

    // Asked for once loaded, without a portal: made current again.
    g_gameTracker.currentUnitId = 3;
    // No pump follows: a unit that is already loaded is made current within the call itself.
    EXPECT_EQ(STREAM_LoadUnit("alpha", nullptr, 1), slot);
    EXPECT_EQ(g_gameTracker.currentUnitId, 7);
}

// A level start asks for the unit the tracker already names: the name is
// read before the tracker's field is written.
TEST_F(StreamUnitsTest, TheTrackersOwnNameCanBeAskedFor) {
    kit.units.push_back(Unit("alpha", 7));
    Open();
    // The field is filled first, so that the name passed to the load and the buffer the load
    // writes to are the same memory.
    snprintf(g_gameTracker.unitName, sizeof g_gameTracker.unitName, "alpha");
    StreamUnit* slot = STREAM_LoadUnit(g_gameTracker.unitName, nullptr, 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_STREQ(g_gameTracker.unitName, "alpha");
    EXPECT_STREQ(slot->name, "alpha");
    PumpUntilIdle();
    EXPECT_EQ(slot->state, UNITSTATE_LOADED);
}

TEST_F(StreamUnitsTest, HeightTakesItsDefaultOrTheOriginsHeight) {
    struct Case {
        float height;
        uint32_t flags;
        bool hasOrigin;
        float expected;
    };
    // A height of 0 counts as not given: it becomes plus 16384000 with flag 1 and minus 16384000
    // without it, and the origin's 25 is not added. A given height is raised by the origin, 50 +
    // 25 = 75, and stays 50 when the unit has no origin.
    const Case cases[] = {
        {0.0f, 1, true, 16384000.0f},
        {0.0f, 0, true, -16384000.0f},
        {50.0f, 0, true, 75.0f},  // the origin's z is 25
        {50.0f, 1, false, 50.0f},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Ids start at 1 and each case has a unit of its own, since the height is settled while
        // the unit loads.
        UnitDesc unit = Unit("u" + std::to_string(i), int32_t(i + 1), {0.0f, 0.0f, 25.0f});
        unit.height = cases[i].height;
        unit.flags = cases[i].flags;
        unit.hasOrigin = cases[i].hasOrigin;
        kit.units.push_back(unit);
    }
    Open();
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Requested and not loaded as the current unit, so the cases stay loaded side by side
        // without replacing one another.
        StreamUnit* slot = STREAM_RequestUnit(("u" + std::to_string(i)).c_str());
        PumpUntilIdle();
        EXPECT_EQ(slot->data->height, cases[i].expected) << i;
    }
}

TEST_F(StreamUnitsTest, IntrosOfThePlayerPlaceFollowingGroupsAndTheCharacterIsBorn) {
    UnitDesc unit = Unit("alpha", 1);
    // The first number of an intro is its object id, matched against the tracker below: 5 is the
    // player's place, 6 the player's character, and 9 is neither.
    unit.intros = {{5, 100, {10.0f, 20.0f, 30.0f}, 0}, {6, 101, {}, 0}, {9, 102, {}, 0}};
    unit.groups = {{1, kGroupFollowsCamera, {15.0f, 25.0f, 35.0f}, false}, {2, 0, {1.0f, 1.0f, 1.0f}, true}};
    kit.units.push_back(unit);
    Open();
    // The world must exist before the unit loads, because loading fills the world's mesh list for
    // the unit's slot.
    PHYS_CreateGameWorld();
    // Both ids are set before the load, as the intros are handled in the steps that follow it.
    g_gameTracker.playerObjectId = 5;
    g_gameTracker.playerCharacterId = 6;

    StreamUnit* slot = LoadStart("alpha");
    const StreamUnitData* data = slot->data;
    // The player's intro serves as a place and is not marked born; the mark goes to the
    // character's intro alone.
    EXPECT_EQ(data->intros[0].flags & kIntroBorn, 0u);
    EXPECT_NE(data->intros[1].flags & kIntroBorn, 0u);
    EXPECT_EQ(data->intros[2].flags & kIntroBorn, 0u);
    const GeometryGroup* follower = STREAM_FindGeometryGroup(slot, 1);
    ASSERT_NE(follower, nullptr);
    // The offset is the group's position less that of the player's intro: 15 - 10, 25 - 20 and 35
    // - 30 each give 5.
    EXPECT_EQ(follower->offset.x, 5.0f);
    EXPECT_EQ(follower->offset.y, 5.0f);
    EXPECT_EQ(follower->offset.z, 5.0f);
    // Group 2 lacks the following flag, so its offset stays 0 although it has a position of its
    // own.
    EXPECT_EQ(STREAM_FindGeometryGroup(slot, 2)->offset.x, 0.0f);
    EXPECT_EQ(STREAM_FindGeometryGroup(slot, 3), nullptr);
    // The group with a collision mesh gives the game world's list of the
    // unit's slot that mesh; dumping the unit empties the list.
    const MeshList& list = g_gameWorld->meshLists[STREAM_SlotIndex(slot)];
    ASSERT_EQ(list.count, 1);
    // The list holds the group's own mesh by address and not a copy, which is why it must be
    // emptied when the unit goes.
    EXPECT_EQ(list.meshes[0], STREAM_FindGeometryGroup(slot, 2)->physicsLink.Get());
    STREAM_DumpUnit(slot, false);
    EXPECT_EQ(list.count, 0);
    // The list above is a reference into the game world, so this has to come after its last use.
    PHYS_DestroyGameWorld();
}

// An intro whose data block holds model settings (type 1): seen and unseen
// ranges of 1000 and 2000, model 0.
void WithModelSettings(UnitDesc* u) {
    u->intros = {{7, 1, {10.0f, 20.0f, 30.0f}, 0}};
    const float ranges[2] = {1000.0f, 2000.0f};
    // The type word, 1, with its lowest byte first.
    std::vector<uint8_t> block = {1, 0, 0, 0};
    // Four bytes of type, eight for the two ranges and one for the model make 13. The resize fills
    // the new bytes with zero, which leaves the model at 0.
    block.resize(4 + sizeof ranges + 1);
    memcpy(block.data() + 4, ranges, sizeof ranges);
    u->introData = {block};
}

// Intro data blocks inside the file pass the unit's check: model settings in
// full, and a type whose settings the birth does not read, alone.
TEST_F(StreamUnitsTest, IntroDataBlocksInsideTheFileLoad) {
    UnitDesc unit = Unit("alpha", 1);
    WithModelSettings(&unit);
    // Blocks are matched to intros by index, so an intro and its block have to be added together.
    unit.intros.push_back({7, 2, {}, 0});
    // A type word with nothing after it. For a type the birth does not read, these four bytes are
    // all the check asks for.
    unit.introData.push_back({99, 0, 0, 0});
    kit.units.push_back(unit);
    Open();
    StreamUnit* slot = LoadStart("alpha");
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->data, nullptr);
    const uint8_t* block = static_cast<const uint8_t*>(slot->data->intros[0].data.Get());
    ASSERT_NE(block, nullptr);
    float seen = 0.0f;
    // Copied out as bytes, since the block is untyped and the first range begins right after the
    // four-byte type word.
    memcpy(&seen, block + 4, sizeof seen);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(seen, 1000.0f);
    EXPECT_EQ(static_cast<const uint8_t*>(slot->data->intros[1].data.Get())[0], 99);
}

TEST_F(StreamUnitsTest, DumpingALoadingUnitFreesItsSlotAtOnce) {
    kit.units.push_back(Unit("alpha", 1));
    Open();
    StreamUnit* slot = STREAM_LoadUnit("alpha", nullptr, 1);
    STREAM_IsFileSystemBusy();
    STREAM_DumpUnit(slot, true);
    // A loaded unit waits as UNITSTATE_DUMPED until the releases are flushed, as the next test
    // shows. One that is still loading has no data to keep, so its slot is free at once.
    EXPECT_EQ(slot->state, UNITSTATE_FREE);
    EXPECT_EQ(slot->data, nullptr);
    EXPECT_EQ(SECTION_FirstFile(), nullptr);
    // Pumping on after the dump shows that nothing left over from the load brings the slot back to
    // life.
    PumpUntilIdle();
    EXPECT_EQ(slot->state, UNITSTATE_FREE);
}

TEST_F(StreamUnitsTest, DumpAllExceptTheCurrentUnitLeavesOnlyIt) {
    for (int i = 1; i <= 3; ++i) kit.units.push_back(Unit("u" + std::to_string(i), i));
    Open();
    // Loaded as the current unit; the two requested after it load without taking its place.
    StreamUnit* current = LoadStart("u2");
    STREAM_RequestUnit("u1");
    STREAM_RequestUnit("u3");
    PumpUntilIdle();
    EXPECT_EQ(LiveSlots(), 3);

    STREAM_DumpAllExcept(2, true);
    // LiveSlots leaves out dumped slots, so it reads 1 while two slots still hold their memory.
    EXPECT_EQ(LiveSlots(), 1);
    EXPECT_EQ(current->state, UNITSTATE_LOADED);
    // The tracker's draw data is cleared even though the current unit stays loaded.
    EXPECT_EQ(g_gameTracker.drawUnitData, nullptr);
    // Dumped slots keep their memory until the end of the frame.
    int dumped = 0;
    for (const StreamUnit& slot : g_streamUnits) dumped += slot.state == UNITSTATE_DUMPED;
    EXPECT_EQ(dumped, 2);
    STREAM_FlushPendingReleases();
    for (const StreamUnit& slot : g_streamUnits) EXPECT_NE(slot.state, UNITSTATE_DUMPED);
    // After the flush a single file is left in the section list, that of u2.
    EXPECT_EQ(SECTION_FirstFile()->next, nullptr);
}

TEST_F(StreamUnitsTest, AnEleventhUnitIsRefusedInsteadOfTakingAnotherUnitsSlot) {
    // The bound is inclusive: u0 to u9 fill the ten slots, and u10 is the one too many.
    for (int i = 0; i <= kStreamUnitCount; ++i) kit.units.push_back(Unit("u" + std::to_string(i), i + 1));
    Open();
    for (int i = 0; i < kStreamUnitCount; ++i)
        ASSERT_NE(STREAM_RequestUnit(("u" + std::to_string(i)).c_str()), nullptr);
    // Capturing starts after the ten good requests, so the text holds what the refusals print.
    testing::internal::CaptureStderr();
    // Both ways of asking must refuse with null, so callers have to expect a null slot.
    EXPECT_EQ(STREAM_LoadUnit("u10", nullptr, 1), nullptr);
    EXPECT_EQ(STREAM_RequestUnit("u10"), nullptr);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("WARNING: no free unit slot for u10"), std::string::npos) << warnings;
    // The refusals came while the ten were still loading; all ten must still finish.
    PumpUntilIdle();
    EXPECT_EQ(LiveSlots(), kStreamUnitCount);
    EXPECT_EQ(STREAM_FindUnitByName("u10"), nullptr);
}

void WithSignalMesh(UnitDesc* u) {
    // The single signal has index 0, which the triangle below names as its last value. The mesh
    // thus has vertices 0 to 2 and signal 0, so the malformed cases that write vertex 3 or signal
    // 1 are the first ones out of range.
    u->signals = {Signal(1)};
    u->signalTriangles = {{{0, 0, 0}, {0, 0, 10}, {0, 10, 0}, 0}};
}

// Where the signal mesh's first face lies in the level record's section.
uint32_t SignalFace(UnitFile& f) {
    // In the file a pointer field holds an offset into its section, so the word read here can be
    // used directly as a place to write.
    return f.Section().GetWord(f.signalMesh + offsetof(CollisionMesh, faces));
}

void WithGroupMesh(UnitDesc* u) {
    u->groups = {{1, 0, {}, true}};
    // A floor of 4 by 4 cells, each 10 wide and made of two triangles, gives 32 faces. The
    // material table cases with counts of 31 and 32 rest on this number.
    KIT_AddFloorFaces(&u->groups[0].mesh, 0.0f, 0.0f, 0.0f, 10.0f, 4);
}

void WithGroupMaterials(UnitDesc* u) {
    // The mesh has to come first, because the material is given to faces that already exist.
    WithGroupMesh(u);
    KIT_SetFaceMaterial(&u->groups[0].mesh, 0.0f, 0.0f, 20.0f, 40.0f, 5);
}

// Where the first group's collision mesh lies.
uint32_t GroupMesh(UnitFile& f) {
    // Correct for the first group alone, since no group index is added to the offset.
    return f.Section().GetWord(f.groups + offsetof(GeometryGroup, physicsLink));
}
uint32_t GroupMeshRoot(UnitFile& f) {
    // Two steps: from the group to its mesh, then from the mesh to its root node. A second child
    // starts where the first subtree ends, and the cases below reach later nodes by adding
    // multiples of the node size.
    return f.Section().GetWord(GroupMesh(f) + offsetof(CollisionMesh, root));
}

void PutHalf(UnitFile& f, uint32_t at, uint16_t value) {
    // Writes two bytes and leaves the neighbouring half word as it was, which a whole-word write
    // would not. Both bytes must already lie inside the section.
    memcpy(f.Section().data.data() + at, &value, 2);
}

// The loader builds the node boxes of a unit's collision meshes beside its
// data, whatever the file holds in their slot, and frees them with the
// data: the floor of 4 by 4 cells of 10 lies in its root box.
TEST_F(StreamUnitsTest, CollisionMeshesGetNodeBoxesWhileTheirUnitIsLoaded) {
    UnitDesc unit = Unit("alpha", 1);
    WithGroupMesh(&unit);
    WithSignalMesh(&unit);
    // The edit works on the finished file, when the meshes have their final places and their
    // offsets can be read back.
    AddUnit(unit, [](UnitFile& f) {
        f.Section().PutWord(GroupMesh(f) + offsetof(CollisionMesh, nodeBoxes), 0x00123450);
        f.Section().PutWord(f.signalMesh + offsetof(CollisionMesh, nodeBoxes), 0x00123450);
    });
    Open();
    StreamUnit* slot = LoadStart("alpha");
    ASSERT_EQ(slot->state, UNITSTATE_LOADED);
    CollisionMesh* floor = STREAM_FindGeometryGroup(slot, 1)->physicsLink;
    CollisionMesh* signals = slot->data->signalMesh;
    const CollisionNodeBox* boxes[2] = {floor->nodeBoxes, signals->nodeBoxes};
    for (const CollisionNodeBox* b : boxes) {
        ASSERT_NE(b, nullptr);
        // The boxes are allocations of their own and not part of the file's data, so the unit has
        // to free them separately.
        EXPECT_TRUE(MEM_GetAllocator()->IsLiveAllocation(b));
    }
    const float floorMin[3] = {0, 0, 0}, floorMax[3] = {40, 40, 0};
    // The box must hold the whole floor, yet may be larger by less than 0.1 on a side. For x the
    // minimum lies above -0.1 and up to 0, and the maximum from 40 to below 40.1.
    for (int k = 0; k < 3; ++k) {
        EXPECT_LE(boxes[0]->min[k], floorMin[k]);
        EXPECT_GT(boxes[0]->min[k], floorMin[k] - 0.1f);
        EXPECT_GE(boxes[0]->max[k], floorMax[k]);
        EXPECT_LT(boxes[0]->max[k], floorMax[k] + 0.1f);
    }
    Vector point, normal;
    // The ray drops from 50 above the floor to 50 below it at (15, 25), the middle of a cell, and
    // is given relative to the mesh's origin. A hit shows that the boxes built by the loader work
    // in a query.
    EXPECT_NE(COLL_RayMeshNearest(floor, &point, &normal, PHYS_Add(floor->origin, Vector(15, 25, 50)),
                                  PHYS_Add(floor->origin, Vector(15, 25, -50)), 255),
              nullptr);
    STREAM_DumpUnit(slot, false);
    // The dump alone leaves the memory until the end of the frame, so the boxes are checked after
    // the flush.
    STREAM_FlushPendingReleases();
    // The old addresses must not be read any more; the allocator is merely asked about them.
    for (const CollisionNodeBox* b : boxes) EXPECT_FALSE(MEM_GetAllocator()->IsLiveAllocation(b));
}

// Each case breaks one record of a unit; loading it must end with a message
// that names the unit, never with a read outside its data.
// One scene light near the unit's origin, listed in the grid.
UnitLightingDesc LitByOne() {
    UnitLightingDesc lighting;
    // Braces set the remaining fields to zero, which puts the light at the origin.
    UnitSceneLight light{};
    light.radius = 100.0f;
    lighting.lights = {light};
    return lighting;
}

// Where the first grid cell with a list keeps its list's place, and the list.
uint32_t FirstGridCell(UnitFile& f) {
    // The lighting record holds the place of the grid, a square of kLightGridCells a side with one
    // four-byte word per cell. A word of 0 marks a cell without a list.
    const uint32_t grid = f.Section().GetWord(f.lighting + offsetof(UnitLighting, grid));
    for (uint32_t cell = 0; cell < kLightGridCells * kLightGridCells; ++cell)
        if (f.Section().GetWord(grid + 4 * cell)) return grid + 4 * cell;
    // Means that no cell has a list. The cases using this take their lighting from LitByOne, whose
    // light is listed.
    return 0;
}
uint32_t FirstGridList(UnitFile& f) {
    // Needs a file with a lit cell: with the 0 above it would read the section's first word
    // instead of a list's place.
    return f.Section().GetWord(FirstGridCell(f));
}

TEST_F(StreamUnitsTest, MalformedUnitDataEndsWithAMessageNamingTheUnit) {
    // Overwrites one word of the finished file. Fields of 16 bits go through PutHalf, so that
    // their neighbours stay intact.
    const auto word = [](UnitFile& f, uint32_t at, uint32_t value) { f.Section().PutWord(at, value); };
    // A case holds its name, a change to the description before the file is built, a change to the
    // built file, and a pattern for the message. Places are chosen to break one rule: rounding the
    // size up gives an aligned place at or past the end, while a little less than the size,
    // rounded down, gives an aligned start with too little room. A count of 0x10000000 would wrap
    // to 0 in 32 bits if multiplied by a record size of 16.
    const BadUnitCase cases[] = {
        {"version", [](UnitDesc* u) { u->version = 0x04C204BA; }, [](UnitFile&) {},
         "Wrong version number \\(4C204BA\\) for unit bad, code is at version 4c204bb"},
        {"intro count", [](UnitDesc* u) { u->intros.resize(1); },
         [&](UnitFile& f) { word(f, offsetof(StreamUnitData, introCount), 100000); },
         "Bad data in unit bad: intros lies outside the file's sections"},
        {"negative portal count", [](UnitDesc*) {},
         [&](UnitFile& f) { word(f, f.geometry + offsetof(UnitGeometry, portalCount), 0xFFFFFFFFu); },
         "Bad data in unit bad: portals has a negative count"},
        {"group array off its alignment", [](UnitDesc* u) { u->groups.resize(2); },
         [&](UnitFile& f) { word(f, f.geometry + offsetof(UnitGeometry, groups), f.groups + 4); },
         "Bad data in unit bad: geometry groups is misaligned"},
        {"unterminated object ids", [](UnitDesc*) {},
         [&](UnitFile& f) {
             // Taken before the bytes are added, so it is where the new list begins. Neither byte
             // is zero and nothing follows them, so the list has no end.
             const uint32_t end = uint32_t(f.Section().data.size());
             f.Section().data.push_back(0x41);
             f.Section().data.push_back(0x41);
             word(f, offsetof(StreamUnitData, objectIds), end);
         },
         "Bad data in unit bad: object id list runs past the end of its section"},
        {"missing level record", [](UnitDesc*) {}, [](UnitFile& f) { f.Section().languageMask = 0x2; },
         "Bad data in unit bad: level record is missing"},
        {"portal without its signal", [](UnitDesc* u) { u->portals = {Portal("next", 2, 10, 20, {})}; },
         [](UnitFile&) {}, "Can't find signal 10 for streaming, unit bad"},
        {"scene lights past the file", [](UnitDesc* u) { u->lighting = LitByOne(); },
         [&](UnitFile& f) { word(f, f.lighting + offsetof(UnitLighting, lightCount), 100000); },
         "Bad data in unit bad: scene lights lies outside the file's sections"},
        {"light grid naming a light the unit lacks", [](UnitDesc* u) { u->lighting = LitByOne(); },
         [&](UnitFile& f) { f.Section().data[FirstGridList(f)] = 1; },
         "Bad data in unit bad: light-grid list names a light the unit does not have"},
        {"light grid list without its end", [](UnitDesc* u) { u->lighting = LitByOne(); },
         [&](UnitFile& f) {
             // The new list starts at the old end of the section. Its four zeros name light 0,
             // which the unit has, so the missing end is what fails and not a bad light.
             const uint32_t end = uint32_t(f.Section().data.size());
             f.Section().data.insert(f.Section().data.end(), {0, 0, 0, 0});
             word(f, FirstGridCell(f), end);
         },
         "Bad data in unit bad: light-grid list runs past the end of its section"},
        {"linked signal of another unit",
         [](UnitDesc* u) {
             // The link is valid when built. The edit below moves it four bytes into the first
             // signal, which is inside the array but not at the start of a record, so a plain
             // range check would not catch it.
             u->signals = {Signal(1), Signal(2)};
             u->signals[0].linkedSignal = 1;
         },
         [&](UnitFile& f) { word(f, f.signals + offsetof(StreamSignal, linkedSignal), f.signals + 4); },
         "Bad data in unit bad: linked signal is not one of the unit's signals"},
        {"height tile past the file",
         [](UnitDesc* u) {
             // The edit below moves the tile's place to 64 bytes before the end, rounded down to
             // an even offset, so it fails for its length and not for its start or alignment.
             u->heightTiles = {{3, {1}}};
         },
         [&](UnitFile& f) { word(f, f.heightTiles + 12, (f.sectionSize - 64) & ~1u); },
         "Bad data in unit bad: height tile lies outside the file's sections"},
        {"screen distortion settings cut short", [](UnitDesc* u) { u->screenWarp = UnitScreenWarp{}; },
         [&](UnitFile& f) { word(f, offsetof(StreamUnitData, screenWarp), (f.sectionSize - 60) & ~3u); },
         "Bad data in unit bad: screen distortion settings lies outside the file's sections"},
        {"render settings cut short", [](UnitDesc* u) { u->settings = true; },
         [&](UnitFile& f) { word(f, offsetof(StreamUnitData, settings), (f.sectionSize - 100) & ~3u); },
         "Bad data in unit bad: render settings lies outside the file's sections"},
        // Link data arrives as a DTPData section of the unit's own file.
        {"markup link data short of its camera entries",
         [](UnitDesc* u) {
             UnitMarkupDesc ledge;
             ledge.flags = 0x40000;
             ledge.points = {{0, 0, 100}, {100, 0, 100}};
             // The same id as the section below, which is how the ledge finds its link data.
             ledge.linkDataId = 3001;
             u->markup = {ledge};
             // The section claims three camera entries and carries one.
             u->extraSections = {UNIT_MarkupLinkDataSection(3001, 3, {{5, 0, -1, 0, -1, 1, 0}})};
         },
         [](UnitFile&) {}, "Bad data in unit bad: markup link data holds fewer camera entries than its count"},
        {"scene light without a description", [](UnitDesc* u) { u->lights.resize(1); }, [](UnitFile&) {},
         "Bad data in unit bad: light description is missing"},
        {"scene mesh model past the file", [](UnitDesc* u) { u->meshes.resize(1); },
         [&](UnitFile& f) { word(f, f.meshes + offsetof(UnitMesh, model), (f.sectionSize + 15) & ~15u); },
         "Bad data in unit bad: scene mesh model lies outside the file's sections"},
        {"extra cells past the file", [](UnitDesc* u) { u->extraCells = 1; },
         [&](UnitFile& f) { word(f, f.geometry + offsetof(UnitGeometry, extraCellCount), 100000); },
         "Bad data in unit bad: extra cells lies outside the file's sections"},
        {"signal face of a vertex the mesh lacks", WithSignalMesh,
         [](UnitFile& f) { PutHalf(f, SignalFace(f) + 4, 3); },
         "Bad data in unit bad: signal mesh has a face naming a vertex the mesh does not have"},
        {"signal face of a signal the unit lacks", WithSignalMesh,
         [](UnitFile& f) { PutHalf(f, SignalFace(f) + offsetof(CollisionFace, extra), 1); },
         "Bad data in unit bad: signal mesh has a face naming a signal the unit does not have"},
        {"signal mesh vertices beyond the file", WithSignalMesh,
         [&](UnitFile& f) { word(f, f.signalMesh + offsetof(CollisionMesh, vertexCount), 60000); },
         "Bad data in unit bad: signal mesh lies outside the file's sections"},
        {"group mesh faces beyond the file", WithGroupMesh,
         [&](UnitFile& f) { word(f, GroupMesh(f) + offsetof(CollisionMesh, faceCount), 0x10000000); },
         "Bad data in unit bad: group collision mesh lies outside the file's sections"},
        {"group mesh nodes beyond the file", WithGroupMesh,
         [&](UnitFile& f) { word(f, GroupMesh(f) + offsetof(CollisionMesh, nodeCount), 0x10000000); },
         "Bad data in unit bad: group collision mesh lies outside the file's sections"},
        {"group mesh vertex slot outside the file", WithGroupMesh,
         [&](UnitFile& f) { word(f, GroupMesh(f) + offsetof(CollisionMesh, vertices), 0x00123450); },
         "Bad data in unit bad: group collision mesh lies outside the file's sections"},
        {"group mesh second child past the nodes", WithGroupMesh,
         [](UnitFile& f) { PutHalf(f, GroupMeshRoot(f) + offsetof(CollisionMeshNode, indexOrSkip), 60000); },
         "Bad data in unit bad: group collision mesh has a second child that is not where its first subtree ends"},
        {"group mesh leaf past the faces", WithGroupMesh,
         [](UnitFile& f) { PutHalf(f, GroupMeshRoot(f) + 2 * sizeof(CollisionMeshNode) + 8, 60000); },
         "Bad data in unit bad: group collision mesh has a leaf whose faces lie outside its face array"},
        {"group mesh bounds not a number", WithGroupMesh,
         [&](UnitFile& f) { word(f, GroupMesh(f) + offsetof(CollisionMesh, boundsMax), 0x7FC00000); },
         "Bad data in unit bad: group collision mesh has bounds or an origin that are not numbers"},
        {"group mesh material table beyond the file", WithGroupMaterials,
         [&](UnitFile& f) { word(f, GroupMesh(f) + offsetof(CollisionMesh, faceMaterialCount), 0x10000000); },
         "Bad data in unit bad: group collision mesh lies outside the file's sections"},
        {"group mesh material table slot outside the file", WithGroupMaterials,
         [&](UnitFile& f) { word(f, GroupMesh(f) + offsetof(CollisionMesh, faceMaterials), 0x00123450); },
         "Bad data in unit bad: group collision mesh lies outside the file's sections"},
        {"group mesh material table short of the faces", WithGroupMaterials,
         [&](UnitFile& f) { word(f, GroupMesh(f) + offsetof(CollisionMesh, faceMaterialCount), 31); },
         "Bad data in unit bad: group collision mesh has a material table whose count is not its face count"},
        {"group mesh material count without a table", WithGroupMesh,
         [&](UnitFile& f) { word(f, GroupMesh(f) + offsetof(CollisionMesh, faceMaterialCount), 32); },
         "Bad data in unit bad: group collision mesh is missing"},
        {"group mesh vertex not a number", WithGroupMesh,
         [&](UnitFile& f) {
             // The bits of a floating-point infinity. The check refuses it just as it refuses a
             // NaN, although the message speaks of a vertex that is not a number.
             word(f, f.Section().GetWord(GroupMesh(f) + offsetof(CollisionMesh, vertices)) + 20, 0x7F800000);
         },
         "Bad data in unit bad: group collision mesh has a vertex that is not a number"},
        // The birth reads an intro's data block: its type word, and for the
        // model settings two floats and a byte after it.
        {"intro data naming no place in the file", WithModelSettings,
         [&](UnitFile& f) { word(f, f.intros + offsetof(Intro, data), 0x00123450); },
         "Bad data in unit bad: intro data lies outside the file's sections"},
        {"intro data past the file", WithModelSettings,
         [&](UnitFile& f) { word(f, f.intros + offsetof(Intro, data), (f.sectionSize + 15) & ~15u); },
         "Bad data in unit bad: intro data lies outside the file's sections"},
        {"model settings cut short by the file's end", WithModelSettings,
         [&](UnitFile& f) {
             std::vector<uint8_t>& bytes = f.Section().data;
             // Pads the section to a multiple of four, for example from 13 bytes to 16, so that
             // the new block starts aligned and fails for its length alone.
             bytes.resize((bytes.size() + 3) & ~size_t(3));
             const uint32_t end = uint32_t(bytes.size());
             // Eight bytes, where model settings need 13: the type word, two floats and a byte.
             bytes.insert(bytes.end(), {1, 0, 0, 0, 0, 0, 0, 0});
             word(f, f.intros + offsetof(Intro, data), end);
         },
         "Bad data in unit bad: intro data lies outside the file's sections"},
        // A sound environment (kind 17) needs 17 bytes after its type word,
        // a checkpoint's numbers or a rope's placement (kinds 12 and 16) 56,
        // a water's placement (kind 13) 52: more than model settings.
        {"sound environment cut short by the file's end", WithModelSettings,
         [&](UnitFile& f) {
             std::vector<uint8_t>& bytes = f.Section().data;
             bytes.resize((bytes.size() + 3) & ~size_t(3));
             const uint32_t end = uint32_t(bytes.size());
             // Sixteen bytes, where this kind needs 4 + 17 = 21. They would be enough for the 13
             // of model settings, so the check must go by the kind.
             bytes.insert(bytes.end(), {17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
             word(f, f.intros + offsetof(Intro, data), end);
         },
         "Bad data in unit bad: intro data lies outside the file's sections"},
        {"checkpoint numbers cut short by the file's end", WithModelSettings,
         [&](UnitFile& f) {
             std::vector<uint8_t>& bytes = f.Section().data;
             bytes.resize((bytes.size() + 3) & ~size_t(3));
             const uint32_t end = uint32_t(bytes.size());
             bytes.insert(bytes.end(), {12, 0, 0, 0});
             // With the type word this makes 36 bytes of the 60 needed.
             bytes.insert(bytes.end(), 32, uint8_t(0));
             word(f, f.intros + offsetof(Intro, data), end);
         },
         "Bad data in unit bad: intro data lies outside the file's sections"},
        {"rope placement cut short by the file's end", WithModelSettings,
         [&](UnitFile& f) {
             std::vector<uint8_t>& bytes = f.Section().data;
             bytes.resize((bytes.size() + 3) & ~size_t(3));
             const uint32_t end = uint32_t(bytes.size());
             bytes.insert(bytes.end(), {16, 0, 0, 0});
             // With the type word this makes 56 bytes, one word short of the 60 needed. A check
             // that counted the 56 from the start of the block, and not from after the type word,
             // would let it through.
             bytes.insert(bytes.end(), 52, uint8_t(0));
             word(f, f.intros + offsetof(Intro, data), end);
         },
         "Bad data in unit bad: intro data lies outside the file's sections"},
        {"water placement cut short by the file's end", WithModelSettings,
         [&](UnitFile& f) {
             std::vector<uint8_t>& bytes = f.Section().data;
             bytes.resize((bytes.size() + 3) & ~size_t(3));
             const uint32_t end = uint32_t(bytes.size());
             bytes.insert(bytes.end(), {13, 0, 0, 0});
             // Again one word short: 52 bytes with the type word, where 56 are needed.
             bytes.insert(bytes.end(), 48, uint8_t(0));
             word(f, f.intros + offsetof(Intro, data), end);
         },
         "Bad data in unit bad: intro data lies outside the file's sections"},
        {"water placement with a current strength of no number", WithModelSettings,
         [&](UnitFile& f) {
             std::vector<uint8_t>& bytes = f.Section().data;
             bytes.resize((bytes.size() + 3) & ~size_t(3));
             const uint32_t end = uint32_t(bytes.size());
             bytes.insert(bytes.end(), {13, 0, 0, 0});
             // The full 52 bytes this time, so the length passes and the value written below is
             // what fails.
             bytes.insert(bytes.end(), 52, uint8_t(0));
             // A NaN in the float 32 bytes after the type word; the first 4 steps over that word.
             word(f, end + 4 + 32, 0x7FC00000);
             word(f, f.intros + offsetof(Intro, data), end);
         },
         "Bad data in unit bad: water placement holds a level, current or wave length that is not finite"},
        // Placing the intros writes into the groups, which here lie across the
        // level record's fields after they were checked.
        {"groups across the level record",
         [](UnitDesc* u) {
             // The edit below sets the groups' place to 0, the start of the level record. That is
             // inside the file and aligned, so the overlap is what must be noticed. The pattern
             // accepts the two names in either order.
             u->groups.resize(2);
             u->groups[0].flags = kGroupFollowsCamera;
             u->intros = {{7, 1, {10.0f, 20.0f, 30.0f}, 0}};
         },
         [&](UnitFile& f) { word(f, f.geometry + offsetof(UnitGeometry, groups), 0); },
         "Bad data in unit bad: (level record overlaps the geometry groups|geometry groups overlaps the level "
         "record)"},
    };
    // The pattern has to match as well, so a case that ends the load for some other reason does
    // not pass.
    for (const BadUnitCase& c : cases) ExpectLoadFails(c);
}

}  // namespace
