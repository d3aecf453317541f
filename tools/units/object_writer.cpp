/*
 * Turns object descriptions into the bytes of an object file, and rows or names into the two list
 * files. The object build lays its records out in one growing SectionBuilder: a helper reserves a
 * zeroed block, fills it and stores its offset in the record that owns it, so a pointer left null
 * is a word nobody wrote. Reserving may move the buffer, so the code keeps offsets across calls
 * and takes a raw address only for a copy made at once. When all records are in, the section is
 * closed and added first, followed by the animation, texture and extra sections.
 */
#include "tools/units/object_writer.h"

#include <algorithm>
#include <cstring>

#include "render/port/texture_anim.h"
#include "tools/units/section_builder.h"
#include "tools/units/soft_body_writer.h"

namespace {

// The next shape record of a collision group, empty when the object names no
// more (the record stays zero).
std::vector<uint8_t> ShapeRecord(const ObjectDesc& desc, const std::vector<KitBox>& boxes, uint32_t group,
                                 size_t index) {
    // The index runs over the whole object, not one segment, so each list of the description is
    // read straight through.
    if (group == 0 && index < desc.spheres.size()) return KIT_SphereShape(desc.spheres[index]);
    if (group == 1 && index < boxes.size()) return KIT_BoxShape(boxes[index]);
    if (group == 3 && index < desc.capsules.size()) return KIT_CapsuleShape(desc.capsules[index]);
    if (group == 2 && index < desc.modelPoints.size()) {
        // Word 0 unused, the id, the offset, the rotation.
        const ObjectDesc::ModelPoint& point = desc.modelPoints[index];
        // The id takes bytes 4 to 7, the offset 8 to 19 and the rotation 20 to 31, so the size for
        // group 2 must be at least 32.
        std::vector<uint8_t> record(kCollisionRecordSizes[2], 0);
        memcpy(&record[4], &point.id, 4);
        memcpy(&record[8], point.offset, 12);
        memcpy(&record[20], point.rotation, 12);
        return record;
    }
    return {};
}

// Writes the count as a word with the halves right behind it: three vertices take 10 bytes, the
// count at 0 and the numbers at 4, 6 and 8.
uint32_t PutVertexList(SectionBuilder& b, const std::vector<uint16_t>& list) {
    const uint32_t at = b.Reserve(4 + 2 * uint32_t(list.size()), 4);
    b.PutWord(at, uint32_t(list.size()));
    for (size_t k = 0; k < list.size(); ++k) b.PutHalf(at + 4 + 2 * uint32_t(k), list[k]);
    return at;
}

// The drawing's records; answers each group's offset.
std::vector<uint32_t> PutDrawing(SectionBuilder& b, const ObjectDesc::Drawing& d, uint32_t model) {
    const uint32_t n = uint32_t(d.vertices.size());
    b.PutWord(model + offsetof(ObjectModel, vertexCount), n);
    if (n) {
        const uint32_t vertices = b.Reserve(sizeof(ModelVertex) * n, 16);
        memcpy(b.At(vertices), d.vertices.data(), sizeof(ModelVertex) * n);
        b.Point(model + offsetof(ObjectModel, vertices), vertices);
    }
    if (!d.colours.empty()) {
        const uint32_t colours = b.Reserve(4 * uint32_t(d.colours.size()), 4);
        for (size_t k = 0; k < d.colours.size(); ++k) b.PutWord(colours + 4 * uint32_t(k), d.colours[k]);
        b.Point(model + offsetof(ObjectModel, vertexColours), colours);
    }
    if (!d.sphereMapped.empty()) b.Point(model + offsetof(ObjectModel, sphereMapped), PutVertexList(b, d.sphereMapped));
    if (!d.reflectionMapped.empty())
        b.Point(model + offsetof(ObjectModel, reflectionMapped), PutVertexList(b, d.reflectionMapped));
    std::vector<uint32_t> groups;
    uint32_t previous = 0;
    // Runs one step past the last group, so a closing record is always written; a drawing of no
    // groups still gets a chain, made of that record alone. With two groups the loop makes three
    // records and answers three offsets.
    for (size_t g = 0; g <= d.groups.size(); ++g) {
        // A group of no indices ends the chain.
        const ObjectDesc::Group end{};
        const ObjectDesc::Group& group = g < d.groups.size() ? d.groups[g] : end;
        const uint32_t count = uint32_t(group.indices.size());
        // The indices lie directly behind the fixed header, so the size depends on the count: four
        // indices add 8 bytes.
        const uint32_t at = b.Reserve(sizeof(ModelMaterialGroup) + 2 * count, 4);
        b.PutHalf(at, uint16_t(count));
        b.PutByte(at + offsetof(ModelMaterialGroup, segment), uint8_t(group.segment));
        b.PutWord(at + offsetof(ModelMaterialGroup, modeWord), group.modeWord);
        b.PutFloat(at + offsetof(ModelMaterialGroup, depthBias), group.depthBias);
        b.PutFloat(at + offsetof(ModelMaterialGroup, value), group.value);
        for (uint32_t k = 0; k < count; ++k) b.PutHalf(at + sizeof(ModelMaterialGroup) + 2 * k, group.indices[k]);
        // The first record hangs on the model, each later one on its predecessor. The link is
        // patched by offset afterwards, because a record has no place until it is reserved.
        if (g == 0)
            b.Point(model + offsetof(ObjectModel, groups), at);
        else
            b.Point(previous + offsetof(ModelMaterialGroup, next), at);
        previous = at;
        groups.push_back(at);
    }
    if (!d.scrolls.empty()) {
        std::vector<KitTextureScroll> scrolls;
        // Scrolls name groups by index, but the list needs the section offset of the word to
        // rewrite, here the group's value. The groups must therefore be laid out first; an index
        // past the closing record makes at() throw.
        for (const ObjectDesc::Scroll& sc : d.scrolls)
            scrolls.push_back({sc.rate, sc.steps, sc.offset,
                               groups.at(size_t(sc.group)) + uint32_t(offsetof(ModelMaterialGroup, value))});
        b.Point(model + offsetof(ObjectModel, textureScroll), TEXKIT_PutScrollList(b, scrolls));
    }
    if (!d.flips.empty()) {
        std::vector<KitTextureFlip> flips;
        // One flip may drive several groups: with groups 0 and 2 it gets two targets, the offsets
        // of their mode words.
        for (const ObjectDesc::Flip& f : d.flips) {
            KitTextureFlip flip{f.frames, f.rate, f.phase, {}};
            for (int32_t g : f.groups)
                flip.targets.push_back(groups.at(size_t(g)) + uint32_t(offsetof(ModelMaterialGroup, modeWord)));
            flips.push_back(flip);
        }
        b.Point(model + offsetof(ObjectModel, textureFrames), TEXKIT_PutFrameList(b, flips));
    }
    return groups;
}

// Fills one model that the caller has already reserved and entered in the table. Segments,
// textures and collision records are written anew for each model; the mirror table, markup,
// entries and markers go to model 0 only.
void PutModelRecords(SectionBuilder& b, const ObjectDesc& desc, uint32_t model, int32_t index) {
    const bool withMarkers = index == 0;
    const size_t m = size_t(index);
    // An empty own list falls back to the shared boxes. The drawing handed to PutDrawing is chosen
    // by index alone, so an empty own drawing still replaces the shared one.
    const std::vector<KitBox>& boxes =
        m < desc.modelBoxes.size() && !desc.modelBoxes[m].empty() ? desc.modelBoxes[m] : desc.boxes;
    b.PutWord(model + offsetof(ObjectModel, segmentCount), uint32_t(desc.segments));
    b.PutWord(model + offsetof(ObjectModel, extraSegmentCount), uint32_t(desc.extraSegments));
    b.PutFloat(model + offsetof(ObjectModel, boundingRadius), desc.boundingRadius);
    PutDrawing(b, m < desc.modelDrawings.size() ? desc.modelDrawings[m] : desc.drawing, model);
    if (!desc.animatedTextures.empty()) {
        // Word 0 is the count and the texture words follow, hence the 1 added to both the size and
        // the index.
        const uint32_t list = b.Reserve(4 * uint32_t(1 + desc.animatedTextures.size()), 4);
        b.PutWord(list, uint32_t(desc.animatedTextures.size()));
        for (size_t i = 0; i < desc.animatedTextures.size(); ++i)
            b.PutWord(list + 4 * uint32_t(1 + i), desc.animatedTextures[i]);
        b.Point(model + offsetof(ObjectModel, animatedTextures), list);
    }
    if (!desc.textureWords.empty())
        b.Point(model + offsetof(ObjectModel, textureGroups), TEXKIT_PutGrouped(b, {desc.textureWords}));
    if (!desc.textureNodeWords.empty())
        b.Point(model + offsetof(ObjectModel, textureNodes), TEXKIT_PutModelNodes(b, desc.textureNodeWords));
    if (desc.segments > 0) {
        // Extra segments share the array with the ordinary ones and sit behind them: with 3
        // segments and 2 extra ones, 5 records are reserved and the extra ones take places 3 and
        // 4. Both kinds therefore step by sizeof(ModelSegment).
        const uint32_t records = uint32_t(desc.segments) + uint32_t(desc.extraSegments > 0 ? desc.extraSegments : 0);
        const uint32_t segments = b.Reserve(sizeof(ModelSegment) * records, 16);
        for (size_t e = 0; e < desc.extraSegmentRecords.size() && e < size_t(desc.extraSegments); ++e) {
            const ObjectDesc::ExtraSegment& extra = desc.extraSegmentRecords[e];
            const uint32_t at = segments + uint32_t(desc.segments + int32_t(e)) * sizeof(ModelSegment);
            b.PutHalf(at, uint16_t(extra.sources[0]));
            b.PutHalf(at + 2, uint16_t(extra.sources[1]));
            b.PutFloat(at + offsetof(ModelExtraSegment, weight), extra.weight);
            for (uint32_t i = 0; i < 3; ++i)
                b.PutFloat(at + offsetof(ModelExtraSegment, offset) + 4 * i, extra.offset[i]);
        }
        b.Point(model + offsetof(ObjectModel, segments), segments);
        for (uint32_t s = 0; s < uint32_t(desc.segments); ++s) {
            const uint32_t at = segments + s * sizeof(ModelSegment);
            const bool run = s < desc.drawing.segmentRuns.size();
            // A segment without a run gets 0xFFFF in both halves; left at zero they would name
            // vertex 0.
            b.PutHalf(at + offsetof(ModelSegment, firstVertex), uint16_t(run ? desc.drawing.segmentRuns[s][0] : -1));
            b.PutHalf(at + offsetof(ModelSegment, lastVertex), uint16_t(run ? desc.drawing.segmentRuns[s][1] : -1));
        }
        // Records beyond the segment count are dropped, as they would run into the extra segments.
        // A segment without a record keeps its zeros, so its parent is 0 and not the -1 of a
        // default Segment.
        for (size_t s = 0; s < desc.segmentRecords.size() && s < size_t(desc.segments); ++s) {
            const uint32_t at = segments + uint32_t(s) * sizeof(ModelSegment);
            for (uint32_t i = 0; i < 3; ++i)
                b.PutFloat(at + offsetof(ModelSegment, offset) + 4 * i, desc.segmentRecords[s].offset[i]);
            b.PutWord(at + offsetof(ModelSegment, flags), desc.segmentRecords[s].flags);
            b.PutWord(at + offsetof(ModelSegment, parent), uint32_t(desc.segmentRecords[s].parent));
        }
        // One running index per collision group, carried from segment to segment: if segment 0 has
        // two spheres and segment 1 has one, they take spheres 0 and 1, then 2. The indices start
        // again for each model, so all models draw on the same spheres, capsules and points.
        size_t shapeIndex[4] = {0, 0, 0, 0};
        for (size_t s = 0; s < desc.collision.size() && s < size_t(desc.segments); ++s) {
            const uint32_t record = b.Reserve(sizeof(SegmentCollision), 4);
            for (uint32_t g = 0; g < 4; ++g) {
                const uint32_t count = desc.collision[s][g];
                // Each group is a count and a pointer, 8 bytes a pair, so group 2 has its count at
                // 16 and its pointer at 20. A group of no shapes keeps a null pointer.
                b.PutWord(record + 8 * g, count);
                if (!count) continue;
                const uint32_t records = b.Reserve(count * kCollisionRecordSizes[g], 16);
                b.Point(record + 8 * g + 4, records);
                for (uint32_t r = 0; r < count; ++r) {
                    const std::vector<uint8_t> shape = ShapeRecord(desc, boxes, g, shapeIndex[g]++);
                    // An empty answer means the description has run out of shapes; the record
                    // keeps its zeros but is still counted.
                    if (!shape.empty()) memcpy(b.At(records + r * kCollisionRecordSizes[g]), shape.data(), shape.size());
                }
            }
            b.Point(segments + uint32_t(s) * sizeof(ModelSegment) + offsetof(ModelSegment, collision), record);
        }
    }
    if (withMarkers && !desc.mirror.empty()) {
        // One row more than described: no count is stored for this table, so the spare row of
        // zeros closes it. Two described rows take 9 bytes.
        const uint32_t table = b.Reserve(3 * uint32_t(desc.mirror.size() + 1), 1);
        for (size_t k = 0; k < desc.mirror.size(); ++k)
            for (uint32_t i = 0; i < 3; ++i) b.PutByte(table + 3 * uint32_t(k) + i, desc.mirror[k][i]);
        b.Point(model + offsetof(ObjectModel, mirrorTable), table);
    }
    if (withMarkers && !desc.markup.empty()) {
        const uint32_t count = uint32_t(desc.markup.size());
        const uint32_t records = b.Reserve(sizeof(MarkupRecord) * count, 4);
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t at = records + k * sizeof(MarkupRecord);
            b.PutWord(at + offsetof(MarkupRecord, segment), uint32_t(desc.markup[k].segment));
            b.PutWord(at + offsetof(MarkupRecord, flags), desc.markup[k].flags);
            b.PutWord(at + offsetof(MarkupRecord, linkDataId), desc.markup[k].linkDataId);
        }
        // Markup takes one step more than the entries and markers: the model points at a small
        // head, which holds the count and the pointer to the records.
        const uint32_t head = b.Reserve(sizeof(ModelMarkup), 4);
        b.PutWord(head + offsetof(ModelMarkup, count), count);
        b.Point(head + offsetof(ModelMarkup, records), records);
        b.Point(model + offsetof(ObjectModel, markup), head);
    }
    if (withMarkers && !desc.entries.empty()) {
        const uint32_t entries = b.Reserve(sizeof(ModelEntry) * uint32_t(desc.entries.size()), 4);
        for (size_t k = 0; k < desc.entries.size(); ++k) {
            const uint32_t at = entries + uint32_t(k) * sizeof(ModelEntry);
            b.PutHalf(at + offsetof(ModelEntry, id), uint16_t(desc.entries[k].id));
            b.PutFloat(at + offsetof(ModelEntry, value), desc.entries[k].value);
        }
        b.PutWord(model + offsetof(ObjectModel, entryCount), uint32_t(desc.entries.size()));
        b.Point(model + offsetof(ObjectModel, entries), entries);
    }
    if (withMarkers && !desc.markers.empty()) {
        const uint32_t markers = b.Reserve(sizeof(ModelMarker) * uint32_t(desc.markers.size()), 4);
        for (size_t k = 0; k < desc.markers.size(); ++k) {
            const uint32_t at = markers + uint32_t(k) * sizeof(ModelMarker);
            b.PutHalf(at + offsetof(ModelMarker, segment), uint16_t(desc.markers[k].segment));
            for (uint32_t i = 0; i < 3; ++i)
                b.PutFloat(at + offsetof(ModelMarker, point) + 4 * i, desc.markers[k].point[i]);
            // The second point goes into the three floats that begin at spare16, as zeros when the
            // description gives none.
            for (uint32_t i = 0; i < 3; ++i)
                b.PutFloat(at + offsetof(ModelMarker, spare16) + 4 * i, desc.markers[k].second[i]);
            b.PutWord(at + offsetof(ModelMarker, key), desc.markers[k].key);
            b.PutHalf(at + offsetof(ModelMarker, targetBits), desc.markers[k].targetBits);
        }
        b.PutWord(model + offsetof(ObjectModel, markerCount), uint32_t(desc.markers.size()));
        b.Point(model + offsetof(ObjectModel, markers), markers);
    }
}

// Animation-table rows that play nothing.
uint32_t EmptyRows(SectionBuilder& b, int32_t count) {
    // Sets the first ten halves of each row, 20 bytes, to 0xFFFF. Zeros would not do, since 0 can
    // be a valid number where 0xFFFF stands for none. The count must not be negative.
    const uint32_t rows = b.Reserve(sizeof(AnimEntry) * uint32_t(count), 4);
    for (int32_t r = 0; r < count; ++r)
        for (int32_t i = 0; i < 10; ++i) b.PutHalf(rows + uint32_t(r) * sizeof(AnimEntry) + 2 * uint32_t(i), 0xFFFF);
    return rows;
}

// A program: its code, its entry table and its record; answers the record.
uint32_t PutProgram(SectionBuilder& b, const AnimProgramImage& program, ObjectFile* file) {
    const uint32_t words = uint32_t(program.code.size());
    const uint32_t code = b.Reserve(4 * words, 4);
    for (uint32_t w = 0; w < words; ++w) b.PutWord(code + 4 * w, program.code[w]);
    // Kept in the order of desc.programs, so a caller can find a program's code within section 0
    // by its number.
    file->programCode.push_back(code);
    const uint32_t entries = b.Reserve(4 * kAnimProgramEntries, 4);
    // Entries are word indices into the code: entry value 5 points 20 bytes past its start. Every
    // slot gets a pointer, so an index of 0 means the first code word and not a null.
    for (int32_t e = 0; e < kAnimProgramEntries; ++e) b.Point(entries + 4 * uint32_t(e), code + 4 * program.entries[e]);
    const uint32_t record = b.Reserve(sizeof(AnimProgram), 4);
    b.Point(record + offsetof(AnimProgram, entries), entries);
    b.Point(record + offsetof(AnimProgram, code), code);
    b.PutWord(record + offsetof(AnimProgram, codeWords), words);
    return record;
}

// The animation list, table, event lists and programs.
void PutAnimations(SectionBuilder& b, const ObjectDesc& desc, uint32_t data, ObjectFile* file) {
    if (!desc.animations.empty()) {
        // One pair more than there are animations, for the end mark. Ids 7 and 9 give the halves
        // 7, 0xFFFF, 9, 0xFFFF and then the closing 0xFFFF; the last half stays zero.
        const uint32_t list = b.Reserve(sizeof(AnimIdPair) * uint32_t(desc.animations.size() + 1), 4);
        for (size_t n = 0; n < desc.animations.size(); ++n) {
            b.PutHalf(list + 4 * uint32_t(n), uint16_t(desc.animations[n].id));
            b.PutHalf(list + 4 * uint32_t(n) + 2, 0xFFFF);
        }
        b.PutHalf(list + 4 * uint32_t(desc.animations.size()), 0xFFFF);
        b.Point(data + offsetof(ObjectData, animIds), list);
    }
    // Given rows win over animCount, which is looked at only when there are none. Either way the
    // table's offset is also kept in the result.
    if (!desc.animEntries.empty()) {
        const uint32_t rows = b.Reserve(sizeof(AnimEntry) * uint32_t(desc.animEntries.size()), 4);
        memcpy(b.At(rows), desc.animEntries.data(), sizeof(AnimEntry) * desc.animEntries.size());
        file->animTable = rows;
        b.Point(data + offsetof(ObjectData, animTable), rows);
        b.PutWord(data + offsetof(ObjectData, animCount), uint32_t(desc.animEntries.size()));
    } else if (desc.animCount > 0) {
        file->animTable = EmptyRows(b, desc.animCount);
        b.Point(data + offsetof(ObjectData, animTable), file->animTable);
        b.PutWord(data + offsetof(ObjectData, animCount), uint32_t(desc.animCount));
    }
    if (!desc.eventLists.empty()) {
        // A list for every animation number the loader may ask for.
        const size_t count = std::max(desc.eventLists.size(), desc.animations.size());
        const uint32_t table = b.Reserve(4 * uint32_t(count), 4);
        for (size_t n = 0; n < desc.eventLists.size(); ++n) {
            const std::vector<uint8_t>& events = desc.eventLists[n];
            // A number without events keeps a null slot, and so do the slots past the end of
            // eventLists: with 2 lists and 5 animations the table has 5 slots, the last three
            // null.
            if (events.empty()) continue;
            const uint32_t at = b.Reserve(uint32_t(events.size()), 4);
            memcpy(b.At(at), events.data(), events.size());
            b.Point(table + 4 * uint32_t(n), at);
        }
        b.Point(data + offsetof(ObjectData, eventLists), table);
    }
    if (!desc.programs.empty()) {
        const uint32_t table = b.Reserve(4 * uint32_t(desc.programs.size()), 4);
        // Each program is laid out while the table is being filled. The table is reached by
        // offset, so the growth in between does not matter.
        for (size_t p = 0; p < desc.programs.size(); ++p)
            b.Point(table + 4 * uint32_t(p), PutProgram(b, desc.programs[p], file));
        b.Point(data + offsetof(ObjectData, programs), table);
        b.PutWord(data + offsetof(ObjectData, programCount), uint32_t(desc.programs.size()));
    }
}

}  // namespace

// The object record is reserved first and so lies at offset 0. The offsets kept in the result
// count from the start of this section, which ObjectFile::Section() expects to be number 0 in the
// writer.
ObjectFile OBJFILE_Build(const ObjectDesc& desc) {
    ObjectFile file;
    SectionBuilder b;
    const uint32_t data = b.Reserve(sizeof(ObjectData), 16);
    b.PutWord(data + offsetof(ObjectData, flags), desc.flags);
    b.PutWord(data + offsetof(ObjectData, flags2), desc.flags2);
    b.PutWord(data + offsetof(ObjectData, objectId), uint32_t(desc.id));
    b.PutHalf(data + offsetof(ObjectData, modelCount), uint16_t(desc.modelCount));
    b.PutByte(data + offsetof(ObjectData, aiFlags), desc.aiFlags);
    b.PutByte(data + offsetof(ObjectData, shadowByte), desc.shadowByte);
    b.PutByte(data + offsetof(ObjectData, lightSegment), uint8_t(desc.lightSegment));
    b.PutWord(data + offsetof(ObjectData, activeRange), uint32_t(desc.activeRange[0]));
    b.PutWord(data + offsetof(ObjectData, activeRange) + 4, uint32_t(desc.activeRange[1]));
    b.PutFloat(data + offsetof(ObjectData, targetRadius), desc.targetRadius);
    for (uint32_t i = 0; i < 2; ++i) {
        b.PutByte(data + offsetof(ObjectData, detailModels) + i, desc.detailModels[i]);
        b.PutWord(data + offsetof(ObjectData, detailDistances) + 4 * i, uint32_t(desc.detailDistances[i]));
    }
    // Without ownLight the other lighting fields are ignored and the pointer stays null.
    if (desc.lighting.ownLight) {
        const uint32_t lighting = b.Reserve(sizeof(ObjectLighting), 4);
        memcpy(b.At(lighting), &desc.lighting, sizeof desc.lighting);
        b.Point(data + offsetof(ObjectData, lighting), lighting);
    }
    if (!desc.softBodies.empty()) {
        // The extra word is never written and stays null, which ends the list, as no count goes
        // with it.
        const uint32_t list = b.Reserve(4 * uint32_t(desc.softBodies.size() + 1), 4);
        for (size_t i = 0; i < desc.softBodies.size(); ++i)
            b.Point(list + 4 * uint32_t(i), SOFTKIT_Put(b, desc.softBodies[i]));
        b.Point(data + offsetof(ObjectData, softParts), list);
    }

    if (desc.modelCount > 0) {
        const uint32_t table = b.Reserve(4 * uint32_t(desc.modelCount), 4);
        file.models = table;
        b.Point(data + offsetof(ObjectData, models), table);
        for (int32_t m = 0; m < desc.modelCount; ++m) {
            // The slot stays null while modelCount still counts it. If model 0 is the missing one,
            // no model gets markers, markup, entries or a mirror table.
            if (m == desc.missingModel) continue;
            const uint32_t model = b.Reserve(sizeof(ObjectModel), 16);
            b.PutWord(model, desc.modelVersion);
            b.Point(table + 4 * uint32_t(m), model);
            PutModelRecords(b, desc, model, m);
        }
    }
    PutAnimations(b, desc, data, &file);
    if (desc.animListCount > 0) {
        const uint32_t list = b.Reserve(sizeof(ObjectAnimList), 4);
        b.Point(list + offsetof(ObjectAnimList, table), EmptyRows(b, desc.animListCount));
        b.PutWord(list + offsetof(ObjectAnimList, count), uint32_t(desc.animListCount));
        b.Point(data + offsetof(ObjectData, animList), list);
    }
    if (!desc.recordWords.empty() || !desc.filledRecords.empty()) {
        // The records form one run without gaps, so their total is worked out first. Filled
        // records round up to whole words, 5 bytes to 2 words; this sum and the step in the copy
        // loop must round alike, or the end mark would miss its place.
        uint32_t words = 0;
        for (uint8_t w : desc.recordWords) words += w;
        for (const std::vector<uint8_t>& r : desc.filledRecords) words += uint32_t(r.size() + 3) / 4;
        // The 2 bytes on top hold the end mark.
        const uint32_t records = b.Reserve(4 * words + 2, 4);
        file.records = records;
        uint32_t at = records;
        for (uint8_t w : desc.recordWords) {
            // The length in words sits in the top four bits: 3 gives 0x3000, and 15 is the largest
            // that fits. The rest of the record stays zero.
            b.PutHalf(at, uint16_t(w << 12));
            at += 4 * w;
        }
        for (const std::vector<uint8_t>& r : desc.filledRecords) {
            // Copied as given, so the bytes must already hold the record's own header; only the
            // padding to a whole word is added.
            memcpy(b.At(at), r.data(), r.size());
            at += 4 * uint32_t((r.size() + 3) / 4);
        }
        b.PutHalf(at, kObjectRecordListEnd);
        b.Point(data + offsetof(ObjectData, records), records);
    }
    // These callbacks reserve their blocks in this same builder and must answer an offset within
    // it. They have to run before Finish, which copies the section as it stands.
    if (desc.dataBlock) b.Point(data + offsetof(ObjectData, dataBlock), desc.dataBlock(b));
    if (desc.soundInfo) b.Point(data + offsetof(ObjectData, soundInfo), desc.soundInfo(b));
    if (desc.effects) b.Point(data + offsetof(ObjectData, effects), desc.effects(b));
    // Written even when there are no dependencies: the spare half stays zero and ends the list, so
    // the pointer is never null.
    const uint32_t dependencies = b.Reserve(uint32_t(2 * (desc.dependencies.size() + 1)), 2);
    file.dependencies = dependencies;
    for (size_t i = 0; i < desc.dependencies.size(); ++i)
        b.PutHalf(dependencies + uint32_t(2 * i), desc.dependencies[i]);
    b.Point(data + offsetof(ObjectData, dependencies), dependencies);

    // Nothing may be laid out in the builder after this point, since the writer holds its own copy
    // of the section.
    file.sectionSize = b.Size();
    file.writer.AddSection(b.Finish());
    for (const ObjectDesc::Animation& animation : desc.animations) {
        // An animation without a block still has its id in the list but brings no section of its
        // own.
        if (animation.block.empty()) continue;
        ResourceSection section;
        section.type = SECTIONTYPE_ANIMATION;
        section.id = uint32_t(animation.id);
        section.data = animation.block;
        file.writer.AddSection(std::move(section));
    }
    for (const auto& [id, texture] : desc.textures) file.writer.AddSection(TEXKIT_Section(id, texture));
    for (const ResourceSection& section : desc.extraSections) file.writer.AddSection(section);
    return file;
}

// The file is a count word, then all fixed-size rows, then the id lists of the named rows in row
// order. A reader has to walk those lists in turn, as no row stores where its list begins.
std::vector<uint8_t> OBJLIST_Build(const std::vector<ObjectListDesc>& rows) {
    std::vector<uint8_t> out(4 + rows.size() * sizeof(ObjectListRow), 0);
    const uint32_t count = uint32_t(rows.size());
    memcpy(out.data(), &count, 4);
    for (size_t k = 0; k < rows.size(); ++k) {
        const ObjectListDesc& row = rows[k];
        // The address is taken afresh for each row, because the id lists appended below may move
        // the buffer. A name longer than the field is cut, and one that fills it has no closing
        // zero.
        memcpy(out.data() + 4 + k * sizeof(ObjectListRow), row.unitName.c_str(),
               std::min<size_t>(row.unitName.size(), sizeof(ObjectListRow::unitName)));
        // A row without a name has no list at all, not even a count of 0; any ids given for it are
        // left out.
        if (row.unitName.empty()) continue;
        const int16_t n = int16_t(row.ids.size());
        // Low byte first: the single id 0x0102 appends 01 00 for the count and 02 01 for the id.
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(uint16_t(n) >> 8));
        for (uint16_t id : row.ids) {
            out.push_back(uint8_t(id));
            out.push_back(uint8_t(id >> 8));
        }
    }
    return out;
}

// Two entries, 5 "crate" and 8 "door", give the lines "2", "5,crate" and "8,door", each ended by
// CR LF. Names are written as they are, without quoting.
std::string OBJNAMES_Build(const std::vector<std::pair<int32_t, std::string>>& entries) {
    std::string text = std::to_string(entries.size()) + "\r\n";
    for (const auto& [id, name] : entries) text += std::to_string(id) + "," + name + "\r\n";
    return text;
}
