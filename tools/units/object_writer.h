#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "anim/anim_format.h"
#include "tools/anim/anim_assembler.h"
#include "tools/render/texture_writer.h"
#include "tools/units/collision_shape_writer.h"
#include "tools/units/soft_body_writer.h"
#include "tools/resources/resource_writer.h"
#include "world/units/object_format.h"

class SectionBuilder;

// Builds object files, "objlist.dat" and "objectlist.txt" from short
// descriptions.

struct ObjectDesc {
    std::string name;
    int32_t id = 0;
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    int16_t modelCount = 1;
    uint8_t aiFlags = 0;  // kObjectAiMarked: a marked object
    uint32_t modelVersion = kModelVersion;
    int32_t missingModel = -1;  // index of a model left out of the table
    std::vector<uint16_t> dependencies;
    uint8_t shadowByte = 0xFF;
    std::vector<uint8_t> recordWords;  // one record of that many words each
    int32_t animCount = 0;             // empty rows of the object's own animation table (no animEntries)
    int32_t animListCount = 0;         // rows of the animation list record, 0: none
    // Every model: its segments, extra segments and, per segment, the
    // primitive counts of the four collision groups (none: no collision
    // record); model 0 also gets the markers.
    int32_t segments = 1;
    int32_t extraSegments = 0;
    float boundingRadius = 0.0f;
    std::vector<std::array<uint32_t, 4>> collision;
    // The shape records of the collision groups in segment order: spheres
    // (group 0), boxes (group 1) and capsules (group 3); records beyond
    // these stay zero.
    using CollisionBox = KitBox;
    std::vector<KitSphere> spheres;
    std::vector<KitBox> boxes;
    std::vector<KitCapsule> capsules;
    // Model m's own box records, when given and not empty, in place of
    // `boxes` (the bricks of a wall each in their place).
    std::vector<std::vector<KitBox>> modelBoxes;
    struct Marker {
        int16_t segment = 0;
        float point[3] = {};
        uint32_t key = 0;
        uint16_t targetBits = 0;  // the player's target categories that take it
        float second[3] = {};     // a handle's other end (the marker's bytes 16 to 27)
    };
    std::vector<Marker> markers;
    // The model points of collision group 2 in segment order: the ids
    // things are hung at, each placed in its segment's frame.
    struct ModelPoint {
        int32_t id = 0;
        float offset[3] = {0, 0, 0};
        float rotation[3] = {0, 0, 0};
    };
    std::vector<ModelPoint> modelPoints;
    // Every model's segment records (bind offset, flags, parent), when given;
    // model 0's mirror table {first a, first b, count}.
    struct Segment {
        float offset[3] = {0, 0, 0};
        uint32_t flags = 0;
        int32_t parent = -1;
    };
    std::vector<Segment> segmentRecords;
    // Every model's extra-segment records, when given: the two segments
    // blended, the weight and the offset.
    struct ExtraSegment {
        int16_t sources[2] = {0, 0};
        float weight = 0.0f;
        float offset[3] = {0, 0, 0};
    };
    std::vector<ExtraSegment> extraSegmentRecords;
    // Model 0's markup records (box-only): their segment, flags and the
    // DTPData id of their link data (0 none).
    struct Markup {
        int32_t segment = -1;
        uint32_t flags = 0;
        uint32_t linkDataId = 0;
    };
    std::vector<Markup> markup;
    std::vector<std::array<uint8_t, 3>> mirror;
    // Model 0's entries: their ids and values.
    struct Entry {
        int16_t id = 0;
        float value = 0.0f;
    };
    std::vector<Entry> entries;
    // The animation list: one id per animation number; a non-empty block
    // goes into the file as an animation section with that id.
    struct Animation {
        int16_t id = 0;
        std::vector<uint8_t> block;
    };
    std::vector<Animation> animations;
    std::vector<AnimEntry> animEntries;            // the animation table
    std::vector<std::vector<uint8_t>> eventLists;  // per animation number; empty: none
    std::vector<AnimProgramImage> programs;        // anim-graph programs by state number
    int32_t activeRange[2] = {0, 0};
    float targetRadius = 0.0f;
    std::vector<KitSoftBody> softBodies;
    // Level of detail: the models drawn beyond the two camera distances
    // (0xFF none).
    uint8_t detailModels[2] = {0xFF, 0xFF};
    int32_t detailDistances[2] = {0, 0};
    // Every model's drawing: vertices, colours (empty: none), each segment's
    // run of vertices (missing segments: none), the two environment lists and
    // the material groups; scrolls rewrite a group's value and flips a
    // group's mode word.
    struct Group {
        int8_t segment = 0;
        uint32_t modeWord = 0;
        float depthBias = 0.0f;
        float value = 0.0f;
        std::vector<uint16_t> indices;
    };
    struct Scroll {
        int32_t group = 0;
        float rate = 0.0f;
        int32_t steps = 0;
        int32_t offset = 0;
    };
    struct Flip {
        std::vector<uint32_t> frames;
        float rate = 0.0f;
        float phase = 0.0f;
        std::vector<int32_t> groups;
    };
    struct Drawing {
        std::vector<ModelVertex> vertices;
        std::vector<uint32_t> colours;
        std::vector<std::array<int16_t, 2>> segmentRuns;
        std::vector<uint16_t> sphereMapped;
        std::vector<uint16_t> reflectionMapped;
        std::vector<Group> groups;
        std::vector<Scroll> scrolls;
        std::vector<Flip> flips;
    };
    Drawing drawing;
    // Model m's own drawing, when given, in place of `drawing`.
    std::vector<Drawing> modelDrawings;
    int8_t lightSegment = 0;
    // Every model's texture words: a grouped list of one group, and a node
    // chain (none when empty); the textures go into the file as sections.
    std::vector<uint32_t> textureWords;
    std::vector<uint32_t> textureNodeWords;
    std::vector<std::pair<uint32_t, TextureDesc>> textures;
    // The object's own light: none unless ownLight is set.
    ObjectLighting lighting{};
    // Sections carried behind the object's own (sound banks and records,
    // say), in this order.
    std::vector<ResourceSection> extraSections;
    // Lays the object's own data block out and answers its offset; none
    // leaves the block null.
    std::function<uint32_t(SectionBuilder&)> dataBlock;
    // Lays the object's sound definitions out (SOUNDKIT_ObjectSoundInfo);
    // none leaves them null.
    std::function<uint32_t(SectionBuilder&)> soundInfo;
    // Lays the object's effect data out (FXKIT_PutEffectData); none leaves
    // it null.
    std::function<uint32_t(SectionBuilder&)> effects;
    // Records behind those of recordWords, with their bytes (effect commands
    // of FXKIT_EffectCommandRecord, say).
    std::vector<std::vector<uint8_t>> filledRecords;
    // Every model's animated texture list (texture words); none when empty.
    std::vector<uint32_t> animatedTextures;
};

struct ObjectFile {
    ResourceWriter writer;
    uint32_t sectionSize = 0;
    uint32_t models = 0;  // offsets within section 0
    uint32_t dependencies = 0;
    uint32_t records = 0;
    uint32_t animTable = 0;
    std::vector<uint32_t> programCode;  // where each program's code words begin

    ResourceSection& Section() { return writer.Section(0); }
    bool Write(std::vector<uint8_t>* out, std::string* error) const { return writer.Write(out, error); }
};

ObjectFile OBJFILE_Build(const ObjectDesc& desc);

// One row of "objlist.dat"; the row's index is the unit id.
struct ObjectListDesc {
    std::string unitName;  // empty: a row without a unit
    std::vector<uint16_t> ids;
};
std::vector<uint8_t> OBJLIST_Build(const std::vector<ObjectListDesc>& rows);

// "objectlist.txt": the line count, then one "id,name" line per entry.
std::string OBJNAMES_Build(const std::vector<std::pair<int32_t, std::string>>& entries);
