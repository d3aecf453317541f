#include "tools/units/unit_writer.h"

#include <algorithm>
#include <cstring>

#include "tools/units/section_builder.h"

namespace {

void PutPoint(SectionBuilder* b, uint32_t at, const UnitPoint& p, float w = 0.0f) {
    b->PutFloat(at, p.x);
    b->PutFloat(at + 4, p.y);
    b->PutFloat(at + 8, p.z);
    b->PutFloat(at + 12, w);
}

// A distinct, recognisable position for the k-th filler point.
UnitPoint FillerPoint(uint32_t k) {
    const float f = float(k + 1);
    return {f * 10.0f + 0.25f, f * -7.0f + 0.5f, f * 3.0f + 0.75f};
}

class UnitBuilder {
public:
    explicit UnitBuilder(const UnitDesc& desc) : m_desc(desc) {}

    UnitFile Build() {
        UnitFile file;
        const uint32_t level = m_b.Reserve(sizeof(StreamUnitData), 16);
        m_b.PutFloat(level + offsetof(StreamUnitData, height), m_desc.height);
        m_b.PutWord(level + offsetof(StreamUnitData, flags), m_desc.flags);
        m_b.PutWord(level + offsetof(StreamUnitData, version), m_desc.version);
        m_b.PutWord(level + offsetof(StreamUnitData, unitId), uint32_t(m_desc.id));
        m_b.PutFloat(level + offsetof(StreamUnitData, farDistance), 9000.0f);
        m_b.PutFloat(level + offsetof(StreamUnitData, fogFarDistance), 8000.0f);
        m_b.PutFloat(level + offsetof(StreamUnitData, fogNearDistance), 1000.0f);
        Moved(level + uint32_t(offsetof(StreamUnitData, height)), UNITMOVED_HEIGHT);

        file.geometry = BuildGeometry(level, &file);
        BuildDataRecords(level);
        file.intros = BuildIntros(level);
        // Without placed records of its own the geometry lists the unit's
        // intros: they are born from there and move with the unit.
        if (m_desc.placedRecords == 0 && file.intros) {
            m_b.PutWord(file.geometry + offsetof(UnitGeometry, placedCount), uint32_t(m_desc.intros.size()));
            m_b.Point(file.geometry + offsetof(UnitGeometry, placed), file.intros);
            for (size_t i = 0; i < m_desc.intros.size(); ++i)
                Moved(file.intros + uint32_t(i * sizeof(Intro) + offsetof(Intro, position)));
        }
        file.objectIds = BuildObjectIds(level);
        const uint32_t name = m_b.Reserve(uint32_t(m_desc.name.size() + 1), 1);
        memcpy(m_b.At(name), m_desc.name.c_str(), m_desc.name.size() + 1);
        m_b.Point(level + offsetof(StreamUnitData, name), name);
        BuildSignals(level, &file);
        file.settings = BuildSettings(level);
        if (m_desc.eventModule) m_b.Point(level + offsetof(StreamUnitData, eventModule), m_b.Reserve(64, 16));

        file.moved = m_file;
        file.sectionSize = m_b.Size();
        file.writer.AddSection(m_b.Finish());
        return file;
    }

private:
    UnitPoint NextFiller() { return FillerPoint(m_filler++); }

    // count records of size bytes, with their count and address stored at
    // the given places; returns where the array lies (0 for none).
    uint32_t CountedArray(uint32_t countAt, uint32_t pointerAt, uint32_t count, uint32_t size, uint32_t alignment) {
        m_b.PutWord(countAt, count);
        if (!count) return 0;
        const uint32_t array = m_b.Reserve(count * size, alignment);
        m_b.Point(pointerAt, array);
        return array;
    }

    void Moved(uint32_t at, UnitMovedKind kind = UNITMOVED_FLOAT3) { m_file.push_back({at, kind}); }

    // A filler Vector that moves with the unit.
    void MovedVector(uint32_t at, float w = 0.0f) {
        PutPoint(&m_b, at, NextFiller(), w);
        Moved(at);
    }

    uint32_t BoundsOwner() {
        const uint32_t owner = m_b.Reserve(sizeof(UnitBoundsOwner), 16);
        const uint32_t list = m_b.Reserve(sizeof(BoundingList) + 2 * sizeof(BoundingListEntry), 16);
        m_b.PutHalf(list, 2);
        m_b.PutByte(list + offsetof(BoundingList, flags), kBoundingListExtraPoints);
        for (uint32_t e = 0; e < 2; ++e) {
            const uint32_t entry = list + sizeof(BoundingList) + e * sizeof(BoundingListEntry);
            MovedVector(entry + offsetof(BoundingListEntry, point));
            MovedVector(entry + offsetof(BoundingListEntry, extra));
            MovedVector(entry + offsetof(BoundingListEntry, extra) + 16);
        }
        m_b.Point(owner + offsetof(UnitBoundsOwner, bounds), list);
        return owner;
    }

    uint32_t PhysicsLink() {
        const uint32_t link = m_b.Reserve(sizeof(UnitPhysicsLink), 16);
        MovedVector(link + offsetof(UnitPhysicsLink, position));
        return link;
    }

    uint32_t BuildGeometry(uint32_t level, UnitFile* file) {
        const uint32_t g = m_b.Reserve(sizeof(UnitGeometry), 16);
        m_b.Point(level + offsetof(StreamUnitData, geometry), g);

        const uint32_t portals = BuildPortals(g);
        file->portals = portals;

        const uint32_t groupCount = uint32_t(m_desc.groups.size());
        const uint32_t groups = CountedArray(g + offsetof(UnitGeometry, groupCount), g + offsetof(UnitGeometry, groups),
                                             groupCount, sizeof(GeometryGroup), 16);
        file->groups = groups;
        for (uint32_t i = 0; i < groupCount; ++i) {
            const UnitGroupDesc& d = m_desc.groups[i];
            const uint32_t at = groups + i * sizeof(GeometryGroup);
            PutPoint(&m_b, at, d.position);
            Moved(at);
            m_b.PutWord(at + offsetof(GeometryGroup, flags), d.flags);
            m_b.PutWord(at + offsetof(GeometryGroup, id), uint32_t(d.id));
            if (d.physicsLink) m_b.Point(at + offsetof(GeometryGroup, physicsLink), PhysicsLink());
        }
        if (m_desc.hasOrigin) {
            const uint32_t origin = m_b.Reserve(sizeof(UnitOrigin), 16);
            PutPoint(&m_b, origin, m_desc.origin);
            Moved(origin);
            m_b.Point(origin + offsetof(UnitOrigin, physicsLink), PhysicsLink());
            m_b.Point(g + offsetof(UnitGeometry, origin), origin);
        }
        const uint32_t placedCount = uint32_t(m_desc.placedRecords);
        const uint32_t placed =
            CountedArray(g + offsetof(UnitGeometry, placedCount), g + offsetof(UnitGeometry, placed), placedCount,
                         sizeof(UnitPlacedRecord), 16);
        for (uint32_t i = 0; i < placedCount; ++i) {
            const uint32_t at = placed + i * sizeof(UnitPlacedRecord);
            MovedVector(at + offsetof(UnitPlacedRecord, position));
            m_b.Point(at + offsetof(UnitPlacedRecord, owner), BoundsOwner());
        }
        const uint32_t pieceCount = uint32_t(m_desc.pieces);
        const uint32_t pieces = CountedArray(g + offsetof(UnitGeometry, pieceCount), g + offsetof(UnitGeometry, pieces),
                                             pieceCount, sizeof(UnitPiece), 16);
        for (uint32_t i = 0; i < pieceCount; ++i) {
            const uint32_t at = pieces + i * sizeof(UnitPiece);
            MovedVector(at + offsetof(UnitPiece, position), 1.5f);
            MovedVector(at + offsetof(UnitPiece, pivot), -2.5f);
            m_b.Point(at + offsetof(UnitPiece, owner), BoundsOwner());
        }
        const uint32_t pointCount = uint32_t(m_desc.pointRecords);
        const uint32_t points = CountedArray(g + offsetof(UnitGeometry, pointCount), g + offsetof(UnitGeometry, points),
                                             pointCount, sizeof(UnitPointRecord), 16);
        for (uint32_t i = 0; i < pointCount; ++i) MovedVector(points + i * sizeof(UnitPointRecord) + 64);
        return g;
    }

    uint32_t BuildPortals(uint32_t g) {
        const uint32_t count = uint32_t(m_desc.portals.size());
        m_b.PutWord(g + offsetof(UnitGeometry, portalCount), count);
        if (!count) return 0;
        const uint32_t portals = m_b.Reserve(count * sizeof(StreamPortal), 16);
        m_b.Point(g + offsetof(UnitGeometry, portals), portals);
        for (uint32_t i = 0; i < count; ++i) {
            const UnitPortalDesc& d = m_desc.portals[i];
            const uint32_t at = portals + i * sizeof(StreamPortal);
            memcpy(m_b.At(at), d.name.c_str(), std::min<size_t>(d.name.size(), 30));
            m_b.PutHalf(at + offsetof(StreamPortal, remoteSignalId), uint16_t(d.remoteSignalId));
            m_b.PutHalf(at + offsetof(StreamPortal, ownSignalId), uint16_t(d.ownSignalId));
            m_b.PutHalf(at + offsetof(StreamPortal, destUnitId), uint16_t(d.destUnitId));
            m_b.PutFloat(at + offsetof(StreamPortal, blendDistance), d.blendDistance);
            const UnitPoint& p = d.position;
            const UnitPoint max{p.x + d.size.x, p.y + d.size.y, p.z + d.size.z};
            PutPoint(&m_b, at + offsetof(StreamPortal, boxMin), p);
            PutPoint(&m_b, at + offsetof(StreamPortal, boxMax), max);
            const UnitPoint corners[4] = {p, {max.x, max.y, p.z}, max, {p.x, p.y, max.z}};
            for (uint32_t c = 0; c < 4; ++c) PutPoint(&m_b, at + offsetof(StreamPortal, corners) + 16 * c, corners[c]);
            PutPoint(&m_b, at + offsetof(StreamPortal, normal), {1.0f, 0.0f, 0.0f});
            for (uint32_t v = 0; v < 6; ++v) Moved(at + offsetof(StreamPortal, boxMin) + 16 * v);
        }
        return portals;
    }

    void BuildDataRecords(uint32_t level) {
        const uint32_t markupCount = uint32_t(m_desc.markupRecords);
        const uint32_t markup =
            CountedArray(level + offsetof(StreamUnitData, markupCount), level + offsetof(StreamUnitData, markup),
                         markupCount, sizeof(UnitMarkupRecord), 4);
        for (uint32_t i = 0; i < markupCount; ++i) {
            const uint32_t at = markup + i * sizeof(UnitMarkupRecord);
            const UnitPoint p = NextFiller();
            m_b.PutFloat(at + 48, p.x);
            m_b.PutFloat(at + 52, p.y);
            m_b.PutFloat(at + 56, p.z);
            Moved(at + offsetof(UnitMarkupRecord, position));
            const uint32_t line = m_b.Reserve(sizeof(MarkupPolyline) + 2 * 16, 16);
            m_b.PutWord(line, 2);
            MovedVector(line + 16);
            MovedVector(line + 32);
            m_b.Point(at + offsetof(UnitMarkupRecord, polyline), line);
        }
        const uint32_t boxCount = uint32_t(m_desc.boxRecords);
        const uint32_t boxes =
            CountedArray(level + offsetof(StreamUnitData, boxRecordCount), level + offsetof(StreamUnitData, boxRecords),
                         boxCount, sizeof(UnitBoxRecord), 4);
        for (uint32_t i = 0; i < boxCount; ++i) {
            const uint32_t at = boxes + i * sizeof(UnitBoxRecord);
            for (uint32_t c = 0; c < 3; ++c) {
                m_b.PutHalf(at + 2 * c, uint16_t(int16_t(10 * i + c - 5)));
                m_b.PutHalf(at + 16 + 2 * c, uint16_t(int16_t(100 * i + c)));
            }
            Moved(at, UNITMOVED_SHORT3);
            Moved(at + 16, UNITMOVED_SHORT3);
        }
        const uint32_t markerCount = uint32_t(m_desc.soundMarkers);
        const uint32_t markers =
            CountedArray(level + offsetof(StreamUnitData, soundMarkerCount),
                         level + offsetof(StreamUnitData, soundMarkers), markerCount, sizeof(UnitSoundMarker), 4);
        for (uint32_t i = 0; i < markerCount; ++i) {
            const uint32_t at = markers + i * sizeof(UnitSoundMarker);
            const UnitPoint p = NextFiller();
            m_b.PutFloat(at, p.x);
            m_b.PutFloat(at + 4, p.y);
            m_b.PutFloat(at + 8, p.z);
            Moved(at);
        }
    }

    uint32_t BuildIntros(uint32_t level) {
        const uint32_t count = uint32_t(m_desc.intros.size());
        m_b.PutWord(level + offsetof(StreamUnitData, introCount), count);
        if (!count) return 0;
        const uint32_t intros = m_b.Reserve(count * sizeof(Intro), 16);
        m_b.Point(level + offsetof(StreamUnitData, intros), intros);
        for (uint32_t i = 0; i < count; ++i) {
            const UnitIntroDesc& d = m_desc.intros[i];
            const uint32_t at = intros + i * sizeof(Intro);
            PutPoint(&m_b, at + offsetof(Intro, position), d.position);
            PutPoint(&m_b, at + offsetof(Intro, scale), {1.0f, 1.0f, 1.0f});
            m_b.PutHalf(at + offsetof(Intro, objectId), uint16_t(d.objectId));
            m_b.PutWord(at + offsetof(Intro, introId), uint32_t(d.introId));
            m_b.PutWord(at + offsetof(Intro, flags), d.flags);
        }
        return intros;
    }

    uint32_t BuildObjectIds(uint32_t level) {
        const uint32_t ids = m_b.Reserve(uint32_t(2 * (m_desc.objectIds.size() + 1)), 2);
        for (size_t i = 0; i < m_desc.objectIds.size(); ++i) m_b.PutHalf(ids + uint32_t(2 * i), m_desc.objectIds[i]);
        m_b.Point(level + offsetof(StreamUnitData, objectIds), ids);
        return ids;
    }

    void BuildSignals(uint32_t level, UnitFile* file) {
        const uint32_t count = uint32_t(m_desc.signals.size());
        const uint32_t ids = m_b.Reserve(2 * (count + 1), 2);
        m_b.Point(level + offsetof(StreamUnitData, signalIds), ids);
        file->signalIds = ids;
        if (!count) return;
        const uint32_t signals = m_b.Reserve(count * sizeof(StreamSignal), 4);
        m_b.Point(level + offsetof(StreamUnitData, signals), signals);
        file->signals = signals;
        for (uint32_t i = 0; i < count; ++i) {
            const UnitSignalDesc& d = m_desc.signals[i];
            const uint32_t at = signals + i * sizeof(StreamSignal);
            m_b.PutHalf(ids + 2 * i, uint16_t(d.id));
            m_b.PutHalf(at + offsetof(StreamSignal, flags), d.flags);
            m_b.PutByte(at + offsetof(StreamSignal, handOver), d.handOver);
            m_b.PutWord(at + offsetof(StreamSignal, portalIndex), 0xFFFFFFFFu);
            m_b.PutWord(at + offsetof(StreamSignal, soundEnvironment), uint32_t(d.soundEnvironment));
            m_b.PutWord(at + offsetof(StreamSignal, musicVariable), d.musicVariable);
            m_b.PutWord(at + offsetof(StreamSignal, musicValue), d.musicValue);
            m_b.PutWord(at + offsetof(StreamSignal, fireEffectId), uint32_t(d.fireEffectId));
            m_b.PutWord(at + offsetof(StreamSignal, leaveEffectId), uint32_t(d.leaveEffectId));
            if (d.linkedSignal >= 0)
                m_b.Point(at + offsetof(StreamSignal, linkedSignal),
                          signals + uint32_t(d.linkedSignal) * sizeof(StreamSignal));
        }
    }

    uint32_t BuildSettings(uint32_t level) {
        if (!m_desc.settings) return 0;
        const uint32_t settings = m_b.Reserve(sizeof(UnitRenderSettings), 4);
        m_b.Point(level + offsetof(StreamUnitData, settings), settings);
        m_b.PutWord(settings + offsetof(UnitRenderSettings, cameraSettingsId), m_desc.cameraSettingsId);
        m_b.PutWord(settings + offsetof(UnitRenderSettings, cameraSettingsValue), m_desc.cameraSettingsValue);
        const uint32_t count = uint32_t(m_desc.effects.size());
        const uint32_t effects =
            CountedArray(settings + offsetof(UnitRenderSettings, effectCount),
                         settings + offsetof(UnitRenderSettings, effects), count, sizeof(UnitScreenEffect), 4);
        for (uint32_t i = 0; i < count; ++i) {
            m_b.PutWord(effects + i * sizeof(UnitScreenEffect), m_desc.effects[i].effectId);
            m_b.PutFloat(effects + i * sizeof(UnitScreenEffect) + 4, 1.0f);
            m_b.PutByte(effects + i * sizeof(UnitScreenEffect) + 8, m_desc.effects[i].enabled ? 1 : 0);
        }
        return settings;
    }

    const UnitDesc& m_desc;
    SectionBuilder m_b;
    std::vector<UnitMovedField> m_file;
    uint32_t m_filler = 0;
};

}  // namespace

UnitFile UNIT_Build(const UnitDesc& desc) {
    return UnitBuilder(desc).Build();
}
