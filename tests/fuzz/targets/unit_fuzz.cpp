// Unit data: the start unit's file, checked when it arrives (its markup's
// link data among it), then linked (portals, signals, level code, markers
// and waves) with its objects loaded, and drawn for a frame on the fixed path (its records, its terrain groups
// with their texture animation, its fog) by a camera that sees all of it.
#include <algorithm>
#include <cstdio>

#include "camera/camera.h"
#include "render/pc/device_manager.h"
#include "render/port/port.h"
#include "tests/module_dir.h"
#include "tests/fuzz/fuzz_device.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_world.h"
#include "tools/ai/enemy_kit.h"
#include "tools/nav/nav_demo.h"
#include "tools/camera/camera_kit.h"
#include "tools/demo/demo_data.h"
#include "tools/eventcode/module_writer.h"
#include "tools/units/terrain_kit.h"
#include "tools/units/unit_writer.h"
#include "world/markup/markup_camera.h"
#include "world/units/stream_units.h"
#include "world/units/unit_drawing.h"
#include "world/units/unit_fog.h"

namespace {

constexpr char kPath[] = "PC-W\\demo_hall.drm";

}  // namespace

// Every sphere passes the view's tests at distance 1 and reaches past the
// sides only when its radius is above 1: both the culling walk and the
// collecting walk run.
void SeeEverything(Camera* camera) {
    CAMERA_Init(camera);
    camera->frustumA = Matrix{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1.0e9f, 1.0e9f, 1}}};
    camera->frustumB = Matrix{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1.0e9f, 1.0e9f, 0, 1}}};
    camera->savedFrustum[0] = camera->frustumA;
    camera->savedFrustum[1] = camera->frustumB;
    camera->farDistance = 1.0e9f;
    camera->worldToScreen = MATH_IdentityMatrix;
}

void DrawStartUnit() {
    StreamUnit* slot = STREAM_FindUnitByName(kDemoStartUnit);
    if (!slot || slot->state != UNITSTATE_LOADED || !slot->data) return;
    SeeEverything(&g_camera);
    GFX_BeginFrame(0);
    STREAM_UpdateUnitFog();
    STREAM_DrawUnit(slot);
    GFX_EndFrame(0);
}

void FUZZ_Start() {
    FUZZ_StartWorld();
    FUZZ_StartRecordingDevice();
    GraphicsSettings settings = kDefaultGraphicsSettings;
    settings.modeId = RENDER_PackModeID(1024, 768, 60);
    settings.useShader30 = 0;
    if (!GFX_StartDevice(nullptr, settings)) fprintf(stderr, "unit fuzz: the port does not start; nothing is drawn\n");
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_ServeWorld(kPath, data, size);
    FUZZ_LoadStartUnit(kDemoStartUnit);
    DrawStartUnit();
}

void FUZZ_Finish(const char* fatal) {
    FUZZ_ResetWorld(fatal);
}

KitSplineSet SeedSet(uint8_t positionFlags) {
    KitVectorTrack position;
    position.flags = positionFlags;
    position.keys = {{0.0f, Vector(0, 0, 0, 0), Vector(10, 0, 0, 0), Vector(-10, 0, 0, 0)},
                     {15.0f, Vector(100, 0, 0, 0), Vector(90, 0, 0, 0), Vector(110, 0, 0, 0)},
                     {30.0f, Vector(100, 100, 0, 0), Vector(100, 90, 0, 0), Vector(100, 110, 0, 0)}};
    KitRotationTrack rotation;
    rotation.keys = {{0.0f, Quaternion(0, 0, 0, 1)}, {30.0f, Quaternion(0, 0, 1, 0)}};
    KitVectorTrack scale;
    scale.keys = {{0.0f, Vector(1, 1, 1, 0)}, {30.0f, Vector(2, 2, 2, 0)}};
    return KitSplineSet{position, rotation, scale, 5.0f};
}

// Markup of the climbing kinds in a unit: a ladder (its first point the
// top), a climbable wall, a vertical climb and a grip, the first three
// polylines, the grip a box.
std::vector<UnitMarkupDesc> ClimbMarkup() {
    UnitMarkupDesc ladder, wall, vertical, grip;
    ladder.flags = 0x400000;
    ladder.points = {{10, 0, 200}, {10, 0, 0}};
    wall.flags = 0x8000000;
    wall.position = {50, 0, 0};
    wall.points = {{40, 0, 150}, {60, 0, 150}, {60, 0, 20}, {40, 0, 20}};
    vertical.flags = 0x4000000;
    vertical.points = {{80, 20, 180}, {80, 20, 10}};
    grip.flags = 0x40000;
    grip.position = {30, 60, 120};
    const int16_t box[6] = {-10, -10, -5, 10, 10, 5};
    std::copy(box, box + 6, grip.box);
    return {ladder, wall, vertical, grip};
}

// The hall with every kind of record a unit may carry: moving records,
// key-track sets and terrain objects, camera markers, texture animation of
// its groups, markers, virtual markers and attack
// waves, screen effects, render
// settings with difficulty defaults, level curves, height tiles, the scene's
// lights, meshes and extra cells, the lighting record and its grid, the water
// plane, the screen distortion settings, a signal mesh, a level-code module
// and intros with data blocks.
UnitDesc RichHallDesc() {
    UnitDesc hall;
    hall.name = kDemoStartUnit;
    hall.id = 1;
    hall.objectIds = {1, 2};
    hall.intros = {{1, 4, {750.0f, 100.0f, 0.0f}, 0}, {2, 5, {800.0f, -100.0f, 0.0f}, 0}};
    // Intro data blocks of the kinds the unit's load checks: a lever's
    // placement (2), an animated prop's with no part mask (14), a
    // checkpoint's numbers (12), a sound environment (17), a staged
    // breakable's key (7), a turret's placement (18), a water's placement
    // (13) and a rope's (16).
    for (uint32_t kind : {2u, 14u, 12u, 17u, 7u, 18u, 13u, 16u}) {
        std::vector<uint8_t> block(60, 0);
        block[0] = uint8_t(kind);
        block[4 + 12] = 3;
        block[4 + 16] = 1;
        block[4 + 32] = 5;
        hall.intros.push_back({1, int32_t(40 + kind), {700.0f, 0.0f, 0.0f}, 0});
        hall.introData.resize(hall.intros.size());
        hall.introData.back() = block;
    }
    // An enemy's placement naming its group's leader by intro id.
    hall.intros.push_back({1, 60, {700.0f, 50.0f, 0.0f}, 0});
    hall.introData.resize(hall.intros.size());
    hall.introDataLinks.resize(hall.intros.size());
    hall.introData.back() = ENEMYKIT_LeaderIntro(4, &hall.introDataLinks.back());
    hall.signals = {UnitSignalDesc{}, UnitSignalDesc{}};
    hall.signals[0].id = 10;
    hall.signals[1].id = 11;
    hall.signals[1].linkedSignal = 0;
    // Camera markers: a track camera over the two intros, and a path.
    hall.signals[0].camera = CAMKIT_TrackMarker(4, 5);
    hall.signals[1].camera = CAMKIT_PathMarker(4);
    UnitGroupDesc group;
    group.id = 4;
    group.physicsLink = true;
    // A floor with a step and a wall: a tree of several levels to break.
    KIT_AddFloorFaces(&group.mesh, 0.0f, 0.0f, 0.0f, 50.0f, 4);
    KIT_AddFloorFaces(&group.mesh, 200.0f, 0.0f, 30.0f, 50.0f, 2);
    KIT_AddQuadFaces(&group.mesh, {0, 0, 0}, {0, 200, 0}, {0, 200, 100}, {0, 0, 100});
    group.textureWords = {0x00010001u, 0x00020002u};
    UnitGroupDesc packed;
    packed.id = 5;
    packed.physicsLink = true;
    packed.mesh.packed = true;
    packed.mesh.origin = {100.0f, 0.0f, 0.0f};
    KIT_AddFloorFaces(&packed.mesh, 100.0f, 0.0f, -5.0f, 25.0f, 3, 3);
    // Terrain for the fixed path: a ramped material and a second one on
    // the same tree; an instance record with a box model.
    KitTerrainVertices vertices;
    KitTerrainGroup terrain;
    terrain.materials = {{0, kTerrainMatRamp, 0, 0.0f}, {0, 0x40, -1, 0.0f}};
    const KitTerrainBox box{{0, 0, 0}, {100, 100, 50}, 0x80808080u, false};
    TERRAINKIT_AddBox(&vertices, &terrain, 0, box, 16.0f);
    terrain.meshes.back().material = 1;
    vertices.ramps.push_back(TerrainColourRamp{{1, 2, 3, 4, 5, 6, 7, 8}});
    // A material that scrolls and one whose texture flips.
    terrain.scrolledMaterial = 1;
    terrain.scrollRate = 0.5f;
    terrain.flippedMaterial = 0;
    terrain.flipFrames = {0x00010001u, 0x00020002u};
    terrain.flipRate = 8.0f;
    TERRAINKIT_BuildTree(&terrain, vertices);
    group.terrain = terrain;
    hall.terrainVertices = vertices;
    hall.groups = {group, packed};
    hall.placedRecords = hall.markupRecords = hall.boxRecords = 2;
    hall.markup = ClimbMarkup();
    // A navigation mesh with links and seam nodes.
    hall.navMesh = NAVKIT_Write(NAVKIT_DemoYard());
    // Key-track sets on an intro and on terrain objects: Bezier and Hermite
    // position tracks, rotation and scale tracks; one object without a set
    // and one without a source record.
    hall.intros[0].splineSet = SeedSet(kTrackBezier | 2);
    UnitTerrainObjectDesc lift, bare;
    lift.id = 3;
    lift.flags = 0x0200 | 0x0080 | 0x0002;
    lift.rangeEnd = 20;
    lift.pivot = {5.0f, 0.0f, 0.0f};
    lift.splineSet = SeedSet(1);
    bare.id = 4;
    bare.source = false;
    const float half[3] = {10, 10, 40};
    bare.model = TERRAINKIT_BoxModel(half, 0, 0x80808080u);
    bare.sphere[3] = 50.0f;
    // A moving record that is drawn too: its matrix comes from its keys.
    lift.model = bare.model;
    lift.sphere[3] = 50.0f;
    hall.terrainObjects = {lift, bare};
    UnitCurveEntryDesc curveEntry;
    curveEntry.curve = 1;
    hall.curveEntries = {curveEntry, UnitCurveEntryDesc{}};
    hall.curves = {LevelCurve{1.0f, 0, {0, 1, 2, 3, 4, 5, 6, 7}}, LevelCurve{0.5f, 3, {}}};
    hall.heightTable = true;
    hall.heightTiles = {{3, {1, 2, 3, 4}}};
    hall.lightDescriptions = {UnitLightDescriptionDesc{}, UnitLightDescriptionDesc{1, 0, 2.0f}};
    UnitLightDesc spot;
    spot.description = 1;
    spot.range = 300.0f;
    hall.lights = {UnitLightDesc{}, spot};
    hall.meshes = {{{1, 2, 3}, {0.5f, 0, 0}, 77, 0}};
    // Cell records: a cell over two sub-cells with a plane tree between
    // them, a mesh of a root node and a leaf, and portals between the halves.
    hall.extraCells = 3;
    UnitCellDesc whole;
    UnitCellMeshDesc mesh;
    MeshNode root{}, leaf{};
    root.maximum[0] = root.maximum[1] = root.maximum[2] = 100;
    root.firstChild = 1;
    root.childCount = 1;
    leaf.maximum[0] = leaf.maximum[1] = leaf.maximum[2] = 50;
    leaf.flags = 1;
    mesh.nodes = {root, leaf};
    whole.meshes = {mesh};
    whole.firstSubCell = 1;
    whole.subCellCount = 2;
    PlaneNode split{};
    split.normal[0] = 1.0f;
    split.distance = 50.0f;
    split.frontChild = split.backChild = -1;
    split.frontCell = 1;
    split.backCell = 0;
    whole.nodes = {split};
    UnitCellDesc west, east;
    UnitCellPortalDesc opening;
    opening.points = {{50, 0, 0}, {50, 0, 100}, {50, 100, 100}, {50, 100, 0}};
    opening.target = PORTALTARGET_SIBLING << 28 | 1;
    west.portals = {opening};
    std::reverse(opening.points.begin(), opening.points.end());
    opening.target = PORTALTARGET_SIBLING << 28 | 0;
    east.portals = {opening};
    east.meshes = {mesh};
    hall.cells = {whole, west, east};
    UnitLightingDesc lighting;
    UnitSceneLight light{};
    light.radius = 5000.0f;
    lighting.lights = {light};
    hall.lighting = lighting;
    hall.waterHeight = -50.0f;
    UnitScreenWarp warp{};
    warp.air.enable = 0x40;
    warp.air.amplitude = 0.5f;
    warp.air.spread = 100;
    warp.air.colour[0] = 0x80;
    warp.water.enable = 0x80;
    warp.water.flags = 0x5;
    warp.water.colour[2] = 0x80;
    hall.screenWarp = warp;
    hall.signalTriangles = {{{0, 0, 0}, {0, 0, 10}, {0, 10, 0}, 0},
                            {{0, 10, 0}, {0, 0, 10}, {0, 10, 10}, 1},
                            {{0, 10, 0}, {0, 10, 10}, {0, 20, 0}, -1}};
    hall.soundMarkers = 2;
    KitSoundMarker sounding;
    sounding.markerId = 3;
    KitLoopSound loop;
    loop.ids = {kDemoWindSound};
    sounding.defs.loops = {loop};
    KitTriggeredSound triggered;
    triggered.ids = {kDemoTickSound, kDemoCreakSound};
    sounding.defs.triggered = {triggered};
    KitMarkerTrigger enter, leave, music;
    enter.radius = 100.0f;
    enter.repeatable = true;
    leave.radius = 200.0f;
    leave.onLeaving = true;
    leave.action = TRIGGER_ARM_TRIGGERED;
    music.action = TRIGGER_ADD_MUSIC;
    music.musicVariable = 12;
    music.musicValue = 3;
    sounding.triggers = {enter, leave, music};
    hall.soundMarkerRecords = {sounding};
    hall.settings = true;
    hall.effects = {UnitEffectDesc{3, true}, UnitEffectDesc{5, false}};
    hall.difficultyDefaults = {UnitDifficultyDefault{}};
    UnitMarkerDesc marker;
    marker.id = 7;
    // A second marker large enough to be an area box of the AI's.
    UnitMarkerDesc area;
    area.id = 6;
    for (int k = 0; k < 3; ++k) area.boxMin[k] = -400, area.boxMax[k] = 400;
    hall.markers = {marker, area};
    UnitVirtualMarkerDesc virtualMarker;
    virtualMarker.id = 8;
    virtualMarker.position = {720.0f, 0.0f, 0.0f};
    virtualMarker.navRegion = 1;
    hall.virtualMarkers = {virtualMarker};
    UnitWaveDesc wave;
    wave.id = 9;
    UnitSpawnTypeDesc type;
    type.objectId = 1;
    type.markers = {7};
    wave.types = {type};
    wave.signals[0] = 0;
    hall.waves = {wave};
    const std::string module = std::string(HALCYRA_ModuleDir()) + "/minimal.dll";
    if (FILE* file = fopen(module.c_str(), "rb")) {
        for (int c; (c = fgetc(file)) != EOF;) hall.eventModule.push_back(uint8_t(c));
        fclose(file);
    }
    return hall;
}

std::vector<uint8_t> Bytes(const UnitDesc& unit) {
    std::vector<uint8_t> bytes;
    std::string error;
    UNIT_Build(unit).Write(&bytes, &error);
    return bytes;
}

// The hall whose ledge and wall carry link data with camera entries:
// `count` promised, `held` written (fewer than promised: the load refuses
// the unit).
std::vector<uint8_t> HallWithCameraEntries(int32_t count, int32_t held) {
    constexpr uint32_t kLinkData = 3101;
    UnitDesc hall = RichHallDesc();
    const std::vector<MarkupCameraEntry> entries = {
        {5, 0, -1, 0, -1, 1, 0}, {9, 1, 2, 50, 30, 11, 0}, {0, 0, 0, 0, -1, 9, 0}};
    hall.markup[0].linkDataId = kLinkData;
    hall.markup[1].linkDataId = kLinkData;
    hall.extraSections.push_back(UNIT_MarkupLinkDataSection(
        kLinkData, count, std::vector<MarkupCameraEntry>(entries.begin(), entries.begin() + held)));
    return Bytes(hall);
}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("demo-hall.drm", FUZZ_WorldFile(kPath));
    FUZZ_WriteSeed("demo-yard.drm", FUZZ_WorldFile("PC-W\\demo_yard.drm"));
    FUZZ_WriteSeed("rich-hall.drm", Bytes(RichHallDesc()));
    FUZZ_WriteSeed("rich-hall-camera-entries.drm", HallWithCameraEntries(3, 3));
    FUZZ_WriteSeed("rich-hall-short-camera-entries.drm", HallWithCameraEntries(3, 1));
}
