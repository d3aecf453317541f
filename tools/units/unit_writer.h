#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/scene/cell_format.h"
#include "tools/anim/key_track_writer.h"
#include "tools/audio/sound_data_writer.h"
#include "tools/render/texture_writer.h"
#include "tools/resources/resource_writer.h"
#include "tools/units/collision_mesh_writer.h"
#include "tools/units/terrain_kit.h"
#include "world/markup/markup_camera.h"
#include "world/units/light_format.h"
#include "world/units/unit_format.h"

// Builds stream-unit files from a short description: one plain-data section
// holding the level record and every record it points at, joined by
// section-pointer relocations.

struct UnitPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct UnitPortalDesc {
    std::string name;  // the unit behind the portal
    int16_t destUnitId = 0;
    int16_t ownSignalId = 0;     // this unit's signal of the portal
    int16_t remoteSignalId = 0;  // the signal of the unit behind
    UnitPoint position;          // box minimum: where the two units meet
    UnitPoint size{0.0f, 100.0f, 200.0f};
    float blendDistance = 0.0f;
};

struct UnitSignalDesc {
    int16_t id = 0;
    uint16_t flags = 0;
    uint8_t handOver = 0;
    int32_t soundEnvironment = -1;
    uint32_t musicVariable = 0;
    uint32_t musicValue = 0;
    int32_t fireEffectId = 0;
    int32_t leaveEffectId = 0;
    int32_t linkedSignal = -1;      // index of another signal of the unit
    uint32_t cameraSettingsId = 0;  // the settings pushed at firing and popped at leaving
    // Its default camera record, which is also the unit's camera marker of
    // the signal's index (tools/camera/camera_kit.h makes them).
    SignalCameraRecord camera{};
};

// A triangle of the unit's signal mesh: crossed from its front, the side
// from which a, b, c turn counter-clockwise.
struct UnitSignalTriangleDesc {
    UnitPoint a, b, c;
    int32_t signal = -1;  // index of one of the unit's signals, -1 none
    uint8_t surface = 1;
};

struct UnitIntroDesc {
    int16_t objectId = 0;
    int32_t introId = 0;
    UnitPoint position;
    uint32_t flags = 0;
    std::optional<KitSplineSet> splineSet{};  // its key tracks
    UnitPoint rotation{0.0f, 0.0f, 0.0f};      // Euler angles
};

// A terrain object: its base matrix (also its first world matrix), the pivot
// of its source record, and the key-track set and frame rules level code
// plays it with.
struct UnitTerrainObjectDesc {
    uint16_t id = 0;
    uint32_t flags = 0;
    Matrix base = MATH_IdentityMatrix;
    UnitPoint pivot;
    bool source = true;  // without one the pivot is the origin
    float radiusFactor = 1.0f;
    int16_t targetFrame = 0;
    int16_t rangeStart = 0;
    int16_t rangeEnd = 0;
    std::optional<KitSplineSet> splineSet{};
    // As an instance record of the fixed path: its model, flags and sphere
    // (centre in its own space, radius).
    std::optional<KitInstanceModel> model{};
    uint8_t drawFlags = 0;
    float sphere[4] = {0, 0, 0, 0};
};

struct UnitGroupDesc {
    int32_t id = 0;
    uint32_t flags = 0;
    UnitPoint position;
    bool physicsLink = false;  // the group has a collision mesh: `mesh` (no faces: an empty one)
    int32_t key = 0;           // the component chain's group key
    UnitPoint offset{};
    bool cell = false;  // the group has a cell of the scene (a record of its own)
    UnitPoint cameraOffset{};
    float fadeLevel = 0.0f;
    float fadeSpeed = 0.0f;
    std::vector<uint32_t> textureWords{};  // the group's texture list (none when empty)
    CollisionMeshDesc mesh{};
    std::optional<KitTerrainGroup> terrain{};  // what the fixed path draws of it, with its texture animation
};

// A level-curve entry; its centre moves with the unit.
struct UnitCurveEntryDesc {
    UnitPoint centre;
    float radius = 100.0f;
    uint16_t flags = 0;
    uint8_t curve = 0;
    uint8_t outputBuffer = 0;
    float phase = 0.0f;
    float value = 1.0f;
    float targetValue = 1.0f;
    float speed = 0.0f;
};

// A tile of the height grid: its index (row-major, rows along y) and its 64
// heights (fewer: the rest take the last one given).
struct UnitHeightTileDesc {
    int32_t index = 0;
    std::vector<int16_t> heights;
};

// A light of the unit's scene and the light description it names (an index
// into the unit's descriptions).
struct UnitLightDescriptionDesc {
    uint32_t kind = 0;
    uint32_t textureId = 0;
    float intensity = 1.0f;
};
struct UnitLightDesc {
    int32_t description = 0;
    UnitPoint position;
    UnitPoint axis{0.0f, 0.0f, 1.0f};  // row 2 of its matrix
    uint8_t enabled = 1;
    uint8_t castsShadow = 0;
    uint8_t options = 0;
    uint8_t flags = 0;
    float range = 0.0f;
    float intensity = 1.0f;
    float fade = 0.0f;
    float radius = 0.0f;
    float axisLength = 0.0f;
    uint8_t colours[2][3] = {{255, 255, 255}, {255, 255, 255}};
    std::string lightSet;
};

struct UnitMeshDesc {
    UnitPoint position;
    UnitPoint modelOffset;
    uint32_t sphereWord = 0;
    uint32_t flags = 0;
};

// The unit's fog: its own, and under water.
struct UnitFogDesc {
    uint8_t colour[3] = {0, 0, 0};
    float farDistance = 9000.0f;
    float fogFar = 8000.0f;
    float fogNear = 1000.0f;
    uint8_t waterColour[3] = {0, 0, 0};
    int8_t waterTint = 0;
    float waterFar = 0.0f;
    float waterFogFar = 0.0f;
    float waterFogNear = 0.0f;
    uint32_t waterScreenEffect = 0;
};

struct UnitEffectDesc {
    uint32_t effectId = 0;
    bool enabled = true;
    float weight = 1.0f;
};

// A markup record given in full: its kind and other flags, the intro it
// belongs to (0: static), the id level code finds it by, its position, its
// box (offsets from the position) and its polyline (no points: box-only).
// Position and points move with the unit.
struct UnitMarkupDesc {
    uint32_t flags = 0;
    int16_t ownerIntroId = 0;
    int16_t markupId = 0;
    UnitPoint position;
    int16_t box[6] = {0, 0, 0, 0, 0, 0};
    std::vector<UnitPoint> points;
    uint32_t linkDataId = 0;  // the DTPData id of its link data, 0 none
};

struct UnitMarkerDesc {
    uint16_t id = 0;
    UnitPoint position;
    UnitPoint rotation;
    int16_t boxMin[3] = {-50, -50, 0};
    int16_t boxMax[3] = {50, 50, 100};
    uint8_t flags = 0;
    int16_t minDistance = 0;
    int16_t maxDistance = 10000;
    uint8_t kindIndex = 255;  // none
};

struct UnitVirtualMarkerDesc {
    uint16_t id = 0;
    uint16_t flags = 0;     // kVirtualMarkerStartsOn, kVirtualMarkerNotSaved
    bool disabled = false;  // its bit in the file
    UnitPoint position;
    int32_t navRegion = 0;
    uint8_t pointFlags = 0;  // kVirtualMarkerPointOff
    uint32_t coverMasks[2] = {0, 0};
};

struct UnitSpawnTypeDesc {
    int16_t objectId = 0;
    uint16_t firstDelay = 0;
    uint16_t laterDelay = 0;
    int8_t parameter = 0;
    std::vector<uint16_t> markers;
};

// An attack wave: its definition, and its live record as the file starts
// it (member slots free).
struct UnitWaveDesc {
    uint16_t id = 0;
    uint8_t startFlags = 0;
    uint8_t total = 1;
    uint8_t firstSpawns = 0;
    uint8_t firstType = 0;  // pointer-table entries before the wave's types
    std::vector<UnitSpawnTypeDesc> types;
    std::vector<int16_t> filters;
    int32_t signals[3] = {-1, -1, -1};  // indices of the unit's signals: release, hold, recall
    int32_t flags = -1;                 // -1: the start flags
    uint8_t state = 0;
    int32_t remaining = -1;  // -1: the total
    uint8_t cursor = 0;
    uint8_t releaseThreshold = 0;
    uint8_t slots = 1;
    uint8_t cursorModulus = 1;
    uint8_t musicThreshold = 0;
    int16_t timed = 0;
    float timer = 0.0f;
    // Indices of the unit's waves.
    std::vector<int32_t> children, blocked, dependents;
};

// A unit's lighting record: its scene lights (positions relative to the
// unit's origin), listed in every grid cell their spheres touch with their
// grid bits (bit 15 shadow only, bit 14 other units; none: 0), the ambient
// and colour-scale bytes, and an optional light set.
struct UnitLightingDesc {
    std::vector<UnitSceneLight> lights;
    std::vector<uint16_t> gridBits;
    bool grid = true;
    uint8_t ambient[2][3] = {};
    uint8_t colourScale[3] = {128, 128, 128};
    bool hasLightSet = false;
    float lightSetValues[2] = {1.0f, 1.0f};
    std::vector<GlobalLight> lightSet;
};

// A cell record of the unit's scene: mesh entries over node trees, portals
// (the plane from their first three points, crossed from the side its
// normal faces; target: kind << 28 | index), sub-cells in the unit's cell
// list and a plane tree over them.
struct UnitCellMeshDesc {
    std::vector<MeshNode> nodes;
    UnitPoint scale{1.0f, 1.0f, 1.0f};
    UnitPoint offset;
    uint32_t placementFlags = 0;
    bool model = false;  // a model record of its own
};
struct UnitCellPortalDesc {
    std::vector<UnitPoint> points;
    uint32_t target = 0;
};
struct UnitCellDesc {
    std::vector<UnitCellMeshDesc> meshes;
    std::vector<UnitCellPortalDesc> portals;
    int32_t firstSubCell = 0;
    int32_t subCellCount = 0;
    std::vector<PlaneNode> nodes;
};

struct UnitDesc {
    std::string name;
    int32_t id = 0;
    uint32_t version = kUnitVersion;
    float height = 0.0f;
    uint32_t flags = 0;
    bool hasOrigin = true;
    UnitPoint origin;
    std::vector<UnitPortalDesc> portals;
    std::vector<UnitSignalDesc> signals;
    // The signal mesh (none when empty), its vertices as floats or packed.
    std::vector<UnitSignalTriangleDesc> signalTriangles;
    bool packedSignalMesh = false;
    std::vector<UnitIntroDesc> intros;
    // The data block of intro n (its type word first); empty or missing: none.
    std::vector<std::vector<uint8_t>> introData;
    // Addresses inside intro n's data block: {offset of the word, offset it
    // points to}, both within the block.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> introDataLinks;
    std::vector<uint16_t> objectIds;
    std::vector<UnitGroupDesc> groups;
    // Records that move with the unit, filled with positions of their own:
    // each placed record gets a key-track set whose position track has two
    // keys (Bezier on the first record, Hermite on the others), each markup
    // record a polyline of two points.
    int32_t placedRecords = 0;
    // The translation rows of the base and world matrices and the values of
    // the position track (with Bezier handles) move with the unit.
    std::vector<UnitTerrainObjectDesc> terrainObjects;
    std::vector<UnitCurveEntryDesc> curveEntries;
    std::vector<LevelCurve> curves;
    int32_t markupRecords = 0;
    std::vector<UnitMarkupDesc> markup;  // written after the filled markupRecords
    int32_t boxRecords = 0;
    int32_t soundMarkers = 0;
    // The first markers' definitions and triggers (their count raises
    // soundMarkers); the others have none.
    std::vector<KitSoundMarker> soundMarkerRecords;
    UnitFogDesc fog;
    // The screen distortion settings (air and water sets); none when absent.
    std::optional<UnitScreenWarp> screenWarp;
    UnitPoint worldOffset;
    // The height grid: a table (with tiles, or without any).
    bool heightTable = false;
    std::vector<UnitHeightTileDesc> heightTiles;
    // The navigation-mesh block (tools/nav/nav_writer.h); empty: none.
    std::vector<uint8_t> navMesh;
    // The unit's scene.
    std::vector<UnitLightDescriptionDesc> lightDescriptions;
    std::vector<UnitLightDesc> lights;
    std::vector<UnitMeshDesc> meshes;
    int32_t extraCells = 0;
    // The contents of the cell records in the order they are written (the
    // groups with a cell, then the extra cells); the others are empty.
    std::vector<UnitCellDesc> cells;
    // The settings record.
    bool settings = false;
    uint32_t cameraSettingsId = 0;
    uint32_t cameraSettingsValue = 0;
    uint32_t cameraSecondId = 0;  // the camera settings of the player's states 43 and 23
    uint32_t cameraThirdId = 0;   // and of state 16
    std::vector<UnitEffectDesc> effects;
    std::vector<UnitWaveEntry> renderWaves;  // up to eight
    float ambientGrey = 0.0f;
    uint8_t ambientColour[3] = {0, 0, 0};
    float ambientScale = 1.0f;
    bool fogOverride = false;
    uint8_t overrideFogColour[3] = {0, 0, 0};
    float overrideFogNear = 0.0f;
    float overrideFogFar = 0.0f;
    uint8_t projectorAllowed = 0;
    uint8_t projectorValue = 0;
    // The unit's cinematic blocks (tools/cine/cine_writer.h writes them); an
    // empty one stands for a null entry of the list.
    std::vector<std::vector<uint8_t>> cineBlocks;
    // The unit's event-code module: a DLL image stored as it lies in its file
    // (empty: the unit has none).
    std::vector<uint8_t> eventModule;
    // The event variables the unit's code starts with at each difficulty
    // (the settings record grows to hold them).
    std::vector<UnitDifficultyDefault> difficultyDefaults;
    std::vector<UnitMarkerDesc> markers;
    std::vector<UnitVirtualMarkerDesc> virtualMarkers;
    std::vector<UnitWaveDesc> waves;
    std::optional<UnitLightingDesc> lighting;
    // The terrain's texture words: a grouped list (none when empty) and
    // texture records of up to three node chains; the textures go into the
    // file as sections.
    std::vector<std::vector<uint32_t>> textureGroups;
    std::vector<std::vector<std::vector<uint32_t>>> textureRecords;
    std::vector<std::pair<uint32_t, TextureDesc>> textures;
    std::optional<float> waterHeight;  // the water plane
    std::optional<KitTerrainVertices> terrainVertices;  // the fixed path's vertices and ramps
    // More sections of the unit's file (camera settings records and the like).
    std::vector<ResourceSection> extraSections;
};

// A field that moving the unit changes.
enum UnitMovedKind : uint8_t {
    UNITMOVED_FLOAT3,  // three floats += the offset
    UNITMOVED_SHORT3,  // three s16 += the offset rounded to integers
    UNITMOVED_HEIGHT,  // one float += the offset's z, unless it is a "none" height
};

struct UnitMovedField {
    uint32_t offset;  // within section 0
    UnitMovedKind kind;
};

struct UnitFile {
    ResourceWriter writer;
    uint32_t sectionSize = 0;
    // Offsets within section 0, for tests that break or read the records.
    uint32_t geometry = 0;
    uint32_t portals = 0;
    uint32_t signals = 0;
    uint32_t signalIds = 0;
    uint32_t signalMesh = 0;
    uint32_t intros = 0;
    uint32_t terrainObjects = 0;
    // Where each intro's and terrain object's set went (all 0 for none).
    std::vector<KitSplineSetPlace> introSets;
    std::vector<KitSplineSetPlace> objectSets;
    uint32_t objectIds = 0;
    uint32_t groups = 0;
    uint32_t settings = 0;
    uint32_t curveEntries = 0;
    uint32_t curves = 0;
    uint32_t heightTiles = 0;  // the table
    uint32_t lights = 0;
    uint32_t lightDescriptions = 0;
    uint32_t meshes = 0;
    uint32_t extraCells = 0;  // the table of cell pointers
    uint32_t markers = 0;     // the three tables (0 for none)
    uint32_t virtualMarkers = 0;
    uint32_t waves = 0;
    uint32_t lighting = 0;
    std::vector<uint32_t> waveRecords;  // each wave's live record
    std::vector<uint32_t> waveDefinitions;
    std::vector<UnitMovedField> moved;

    ResourceSection& Section() { return writer.Section(0); }
    bool Write(std::vector<uint8_t>* out, std::string* error) const { return writer.Write(out, error); }
};

UnitFile UNIT_Build(const UnitDesc& desc);

// Markup link data as a DTPData section of that id (for a unit's or an
// object's file): a word, the camera entries' count at byte 4 and the
// entries from byte 8. A count above the entries given promises more than
// the record holds.
ResourceSection UNIT_MarkupLinkDataSection(uint32_t id, int32_t count, const std::vector<MarkupCameraEntry>& entries);
