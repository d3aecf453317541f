#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"

// A stream unit's data, as it lies in the unit's resource file ("<name>.drm").
// Section 0 is the level record, StreamUnitData; its pointers and those of
// every record below are relocated by the section loader. Only the fields the
// engine reads are named; the spare bytes keep the others in place. Records
// holding Vectors lie on 16-byte boundaries.

struct AttackWave;       // world/markers/marker_format.h
struct Instance;
struct MarkerTableHead;  // world/markers/marker_format.h
struct StreamUnit;
struct StreamUnitData;
struct UnitLighting;     // world/units/light_format.h
struct UnitWaterPlane;   // world/units/light_format.h

constexpr uint32_t kUnitVersion = 0x04C204BB;
// A height of 0 in the file stands for "none": loading puts one of these in
// its place, and moving a unit leaves them alone.
constexpr float kUnitHeightNone = 16384000.0f;

// A physics link of a geometry group or of the origin record: the part of it
// that moves with the unit.
struct UnitPhysicsLink {
    uint8_t spare0[32];
    Vector position;
};
static_assert(sizeof(UnitPhysicsLink) == 48);

// Bit 3 of a bounding list's flag byte: every entry holds two more points.
constexpr uint8_t kBoundingListExtraPoints = 0x08;

struct BoundingListEntry {  // 64 bytes
    uint8_t spare0[16];
    Vector point;
    Vector extra[2];  // with kBoundingListExtraPoints
};
static_assert(sizeof(BoundingListEntry) == 64);

// A count, a flag byte, then the entries from byte 16.
struct BoundingList {
    uint16_t count;
    uint8_t spare2;
    uint8_t flags;
    uint8_t spare4[12];
    // BoundingListEntry entries[count] follow.
};
static_assert(sizeof(BoundingList) == 16);

// The record that a placed record or a unit piece points at; its bounding
// list moves with the unit.
struct UnitBoundsOwner {
    uint8_t spare0[64];
    Ptr32<BoundingList> bounds;
};
static_assert(sizeof(UnitBoundsOwner) == 68);

// 112-byte records of the unit geometry at bytes 4/8: the intros the
// geometry lists (laid out as Intro below), seen here for what moves with
// the unit.
struct UnitPlacedRecord {
    uint8_t spare0[16];
    Vector position;
    uint8_t spare32[72];
    Ptr32<UnitBoundsOwner> owner;  // 104
    uint8_t spare108[4];
};
static_assert(sizeof(UnitPlacedRecord) == 112);
static_assert(offsetof(UnitPlacedRecord, owner) == 104);

// 240-byte animated pieces of the unit geometry at bytes 40/44.
struct UnitPiece {
    uint8_t spare0[48];
    Vector position;  // 48; w is kept when the unit moves
    uint8_t spare64[48];
    Vector pivot;  // 112; w is kept when the unit moves
    uint8_t spare128[72];
    Ptr32<UnitBoundsOwner> owner;  // 200
    uint8_t spare204[36];
};
static_assert(sizeof(UnitPiece) == 240);
static_assert(offsetof(UnitPiece, pivot) == 112);
static_assert(offsetof(UnitPiece, owner) == 200);

// 112-byte records of the unit geometry at bytes 56/60.
struct UnitPointRecord {
    uint8_t spare0[64];
    float point[3];  // 64
    uint8_t spare76[36];
};
static_assert(sizeof(UnitPointRecord) == 112);

// Geometry group flags.
constexpr uint32_t kGroupDisabledA = 0x1;
constexpr uint32_t kGroupDisabledB = 0x2;
constexpr uint32_t kGroupFollowsCamera = 0x200000;

struct GeometryGroup {  // 176 bytes
    Vector position;  // or box minimum
    Vector offset;    // or box maximum
    uint32_t flags;   // 32
    int32_t id;       // 36
    int32_t key;      // 40: the component chain's group key
    uint8_t spare44[4];
    Ptr32<Instance> rideInstance;       // 48
    Ptr32<StreamUnitData> unitData;     // 52
    Ptr32<UnitPhysicsLink> physicsLink; // 56
    float fadeLevel;                    // 60
    float fadeSpeed;                    // 64
    uint8_t spare68[88];
    Ptr32<void> cellObject;  // 156
    float cameraOffset[3];   // 160
    uint8_t spare172[4];
};
static_assert(sizeof(GeometryGroup) == 176);
static_assert(offsetof(GeometryGroup, flags) == 32);
static_assert(offsetof(GeometryGroup, physicsLink) == 56);
static_assert(offsetof(GeometryGroup, cellObject) == 156);

// The origin record: its first Vector is the unit's origin.
struct UnitOrigin {
    Vector origin;
    uint8_t spare16[40];
    Ptr32<UnitPhysicsLink> physicsLink;  // 56
    uint8_t spare60[4];
};
static_assert(sizeof(UnitOrigin) == 64);
static_assert(offsetof(UnitOrigin, physicsLink) == 56);

struct StreamPortal;

struct UnitGeometry {
    uint32_t flags;
    int32_t placedCount;              // 4
    Ptr32<UnitPlacedRecord> placed;   // 8
    int32_t portalCount;              // 12
    Ptr32<StreamPortal> portals;      // 16
    int32_t groupCount;               // 20
    Ptr32<GeometryGroup> groups;      // 24
    Ptr32<UnitOrigin> origin;         // 28, null: the unit sits where it was built
    uint8_t spare32[8];
    int32_t pieceCount;               // 40
    Ptr32<UnitPiece> pieces;          // 44
    uint8_t spare48[8];
    int32_t pointCount;               // 56
    Ptr32<UnitPointRecord> points;    // 60
};
static_assert(sizeof(UnitGeometry) == 64);
static_assert(offsetof(UnitGeometry, portalCount) == 12);
static_assert(offsetof(UnitGeometry, groups) == 24);
static_assert(offsetof(UnitGeometry, origin) == 28);
static_assert(offsetof(UnitGeometry, pieces) == 44);
static_assert(offsetof(UnitGeometry, points) == 60);

// Intro flags.
constexpr uint32_t kIntroBorn = 0x80000000u;
constexpr uint32_t kIntroObjectUntracked = 0x02000000u;
constexpr uint32_t kIntroUseScale = 0x00100000u;

// One placement of an object in a unit.
struct Intro {  // 112 bytes
    Vector rotation;  // Euler angles
    Vector position;  // 16
    uint8_t spare32[32];
    Vector scale;      // 64, with kIntroUseScale
    int16_t objectId;  // 80
    int16_t tag;       // 82
    int32_t introId;   // 84
    uint8_t spare88[4];
    uint32_t flags;  // 92; its low bits are the spline playback's start settings
    int16_t splineRangeStart;  // 96: the range (and its end the target) of those settings
    int16_t splineRangeEnd;    // 98
    Ptr32<void> data;  // 100: the intro's data block
    uint8_t spare104[8];
};
static_assert(sizeof(Intro) == 112);
static_assert(offsetof(Intro, objectId) == 80);
static_assert(offsetof(Intro, introId) == 84);
static_assert(offsetof(Intro, flags) == 92);
static_assert(offsetof(Intro, splineRangeStart) == 96);
static_assert(offsetof(Intro, data) == 100);
static_assert(sizeof(Intro) == sizeof(UnitPlacedRecord));
static_assert(offsetof(Intro, position) == offsetof(UnitPlacedRecord, position));

// A polyline of a markup record: a point count, three reserved words, then
// the points.
struct MarkupPolyline {
    uint32_t count;
    uint32_t reserved[3];
    // Vector points[count] follow.
};
static_assert(sizeof(MarkupPolyline) == 16);

// The unit's markup records (76 bytes each); the markup system reads the
// rest of them.
struct UnitMarkupRecord {
    uint8_t spare0[48];
    float position[3];  // 48
    uint8_t spare60[12];
    Ptr32<MarkupPolyline> polyline;  // 72, or null
};
static_assert(sizeof(UnitMarkupRecord) == 76);

// 24-byte records of the unit data at 104/108: two points in whole units.
struct UnitBoxRecord {
    int16_t first[3];
    uint8_t spare6[10];
    int16_t second[3];  // 16
    uint8_t spare22[2];
};
static_assert(sizeof(UnitBoxRecord) == 24);

// A sound marker of the unit (the sound layer's record of 260 bytes).
struct UnitSoundMarker {
    float position[3];
    uint8_t spare12[4];
    uint32_t soundHandle;  // 16
    uint8_t spare20[240];
};
static_assert(sizeof(UnitSoundMarker) == 260);

// One weighted full-screen effect of a unit.
struct UnitScreenEffect {  // 12 bytes
    uint32_t effectId;  // DTPData id of a full-screen effect settings record
    float weight;
    uint8_t enabled;
    uint8_t spare9[3];
};
static_assert(sizeof(UnitScreenEffect) == 12);

// The unit's render settings record, as far as loading and the signals read
// it; the camera settings a unit names are a DTPData id and the value handed
// on with it.
struct UnitRenderSettings {
    uint32_t effectCount;
    Ptr32<UnitScreenEffect> effects;  // 4
    uint32_t cameraSettingsId;        // 8
    uint32_t cameraSettingsValue;     // 12
};
static_assert(sizeof(UnitRenderSettings) == 16);

// Further on in the settings record (when the record is that long): the
// values the unit's level code starts with at each difficulty, written into
// the event variables before every run of its code.
constexpr uint32_t kSettingsDifficultyCount = 420;  // uint32
constexpr uint32_t kSettingsDifficultyList = 424;   // Ptr32 to the entries
constexpr uint32_t kSettingsDifficultyEnd = 428;
// Further still: the byte that allows the projector light of an item the
// player carries in the unit, and the value handed to that projector.
constexpr uint32_t kSettingsProjectorAllowed = 452;  // uint8
constexpr uint32_t kSettingsProjectorValue = 453;    // uint8
struct UnitDifficultyDefault {  // 16 bytes
    uint16_t variable;  // event-variable index
    uint8_t spare2[2];
    int32_t normal;
    int32_t easiest;
    int32_t hardest;
};
static_assert(sizeof(UnitDifficultyDefault) == 16);

// A level-curve entry of a unit's geometry, as far as level code selects its
// curve.
struct LevelCurveEntry {  // 112 bytes
    float outputs[2][8];
    float centre[3];     // 64
    float radius;        // 76
    uint16_t flags;      // 80
    uint8_t spare82[2];
    uint8_t outputBuffer;   // 84
    uint8_t selectedCurve;  // 85
    uint8_t spare86[2];
    float phase;  // 88: 0 to 8, one unit per key
    uint8_t spare92[4];
    float value;        // 96
    float targetValue;  // 100
    float speed;        // 104
    uint8_t spare108[4];
};
static_assert(sizeof(LevelCurveEntry) == 112);
static_assert(offsetof(LevelCurveEntry, selectedCurve) == 85);
static_assert(offsetof(LevelCurveEntry, phase) == 88);

struct StreamSignal;

// The level record. Bit 0 of `flags` chooses the sign of the default height.
struct StreamUnitData {
    Ptr32<UnitGeometry> geometry;  // 0
    float height;                  // 4; 0 in the file: none
    uint8_t fogColor[3];           // 8
    uint8_t spare11[9];
    float farDistance;     // 20
    float fogFarDistance;  // 24; 0 stands for the far distance
    float fogNearDistance; // 28
    uint8_t spare32[64];
    int32_t markupCount;                // 96
    Ptr32<UnitMarkupRecord> markup;     // 100
    int32_t boxRecordCount;             // 104
    Ptr32<UnitBoxRecord> boxRecords;    // 108
    uint8_t spare112[4];
    int32_t introCount;                 // 116
    Ptr32<Intro> intros;                // 120
    Ptr32<uint16_t> objectIds;          // 124: ending with 0
    Ptr32<char> name;                   // 128
    Ptr32<StreamSignal> playerSignals[2];  // 132, 136
    uint32_t flags;                     // 140
    Ptr32<StreamSignal> signals;        // 144
    Ptr32<int16_t> signalIds;           // 148: ending with 0, one per signal
    uint8_t spare152[4];
    Ptr32<uint8_t> eventModule;         // 156, or null
    int32_t soundMarkerCount;           // 160
    Ptr32<UnitSoundMarker> soundMarkers;  // 164
    uint32_t version;                   // 168
    uint8_t spare172[8];
    int32_t unitId;                     // 180
    Ptr32<UnitLighting> lighting;       // 184: scene lights and ambient bytes, or null
    Ptr32<UnitWaterPlane> waterPlane;   // 188, or null
    uint8_t spare192[4];
    Ptr32<void> heightTiles;            // 196
    Ptr32<MarkerTableHead> attackWaves;     // 200
    uint8_t spare204[20];
    Ptr32<MarkerTableHead> virtualMarkers;  // 224
    Ptr32<MarkerTableHead> markers;         // 228
    uint8_t spare232[20];
    Ptr32<UnitRenderSettings> settings; // 252
    uint8_t spare256[16];
    Vector worldOffset;                 // 272
};
static_assert(sizeof(StreamUnitData) == 288);
static_assert(offsetof(StreamUnitData, height) == 4);
static_assert(offsetof(StreamUnitData, farDistance) == 20);
static_assert(offsetof(StreamUnitData, fogNearDistance) == 28);
static_assert(offsetof(StreamUnitData, markupCount) == 96);
static_assert(offsetof(StreamUnitData, boxRecords) == 108);
static_assert(offsetof(StreamUnitData, introCount) == 116);
static_assert(offsetof(StreamUnitData, objectIds) == 124);
static_assert(offsetof(StreamUnitData, name) == 128);
static_assert(offsetof(StreamUnitData, playerSignals) == 132);
static_assert(offsetof(StreamUnitData, flags) == 140);
static_assert(offsetof(StreamUnitData, signals) == 144);
static_assert(offsetof(StreamUnitData, signalIds) == 148);
static_assert(offsetof(StreamUnitData, eventModule) == 156);
static_assert(offsetof(StreamUnitData, soundMarkerCount) == 160);
static_assert(offsetof(StreamUnitData, version) == 168);
static_assert(offsetof(StreamUnitData, unitId) == 180);
static_assert(offsetof(StreamUnitData, lighting) == 184);
static_assert(offsetof(StreamUnitData, waterPlane) == 188);
static_assert(offsetof(StreamUnitData, heightTiles) == 196);
static_assert(offsetof(StreamUnitData, attackWaves) == 200);
static_assert(offsetof(StreamUnitData, virtualMarkers) == 224);
static_assert(offsetof(StreamUnitData, markers) == 228);
static_assert(offsetof(StreamUnitData, settings) == 252);
static_assert(offsetof(StreamUnitData, worldOffset) == 272);

// A unit's portal to the unit behind it.
struct StreamPortal {  // 160 bytes
    char name[30];          // the unit behind the portal
    int16_t remoteSignalId; // 30: the signal of the unit behind, where the two meet
    int16_t ownSignalId;    // 32: this unit's signal of the portal
    int16_t destUnitId;     // 34
    uint8_t spare36[4];
    float blendDistance;           // 40
    Ptr32<StreamUnit> destSlot;    // 44: run time, while the unit behind is loaded
    Vector boxMin;                 // 48; also the reference position when units are aligned
    Vector boxMax;                 // 64
    Vector corners[4];             // 80
    Vector normal;                 // 144
};
static_assert(sizeof(StreamPortal) == 160);
static_assert(offsetof(StreamPortal, remoteSignalId) == 30);
static_assert(offsetof(StreamPortal, destUnitId) == 34);
static_assert(offsetof(StreamPortal, destSlot) == 44);
static_assert(offsetof(StreamPortal, boxMin) == 48);
static_assert(offsetof(StreamPortal, corners) == 80);
static_assert(offsetof(StreamPortal, normal) == 144);

// What a signal hands to the camera for one camera mode.
struct SignalCameraRecord {  // 88 bytes
    int16_t transitionTime;  // 0 skips
    int16_t pitch;           // 2, degrees
    uint8_t spare4[2];
    int16_t yaw;    // 6, degrees
    int16_t extra;  // 8
    uint8_t spare10[22];
    int16_t mode;  // 32
    uint8_t spare34[54];
};
static_assert(sizeof(SignalCameraRecord) == 88);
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
    int32_t portalIndex;                // 140: set when the unit loads
    Ptr32<void> payload4000005;         // 144
    int32_t soundEnvironment;           // 148: -1 none
    int32_t soundEnvironmentValue;      // 152
    uint32_t musicVariable;             // 156: 0 none
    uint32_t musicValue;                // 160
    Ptr32<void> enemyMessage;           // 164
    Ptr32<AttackWave> waveChains[3];    // 168: release, hold, recall
    uint8_t cameraSettingsMode;         // 180
    uint8_t cameraSettingsState;        // 181: index in the high four bits, state in the low
    uint8_t cameraSettingsExtra[2];     // 182
    uint32_t cameraSettingsIds[2];      // 184
    Ptr32<StreamSignal> linkedSignal;   // 192
    int32_t fireEffectId;               // 196
    int32_t leaveEffectId;              // 200
    uint16_t fireFadeDistance;          // 204
    uint16_t leaveFadeDistance;         // 206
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
