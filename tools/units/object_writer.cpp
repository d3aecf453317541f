#include "tools/units/object_writer.h"

#include <cstring>

#include "tools/units/section_builder.h"

namespace {

void PutModelRecords(SectionBuilder& b, const ObjectDesc& desc, uint32_t model, bool withMarkers) {
    b.PutWord(model + offsetof(ObjectModel, segmentCount), uint32_t(desc.segments));
    b.PutWord(model + offsetof(ObjectModel, extraSegmentCount), uint32_t(desc.extraSegments));
    if (desc.segments > 0) {
        const uint32_t segments = b.Reserve(sizeof(ModelSegment) * uint32_t(desc.segments), 16);
        b.Point(model + offsetof(ObjectModel, segments), segments);
        for (size_t s = 0; s < desc.collision.size() && s < size_t(desc.segments); ++s) {
            const uint32_t record = b.Reserve(sizeof(SegmentCollision), 4);
            for (uint32_t g = 0; g < 4; ++g) {
                const uint32_t count = desc.collision[s][g];
                b.PutWord(record + 8 * g, count);
                if (count) b.Point(record + 8 * g + 4, b.Reserve(count * kCollisionRecordSizes[g], 16));
            }
            b.Point(segments + uint32_t(s) * sizeof(ModelSegment) + offsetof(ModelSegment, collision), record);
        }
    }
    if (withMarkers && !desc.markers.empty()) {
        const uint32_t markers = b.Reserve(sizeof(ModelMarker) * uint32_t(desc.markers.size()), 4);
        for (size_t k = 0; k < desc.markers.size(); ++k) {
            const uint32_t at = markers + uint32_t(k) * sizeof(ModelMarker);
            b.PutHalf(at + offsetof(ModelMarker, segment), uint16_t(desc.markers[k].segment));
            for (uint32_t i = 0; i < 3; ++i)
                b.PutFloat(at + offsetof(ModelMarker, point) + 4 * i, desc.markers[k].point[i]);
            b.PutWord(at + offsetof(ModelMarker, key), desc.markers[k].key);
        }
        b.PutWord(model + offsetof(ObjectModel, markerCount), uint32_t(desc.markers.size()));
        b.Point(model + offsetof(ObjectModel, markers), markers);
    }
}

}  // namespace

ObjectFile OBJFILE_Build(const ObjectDesc& desc) {
    ObjectFile file;
    SectionBuilder b;
    const uint32_t data = b.Reserve(sizeof(ObjectData), 16);
    b.PutWord(data + offsetof(ObjectData, flags), desc.flags);
    b.PutWord(data + offsetof(ObjectData, flags2), desc.flags2);
    b.PutWord(data + offsetof(ObjectData, objectId), uint32_t(desc.id));
    b.PutHalf(data + offsetof(ObjectData, modelCount), uint16_t(desc.modelCount));
    b.PutByte(data + offsetof(ObjectData, shadowByte), desc.shadowByte);
    b.PutWord(data + offsetof(ObjectData, activeRange), uint32_t(desc.activeRange[0]));
    b.PutWord(data + offsetof(ObjectData, activeRange) + 4, uint32_t(desc.activeRange[1]));
    b.PutFloat(data + offsetof(ObjectData, targetRadius), desc.targetRadius);
    if (desc.softParts > 0) {
        const uint32_t list = b.Reserve(4 * uint32_t(desc.softParts + 1), 4);
        for (int32_t i = 0; i < desc.softParts; ++i) b.Point(list + 4 * uint32_t(i), b.Reserve(16, 16));
        b.Point(data + offsetof(ObjectData, softParts), list);
    }

    if (desc.modelCount > 0) {
        const uint32_t table = b.Reserve(4 * uint32_t(desc.modelCount), 4);
        file.models = table;
        b.Point(data + offsetof(ObjectData, models), table);
        for (int32_t m = 0; m < desc.modelCount; ++m) {
            if (m == desc.missingModel) continue;
            const uint32_t model = b.Reserve(sizeof(ObjectModel), 16);
            b.PutWord(model, desc.modelVersion);
            b.Point(table + 4 * uint32_t(m), model);
            PutModelRecords(b, desc, model, m == 0);
        }
    }
    if (desc.animCount > 0) {
        b.Point(data + offsetof(ObjectData, animTable), b.Reserve(8 * uint32_t(desc.animCount), 4));
        b.PutWord(data + offsetof(ObjectData, animCount), uint32_t(desc.animCount));
    }
    if (desc.animListCount > 0) {
        const uint32_t list = b.Reserve(sizeof(ObjectAnimList), 4);
        b.Point(list + offsetof(ObjectAnimList, table), b.Reserve(8 * uint32_t(desc.animListCount), 4));
        b.PutWord(list + offsetof(ObjectAnimList, count), uint32_t(desc.animListCount));
        b.Point(data + offsetof(ObjectData, animList), list);
    }
    if (!desc.recordWords.empty()) {
        uint32_t words = 0;
        for (uint8_t w : desc.recordWords) words += w;
        const uint32_t records = b.Reserve(4 * words + 2, 4);
        file.records = records;
        uint32_t at = records;
        for (uint8_t w : desc.recordWords) {
            b.PutHalf(at, uint16_t(w << 12));
            at += 4 * w;
        }
        b.PutHalf(at, kObjectRecordListEnd);
        b.Point(data + offsetof(ObjectData, records), records);
    }
    if (desc.dataBlock) b.Point(data + offsetof(ObjectData, dataBlock), desc.dataBlock(b));
    const uint32_t dependencies = b.Reserve(uint32_t(2 * (desc.dependencies.size() + 1)), 2);
    file.dependencies = dependencies;
    for (size_t i = 0; i < desc.dependencies.size(); ++i) b.PutHalf(dependencies + uint32_t(2 * i), desc.dependencies[i]);
    b.Point(data + offsetof(ObjectData, dependencies), dependencies);

    file.sectionSize = b.Size();
    file.writer.AddSection(b.Finish());
    return file;
}

std::vector<uint8_t> OBJLIST_Build(const std::vector<ObjectListDesc>& rows) {
    std::vector<uint8_t> out(4 + rows.size() * sizeof(ObjectListRow), 0);
    const uint32_t count = uint32_t(rows.size());
    memcpy(out.data(), &count, 4);
    for (size_t k = 0; k < rows.size(); ++k) {
        const ObjectListDesc& row = rows[k];
        memcpy(out.data() + 4 + k * sizeof(ObjectListRow), row.unitName.c_str(),
               std::min<size_t>(row.unitName.size(), sizeof(ObjectListRow::unitName)));
        if (row.unitName.empty()) continue;
        const int16_t n = int16_t(row.ids.size());
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(uint16_t(n) >> 8));
        for (uint16_t id : row.ids) {
            out.push_back(uint8_t(id));
            out.push_back(uint8_t(id >> 8));
        }
    }
    return out;
}

std::string OBJNAMES_Build(const std::vector<std::pair<int32_t, std::string>>& entries) {
    std::string text = std::to_string(entries.size()) + "\r\n";
    for (const auto& [id, name] : entries) text += std::to_string(id) + "," + name + "\r\n";
    return text;
}
