#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "world/markup/markup_format.h"
#include "world/units/texture_words.h"

// An object's data, as it lies in the object's resource file
// ("<name>.drm"): section 0 is the ObjectData record, relocated by the
// section loader. Only the fields the engine reads are named.

// Version every model of an object must carry in its first word; this one
// carries the drawing's vertices, colours and material groups.
constexpr uint32_t kModelVersion = 0x04C20454;

// First flag word.
constexpr uint32_t kObjectCopiedFlag2_40 = 0x40;  // gives instance flags2 bit 0x40
constexpr uint32_t kObjectRunsWhilePaused = 0x400;
constexpr uint32_t kObjectHasSize = 0x800;  // its projected shadow is bounded by its shadow model's radius
constexpr uint32_t kObjectEnemyFamily = 0x1000;
constexpr uint32_t kObjectNoSplinePlay = 0x4000;
constexpr uint32_t kObjectPersistent = 0x8000;  // never released
constexpr uint32_t kObjectSavesFlags = 0x10000;
constexpr uint32_t kObjectCharacter = 0x100000;  // the player and the enemies (level code posts to them)
// The geometries of its body keep the default flags (meeting the terrain);
// without it they meet other geometries and rays only.
constexpr uint32_t kObjectBodyMeetsTerrain = 0x20;
constexpr uint32_t kObjectCopiedFlag2_20 = 0x40000;  // gives instance flags2 bit 0x20
constexpr uint32_t kObjectHasShadowByte = 0x200000;  // set at load: the byte at 116 is not 0xFF
// The same bit chooses a drawn model by camera distance: objects that throw a
// shadow are the ones with level-of-detail models.
constexpr uint32_t kObjectUsesDetail = kObjectHasShadowByte;
constexpr uint32_t kObjectBornHidden = 0x400000;
constexpr uint32_t kObjectNoStartEffects = 0x800000;
constexpr uint32_t kObjectCopiedFlag20000000 = 0x2000000;
constexpr uint32_t kObjectNeverQueued = 0x10000000;  // marked drawn, never put on the draw list
constexpr uint32_t kObjectPhysical = 0x20000000;     // also starts its soft parts
constexpr uint32_t kObjectArticulated = 0x40000000;
constexpr uint32_t kObjectKeepsSavedRecord = 0x80000000u;
// AI data flags: enemies take the object for a marked object.
constexpr uint8_t kObjectAiMarked = 0x1;

// Second flag word.
constexpr uint32_t kObjectTargetable = 0x1;
constexpr uint32_t kObjectFollowsPlayer = 0x2;    // lives in the player's unit
constexpr uint32_t kObjectCarriesEffects = 0x40;  // effects are released with it
constexpr uint32_t kObjectNoAnimations = 0x80;
constexpr uint32_t kObjectLiteInstances = 0x100;
constexpr uint32_t kObjectCentreSegmentZero = 0x1000;
constexpr uint32_t kObjectFadesNearCamera = 0x8000;
constexpr uint32_t kObjectSettlesAtBirth = 0x20000;
constexpr uint32_t kObjectEnemy = 0x100000;
constexpr uint32_t kObjectNoSpline = 0x200000;
constexpr uint32_t kObjectMayBuildBody = kObjectNoSpline;  // a physical object may build a body
constexpr uint32_t kObjectFrameHook = 0x400000;
constexpr uint32_t kObjectFlammable = kObjectFrameHook;  // holds a fire stepped each frame
constexpr uint32_t kObjectNavAgent = 0x40000000;

// Bit 3 of a segment's collision flag byte: the segment gives no collision
// primitives.
constexpr uint8_t kSegmentNoPrimitives = 0x08;

// A segment's collision record: four groups of primitive records, each a
// count and the records (24, 64, 32 and 48 bytes long).
struct SegmentCollisionGroup {
    uint32_t count;
    Ptr32<uint8_t> records;
};
struct SegmentCollision {
    SegmentCollisionGroup groups[4];
};
static_assert(sizeof(SegmentCollision) == 32);
constexpr uint32_t kCollisionRecordSizes[4] = {24, 64, 32, 48};

// A segment of a model (64 bytes).
struct ModelSegment {
    Vector offset;                      // 0
    uint32_t flags;                     // 16
    int32_t parent;                     // 20
    Ptr32<SegmentCollision> collision;  // 24, or null
    uint8_t collisionFlags;             // 28
    uint8_t spare29[3];
    // The segment's run of the model's vertices; first -1: none.
    int16_t firstVertex;  // 32
    int16_t lastVertex;   // 34
    uint8_t spare36[28];
};
static_assert(sizeof(ModelSegment) == 64);
static_assert(offsetof(ModelSegment, firstVertex) == 32);
static_assert(offsetof(ModelSegment, lastVertex) == 34);
static_assert(offsetof(ModelSegment, collision) == 24);
static_assert(offsetof(ModelSegment, collisionFlags) == 28);

// An extra segment of a model (64 bytes): the segment records of a model are
// followed by its extra-segment records, each a blend of two of its segments
// moved by an offset carried by the second source.
struct ModelExtraSegment {
    int16_t sources[2];  // 0
    float weight;        // 4
    uint8_t spare8[8];
    Vector offset;  // 16
    uint8_t spare32[32];
};
static_assert(sizeof(ModelExtraSegment) == sizeof(ModelSegment));
static_assert(offsetof(ModelExtraSegment, offset) == 16);

// The extra segments of a model, behind its segment records.
inline const ModelExtraSegment* MODEL_ExtraSegments(const ModelSegment* segments, int32_t segmentCount) {
    return reinterpret_cast<const ModelExtraSegment*>(segments + segmentCount);
}

// A marker of a model (32 bytes): a point of a segment found by its key.
struct ModelMarker {
    int16_t segment;  // 0
    uint16_t targetBits;  // 2: bits 0 to 9, the player's target categories that take it
    float point[3];  // 4
    uint8_t spare16[12];
    uint32_t key;  // 28: also the part of its object the player's targets mean
};
static_assert(sizeof(ModelMarker) == 32);
static_assert(offsetof(ModelMarker, targetBits) == 2);
static_assert(offsetof(ModelMarker, key) == 28);

// An entry of a model's table of 112-byte records, found by its id; level
// code reads its value. Id and value lie where this build keeps them.
struct ModelEntry {
    int16_t id;  // 0
    uint8_t spare2[2];
    float value;  // 4
    uint8_t spare8[104];
};
static_assert(sizeof(ModelEntry) == 112);

// An entry of a model's mirror table: a mirrored pose swaps its records
// first[0] .. first[0] + count - 1 with first[1] .. first[1] + count - 1; an
// entry of count 0 ends the table.
struct ModelMirrorEntry {
    uint8_t first[2];
    uint8_t count;
};
static_assert(sizeof(ModelMirrorEntry) == 3);

// A vertex of a model's drawing (16 bytes): position, normal (127 = 1.0),
// the segment whose matrix lights it on its own, and the texture
// coordinates as the high halves of floats.
struct ModelVertex {
    int16_t x, y, z;   // 0
    int8_t nx, ny, nz;  // 6
    uint8_t spare9;
    int16_t segment;  // 10
    uint16_t u, v;    // 12
};
static_assert(sizeof(ModelVertex) == 16);
static_assert(offsetof(ModelVertex, segment) == 10);
static_assert(offsetof(ModelVertex, u) == 12);

// A sorted list of vertex numbers given environment coordinates.
struct ModelVertexList {
    int32_t count;  // then count 16-bit vertex numbers
    const uint16_t* Vertices() const { return reinterpret_cast<const uint16_t*>(this + 1); }
};
static_assert(sizeof(ModelVertexList) == 4);

// A material group of a model: its triangles' vertex numbers follow the
// record. A chain ends at a group of index count 0. In the file the mode
// word's bits 0 to 12 name a texture id (0: none); loading puts the slot
// there, so bits 11 and 12 of a stored word are clear.
struct ModelMaterialGroup {
    int16_t indexCount;  // 0
    int8_t segment;      // 2: hides with it
    uint8_t spare3;
    uint32_t modeWord;                // 4
    float depthBias;                  // 8
    float value;                      // 12: handed to the draw (vertex constant 6)
    Ptr32<ModelMaterialGroup> next;   // 16
    uint16_t* Indices() { return reinterpret_cast<uint16_t*>(this + 1); }
    const uint16_t* Indices() const { return reinterpret_cast<const uint16_t*>(this + 1); }
};
static_assert(sizeof(ModelMaterialGroup) == 20);
static_assert(offsetof(ModelMaterialGroup, modeWord) == 4);
static_assert(offsetof(ModelMaterialGroup, next) == 16);

struct TextureScrollList;
struct TextureFrameList;

// A model's animated texture list, the texture frames effects pick by
// number: a count, then that many texture words (remapped to slots with the
// model's other texture words).
struct ModelTextureList {
    int32_t count;
    uint32_t* Words() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* Words() const { return reinterpret_cast<const uint32_t*>(this + 1); }
};
static_assert(sizeof(ModelTextureList) == 4);

// The head of every model of an object.
struct ObjectModel {
    uint32_t version;              // 0: kModelVersion
    int32_t segmentCount;          // 4
    int32_t extraSegmentCount;     // 8
    Ptr32<ModelSegment> segments;  // 12
    int32_t markerCount;           // 16
    Ptr32<ModelMarker> markers;    // 20
    Ptr32<ModelMarkup> markup;     // 24: the model's markup, or null
    Ptr32<void> softBody;          // 28: the model's soft-body description, or null
    Ptr32<uint8_t> mirrorTable;    // 32: {first a, first b, count} entries ended by count 0, or null
    float boundingRadius;          // 36
    // The texture animations its draw advances, each null when none.
    Ptr32<TextureScrollList> textureScroll;  // 40
    Ptr32<TextureFrameList> textureFrames;   // 44
    int32_t entryCount;            // 48
    Ptr32<ModelEntry> entries;     // 52
    // The texture words of its drawing (world/units/texture_words.h), each
    // list null when it has none.
    Ptr32<uint32_t> textureGroups;         // 56: a grouped list
    Ptr32<ModelTextureNode> textureNodes;  // 60: a node chain
    // The drawing.
    int32_t vertexCount;                          // 64
    Ptr32<ModelVertex> vertices;                  // 68
    Ptr32<uint32_t> vertexColours;                // 72: ARGB a vertex, or null
    Ptr32<ModelVertexList> sphereMapped;          // 76, or null
    Ptr32<ModelVertexList> reflectionMapped;      // 80, or null
    Ptr32<ModelMaterialGroup> groups;             // 84, or null
    Ptr32<ModelTextureList> animatedTextures;     // 88, or null
};
static_assert(sizeof(ObjectModel) == 92);
static_assert(offsetof(ObjectModel, animatedTextures) == 88);
static_assert(offsetof(ObjectModel, vertexCount) == 64);
static_assert(offsetof(ObjectModel, groups) == 84);
static_assert(offsetof(ObjectModel, textureGroups) == 56);
static_assert(offsetof(ObjectModel, textureNodes) == 60);
static_assert(offsetof(ObjectModel, textureScroll) == 40);
static_assert(offsetof(ObjectModel, entryCount) == 48);
static_assert(offsetof(ObjectModel, entries) == 52);
static_assert(offsetof(ObjectModel, segments) == 12);
static_assert(offsetof(ObjectModel, markers) == 20);
static_assert(offsetof(ObjectModel, mirrorTable) == 32);
static_assert(offsetof(ObjectModel, boundingRadius) == 36);
// A segment with this flag has no pose of its own: it copies the matrix its
// parent was built from.
constexpr uint32_t kSegmentFollowsParent = 0x10;
// Segment indices travel in bytes.
constexpr int32_t kMaxModelSegments = 255;

struct AnimEntry;
struct AnimProgram;
struct ObjectEffectData;
struct InstanceSoundDefs;

// A light an object's models carry with them: drawn models of the object get
// it in front of the camera when the own lights are switched on
// (world/instance/instance_lighting.h).
struct ObjectLighting {
    uint8_t ownLight;   // 0: none
    uint8_t colour[3];  // 1
    uint8_t intensity;  // 4: 255 = 1
    uint8_t spare5[3];
};
static_assert(sizeof(ObjectLighting) == 8);

constexpr uint8_t kNoDetailModel = 0xFF;

// One entry of an object's animation id list: the animation's id and, once
// resolved at load, its animation registry row (-1: not loaded). The list
// ends with an id of -1; entry n is the object's animation number n.
struct AnimIdPair {
    int16_t id;
    int16_t row;
};
static_assert(sizeof(AnimIdPair) == 4);

// The animation list record: word 1 is the animation table, word 3 its
// count; a count of 0 leaves the object's own table.
struct ObjectAnimList {
    uint32_t word0;
    Ptr32<AnimEntry> table;
    uint32_t word2;
    int32_t count;
};
static_assert(sizeof(ObjectAnimList) == 16);

// The record list at 88: each record begins with a u16 whose top four bits
// give its length in 32-bit words; 0xFFFF ends the list.
constexpr uint16_t kObjectRecordListEnd = 0xFFFF;

// The object's tuning: how it acts on what touches it.
struct ObjectTuning {
    float knockBackStrength;  // the knock-back a touching player gets; none unless above 0
};

struct ObjectData {
    uint32_t flags;            // 0
    uint32_t flags2;           // 4
    int32_t objectId;          // 8
    Ptr32<char> name;          // 12: the object name list's entry, set at load
    int32_t classIndex;        // 16: row of the class table, -1 none; set at load
    Ptr32<uint8_t> dataBlock;  // 20: the object's own data (the general bank's game data, ...)
    int16_t modelCount;        // 24
    uint8_t aiFlags;           // 26: the AI data's flags byte (kObjectAiMarked)
    uint8_t spare27;
    Ptr32<ObjectTuning> tuning;          // 28: or null
    Ptr32<Ptr32<ObjectModel>> models;    // 32
    Ptr32<AnimIdPair> animIds;           // 36: the animation list
    int32_t activeRange[2];              // 40: activation range while drawn, while not drawn
    float targetRadius;                  // 48
    float senseRange;                    // 52: 0 gives the default
    Ptr32<ObjectLighting> lighting;      // 56: the object's own light, or null
    Ptr32<InstanceSoundDefs> soundInfo;  // 60: the object's sound definitions, or null
    Ptr32<AnimEntry> animTable;          // 64: 32-byte rows
    int32_t animCount;                   // 68
    Ptr32<Ptr32<AnimProgram>> programs;  // 72: anim-graph programs by state number, or null
    int32_t programCount;                // 76
    Ptr32<Ptr32<uint8_t>> eventLists;    // 80: a frame-event list (or null) per animation number, or null
    int16_t animIdCount;                 // 84: entries of the animation list, counted at load
    uint16_t recordCount;                // 86: counted at load
    Ptr32<uint16_t> records;             // 88
    Ptr32<ObjectEffectData> effects;     // 92: fx/object_effects.h, or null
    Ptr32<ObjectAnimList> animList;      // 96
    Ptr32<Ptr32<void>> softParts;        // 100: soft-part records ending with null, or null
    Ptr32<uint16_t> dependencies;        // 104: object ids ending with 0
    // Level of detail (with kObjectUsesDetail): beyond the first distance
    // the first model is drawn, beyond the second the second.
    int32_t detailDistances[2];  // 108
    uint8_t shadowByte;          // 116
    uint8_t detailModels[2];     // 117: kNoDetailModel for none
    int8_t lightSegment;  // 119: where its models gather their lighting (see render/port/model_draw.h)
};
static_assert(sizeof(ObjectData) == 120);
static_assert(offsetof(ObjectData, objectId) == 8);
static_assert(offsetof(ObjectData, dataBlock) == 20);
static_assert(offsetof(ObjectData, modelCount) == 24);
static_assert(offsetof(ObjectData, aiFlags) == 26);
static_assert(offsetof(ObjectData, tuning) == 28);
static_assert(offsetof(ObjectData, models) == 32);
static_assert(offsetof(ObjectData, animIds) == 36);
static_assert(offsetof(ObjectData, activeRange) == 40);
static_assert(offsetof(ObjectData, targetRadius) == 48);
static_assert(offsetof(ObjectData, senseRange) == 52);
static_assert(offsetof(ObjectData, lighting) == 56);
static_assert(offsetof(ObjectData, soundInfo) == 60);
static_assert(offsetof(ObjectData, animTable) == 64);
static_assert(offsetof(ObjectData, animCount) == 68);
static_assert(offsetof(ObjectData, programs) == 72);
static_assert(offsetof(ObjectData, programCount) == 76);
static_assert(offsetof(ObjectData, eventLists) == 80);
static_assert(offsetof(ObjectData, animIdCount) == 84);
static_assert(offsetof(ObjectData, recordCount) == 86);
static_assert(offsetof(ObjectData, records) == 88);
static_assert(offsetof(ObjectData, effects) == 92);
static_assert(offsetof(ObjectData, animList) == 96);
static_assert(offsetof(ObjectData, softParts) == 100);
static_assert(offsetof(ObjectData, dependencies) == 104);
static_assert(offsetof(ObjectData, detailDistances) == 108);
static_assert(offsetof(ObjectData, shadowByte) == 116);
static_assert(offsetof(ObjectData, detailModels) == 117);

// Model n of an object; null outside its table.
inline const ObjectModel* OBJECT_GetModel(const ObjectData* object, int32_t model) {
    return object && object->models && model >= 0 && model < object->modelCount ? object->models[model].Get() : nullptr;
}

// "objlist.dat": the objects each unit needs, by unit id.
//   u32 row count R
//   R × ObjectListRow (row k belongs to the unit with id k)
//   one list per used row, in row order: s16 count n, then n u16 object ids
struct ObjectListRow {
    char unitName[16];    // zero-padded; empty: no unit
    Ptr32<int16_t> list;  // 0 in the file, set at load
};
static_assert(sizeof(ObjectListRow) == 20);
