// Damaged units through the real loader: terrain trees, texture animation
// targets, fog distances, instance records and key values that the drawing
// would trip over are refused as the unit loads, or skipped as it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "anim/key_tracks.h"
#include "camera/camera.h"
#include "render/port/port_lists.h"
#include "render/port/terrain_draw.h"
#include "render/port/texture_anim.h"
#include "render/port/unit_instances.h"
#include "tests/render/port/port_test_kit.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/units/terrain_kit.h"
#include "world/units/terrain_format.h"
#include "world/units/unit_format.h"

namespace {

using namespace worldtest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One group with terrain, a floor and a wall of two materials over a root
// and two leaves, the first material scrolled and the second flipped; one
// instance record with a box model, moved by a key-track set.
void Drawable(UnitDesc* u) {
    KitTerrainVertices vertices;
    KitTerrainGroup terrain;
    terrain.materials = {{0, 0, -1, 0.0f}, {0, 0, -1, 0.0f}};
    const float floor[4][3] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    TERRAINKIT_AddQuad(&vertices, &terrain, 0, floor, 0x80808080u, 16.0f);
    const float wall[4][3] = {{0, 0, 0}, {0, 100, 0}, {0, 100, 50}, {0, 0, 50}};
    TERRAINKIT_AddQuad(&vertices, &terrain, 1, wall, 0x80808080u, 16.0f);
    terrain.scrolledMaterial = 0;
    terrain.scrollRate = 0.5f;
    terrain.flippedMaterial = 1;
    terrain.flipFrames = {0u, 0u};
    terrain.flipRate = 8.0f;
    TERRAINKIT_BuildTree(&terrain, vertices);
    UnitGroupDesc group;
    group.id = 1;
    group.terrain = terrain;
    u->groups = {group};
    u->terrainVertices = vertices;
    UnitTerrainObjectDesc box;
    box.id = 1;
    const float half[3] = {5, 5, 5};
    box.model = TERRAINKIT_BoxModel(half, 0, 0x80808080u);
    box.sphere[3] = 10.0f;
    KitVectorTrack position;
    position.keys = {{0.0f, Vector(0, 0, 0, 0)}, {30.0f, Vector(100, 0, 0, 0)}};
    box.splineSet = KitSplineSet{position, {}, {}, 0.0f};
    u->terrainObjects = {box};
}

// A chain of nodes `levels` deep, the root first, its last node the leaf of
// the unit's one mesh.
void Chain(UnitDesc* u, int32_t levels) {
    Drawable(u);
    KitTerrainGroup& terrain = *u->groups[0].terrain;
    terrain.meshes.resize(1);
    terrain.scrolledMaterial = terrain.flippedMaterial = -1;
    terrain.nodes.assign(size_t(levels), KitTerrainNode{});
    for (int32_t i = 0; i < levels; ++i) {
        terrain.nodes[size_t(i)].radius = 1000.0f;
        if (i + 1 < levels) terrain.nodes[size_t(i)].children = {i + 1};
    }
    terrain.nodes.back().meshes = {0};
}

uint32_t Word(UnitFile& f, uint32_t at) {
    return f.Section().GetWord(at);
}
void PutFloat(UnitFile& f, uint32_t at, float value) {
    f.Section().PutWord(at, std::bit_cast<uint32_t>(value));
}
uint32_t TerrainGroupAt(UnitFile& f) {
    return Word(f, f.groups + offsetof(GeometryGroup, terrain));
}
uint32_t RootAt(UnitFile& f) {
    return Word(f, TerrainGroupAt(f) + offsetof(TerrainGroup, root));
}
// Where the group's one scroll entry and one flip entry keep their target.
uint32_t ScrollTargetSlot(UnitFile& f) {
    const uint32_t list = Word(f, TerrainGroupAt(f) + offsetof(TerrainGroup, scroll));
    return list + offsetof(TextureScrollList, first) + offsetof(TextureScrollEntry, target);
}
uint32_t FlipTargetSlot(UnitFile& f) {
    const uint32_t list = Word(f, TerrainGroupAt(f) + offsetof(TerrainGroup, frames));
    return list + 4 + sizeof(TextureFrameEntry);
}

class UnitCheckTest : public WorldTest {};

TEST_F(UnitCheckTest, WhatTheDrawingWouldTripOverIsRefusedAsTheUnitLoads) {
    const auto word = [](UnitFile& f, uint32_t at, uint32_t value) { f.Section().PutWord(at, value); };
    const BadUnitCase cases[] = {
        {"a group with materials and no tree",
         [](UnitDesc* u) {
             Drawable(u);
             u->groups[0].terrain->nodes.clear();
         },
         [](UnitFile&) {}, "Bad data in unit bad: terrain tree is missing"},
        {"a chain one level deeper than the walk goes", [](UnitDesc* u) { Chain(u, 65); }, [](UnitFile&) {},
         "Bad data in unit bad: terrain tree is nested deeper than 64 levels"},
        {"a scroll target on the root's child pointer", Drawable,
         [&](UnitFile& f) { word(f, ScrollTargetSlot(f), RootAt(f) + offsetof(TerrainNode, children)); },
         "Bad data in unit bad: texture scroll target is not the value of one of the materials"},
        {"a scroll target on the group's position, in no material", Drawable,
         [&](UnitFile& f) { word(f, ScrollTargetSlot(f), TerrainGroupAt(f)); },
         "Bad data in unit bad: texture scroll target is not the value of one of the materials"},
        {"a flip target on the root's leaf pointer", Drawable,
         [&](UnitFile& f) { word(f, FlipTargetSlot(f), RootAt(f) + offsetof(TerrainNode, leaves)); },
         "Bad data in unit bad: texture frame target is not the mode word of one of the materials"},
        {"a flip target on the group's flags, in no material", Drawable,
         [&](UnitFile& f) { word(f, FlipTargetSlot(f), TerrainGroupAt(f) + offsetof(TerrainGroup, flags)); },
         "Bad data in unit bad: texture frame target is not the mode word of one of the materials"},
        {"fog far at 3e9", Drawable, [](UnitFile& f) { PutFloat(f, offsetof(StreamUnitData, fogFarDistance), 3.0e9f); },
         "Bad data in unit bad: fog distances are not all numbers from 0 to below 2\\^31"},
        {"fog near no number", Drawable,
         [](UnitFile& f) { PutFloat(f, offsetof(StreamUnitData, fogNearDistance), kNaN); },
         "Bad data in unit bad: fog distances are not all numbers from 0 to below 2\\^31"},
        {"under-water far below 0", Drawable,
         [](UnitFile& f) { PutFloat(f, offsetof(StreamUnitData, waterFarDistance), -1.0f); },
         "Bad data in unit bad: fog distances are not all numbers from 0 to below 2\\^31"},
        {"an instance record's matrix with no number", Drawable,
         [](UnitFile& f) { PutFloat(f, f.terrainObjects + offsetof(TerrainObject, world) + 4 * 5, kNaN); },
         "Bad data in unit bad: terrain object has a matrix or sphere that is not all numbers"},
    };
    for (const BadUnitCase& c : cases) ExpectLoadFails(c);
}

// A portal's destination is set only by linking: whatever word the file
// holds there is gone once the unit has loaded, before the fog's blend or
// the portal pass follow it (the current unit's portals are never linked).
TEST_F(UnitCheckTest, APortalsDestinationInTheFileIsCleared) {
    UnitDesc unit = Unit("gate", 1);
    unit.portals = {Portal("beyond", 9, 1, 1, {0.0f, 0.0f, 0.0f})};
    unit.signals = {Signal(1)};
    AddUnit(unit, [](UnitFile& f) { f.Section().PutWord(f.portals + offsetof(StreamPortal, destSlot), 0x9FFEE000u); });
    Open();
    StreamUnit* slot = LoadStart("gate");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->data->geometry->portals[0].destSlot.Get(), nullptr);
}

// The walk's deepest tree loads and its leaf is drawn.
TEST_F(UnitCheckTest, ATreeOfSixtyFourLevelsIsDrawnToItsLeaf) {
    RecordedPort port;
    ASSERT_TRUE(port.started);
    UnitDesc unit = Unit("deep", 1);
    Chain(&unit, kTerrainTreeDepthLimit);
    kit.units = {unit};
    Open();
    StreamUnit* slot = LoadStart("deep");
    ASSERT_NE(slot, nullptr);
    UnitGeometry* geometry = slot->data->geometry;
    // A camera that holds the whole tree: the origin is 500 in front of it.
    g_camera = Camera{};
    g_camera.frustumA = Matrix{{{0, 1, 1, 0}, {1, 1, 1, 0}, {0, 1, 1, 0}, {500, 5000, 5000, 1}}};
    g_camera.frustumB = Matrix{{{1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {5000, 5000, 0, 1}}};
    g_camera.farDistance = 100000.0f;
    g_camera.worldToScreen = MATH_IdentityMatrix;
    GFX_ResetTerrainDrawStats();
    GFX_DrawUnitGroup(geometry, &geometry->groups[0]);
    EXPECT_EQ(GFX_GetTerrainDrawStats().meshes, 1u);
    const TerrainMaterialEntry& entry = geometry->groups[0].terrain->materials->Entries()[0];
    EXPECT_EQ(entry.visibleCount, 1);
}

// A key whose value is no number drops the set with the key-track
// warning; the record stays where its matrix put it.
TEST_F(UnitCheckTest, AKeyValueThatIsNoNumberDropsItsSet) {
    const struct {
        const char* what;
        uint32_t offset;  // within the position track's second key
    } cases[] = {
        {"the value", offsetof(VectorKey, value) + 4},
        {"the first handle", offsetof(VectorKey, handle1)},
        {"the second handle", offsetof(VectorKey, handle2) + 8},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        UnitDesc unit = Unit("keys" + std::to_string(i), 1);
        Drawable(&unit);
        AddUnit(unit, [&](UnitFile& f) {
            const uint32_t track = f.objectSets[0].position;
            PutFloat(f, track + sizeof(KeyTrackHeader) + sizeof(VectorKey) + cases[i].offset, kNaN);
        });
    }
    Open();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string name = "keys" + std::to_string(i);
        testing::internal::CaptureStderr();
        StreamUnit* slot = LoadStart(name.c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_NE(slot, nullptr);
        EXPECT_NE(said.find("WARNING: unit " + name +
                            ": the key-track set of a terrain object is dropped: a key's values are not all numbers"),
                  std::string::npos)
            << said;
        EXPECT_EQ(slot->data->geometry->objects[0].splineSet.Get(), nullptr);
        DropUnitsAndObjects();
    }
}

}  // namespace
