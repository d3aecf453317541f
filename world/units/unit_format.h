#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "audio/effects/sound_data_format.h"
#include "physics/collision_mesh.h"
#include "world/markup/markup_format.h"
#include "world/units/texture_words.h"

// A stream unit's data, as it lies in the unit's resource file ("<name>.drm").
// Section 0 is the level record, StreamUnitData; its pointers and those of
// every record below are relocated by the section loader. Only the fields the
// engine reads are named; the spare bytes keep the others in place. Records
// holding Vectors lie on 16-byte boundaries.

struct AttackWave;  // world/markers/marker_format.h
struct Instance;
struct MarkerTableHead;  // world/markers/marker_format.h
struct NavMeshData;      // ai/nav/nav_format.h
struct SplineSet;        // anim/key_tracks.h
struct StreamUnit;
struct StreamUnitData;
struct UnitLighting;    // world/units/light_format.h
struct UnitWaterPlane;  // world/units/light_format.h

constexpr uint32_t kUnitVersion = 0x04C204BB;
// A height of 0 in the file stands for "none": loading puts one of these in
// its place, and moving a unit leaves them alone.
constexpr float kUnitHeightNone = 16384000.0f;

// 112-byte records of the unit geometry at bytes 4/8: the intros the
// geometry lists (laid out as Intro below), seen here for what moves with
// the unit: the position and the position track of its key-track set.
struct UnitPlacedRecord {
    uint8_t spare0[16];
    Vector position;
    uint8_t spare32[72];
    Ptr32<SplineSet> splineSet;  // 104
    uint8_t spare108[4];
};
static_assert(sizeof(UnitPlacedRecord) == 112);
static_assert(offsetof(UnitPlacedRecord, splineSet) == 104);

// Terrain object flags: the frame rules and play modes level code sets, and
// the motion.
constexpr uint32_t kTerrainObjStopAtTarget = 0x0001;
constexpr uint32_t kTerrainObjKeepInRange = 0x0002;
constexpr uint32_t kTerrainObjPlayOnce = 0x0010;
constexpr uint32_t kTerrainObjWrap = 0x0020;
constexpr uint32_t kTerrainObjWrapToo = 0x0040;
constexpr uint32_t kTerrainObjBounce = 0x0080;  // plays once, turning round at each end
constexpr uint32_t kTerrainObjBackward = 0x0100;
constexpr uint32_t kTerrainObjMoving = 0x0200;
constexpr uint32_t kTerrainObjCounted = 0x8000;  // only counts toward running the frame rules
constexpr uint32_t kTerrainObjFrameRules = 0x00FF | kTerrainObjCounted;

// The record a terrain object names; its pivot is a point (w = 1).
struct TerrainObjectSource {
    uint8_t spare0[16];
    Vector pivot;  // 16
};
static_assert(sizeof(TerrainObjectSource) == 32);

// 240-byte movable pieces of the unit's terrain at bytes 40/44: placed by a
// key-track set, or attached to a segment (or an attach marker) of an
// instance. Level code finds one by its id.
// A record with a model is also one of the unit's instances the fixed path
// draws (render/port/unit_instances.h) with its world matrix.
struct UnitInstanceModel;    // world/units/terrain_format.h
struct TerrainGroup;         // likewise
struct UnitTerrainVertices;  // likewise

struct TerrainObject {
    Matrix base;   // the authored placement; its translation row moves with the unit
    Matrix world;  // 64: where it is drawn this frame; likewise
    uint8_t drawFlags;  // 128: kUnitInstanceHidden, kUnitInstanceNoCull
    uint8_t spare129[3];
    Ptr32<UnitInstanceModel> model;  // 132: null: not drawn
    float sphere[4];                 // 136: centre in the record's own space (placed by world), radius
    uint8_t spare152[40];
    Ptr32<TerrainObjectSource> source;  // 192
    uint32_t flags;                     // 196
    Ptr32<SplineSet> splineSet;         // 200
    float radiusFactor;                 // 204
    float radius;                       // 208: the largest scale component times the factor
    uint16_t id;                        // 212
    uint8_t spare214[2];
    int16_t targetFrame;       // 216
    int16_t rangeStart;        // 218
    int16_t rangeEnd;          // 220
    int16_t attachment;        // 222: segment index (>= 0) or a negated attach-marker id
    Ptr32<Instance> attached;  // 224
    uint8_t spare228[12];
};
static_assert(sizeof(TerrainObject) == 240);
static_assert(offsetof(TerrainObject, world) == 64);
static_assert(offsetof(TerrainObject, model) == 132);
static_assert(offsetof(TerrainObject, sphere) == 136);
static_assert(offsetof(TerrainObject, source) == 192);
static_assert(offsetof(TerrainObject, splineSet) == 200);
static_assert(offsetof(TerrainObject, id) == 212);
static_assert(offsetof(TerrainObject, targetFrame) == 216);
static_assert(offsetof(TerrainObject, attachment) == 222);
static_assert(offsetof(TerrainObject, attached) == 224);

// Level-curve entry flags.
constexpr uint16_t kCurveStopped = 0x0002;
constexpr uint16_t kCurvePlaysOnce = 0x0200;
constexpr uint16_t kCurveOutputsDue = 0x0400;
constexpr uint16_t kCurveSmooth = 0x4000;

// An animated scalar of a unit's geometry: it plays one of the unit's level
// curves and writes eight samples into the output buffer it does not name
// yet, then names it; the renderer reads the named one.
struct LevelCurveEntry {  // 112 bytes
    float outputs[2][8];
    float centre[3];  // 64: the bounding sphere; moves with the unit
    float radius;     // 76
    uint16_t flags;   // 80
    uint8_t spare82[2];
    uint8_t outputBuffer;   // 84
    uint8_t selectedCurve;  // 85
    uint8_t spare86[2];
    float phase;  // 88: 0 to 8, one unit per key
    uint8_t spare92[4];
    float value;        // 96: the outputs are multiplied by it
    float targetValue;  // 100
    float speed;        // 104: of the value toward its target, per frame unit
    uint8_t spare108[4];
};
static_assert(sizeof(LevelCurveEntry) == 112);
static_assert(offsetof(LevelCurveEntry, centre) == 64);
static_assert(offsetof(LevelCurveEntry, flags) == 80);
static_assert(offsetof(LevelCurveEntry, selectedCurve) == 85);
static_assert(offsetof(LevelCurveEntry, phase) == 88);
static_assert(offsetof(LevelCurveEntry, speed) == 104);

// Curve shapes: 0 the eight keys, 1 to 10 built in; others write nothing.
constexpr uint32_t kCurveShapeKeys = 0;
constexpr uint32_t kCurveShapeLast = 10;

struct LevelCurve {  // 40 bytes
    float duration;  // of one pass over the keys, in seconds; 0 freezes the phase
    uint32_t shape;
    float keys[8];
};
static_assert(sizeof(LevelCurve) == 40);

// A light of the unit's scene (offsets of our own: the renderer owns the
// record). It names a light description, from which the renderer makes its
// template once; the scene light made from it is kept here.
struct LightDescription;
class SceneLight;

// Light flags.
constexpr uint8_t kUnitLightHasRange = 0x01;
constexpr uint8_t kUnitLightHasColours = 0x02;
constexpr uint8_t kUnitLightHasIntensity = 0x04;
constexpr uint8_t kUnitLightDistanceFade = 0x08;
constexpr uint8_t kUnitLightInLightSet = 0x10;

struct UnitLight {                        // 160 bytes
    Matrix matrix;                        // the light's placement in the unit; row 2 is its axis
    Ptr32<LightDescription> description;  // 64
    Ptr32<SceneLight> sceneLight;         // 68: made when the cell group is
    uint8_t enabled;                      // 72
    uint8_t castsShadow;                  // 73
    uint8_t options;                      // 74: bits 1, 2, 4, 8 handed to the scene light
    uint8_t flags;                        // 75
    float range;                          // 76
    float intensity;                      // 80
    float fade;                           // 84: distance over which it fades out
    float radius;                         // 88: point lights
    float axisLength;                     // 92: spot and tube lights
    uint8_t colours[2][3];                // 96
    uint8_t spare102[2];
    char lightSet[32];  // 104: with kUnitLightInLightSet; empty matches any set
    uint8_t spare136[24];
};
static_assert(sizeof(UnitLight) == 160);
static_assert(offsetof(UnitLight, description) == 64);
static_assert(offsetof(UnitLight, colours) == 96);
static_assert(offsetof(UnitLight, lightSet) == 104);

// A static mesh of the unit's scene (offsets of our own): the model it
// draws is named by an opaque renderer record whose first Vector is the
// model's offset.
class SceneObject;

constexpr uint32_t kUnitMeshHidden = 0x1;

struct UnitMeshModel {
    Vector offset;
};

struct UnitMesh {  // 80 bytes
    Matrix matrix;
    Ptr32<UnitMeshModel> model;      // 64
    uint32_t sphereWord;             // 68: answered by the scene's sphere query
    uint32_t flags;                  // 72
    Ptr32<SceneObject> sceneObject;  // 76: made when the scene data is placed
};
static_assert(sizeof(UnitMesh) == 80);
static_assert(offsetof(UnitMesh, sceneObject) == 76);

// Geometry group flags.
constexpr uint32_t kGroupDisabledA = 0x1;
constexpr uint32_t kGroupDisabledB = 0x2;
constexpr uint32_t kGroupFadingUp = 0x80;    // level code fades the group in
constexpr uint32_t kGroupFrameMark = 0x400;  // cleared at the start of each per-unit update
constexpr uint32_t kGroupNeverDrawn = 0x20000;
constexpr uint32_t kGroupFollowsCamera = 0x200000;
constexpr uint32_t kGroupWholeView = 0x400000;  // drawn by the whole-view pass

struct GeometryGroup {  // 176 bytes
    Vector position;    // or box minimum
    Vector offset;      // or box maximum
    uint32_t flags;     // 32
    int32_t id;         // 36
    int32_t key;        // 40: the component chain's group key
    uint8_t spare44[4];
    Ptr32<Instance> rideInstance;      // 48
    Ptr32<StreamUnitData> unitData;    // 52
    Ptr32<CollisionMesh> physicsLink;  // 56: the group's collision mesh, or null
    float fadeLevel;                   // 60
    float fadeSpeed;                   // 64
    Ptr32<TerrainGroup> terrain;       // 68: what the fixed path draws of the group, or null
    uint8_t spare72[72];
    // A count and 20-byte entries starting with texture words, or null.
    Ptr32<uint32_t> textureList;  // 144
    uint8_t spare148[8];
    Ptr32<void> cellObject;  // 156: the renderer's cell of the group, or null
    float cameraOffset[3];   // 160: taken off the placement of a group that follows the camera
    uint8_t spare172[4];
};
static_assert(sizeof(GeometryGroup) == 176);
static_assert(offsetof(GeometryGroup, flags) == 32);
static_assert(offsetof(GeometryGroup, physicsLink) == 56);
static_assert(offsetof(GeometryGroup, rideInstance) == 48);
static_assert(offsetof(GeometryGroup, unitData) == 52);
static_assert(offsetof(GeometryGroup, fadeLevel) == 60);
static_assert(offsetof(GeometryGroup, terrain) == 68);
static_assert(offsetof(GeometryGroup, textureList) == 144);
static_assert(offsetof(GeometryGroup, cellObject) == 156);
static_assert(offsetof(GeometryGroup, cameraOffset) == 160);

// The origin record: its first Vector is the unit's origin.
struct UnitOrigin {
    Vector origin;
    uint8_t spare16[40];
    Ptr32<CollisionMesh> physicsLink;  // 56: a collision mesh, or null
    uint8_t spare60[4];
};
static_assert(sizeof(UnitOrigin) == 64);
static_assert(offsetof(UnitOrigin, physicsLink) == 56);

struct StreamPortal;

// Unit geometry flags.
constexpr uint32_t kGeometryGroupMoved = 0x2;  // a geometry group moved this frame

struct UnitGeometry {
    uint32_t flags;
    int32_t placedCount;             // 4
    Ptr32<UnitPlacedRecord> placed;  // 8
    int32_t portalCount;             // 12
    Ptr32<StreamPortal> portals;     // 16
    int32_t groupCount;              // 20
    Ptr32<GeometryGroup> groups;     // 24
    Ptr32<UnitOrigin> origin;        // 28, null: the unit sits where it was built
    uint8_t spare32[8];
    int32_t objectCount;           // 40
    Ptr32<TerrainObject> objects;  // 44
    uint8_t spare48[8];
    int32_t curveEntryCount;              // 56
    Ptr32<LevelCurveEntry> curveEntries;  // 60
    Ptr32<LevelCurve> curves;             // 64: the entries select one by index
    uint8_t spare68[4];
    // The unit's scene lights and meshes (offsets of our own).
    int32_t lightCount;       // 72
    Ptr32<UnitLight> lights;  // 76
    int32_t meshCount;        // 80
    Ptr32<UnitMesh> meshes;   // 84
    // The terrain's texture words (world/units/texture_words.h; offsets of
    // our own): a grouped list and the texture records' node chains.
    Ptr32<uint32_t> textureGroups;               // 88
    int32_t textureRecordCount;                  // 92
    Ptr32<TerrainTextureRecord> textureRecords;  // 96
    int32_t extraCellCount;                      // 100
    Ptr32<Ptr32<void>> extraCells;               // 104: the renderer's cells without a group
    Ptr32<UnitTerrainVertices> terrainVertices;  // 108: the fixed path's vertices and ramps, or null
};
static_assert(sizeof(UnitGeometry) == 112);
static_assert(offsetof(UnitGeometry, portalCount) == 12);
static_assert(offsetof(UnitGeometry, groups) == 24);
static_assert(offsetof(UnitGeometry, origin) == 28);
static_assert(offsetof(UnitGeometry, objects) == 44);
static_assert(offsetof(UnitGeometry, curveEntries) == 60);
static_assert(offsetof(UnitGeometry, curves) == 64);
static_assert(offsetof(UnitGeometry, textureGroups) == 88);
static_assert(offsetof(UnitGeometry, textureRecords) == 96);
static_assert(offsetof(UnitGeometry, extraCellCount) == 100);
static_assert(offsetof(UnitGeometry, extraCells) == 104);
static_assert(offsetof(UnitGeometry, terrainVertices) == 108);

// Intro flags.
constexpr uint32_t kIntroBorn = 0x80000000u;
constexpr uint32_t kIntroObjectUntracked = 0x02000000u;
constexpr uint32_t kIntroUseScale = 0x00100000u;

// One placement of an object in a unit.
struct Intro {        // 112 bytes
    Vector rotation;  // Euler angles
    Vector position;  // 16
    uint8_t spare32[32];
    Vector scale;      // 64, with kIntroUseScale
    int16_t objectId;  // 80
    int16_t tag;       // 82
    int32_t introId;   // 84
    uint8_t spare88[4];
    uint32_t flags;            // 92; its low bits are the spline playback's start settings
    int16_t splineRangeStart;  // 96: the range (and its end the target) of those settings
    int16_t splineRangeEnd;    // 98
    Ptr32<void> data;          // 100: the intro's data block
    Ptr32<SplineSet> splineSet;  // 104: its key tracks, or null
    uint8_t spare108[4];
};
static_assert(sizeof(Intro) == 112);
static_assert(offsetof(Intro, objectId) == 80);
static_assert(offsetof(Intro, introId) == 84);
static_assert(offsetof(Intro, flags) == 92);
static_assert(offsetof(Intro, splineRangeStart) == 96);
static_assert(offsetof(Intro, data) == 100);
static_assert(offsetof(Intro, splineSet) == 104);
static_assert(sizeof(Intro) == sizeof(UnitPlacedRecord));
static_assert(offsetof(Intro, position) == offsetof(UnitPlacedRecord, position));

// An intro's data block: a 32-bit type, then the type's settings. The model
// settings are two floats (the activation ranges seen and unseen) and a
// model byte.
struct IntroModelSettings {
    float activeRangeSeen;
    float activeRangeUnseen;
    uint8_t model;
};
constexpr uint32_t kIntroBlockModelSettings[] = {1, 11, 17};
constexpr uint32_t kIntroBlockPhysical[] = {2, 7, 10, 12, 13, 14, 16, 18};
constexpr uint32_t kIntroBlockEnemy = 15;
// An animated prop's placement: the model settings, then the address of a
// part mask at +24 of the payload.
constexpr uint32_t kIntroBlockPartMask = 14;
constexpr uint32_t kIntroBlockSwitch = 2;  // the same length; +24 only tested for null
constexpr uint32_t kIntroPartMaskOffset = 24;
constexpr uint32_t kIntroPartMaskSize = 28;
constexpr uint32_t kIntroModelSettingsSize = 9;  // as stored, without padding
// Kind 17 carries a sound environment after its model settings: the
// environment (s32 at +12 of the payload) and a byte (+16) that sets its
// level to 100 when not 0, else 0.
constexpr uint32_t kIntroBlockSound = 17;
constexpr uint32_t kIntroSoundEnvironmentOffset = 12;
constexpr uint32_t kIntroSoundLevelOffset = 16;
constexpr uint32_t kIntroSoundSize = 17;
// Kind 12 renumbers a checkpoint: s16 number and s16 value at +32 and +34
// of the payload (+36 and +38 from the kind word). A swinging rope's
// placement is of kind 12 (or 16) too and longer: its ends, planes and
// sound settings run to +56, the length checked for both kinds.
constexpr uint32_t kIntroBlockNumbers = 12;
constexpr uint32_t kIntroNumbersSize = 36;
constexpr uint32_t kIntroBlockRopeAlt = 16;
constexpr uint32_t kIntroRopeSize = 56;
// Kind 13 places a water volume: the model settings, then its floating
// object, start level, current, waves, swim switch and flags to +52.
constexpr uint32_t kIntroBlockWater = 13;
constexpr uint32_t kIntroWaterSize = 52;
// Kind 7 places a staged breakable: the model settings, a key word at +24
// and at +28 a byte, 0 for an object that starts closed.
constexpr uint32_t kIntroBlockKey = 7;
constexpr uint32_t kIntroKeySize = 29;
// Kind 18 places a turret: the model settings, then a yaw and a pitch (floats
// at +24 and +28) and at +32 an s32, negative for a turret that starts
// disarmed.
constexpr uint32_t kIntroBlockTurretPlacement = 18;
constexpr uint32_t kIntroTurretPlacementSize = 36;
// Kind 10 places an animated switch: the model settings, then its
// auto-close time in frames (s16 at +24).
constexpr uint32_t kIntroBlockAnimatedSwitch = 10;
constexpr uint32_t kIntroAnimatedSwitchSize = 26;

// 24-byte records of the unit data at 104/108: two points in whole units.
struct UnitBoxRecord {
    int16_t first[3];
    uint8_t spare6[10];
    int16_t second[3];  // 16
    uint8_t spare22[2];
};
static_assert(sizeof(UnitBoxRecord) == 24);


// One weighted full-screen effect of a unit.
struct UnitScreenEffect {  // 12 bytes
    uint32_t effectId;     // DTPData id of a full-screen effect settings record
    float weight;
    uint8_t enabled;
    uint8_t spare9[3];
};
static_assert(sizeof(UnitScreenEffect) == 12);

// One of the eight moving offsets a unit can give the wave table: per axis
// an amplitude, a phase and a period (0: the axis keeps its value).
struct UnitWaveEntry {  // 36 bytes
    float amplitude[3];
    float phase[3];
    float period[3];
};
static_assert(sizeof(UnitWaveEntry) == 36);

constexpr int kWaveEntryCount = 8;

// The unit's settings record: its full-screen effects, the camera settings
// it names (a DTPData id and the value handed on with it), its waves, the
// values its level code starts with at each difficulty, its ambient colour
// and grey level, the fog of the renderer's alternative path, and what the
// player-carried projector may do in it.
struct UnitRenderSettings {
    uint32_t effectCount;
    Ptr32<UnitScreenEffect> effects;  // 4
    uint32_t cameraSettingsId;        // 8
    uint32_t cameraSettingsValue;     // 12: non-zero enables the record
    // The camera settings the unit gives the player's states 43 and 23
    // (second) and 16 (third); 0 leaves them to the general data.
    uint32_t cameraSecondId;  // 16
    uint32_t cameraThirdId;   // 20
    // The unit's cinematic blocks: a count and an array of block addresses
    // (null entries skipped).
    uint32_t cineBlockCount;                  // 24
    Ptr32<Ptr32<uint8_t>> cineBlocks;         // 28
    uint8_t spare32[76];
    UnitWaveEntry waves[kWaveEntryCount];  // 108
    uint8_t spare396[24];
    uint32_t difficultyCount;  // 420
    uint32_t difficultyList;   // 424: Ptr32 to UnitDifficultyDefault entries
    float ambientGrey;         // 428
    uint8_t ambientColour[3];  // 432
    uint8_t spare435;
    float ambientScale;            // 436
    uint8_t fogOverride;           // 440: the next fields replace the fog on the alternative path
    uint8_t overrideFogColour[3];  // 441
    float overrideFogNear;         // 444
    float overrideFogFar;          // 448
    uint8_t projectorAllowed;      // 452: the player-carried projector light is allowed here
    uint8_t projectorValue;        // 453: handed to that projector
    uint8_t spare454[2];
};
static_assert(sizeof(UnitRenderSettings) == 456);
static_assert(offsetof(UnitRenderSettings, cameraSettingsValue) == 12);
static_assert(offsetof(UnitRenderSettings, cameraThirdId) == 20);
static_assert(offsetof(UnitRenderSettings, cineBlocks) == 28);
static_assert(offsetof(UnitRenderSettings, waves) == 108);
static_assert(offsetof(UnitRenderSettings, difficultyCount) == 420);
static_assert(offsetof(UnitRenderSettings, ambientGrey) == 428);
static_assert(offsetof(UnitRenderSettings, ambientColour) == 432);
static_assert(offsetof(UnitRenderSettings, ambientScale) == 436);
static_assert(offsetof(UnitRenderSettings, fogOverride) == 440);
static_assert(offsetof(UnitRenderSettings, overrideFogNear) == 444);
static_assert(offsetof(UnitRenderSettings, overrideFogFar) == 448);
static_assert(offsetof(UnitRenderSettings, projectorAllowed) == 452);

// The values the unit's level code starts with at each difficulty, written
// into the event variables before every run of its code.
constexpr uint32_t kSettingsDifficultyCount = 420;  // uint32
constexpr uint32_t kSettingsDifficultyList = 424;   // Ptr32 to the entries
constexpr uint32_t kSettingsDifficultyEnd = 428;
struct UnitDifficultyDefault {  // 16 bytes
    uint16_t variable;          // event-variable index
    uint8_t spare2[2];
    int32_t normal;
    int32_t easiest;
    int32_t hardest;
};
static_assert(sizeof(UnitDifficultyDefault) == 16);

// The unit's ground heights: 40 by 40 tiles of 2048 units, rows along y,
// centred on the unit's origin; a null tile has no ground. A tile holds 8
// by 8 heights, one per square of 256 units, relative to the origin's z.
constexpr int kHeightTileRow = 40;
constexpr int kHeightTileCount = kHeightTileRow * kHeightTileRow;
constexpr int kHeightTileCells = 8;
constexpr int32_t kHeightCellSize = 256;
constexpr int32_t kHeightGridHalf = 40960;
constexpr int16_t kNoGround = -0x7FFF;

struct UnitHeightTile {
    int16_t heights[kHeightTileCells * kHeightTileCells];
};
static_assert(sizeof(UnitHeightTile) == 128);

struct UnitHeightTiles {
    Ptr32<UnitHeightTile> tiles[kHeightTileCount];
};
static_assert(sizeof(UnitHeightTiles) == 6400);

struct StreamSignal;

// Unit data flags. Bit 0 chooses the sign of the default height.
constexpr uint32_t kUnitFlashesLeaveFog = 0x8000;    // lightning leaves fog and clear colour alone
constexpr uint32_t kUnitFlashesClearOnly = 0x10000;  // lightning changes the clear colour only

// The level record.
// One set of the screen distortion overlay (28 bytes).
struct ScreenWarpSet {
    uint8_t enable;  // the overlay's alpha; 0 off
    uint8_t spare1[3];
    float amplitude;    // 4
    float waveSpeed;    // 8
    int32_t spread;     // 12: of the random wave offsets
    float frequency;    // 16
    uint8_t colour[3];  // 20: red, green, blue
    uint8_t flags;      // 23: bits 0-1 shimmer type (non-zero: 1, else 2), bits 2-3 in front of everything
    uint8_t spare24[4];
};
static_assert(sizeof(ScreenWarpSet) == 28);
// The unit's screen distortion settings: the water set and the air set.
struct UnitScreenWarp {
    uint8_t spare0[56];
    ScreenWarpSet water;  // 56
    ScreenWarpSet air;    // 84
};
static_assert(sizeof(UnitScreenWarp) == 112);
static_assert(offsetof(UnitScreenWarp, water) == 56);
static_assert(offsetof(UnitScreenWarp, air) == 84);

struct StreamUnitData {
    Ptr32<UnitGeometry> geometry;  // 0
    float height;                  // 4; 0 in the file: none
    uint8_t fogColor[3];           // 8
    uint8_t spare11[5];
    uint8_t waterFogColor[3];  // 16: under water
    int8_t waterTint;          // 19: the screen tint under water
    float farDistance;         // 20
    float fogFarDistance;      // 24; 0 stands for the far distance
    float fogNearDistance;     // 28
    uint8_t spare32[12];
    float waterFarDistance;      // 44
    float waterFogFarDistance;   // 48; 0 stands for the under-water far distance
    float waterFogNearDistance;  // 52
    uint8_t spare56[36];
    uint32_t waterScreenEffect;       // 92: DTPData id of a full-screen effect settings record, 0 none
    int32_t markupCount;              // 96
    Ptr32<MarkupRecord> markup;       // 100
    int32_t boxRecordCount;           // 104
    Ptr32<UnitBoxRecord> boxRecords;  // 108
    Ptr32<NavMeshData> navMesh;  // 112, or null
    int32_t introCount;                    // 116
    Ptr32<Intro> intros;                   // 120
    Ptr32<uint16_t> objectIds;             // 124: ending with 0
    Ptr32<char> name;                      // 128
    Ptr32<StreamSignal> playerSignals[2];  // 132, 136
    uint32_t flags;                        // 140
    Ptr32<StreamSignal> signals;           // 144
    Ptr32<int16_t> signalIds;              // 148: ending with 0, one per signal
    Ptr32<CollisionMesh> signalMesh;       // 152: triangles naming the signals crossed there, or null
    Ptr32<uint8_t> eventModule;            // 156, or null
    int32_t soundMarkerCount;              // 160
    Ptr32<UnitSoundMarker> soundMarkers;   // 164
    uint32_t version;                      // 168
    uint8_t spare172[8];
    int32_t unitId;                    // 180
    Ptr32<UnitLighting> lighting;      // 184: scene lights and ambient bytes, or null
    Ptr32<UnitWaterPlane> waterPlane;  // 188, or null
    Ptr32<UnitScreenWarp> screenWarp;  // 192: the distortion overlay's settings, or null
    Ptr32<UnitHeightTiles> heightTiles;  // 196, or null
    Ptr32<MarkerTableHead> attackWaves;  // 200
    uint8_t spare204[20];
    Ptr32<MarkerTableHead> virtualMarkers;  // 224
    Ptr32<MarkerTableHead> markers;         // 228
    uint8_t spare232[20];
    Ptr32<UnitRenderSettings> settings;  // 252
    uint8_t spare256[16];
    Vector worldOffset;  // 272
};
static_assert(sizeof(StreamUnitData) == 288);
static_assert(offsetof(StreamUnitData, height) == 4);
static_assert(offsetof(StreamUnitData, waterFogColor) == 16);
static_assert(offsetof(StreamUnitData, waterTint) == 19);
static_assert(offsetof(StreamUnitData, farDistance) == 20);
static_assert(offsetof(StreamUnitData, waterFarDistance) == 44);
static_assert(offsetof(StreamUnitData, waterFogNearDistance) == 52);
static_assert(offsetof(StreamUnitData, waterScreenEffect) == 92);
static_assert(offsetof(StreamUnitData, fogNearDistance) == 28);
static_assert(offsetof(StreamUnitData, markupCount) == 96);
static_assert(offsetof(StreamUnitData, boxRecords) == 108);
static_assert(offsetof(StreamUnitData, navMesh) == 112);
static_assert(offsetof(StreamUnitData, introCount) == 116);
static_assert(offsetof(StreamUnitData, objectIds) == 124);
static_assert(offsetof(StreamUnitData, name) == 128);
static_assert(offsetof(StreamUnitData, playerSignals) == 132);
static_assert(offsetof(StreamUnitData, flags) == 140);
static_assert(offsetof(StreamUnitData, signals) == 144);
static_assert(offsetof(StreamUnitData, signalIds) == 148);
static_assert(offsetof(StreamUnitData, signalMesh) == 152);
static_assert(offsetof(StreamUnitData, eventModule) == 156);
static_assert(offsetof(StreamUnitData, soundMarkerCount) == 160);
static_assert(offsetof(StreamUnitData, version) == 168);
static_assert(offsetof(StreamUnitData, unitId) == 180);
static_assert(offsetof(StreamUnitData, lighting) == 184);
static_assert(offsetof(StreamUnitData, waterPlane) == 188);
static_assert(offsetof(StreamUnitData, screenWarp) == 192);
static_assert(offsetof(StreamUnitData, heightTiles) == 196);
static_assert(offsetof(StreamUnitData, attackWaves) == 200);
static_assert(offsetof(StreamUnitData, virtualMarkers) == 224);
static_assert(offsetof(StreamUnitData, markers) == 228);
static_assert(offsetof(StreamUnitData, settings) == 252);
static_assert(offsetof(StreamUnitData, worldOffset) == 272);

// A unit's portal to the unit behind it.
struct StreamPortal {        // 160 bytes
    char name[30];           // the unit behind the portal
    int16_t remoteSignalId;  // 30: the signal of the unit behind, where the two meet
    int16_t ownSignalId;     // 32: this unit's signal of the portal
    int16_t destUnitId;      // 34
    uint8_t spare36[4];
    float blendDistance;         // 40
    Ptr32<StreamUnit> destSlot;  // 44: run time, while the unit behind is loaded
    Vector boxMin;               // 48; also the reference position when units are aligned
    Vector boxMax;               // 64
    Vector corners[4];           // 80
    Vector normal;               // 144
};
static_assert(sizeof(StreamPortal) == 160);
static_assert(offsetof(StreamPortal, remoteSignalId) == 30);
static_assert(offsetof(StreamPortal, destUnitId) == 34);
static_assert(offsetof(StreamPortal, destSlot) == 44);
static_assert(offsetof(StreamPortal, boxMin) == 48);
static_assert(offsetof(StreamPortal, corners) == 80);
static_assert(offsetof(StreamPortal, normal) == 144);

// What a signal hands to the camera for one camera mode.
struct SignalCameraRecord {  // 88 bytes; the camera's marker. A zero value leaves its parameter.
    int16_t blendTime;        // 0
    int16_t pitch;            // 2, degrees
    int16_t spare4;
    int16_t yaw;              // 6, degrees
    int16_t signalHeight;     // 8
    int16_t hasTurnRate;      // 10: the byte at 60 becomes parameter 424
    int16_t minDistance;      // 12
    int16_t climbMaxDistance; // 14
    int16_t climbRise;        // 16
    uint8_t value379;         // 18
    uint8_t lockInput;        // 19
    int16_t pointA[3];        // 20: intro ids of the first point set (eye, track, look)
    int16_t pointB[3];        // 26: of the second
    int16_t mode;             // 32: -1 none
    int16_t leadFactor;       // 34
    int16_t track[4];         // 36: side shift, side range, rise shift, rise range
    int16_t maxDistance;      // 44
    int16_t eyeSpeed;         // 46
    int32_t eyeSmoothing;     // 48: x 256
    int16_t focusSpeed;       // 52
    int16_t value418;         // 54
    int32_t focusSmoothing;   // 56: x 256
    uint8_t cut;              // 60; also the turn rate's value
    uint8_t value224;         // 61
    int16_t fadeFrames;       // 62
    int16_t lookAt;           // 64: intro id the look point leans toward
    int16_t leanWeight;       // 66: 4096 fully
    int16_t value426;         // 68
    int16_t value435;         // 70
    int16_t value427;         // 72
    int16_t value431;         // 74; also the value of 432
    int16_t value428;         // 76
    int16_t has432;           // 78
    int16_t value429;         // 80
    int16_t value433;         // 82
    int16_t value430;         // 84
    int16_t value434;         // 86
};
static_assert(sizeof(SignalCameraRecord) == 88);
static_assert(offsetof(SignalCameraRecord, pointA) == 20);
static_assert(offsetof(SignalCameraRecord, track) == 36);
static_assert(offsetof(SignalCameraRecord, eyeSmoothing) == 48);
static_assert(offsetof(SignalCameraRecord, cut) == 60);
static_assert(offsetof(SignalCameraRecord, lookAt) == 64);
static_assert(offsetof(SignalCameraRecord, mode) == 32);

// Signal flags.
constexpr uint16_t kSignalComponentExit = 0x0040;
constexpr uint16_t kSignalComponentEntry = 0x0080;
constexpr uint16_t kSignalLinked = 0x0100;
constexpr uint16_t kSignalFireUnitEffect = 0x0200;
constexpr uint16_t kSignalLeaveUnitEffect = 0x0400;
constexpr uint16_t kSignalSendsMessage200008 = 0x2000;
constexpr uint16_t kSignalSendsMessage4000006 = 0x4000;
constexpr uint16_t kSignalFiredByPlayer = 0x8000;

// A trigger record of a unit.
struct StreamSignal {  // 208 bytes
    uint16_t flags;
    uint8_t spare2[2];
    Ptr32<SignalCameraRecord> cameraRecords[3];  // 4: camera modes 1 to 3
    uint32_t cameraValue;                        // 16
    uint32_t cameraValue2;                       // 20
    int16_t saveCameraSettings;                  // 24
    int16_t restoreCameraSettings;               // 26
    uint16_t shakeStrength;                      // 28
    int16_t shakeLength;                         // 30
    SignalCameraRecord defaultCamera;            // 32
    uint8_t handOver;                            // 120
    uint8_t spare121[19];
    int32_t portalIndex;               // 140: set when the unit loads
    Ptr32<void> payload4000005;        // 144
    int32_t soundEnvironment;          // 148: -1 none
    int32_t soundEnvironmentValue;     // 152
    uint32_t musicVariable;            // 156: 0 none
    uint32_t musicValue;               // 160
    Ptr32<void> enemyMessage;          // 164
    Ptr32<AttackWave> waveChains[3];   // 168: release, hold, recall
    uint8_t cameraSettingsMode;        // 180
    uint8_t cameraSettingsState;       // 181: index in the high four bits, state in the low
    uint8_t cameraSettingsExtra[2];    // 182
    uint32_t cameraSettingsIds[2];     // 184
    Ptr32<StreamSignal> linkedSignal;  // 192
    int32_t fireEffectId;              // 196
    int32_t leaveEffectId;             // 200
    uint16_t fireFadeDistance;         // 204
    uint16_t leaveFadeDistance;        // 206
};
static_assert(sizeof(StreamSignal) == 208);
static_assert(offsetof(StreamSignal, cameraValue) == 16);
static_assert(offsetof(StreamSignal, defaultCamera) == 32);
static_assert(offsetof(StreamSignal, handOver) == 120);
static_assert(offsetof(StreamSignal, portalIndex) == 140);
static_assert(offsetof(StreamSignal, soundEnvironment) == 148);
static_assert(offsetof(StreamSignal, musicVariable) == 156);
static_assert(offsetof(StreamSignal, enemyMessage) == 164);
static_assert(offsetof(StreamSignal, waveChains) == 168);
static_assert(offsetof(StreamSignal, cameraSettingsMode) == 180);
static_assert(offsetof(StreamSignal, cameraSettingsIds) == 184);
static_assert(offsetof(StreamSignal, linkedSignal) == 192);
static_assert(offsetof(StreamSignal, fireEffectId) == 196);
static_assert(offsetof(StreamSignal, leaveFadeDistance) == 206);
