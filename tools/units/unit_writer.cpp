/*
 * Builds the main data section of a streamed unit from a plain description and adds the texture
 * and extra sections behind it. One builder object owns the growing section; its steps reserve a
 * record, fill it, point a parent record at it and mostly hand back its offset, so that a caller
 * can find the record again. Fields that move with the unit are noted in a side list. The steps
 * share counters for filler points and cells, and some need offsets from earlier steps, so their
 * order matters.
 */
#include "tools/units/unit_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/light_description.h"
#include "world/scene/unit_cells.h"
#include "tools/units/section_builder.h"
#include "world/markers/marker_format.h"
#include "world/units/texture_words.h"

namespace {

// Writes 16 bytes, with w as the fourth float. Where a field has room for three floats only, the
// code below writes them one by one, since this would overwrite what follows.
void PutPoint(SectionBuilder* b, uint32_t at, const UnitPoint& p, float w = 0.0f) {
    b->PutFloat(at, p.x);
    b->PutFloat(at + 4, p.y);
    b->PutFloat(at + 8, p.z);
    b->PutFloat(at + 12, w);
}

// A distinct, recognisable position for the k-th filler point.
UnitPoint FillerPoint(uint32_t k) {
    // Counts from 1, so that k = 0 gives (10.25, -6.5, 3.75) and k = 1 gives (20.25, -13.5, 6.75).
    // The fractions are exact in binary, so the values can be compared without rounding.
    const float f = float(k + 1);
    return {f * 10.0f + 0.25f, f * -7.0f + 0.5f, f * 3.0f + 0.75f};
}

// Holds the state of one build: the section, the moved fields, the spline set places and the two
// counters. The description is kept by reference and has to outlive the object. Build finishes the
// section and does not reset the counters or lists, so an object serves for one call.
class UnitBuilder {
public:
    explicit UnitBuilder(const UnitDesc& desc) : m_desc(desc) {}

    UnitFile Build() {
        UnitFile file;
        // Reserved before everything else, so no later record lies at offset 0. That is what lets
        // the steps below return 0 for something absent.
        const uint32_t level = m_b.Reserve(sizeof(StreamUnitData), 16);
        m_b.PutFloat(level + offsetof(StreamUnitData, height), m_desc.height);
        m_b.PutWord(level + offsetof(StreamUnitData, flags), m_desc.flags);
        m_b.PutWord(level + offsetof(StreamUnitData, version), m_desc.version);
        m_b.PutWord(level + offsetof(StreamUnitData, unitId), uint32_t(m_desc.id));
        BuildFog(level);
        PutPoint(&m_b, level + offsetof(StreamUnitData, worldOffset), m_desc.worldOffset);
        // The height is a single float, so it is noted with its own kind. The default kind would
        // take the two words behind it for y and z.
        Moved(level + uint32_t(offsetof(StreamUnitData, height)), UNITMOVED_HEIGHT);

        // Comes before the data records because both draw filler points from one counter: swapping
        // the two would give the placed records, the markup and the sound markers other positions.
        file.geometry = BuildGeometry(level, &file);
        file.heightTiles = BuildHeightTiles(level);
        BuildDataRecords(level);
        file.intros = BuildIntros(level);
        // Without placed records of its own the geometry lists the unit's
        // intros: they are born from there and move with the unit.
        if (m_desc.placedRecords == 0 && file.intros) {
            // Replaces the count of 0 that BuildGeometry stored for the empty placed list. Intro
            // positions are noted as moved on this path alone; when the unit has placed records,
            // the intros are written but not noted.
            m_b.PutWord(file.geometry + offsetof(UnitGeometry, placedCount), uint32_t(m_desc.intros.size()));
            m_b.Point(file.geometry + offsetof(UnitGeometry, placed), file.intros);
            for (size_t i = 0; i < m_desc.intros.size(); ++i) {
                Moved(file.intros + uint32_t(i * sizeof(Intro) + offsetof(Intro, position)));
                // BuildIntros stores one place an intro, with or without a spline set, so the same
                // index fits both lists.
                if (m_desc.intros[i].splineSet) MovedTrack(m_introSets[i], *m_desc.intros[i].splineSet);
            }
        }
        file.objectIds = BuildObjectIds(level);
        // The extra byte is for the terminator, which the copy below includes.
        const uint32_t name = m_b.Reserve(uint32_t(m_desc.name.size() + 1), 1);
        memcpy(m_b.At(name), m_desc.name.c_str(), m_desc.name.size() + 1);
        m_b.Point(level + offsetof(StreamUnitData, name), name);
        // Has to run before BuildWaves, because the wave definitions work out signal addresses
        // from the offset this step stores in file.
        BuildSignals(level, &file);
        file.signalMesh = BuildSignalMesh(level);
        file.settings = BuildSettings(level);
        file.markers = BuildMarkers(level);
        file.virtualMarkers = BuildVirtualMarkers(level);
        file.waves = BuildWaves(level, &file);
        file.lighting = BuildLighting(level);
        // The water plane, the screen warp, the navigation mesh and the event module are optional.
        // When one is absent, its pointer in the level record is not touched.
        if (m_desc.waterHeight) {
            const uint32_t water = m_b.Reserve(sizeof(UnitWaterPlane), 4);
            m_b.PutFloat(water + offsetof(UnitWaterPlane, height), *m_desc.waterHeight);
            m_b.Point(level + offsetof(StreamUnitData, waterPlane), water);
        }
        if (m_desc.screenWarp) {
            const uint32_t warp = m_b.Reserve(sizeof(UnitScreenWarp), 4);
            memcpy(m_b.At(warp), &*m_desc.screenWarp, sizeof(UnitScreenWarp));
            m_b.Point(level + offsetof(StreamUnitData, screenWarp), warp);
        }
        if (!m_desc.navMesh.empty()) {
            // Copied byte for byte and placed on an 8-byte boundary; the event module below gets a
            // 16-byte one. Nothing inside either block is changed or noted as moved.
            const uint32_t nav = m_b.Reserve(uint32_t(m_desc.navMesh.size()), 8);
            memcpy(m_b.At(nav), m_desc.navMesh.data(), m_desc.navMesh.size());
            m_b.Point(level + offsetof(StreamUnitData, navMesh), nav);
        }
        if (!m_desc.eventModule.empty()) {
            const uint32_t image = m_b.Reserve(uint32_t(m_desc.eventModule.size()), 16);
            memcpy(m_b.At(image), m_desc.eventModule.data(), m_desc.eventModule.size());
            m_b.Point(level + offsetof(StreamUnitData, eventModule), image);
        }

        file.introSets = m_introSets;
        file.objectSets = m_objectSets;
        file.moved = m_file;
        // Read before Finish turns the builder's content into the section that is handed to the
        // writer.
        file.sectionSize = m_b.Size();
        file.writer.AddSection(m_b.Finish());
        // The unit's own section goes in first, then the textures, then the extra sections in the
        // order of the description.
        for (const auto& [id, texture] : m_desc.textures) file.writer.AddSection(TEXKIT_Section(id, texture));
        for (const ResourceSection& section : m_desc.extraSections) file.writer.AddSection(section);
        return file;
    }

private:
    // Each call uses up a number, so adding or dropping a call shifts the filler points of
    // everything built after it.
    UnitPoint NextFiller() { return FillerPoint(m_filler++); }

    void BuildFog(uint32_t level) {
        const UnitFogDesc& f = m_desc.fog;
        // Both colours are three single bytes, and the water tint is a byte too; the distances
        // that follow are floats, one set for air and one for water.
        for (uint32_t c = 0; c < 3; ++c) {
            m_b.PutByte(level + offsetof(StreamUnitData, fogColor) + c, f.colour[c]);
            m_b.PutByte(level + offsetof(StreamUnitData, waterFogColor) + c, f.waterColour[c]);
        }
        m_b.PutByte(level + offsetof(StreamUnitData, waterTint), uint8_t(f.waterTint));
        m_b.PutFloat(level + offsetof(StreamUnitData, farDistance), f.farDistance);
        m_b.PutFloat(level + offsetof(StreamUnitData, fogFarDistance), f.fogFar);
        m_b.PutFloat(level + offsetof(StreamUnitData, fogNearDistance), f.fogNear);
        m_b.PutFloat(level + offsetof(StreamUnitData, waterFarDistance), f.waterFar);
        m_b.PutFloat(level + offsetof(StreamUnitData, waterFogFarDistance), f.waterFogFar);
        m_b.PutFloat(level + offsetof(StreamUnitData, waterFogNearDistance), f.waterFogNear);
        m_b.PutWord(level + offsetof(StreamUnitData, waterScreenEffect), f.waterScreenEffect);
    }

    uint32_t BuildHeightTiles(uint32_t level) {
        // The table is written when it is asked for or when there are tiles. Asked for without
        // tiles, it is a table whose tile pointers are unset.
        if (!m_desc.heightTable && m_desc.heightTiles.empty()) return 0;
        const uint32_t table = m_b.Reserve(sizeof(UnitHeightTiles), 4);
        m_b.Point(level + offsetof(StreamUnitData, heightTiles), table);
        for (const UnitHeightTileDesc& d : m_desc.heightTiles) {
            const uint32_t tile = m_b.Reserve(sizeof(UnitHeightTile), 2);
            for (uint32_t h = 0; h < kHeightTileCells * kHeightTileCells; ++h) {
                // A short list is continued with its last value: heights of 5 and 8 give the first
                // cell 5 and the rest 8. An empty list gives 0 throughout, which also keeps size()
                // - 1 from wrapping.
                const int16_t value = d.heights.empty() ? 0 : d.heights[std::min<size_t>(h, d.heights.size() - 1)];
                m_b.PutHalf(tile + 2 * h, uint16_t(value));
            }
            // The tile goes into the slot named by its index, not the next free one, so tiles may
            // come in mixed order and leave gaps. The index has to lie within the table.
            m_b.Point(table + 4 * uint32_t(d.index), tile);
        }
        return table;
    }

    // Writes the curve entries and, apart from them, the curves. Both hang from the geometry
    // record, and their offsets go to file.
    void BuildCurves(uint32_t g, UnitFile* file) {
        const uint32_t count = uint32_t(m_desc.curveEntries.size());
        const uint32_t entries =
            CountedArray(g + offsetof(UnitGeometry, curveEntryCount), g + offsetof(UnitGeometry, curveEntries), count,
                         sizeof(LevelCurveEntry), 16);
        file->curveEntries = entries;
        for (uint32_t i = 0; i < count; ++i) {
            const UnitCurveEntryDesc& d = m_desc.curveEntries[i];
            const uint32_t at = entries + i * sizeof(LevelCurveEntry);
            // Three separate floats, because PutPoint would write a fourth one behind the centre.
            m_b.PutFloat(at + offsetof(LevelCurveEntry, centre), d.centre.x);
            m_b.PutFloat(at + offsetof(LevelCurveEntry, centre) + 4, d.centre.y);
            m_b.PutFloat(at + offsetof(LevelCurveEntry, centre) + 8, d.centre.z);
            Moved(at + offsetof(LevelCurveEntry, centre));
            m_b.PutFloat(at + offsetof(LevelCurveEntry, radius), d.radius);
            m_b.PutHalf(at + offsetof(LevelCurveEntry, flags), d.flags);
            m_b.PutByte(at + offsetof(LevelCurveEntry, outputBuffer), d.outputBuffer);
            m_b.PutByte(at + offsetof(LevelCurveEntry, selectedCurve), d.curve);
            m_b.PutFloat(at + offsetof(LevelCurveEntry, phase), d.phase);
            m_b.PutFloat(at + offsetof(LevelCurveEntry, value), d.value);
            m_b.PutFloat(at + offsetof(LevelCurveEntry, targetValue), d.targetValue);
            m_b.PutFloat(at + offsetof(LevelCurveEntry, speed), d.speed);
        }
        // Entries may exist without curves; the curve pointer then stays unset. Entries name their
        // curve by a number and not by a pointer, so nothing here ties the two lists together.
        if (m_desc.curves.empty()) return;
        const uint32_t curves = m_b.Reserve(uint32_t(m_desc.curves.size() * sizeof(LevelCurve)), 4);
        // Curves are copied as whole structs, so the description has to hold them in the section's
        // own layout already.
        memcpy(m_b.At(curves), m_desc.curves.data(), m_desc.curves.size() * sizeof(LevelCurve));
        m_b.Point(g + offsetof(UnitGeometry, curves), curves);
        file->curves = curves;
    }

    // Writes the lights with their descriptions, the meshes, and the cells that belong to no
    // group. It runs after the groups, which matters for the cell numbering.
    void BuildScene(uint32_t g, UnitFile* file) {
        const uint32_t descriptionCount = uint32_t(m_desc.lightDescriptions.size());
        // The descriptions come first, because the lights below need their offset to point at
        // them.
        if (descriptionCount) {
            file->lightDescriptions = m_b.Reserve(descriptionCount * sizeof(LightDescription), 4);
            for (uint32_t i = 0; i < descriptionCount; ++i) {
                const UnitLightDescriptionDesc& d = m_desc.lightDescriptions[i];
                const uint32_t at = file->lightDescriptions + i * sizeof(LightDescription);
                m_b.PutWord(at + offsetof(LightDescription, kind), d.kind);
                m_b.PutWord(at + offsetof(LightDescription, textureId), d.textureId);
                m_b.PutFloat(at + offsetof(LightDescription, intensity), d.intensity);
            }
        }
        const uint32_t lightCount = uint32_t(m_desc.lights.size());
        file->lights = CountedArray(g + offsetof(UnitGeometry, lightCount), g + offsetof(UnitGeometry, lights),
                                    lightCount, sizeof(UnitLight), 16);
        for (uint32_t i = 0; i < lightCount; ++i) {
            const UnitLightDesc& d = m_desc.lights[i];
            const uint32_t at = file->lights + i * sizeof(UnitLight);
            // The light's axis becomes row 2 of its matrix, and its position the translation.
            PutMatrix(at, d.position, &d.axis);
            // The description is an index into the list above, so several lights may share one.
            // When the unit has no descriptions the pointer is left unset and the index is not
            // looked at.
            if (descriptionCount)
                m_b.Point(at + offsetof(UnitLight, description),
                          file->lightDescriptions + uint32_t(d.description) * uint32_t(sizeof(LightDescription)));
            m_b.PutByte(at + offsetof(UnitLight, enabled), d.enabled);
            m_b.PutByte(at + offsetof(UnitLight, castsShadow), d.castsShadow);
            m_b.PutByte(at + offsetof(UnitLight, options), d.options);
            m_b.PutByte(at + offsetof(UnitLight, flags), d.flags);
            m_b.PutFloat(at + offsetof(UnitLight, range), d.range);
            m_b.PutFloat(at + offsetof(UnitLight, intensity), d.intensity);
            m_b.PutFloat(at + offsetof(UnitLight, fade), d.fade);
            m_b.PutFloat(at + offsetof(UnitLight, radius), d.radius);
            m_b.PutFloat(at + offsetof(UnitLight, axisLength), d.axisLength);
            memcpy(m_b.At(at + offsetof(UnitLight, colours)), d.colours, sizeof d.colours);
            // Copies at most one character less than the field holds, so a long name is cut and
            // the last byte is left free for the terminator.
            memcpy(m_b.At(at + offsetof(UnitLight, lightSet)), d.lightSet.c_str(),
                   std::min<size_t>(d.lightSet.size(), sizeof(UnitLight::lightSet) - 1));
        }
        const uint32_t meshCount = uint32_t(m_desc.meshes.size());
        file->meshes = CountedArray(g + offsetof(UnitGeometry, meshCount), g + offsetof(UnitGeometry, meshes),
                                    meshCount, sizeof(UnitMesh), 16);
        for (uint32_t i = 0; i < meshCount; ++i) {
            const UnitMeshDesc& d = m_desc.meshes[i];
            const uint32_t at = file->meshes + i * sizeof(UnitMesh);
            PutMatrix(at, d.position, nullptr);
            // Every mesh gets a model record of its own, which begins with the model offset.
            // Neither the mesh's translation nor this offset is noted as moved.
            const uint32_t model = m_b.Reserve(sizeof(UnitMeshModel), 16);
            PutPoint(&m_b, model, d.modelOffset);
            m_b.Point(at + offsetof(UnitMesh, model), model);
            m_b.PutWord(at + offsetof(UnitMesh, sphereWord), d.sphereWord);
            m_b.PutWord(at + offsetof(UnitMesh, flags), d.flags);
        }
        const uint32_t cellCount = uint32_t(m_desc.extraCells);
        file->extraCells = CountedArray(g + offsetof(UnitGeometry, extraCellCount),
                                        g + offsetof(UnitGeometry, extraCells), cellCount, 4, 4);
        // The array holds 4-byte pointers to cells. The groups have taken their cell descriptions
        // by now, so with two groups that have a cell, the first extra cell gets description 2.
        for (uint32_t i = 0; i < cellCount; ++i) m_b.Point(file->extraCells + 4 * i, CellRecord());
    }

    // An identity matrix with the translation and, when given, row 2.
    void PutMatrix(uint32_t at, const UnitPoint& translation, const UnitPoint* row2) {
        // Row r begins at 16 * r and its diagonal float lies 4 * r further on, so the ones go to
        // bytes 0, 20, 40 and 60.
        for (uint32_t r = 0; r < 4; ++r) m_b.PutFloat(at + 16 * r + 4 * r, 1.0f);
        // Row 2 starts at byte 32. Writing it after the diagonal is needed, since it replaces the
        // 1 at byte 40. The last row then gets the translation with a w of 1.
        if (row2) PutPoint(&m_b, at + 32, *row2);
        PutPoint(&m_b, at + 48, translation, 1.0f);
    }

    // A cell record of the scene (44 bytes): the next of the unit's cell
    // descriptions, or an empty cell.
    uint32_t CellRecord() {
        const uint32_t cell = m_b.Reserve(sizeof(::CellRecord), 16);
        // Counts each record asked for, including those past the end of the list. The descriptions
        // are thus handed out in the order of the calls: first to groups with a cell, then to the
        // extra cells.
        const size_t index = m_cells++;
        if (index >= m_desc.cells.size()) return cell;
        const UnitCellDesc& d = m_desc.cells[index];
        m_b.PutWord(cell + offsetof(::CellRecord, meshCount), uint32_t(d.meshes.size()));
        m_b.PutWord(cell + offsetof(::CellRecord, portalCount), uint32_t(d.portals.size()));
        m_b.PutWord(cell + offsetof(::CellRecord, nodeCount), uint32_t(d.nodes.size()));
        m_b.PutWord(cell + offsetof(::CellRecord, subCellCount), uint32_t(d.subCellCount));
        m_b.PutWord(cell + offsetof(::CellRecord, firstSubCell), uint32_t(d.firstSubCell));
        if (!d.meshes.empty()) {
            const uint32_t entries = m_b.Reserve(uint32_t(d.meshes.size() * sizeof(MeshEntry)), 16);
            m_b.Point(cell + offsetof(::CellRecord, meshes), entries);
            // An entry points at a mesh record of its own and keeps the placement flags beside the
            // pointer, while the nodes, scale and offset go into the record.
            for (size_t m = 0; m < d.meshes.size(); ++m) {
                const UnitCellMeshDesc& mesh = d.meshes[m];
                const uint32_t at = entries + uint32_t(m * sizeof(MeshEntry));
                const uint32_t record = m_b.Reserve(sizeof(UnitCellMesh), 16);
                m_b.Point(at + offsetof(MeshEntry, mesh), record);
                m_b.PutWord(at + offsetof(MeshEntry, placementFlags), mesh.placementFlags);
                m_b.PutWord(record + offsetof(UnitCellMesh, nodeCount), uint32_t(mesh.nodes.size()));
                if (!mesh.nodes.empty()) {
                    const uint32_t nodes = m_b.Reserve(uint32_t(mesh.nodes.size() * sizeof(MeshNode)), 16);
                    for (size_t n = 0; n < mesh.nodes.size(); ++n) {
                        const MeshNode& node = mesh.nodes[n];
                        const uint32_t nat = nodes + uint32_t(n * sizeof(MeshNode));
                        // The box takes the first 12 bytes of a node as 16-bit values: the minimum
                        // in bytes 0 to 5, the maximum in bytes 6 to 11.
                        for (uint32_t c = 0; c < 3; ++c) {
                            m_b.PutHalf(nat + 2 * c, uint16_t(node.minimum[c]));
                            m_b.PutHalf(nat + 6 + 2 * c, uint16_t(node.maximum[c]));
                        }
                        m_b.PutHalf(nat + offsetof(MeshNode, firstChild), node.firstChild);
                        m_b.PutByte(nat + offsetof(MeshNode, childCount), node.childCount);
                        m_b.PutByte(nat + offsetof(MeshNode, flags), node.flags);
                    }
                    m_b.Point(record + offsetof(UnitCellMesh, nodes), nodes);
                }
                // The description says only whether there is a model. The record is reserved and
                // pointed at, but no field of it is written here.
                if (mesh.model) {
                    const uint32_t model = m_b.Reserve(sizeof(UnitMeshModel), 16);
                    m_b.Point(record + offsetof(UnitCellMesh, model), model);
                }
                PutPoint(&m_b, record + offsetof(UnitCellMesh, scale), mesh.scale);
                PutPoint(&m_b, record + offsetof(UnitCellMesh, offset), mesh.offset);
            }
        }
        // The portals of a cell share one point array, so the total is needed before it can be
        // reserved. Portals of 4 and 3 points make an array of 7.
        uint32_t pointCount = 0;
        for (const UnitCellPortalDesc& p : d.portals) pointCount += uint32_t(p.points.size());
        if (!d.portals.empty()) {
            const uint32_t portals = m_b.Reserve(uint32_t(d.portals.size() * sizeof(PortalRecord)), 16);
            // Without a single point no array is reserved, and the cell's point pointer stays
            // unset.
            const uint32_t points = pointCount ? m_b.Reserve(pointCount * sizeof(Vector), 16) : 0;
            m_b.Point(cell + offsetof(::CellRecord, portals), portals);
            if (points) m_b.Point(cell + offsetof(::CellRecord, points), points);
            // Where the current portal's run begins in the shared array. With portals of 4 and 3
            // points the second starts at 4 and fills slots 4 to 6.
            uint32_t first = 0;
            for (size_t i = 0; i < d.portals.size(); ++i) {
                const UnitCellPortalDesc& p = d.portals[i];
                const uint32_t at = portals + uint32_t(i * sizeof(PortalRecord));
                // The plane from the first three points; the bounds over all.
                UnitPoint lo = p.points.empty() ? UnitPoint{} : p.points[0], hi = lo;
                for (size_t k = 0; k < p.points.size(); ++k) {
                    const UnitPoint& v = p.points[k];
                    PutPoint(&m_b, points + (first + uint32_t(k)) * sizeof(Vector), v, 1.0f);
                    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
                    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
                }
                // Fewer than three points do not fix a plane, so the normal and distance are then
                // not written.
                if (p.points.size() >= 3) {
                    const UnitPoint& a = p.points[0];
                    const UnitPoint& b = p.points[1];
                    const UnitPoint& c = p.points[2];
                    const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
                    const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
                    // The cross product of edges a-b and a-c, so the order of the points decides
                    // which way the normal faces. For a = (0, 0, 5), b = (1, 0, 5), c = (0, 1, 5)
                    // it is (0, 0, 1), and the distance below comes out as 5.
                    UnitPoint n{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
                    const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                    // Three points in one line give a zero vector; the test avoids dividing by
                    // zero, and the normal and distance are then written as 0.
                    if (l > 0.0f) n = {n.x / l, n.y / l, n.z / l};
                    PutPoint(&m_b, at + offsetof(PortalRecord, normal), n);
                    m_b.PutFloat(at + offsetof(PortalRecord, distance), n.x * a.x + n.y * a.y + n.z * a.z);
                }
                PutPoint(&m_b, at + offsetof(PortalRecord, boundsMin), lo);
                PutPoint(&m_b, at + offsetof(PortalRecord, boundsMax), hi);
                m_b.PutWord(at + offsetof(PortalRecord, target), p.target);
                m_b.PutWord(at + offsetof(PortalRecord, pointCount), uint32_t(p.points.size()));
                m_b.PutWord(at + offsetof(PortalRecord, firstPoint), first);
                // Moves on only after the record has stored its own start.
                first += uint32_t(p.points.size());
            }
        }
        if (!d.nodes.empty()) {
            const uint32_t nodes = m_b.Reserve(uint32_t(d.nodes.size() * sizeof(PlaneNode)), 16);
            m_b.Point(cell + offsetof(::CellRecord, nodes), nodes);
            for (size_t n = 0; n < d.nodes.size(); ++n) {
                const PlaneNode& node = d.nodes[n];
                const uint32_t at = nodes + uint32_t(n * sizeof(PlaneNode));
                // The normal is the first 12 bytes of the node; the distance and the child and
                // cell numbers go in by their field offsets.
                for (uint32_t c = 0; c < 3; ++c) m_b.PutFloat(at + 4 * c, node.normal[c]);
                m_b.PutFloat(at + offsetof(PlaneNode, distance), node.distance);
                m_b.PutWord(at + offsetof(PlaneNode, frontChild), uint32_t(node.frontChild));
                m_b.PutWord(at + offsetof(PlaneNode, frontCell), uint32_t(node.frontCell));
                m_b.PutWord(at + offsetof(PlaneNode, backChild), uint32_t(node.backChild));
                m_b.PutWord(at + offsetof(PlaneNode, backCell), uint32_t(node.backCell));
            }
        }
        return cell;
    }

    // count records of size bytes, with their count and address stored at
    // the given places; returns where the array lies (0 for none).
    uint32_t CountedArray(uint32_t countAt, uint32_t pointerAt, uint32_t count, uint32_t size, uint32_t alignment) {
        // The count is written before the early return, so an empty list still stores its 0, while
        // the pointer field is not touched.
        m_b.PutWord(countAt, count);
        if (!count) return 0;
        const uint32_t array = m_b.Reserve(count * size, alignment);
        m_b.Point(pointerAt, array);
        return array;
    }

    // Notes where a moving value lies and how it is stored; the default stands for three floats.
    // The section itself is not changed by this.
    void Moved(uint32_t at, UnitMovedKind kind = UNITMOVED_FLOAT3) { m_file.push_back({at, kind}); }

    // A filler Vector that moves with the unit.
    void MovedVector(uint32_t at, float w = 0.0f) {
        // Uses up one filler number for each vector.
        PutPoint(&m_b, at, NextFiller(), w);
        Moved(at);
    }

    // The position track's key values move with the unit, and on Bezier
    // tracks both handles; the times stay.
    void MovedTrack(const KitSplineSetPlace& place, const KitSplineSet& set) {
        // Tracks other than the position are not noted, so a set without a position track adds
        // nothing.
        if (!set.position) return;
        for (size_t k = 0; k < set.position->keys.size(); ++k) {
            // The keys start 16 bytes into the track. The place has to come from writing this same
            // set, because the number of keys is read from the set but their offsets are worked
            // out from the place.
            const uint32_t key = place.position + 16 + uint32_t(k * sizeof(VectorKey));
            Moved(key + offsetof(VectorKey, value));
            if (set.position->flags & kTrackBezier) {
                Moved(key + offsetof(VectorKey, handle1));
                Moved(key + offsetof(VectorKey, handle2));
            }
        }
    }

    // A placed record's set: two filler keys 30 frames apart, each handle a
    // filler point too.
    KitSplineSet FillerSet(bool bezier) {
        // Uses six filler points, three a key, whether or not the track is Bezier. The flag
        // therefore does not shift the filler points that come later.
        KitVectorTrack track;
        track.flags = uint8_t(bezier ? kTrackBezier : 0);
        for (float time : {0.0f, 30.0f}) {
            KitVectorKey key;
            key.time = time;
            for (Vector* v : {&key.value, &key.handle1, &key.handle2}) {
                const UnitPoint p = NextFiller();
                *v = Vector(p.x, p.y, p.z, 0.5f);
            }
            track.keys.push_back(key);
        }
        KitSplineSet set;
        set.position = track;
        return set;
    }

    // A collision mesh owned by the record at owner; its origin moves with
    // the unit.
    uint32_t Mesh(const CollisionMeshDesc& desc, uint32_t owner) {
        // The owner is the offset of a record in this section, such as a geometry group, or
        // kMeshKitNoOwner for a mesh that belongs to none.
        const uint32_t mesh = KIT_WriteCollisionMesh(&m_b, desc, owner);
        Moved(mesh + offsetof(CollisionMesh, origin));
        return mesh;
    }

    // Writes the geometry record and what hangs from it, and stores the offsets in file as it
    // goes. The order inside fixes which filler points and cell descriptions each part receives.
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
            // The position opens the group record, so the record's own offset is also the offset
            // of the moving field.
            PutPoint(&m_b, at, d.position);
            Moved(at);
            m_b.PutWord(at + offsetof(GeometryGroup, flags), d.flags);
            m_b.PutWord(at + offsetof(GeometryGroup, id), uint32_t(d.id));
            m_b.PutWord(at + offsetof(GeometryGroup, key), uint32_t(d.key));
            // Written while the group array is already reserved, so the mesh can name the group's
            // offset as its owner.
            if (d.physicsLink) m_b.Point(at + offsetof(GeometryGroup, physicsLink), Mesh(d.mesh, at));
            PutPoint(&m_b, at + offsetof(GeometryGroup, offset), d.offset);
            // A pointer back from the group to the level record at the head of the section.
            m_b.Point(at + offsetof(GeometryGroup, unitData), level);
            m_b.PutFloat(at + offsetof(GeometryGroup, fadeLevel), d.fadeLevel);
            m_b.PutFloat(at + offsetof(GeometryGroup, fadeSpeed), d.fadeSpeed);
            if (d.cell) m_b.Point(at + offsetof(GeometryGroup, cellObject), CellRecord());
            // Three floats by hand again, because PutPoint would write into whatever follows the
            // camera offset.
            m_b.PutFloat(at + offsetof(GeometryGroup, cameraOffset), d.cameraOffset.x);
            m_b.PutFloat(at + offsetof(GeometryGroup, cameraOffset) + 4, d.cameraOffset.y);
            m_b.PutFloat(at + offsetof(GeometryGroup, cameraOffset) + 8, d.cameraOffset.z);
            if (!d.textureWords.empty())
                m_b.Point(at + offsetof(GeometryGroup, textureList), TEXKIT_PutGroupList(m_b, d.textureWords));
            if (d.terrain) {
                const uint32_t terrain = TERRAINKIT_PutGroup(m_b, *d.terrain);
                // The terrain record begins with its position, as TERRAINKIT_PutGroup lays it out,
                // so its own offset is what gets noted.
                Moved(terrain);
                m_b.Point(at + offsetof(GeometryGroup, terrain), terrain);
            }
        }
        if (m_desc.terrainVertices)
            m_b.Point(g + offsetof(UnitGeometry, terrainVertices), TERRAINKIT_PutVertices(m_b, *m_desc.terrainVertices));
        if (!m_desc.textureGroups.empty())
            m_b.Point(g + offsetof(UnitGeometry, textureGroups), TEXKIT_PutGrouped(m_b, m_desc.textureGroups));
        if (!m_desc.textureRecords.empty()) {
            // The count goes in together with the pointer, so without texture records neither
            // field is written.
            m_b.PutWord(g + offsetof(UnitGeometry, textureRecordCount), uint32_t(m_desc.textureRecords.size()));
            m_b.Point(g + offsetof(UnitGeometry, textureRecords), TEXKIT_PutTerrainRecords(m_b, m_desc.textureRecords));
        }
        // The origin is a record of its own, noted as moved like the groups' positions; without
        // one the pointer stays unset.
        if (m_desc.hasOrigin) {
            const uint32_t origin = m_b.Reserve(sizeof(UnitOrigin), 16);
            PutPoint(&m_b, origin, m_desc.origin);
            Moved(origin);
            m_b.Point(g + offsetof(UnitGeometry, origin), origin);
        }
        const uint32_t placedCount = uint32_t(m_desc.placedRecords);
        // With no placed records this stores a count of 0 and no pointer, which Build may later
        // replace with the intros.
        const uint32_t placed =
            CountedArray(g + offsetof(UnitGeometry, placedCount), g + offsetof(UnitGeometry, placed), placedCount,
                         sizeof(UnitPlacedRecord), 16);
        for (uint32_t i = 0; i < placedCount; ++i) {
            const uint32_t at = placed + i * sizeof(UnitPlacedRecord);
            // A placed record uses seven filler points: this one, and six for its spline set.
            MovedVector(at + offsetof(UnitPlacedRecord, position));
            // The first record alone gets a Bezier track. Its set adds six moved fields, the value
            // and both handles of two keys, while a set of the later records adds two, the key
            // values.
            const KitSplineSet set = FillerSet(i == 0);
            const KitSplineSetPlace place = KIT_PutSplineSet(m_b, set);
            m_b.Point(at + offsetof(UnitPlacedRecord, splineSet), place.set);
            MovedTrack(place, set);
        }
        // The objects, curves and scene records lie behind the placed records. Objects and curves
        // note further moved fields, so this order is also the order of the moved list.
        file->terrainObjects = BuildTerrainObjects(g);
        BuildCurves(g, file);
        BuildScene(g, file);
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
            // At most 30 characters are copied, so a longer name is cut.
            memcpy(m_b.At(at), d.name.c_str(), std::min<size_t>(d.name.size(), 30));
            m_b.PutHalf(at + offsetof(StreamPortal, remoteSignalId), uint16_t(d.remoteSignalId));
            m_b.PutHalf(at + offsetof(StreamPortal, ownSignalId), uint16_t(d.ownSignalId));
            m_b.PutHalf(at + offsetof(StreamPortal, destUnitId), uint16_t(d.destUnitId));
            m_b.PutFloat(at + offsetof(StreamPortal, blendDistance), d.blendDistance);
            const UnitPoint& p = d.position;
            // The box runs from the position to position plus size: (10, 0, 0) with a size of (0,
            // 50, 30) ends at (10, 50, 30).
            const UnitPoint max{p.x + d.size.x, p.y + d.size.y, p.z + d.size.z};
            PutPoint(&m_b, at + offsetof(StreamPortal, boxMin), p);
            PutPoint(&m_b, at + offsetof(StreamPortal, boxMax), max);
            // The corners run round the rectangle that stands on the box's x-y diagonal and
            // reaches over its height in z. For the box from (10, 0, 0) to (10, 50, 30) they are
            // (10, 0, 0), (10, 50, 0), (10, 50, 30) and (10, 0, 30).
            const UnitPoint corners[4] = {p, {max.x, max.y, p.z}, max, {p.x, p.y, max.z}};
            for (uint32_t c = 0; c < 4; ++c) PutPoint(&m_b, at + offsetof(StreamPortal, corners) + 16 * c, corners[c]);
            // The normal is fixed at +x, which fits the corners of a box with no extent in x.
            PutPoint(&m_b, at + offsetof(StreamPortal, normal), {1.0f, 0.0f, 0.0f});
            // Notes six vectors, 16 bytes apart, from boxMin on: as many as the two ends of the
            // box and its four corners. This relies on their lying one behind the other in the
            // record.
            for (uint32_t v = 0; v < 6; ++v) Moved(at + offsetof(StreamPortal, boxMin) + 16 * v);
        }
        return portals;
    }

    // Writes three counted lists of the level record: markup, box records and sound markers. Each
    // can mix in generated values, which makes records easy to tell apart after a move.
    void BuildDataRecords(uint32_t level) {
        const uint32_t filledCount = uint32_t(m_desc.markupRecords);
        // The generated records take the first slots and the described ones follow: with 2
        // generated and 3 described records, the first described one lands in slot 2.
        const uint32_t markupCount = filledCount + uint32_t(m_desc.markup.size());
        const uint32_t markup =
            CountedArray(level + offsetof(StreamUnitData, markupCount), level + offsetof(StreamUnitData, markup),
                         markupCount, sizeof(MarkupRecord), 4);
        for (uint32_t i = filledCount; i < markupCount; ++i) {
            const UnitMarkupDesc& d = m_desc.markup[i - filledCount];
            const uint32_t at = markup + i * sizeof(MarkupRecord);
            // The segment is stored as all ones, whatever the description holds.
            m_b.PutWord(at + offsetof(MarkupRecord, segment), uint32_t(-1));
            m_b.PutWord(at + offsetof(MarkupRecord, flags), d.flags);
            m_b.PutWord(at + offsetof(MarkupRecord, linkDataId), d.linkDataId);
            m_b.PutHalf(at + offsetof(MarkupRecord, ownerIntroId), uint16_t(d.ownerIntroId));
            m_b.PutHalf(at + offsetof(MarkupRecord, markupId), uint16_t(d.markupId));
            PutPoint(&m_b, at + offsetof(MarkupRecord, position), d.position);
            // The position and the points of the line are noted as moved. The six box values below
            // are written but not noted.
            Moved(at + offsetof(MarkupRecord, position));
            for (uint32_t c = 0; c < 6; ++c)
                m_b.PutHalf(at + offsetof(MarkupRecord, boxOffsets) + 2 * c, uint16_t(d.box[c]));
            // Without points there is no line, and the record's line pointer stays unset.
            if (d.points.empty()) continue;
            // A 16-byte head that holds the count, then 16 bytes a point: three points take 64
            // bytes.
            const uint32_t line = m_b.Reserve(16 + 16 * uint32_t(d.points.size()), 16);
            m_b.PutWord(line, uint32_t(d.points.size()));
            for (size_t k = 0; k < d.points.size(); ++k) {
                PutPoint(&m_b, line + 16 + 16 * uint32_t(k), d.points[k]);
                Moved(line + 16 + 16 * uint32_t(k));
            }
            m_b.Point(at + offsetof(MarkupRecord, polyline), line);
        }
        for (uint32_t i = 0; i < filledCount; ++i) {
            const uint32_t at = markup + i * sizeof(MarkupRecord);
            const UnitPoint p = NextFiller();
            // These fixed offsets have to agree with the position field of MarkupRecord, which is
            // noted as moved just below.
            m_b.PutFloat(at + 48, p.x);
            m_b.PutFloat(at + 52, p.y);
            m_b.PutFloat(at + 56, p.z);
            Moved(at + offsetof(MarkupRecord, position));
            // A line of two points, both filler, so a generated markup record uses three filler
            // numbers in all.
            const uint32_t line = m_b.Reserve(sizeof(MarkupPolyline) + 2 * 16, 16);
            m_b.PutWord(line, 2);
            MovedVector(line + 16);
            MovedVector(line + 32);
            m_b.Point(at + offsetof(MarkupRecord, polyline), line);
        }
        const uint32_t boxCount = uint32_t(m_desc.boxRecords);
        const uint32_t boxes =
            CountedArray(level + offsetof(StreamUnitData, boxRecordCount), level + offsetof(StreamUnitData, boxRecords),
                         boxCount, sizeof(UnitBoxRecord), 4);
        for (uint32_t i = 0; i < boxCount; ++i) {
            const uint32_t at = boxes + i * sizeof(UnitBoxRecord);
            for (uint32_t c = 0; c < 3; ++c) {
                // Values made from the indices: record 1 holds 5, 6, 7 at its start and 100, 101,
                // 102 at byte 16. For record 0 the unsigned subtraction wraps, and the cast to
                // int16_t brings back -5, -4 and -3.
                m_b.PutHalf(at + 2 * c, uint16_t(int16_t(10 * i + c - 5)));
                m_b.PutHalf(at + 16 + 2 * c, uint16_t(int16_t(100 * i + c)));
            }
            // The two corners are triples of 16-bit integers, so they need their own kind; the
            // default would treat them as floats.
            Moved(at, UNITMOVED_SHORT3);
            Moved(at + 16, UNITMOVED_SHORT3);
        }
        // The larger of the two numbers counts: 5 markers asked for with 2 described ones give 5,
        // and the last three are filler.
        const uint32_t markerCount = uint32_t(std::max<size_t>(size_t(m_desc.soundMarkers), m_desc.soundMarkerRecords.size()));
        const uint32_t markers =
            CountedArray(level + offsetof(StreamUnitData, soundMarkerCount),
                         level + offsetof(StreamUnitData, soundMarkers), markerCount, sizeof(UnitSoundMarker), 4);
        for (uint32_t i = 0; i < markerCount; ++i) {
            const uint32_t at = markers + i * sizeof(UnitSoundMarker);
            // A filler number is used up even when a described marker replaces it below, so the
            // number used here depends on the marker count and not on how many are described.
            UnitPoint p = NextFiller();
            if (i < m_desc.soundMarkerRecords.size()) {
                const KitSoundMarker& marker = m_desc.soundMarkerRecords[i];
                p = UnitPoint{marker.position[0], marker.position[1], marker.position[2]};
                SOUNDKIT_PutMarker(m_b, at, marker);
            }
            // The position opens the marker record and is written last, for filler and described
            // markers alike.
            m_b.PutFloat(at, p.x);
            m_b.PutFloat(at + 4, p.y);
            m_b.PutFloat(at + 8, p.z);
            Moved(at);
        }
    }

    // Writes the objects with their optional source, model and spline set. It notes the moving
    // fields and keeps one spline set place for each object.
    uint32_t BuildTerrainObjects(uint32_t g) {
        const uint32_t count = uint32_t(m_desc.terrainObjects.size());
        const uint32_t objects = CountedArray(g + offsetof(UnitGeometry, objectCount),
                                              g + offsetof(UnitGeometry, objects), count, sizeof(TerrainObject), 16);
        for (uint32_t i = 0; i < count; ++i) {
            const UnitTerrainObjectDesc& d = m_desc.terrainObjects[i];
            const uint32_t at = objects + i * sizeof(TerrainObject);
            // Both matrices start out as the same base matrix.
            memcpy(m_b.At(at + offsetof(TerrainObject, base)), &d.base, sizeof(Matrix));
            memcpy(m_b.At(at + offsetof(TerrainObject, world)), &d.base, sizeof(Matrix));
            // The translation row lies at byte 48 of a matrix. Both copies are noted, so that they
            // still agree after a move.
            Moved(at + offsetof(TerrainObject, base) + 48);
            Moved(at + offsetof(TerrainObject, world) + 48);
            if (d.source) {
                const uint32_t source = m_b.Reserve(sizeof(TerrainObjectSource), 16);
                // The pivot is written with a w of 1 and is not noted as moved, unlike the
                // object's translation.
                PutPoint(&m_b, source + offsetof(TerrainObjectSource, pivot), d.pivot, 1.0f);
                m_b.Point(at + offsetof(TerrainObject, source), source);
            }
            m_b.PutWord(at + offsetof(TerrainObject, flags), d.flags);
            m_b.PutFloat(at + offsetof(TerrainObject, radiusFactor), d.radiusFactor);
            m_b.PutHalf(at + offsetof(TerrainObject, id), d.id);
            m_b.PutHalf(at + offsetof(TerrainObject, targetFrame), uint16_t(d.targetFrame));
            m_b.PutHalf(at + offsetof(TerrainObject, rangeStart), uint16_t(d.rangeStart));
            m_b.PutHalf(at + offsetof(TerrainObject, rangeEnd), uint16_t(d.rangeEnd));
            // The draw flags and the sphere are written together with the model; without one these
            // fields are left as reserved.
            if (d.model) {
                m_b.PutByte(at + offsetof(TerrainObject, drawFlags), d.drawFlags);
                memcpy(m_b.At(at + offsetof(TerrainObject, sphere)), d.sphere, sizeof d.sphere);
                m_b.Point(at + offsetof(TerrainObject, model), TERRAINKIT_PutInstanceModel(m_b, *d.model));
            }
            KitSplineSetPlace place;
            if (d.splineSet) {
                place = KIT_PutSplineSet(m_b, *d.splineSet);
                m_b.Point(at + offsetof(TerrainObject, splineSet), place.set);
                MovedTrack(place, *d.splineSet);
            }
            // Pushed for an object without a spline set as well, with a default place, so that
            // entry i belongs to object i.
            m_objectSets.push_back(place);
        }
        return count ? objects : 0;
    }

    // Writes the intros with their optional spline sets and data blocks. Moving fields are not
    // noted here, since Build decides that afterwards.
    uint32_t BuildIntros(uint32_t level) {
        const uint32_t count = uint32_t(m_desc.intros.size());
        m_b.PutWord(level + offsetof(StreamUnitData, introCount), count);
        if (!count) return 0;
        const uint32_t intros = m_b.Reserve(count * sizeof(Intro), 16);
        m_b.Point(level + offsetof(StreamUnitData, intros), intros);
        for (uint32_t i = 0; i < count; ++i) {
            const UnitIntroDesc& d = m_desc.intros[i];
            const uint32_t at = intros + i * sizeof(Intro);
            PutPoint(&m_b, at + offsetof(Intro, rotation), d.rotation);
            PutPoint(&m_b, at + offsetof(Intro, position), d.position);
            // The scale is not part of the description and is set to one on each axis.
            PutPoint(&m_b, at + offsetof(Intro, scale), {1.0f, 1.0f, 1.0f});
            m_b.PutHalf(at + offsetof(Intro, objectId), uint16_t(d.objectId));
            m_b.PutWord(at + offsetof(Intro, introId), uint32_t(d.introId));
            m_b.PutWord(at + offsetof(Intro, flags), d.flags);
            KitSplineSetPlace place;
            if (d.splineSet) {
                place = KIT_PutSplineSet(m_b, *d.splineSet);
                m_b.Point(at + offsetof(Intro, splineSet), place.set);
            }
            // Stored before the test below can skip to the next intro, because Build looks the
            // places up by intro number.
            m_introSets.push_back(place);
            // The data list may be shorter than the list of intros, and an empty block counts as
            // none.
            if (i >= m_desc.introData.size() || m_desc.introData[i].empty()) continue;
            const std::vector<uint8_t>& data = m_desc.introData[i];
            const uint32_t block = m_b.Reserve(uint32_t(data.size()), 4);
            memcpy(m_b.At(block), data.data(), data.size());
            // A link is a pair of offsets within the block: 8 and 32 make the word at byte 8 point
            // at byte 32 of the same block. This has to follow the copy, which would overwrite the
            // pointer.
            if (i < m_desc.introDataLinks.size())
                for (const auto& [word, target] : m_desc.introDataLinks[i]) m_b.Point(block + word, block + target);
            m_b.Point(at + offsetof(Intro, data), block);
        }
        return intros;
    }

    uint32_t BuildObjectIds(uint32_t level) {
        // One half-word more than there are ids is reserved and not written here. So even an empty
        // list has an array that the level record can point at.
        const uint32_t ids = m_b.Reserve(uint32_t(2 * (m_desc.objectIds.size() + 1)), 2);
        for (size_t i = 0; i < m_desc.objectIds.size(); ++i) m_b.PutHalf(ids + uint32_t(2 * i), m_desc.objectIds[i]);
        m_b.Point(level + offsetof(StreamUnitData, objectIds), ids);
        return ids;
    }

    void BuildSignals(uint32_t level, UnitFile* file) {
        const uint32_t count = uint32_t(m_desc.signals.size());
        // The id list is there even without signals, with one spare half-word at its end, whereas
        // the signal records are reserved only when there are some.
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
            // The ids stand in a list apart from the records but in the same order, so id i
            // belongs to record i.
            m_b.PutHalf(ids + 2 * i, uint16_t(d.id));
            m_b.PutHalf(at + offsetof(StreamSignal, flags), d.flags);
            m_b.PutByte(at + offsetof(StreamSignal, handOver), d.handOver);
            // Stored as all ones, as the description gives no portal index.
            m_b.PutWord(at + offsetof(StreamSignal, portalIndex), 0xFFFFFFFFu);
            m_b.PutWord(at + offsetof(StreamSignal, soundEnvironment), uint32_t(d.soundEnvironment));
            m_b.PutWord(at + offsetof(StreamSignal, musicVariable), d.musicVariable);
            m_b.PutWord(at + offsetof(StreamSignal, musicValue), d.musicValue);
            m_b.PutWord(at + offsetof(StreamSignal, fireEffectId), uint32_t(d.fireEffectId));
            m_b.PutWord(at + offsetof(StreamSignal, leaveEffectId), uint32_t(d.leaveEffectId));
            m_b.PutWord(at + offsetof(StreamSignal, cameraSettingsIds), d.cameraSettingsId);
            memcpy(m_b.At(at + offsetof(StreamSignal, defaultCamera)), &d.camera, sizeof d.camera);
            // A negative number means no link. Others count into this same array, and a link may
            // name a later signal, since the whole array is reserved already.
            if (d.linkedSignal >= 0)
                m_b.Point(at + offsetof(StreamSignal, linkedSignal),
                          signals + uint32_t(d.linkedSignal) * sizeof(StreamSignal));
        }
    }

    uint32_t BuildSignalMesh(uint32_t level) {
        const std::vector<UnitSignalTriangleDesc>& triangles = m_desc.signalTriangles;
        // Without triangles no mesh is written, and the level record's pointer stays unset.
        if (triangles.empty()) return 0;
        CollisionMeshDesc desc;
        desc.packed = m_desc.packedSignalMesh;
        auto point = [](const UnitPoint& p) { return MeshKitPoint{p.x, p.y, p.z}; };
        // Each triangle becomes one face. A negative signal number turns into kSignalFaceNone, and
        // any other is stored in the face as it is.
        for (const UnitSignalTriangleDesc& d : triangles)
            desc.faces.push_back(MeshKitFace{point(d.a), point(d.b), point(d.c), d.surface, 0,
                                             d.signal < 0 ? kSignalFaceNone : uint16_t(d.signal)});
        // No record owns this mesh, but its origin is noted as moved like that of the groups'
        // meshes.
        const uint32_t mesh = Mesh(desc, kMeshKitNoOwner);
        m_b.Point(level + offsetof(StreamUnitData, signalMesh), mesh);
        return mesh;
    }

    // Whether a light's sphere reaches into grid cell (cx, cy).
    static bool Touches(const UnitSceneLight& light, int32_t cx, int32_t cy) {
        // The low corner of the cell; cell 0 begins at minus kLightGridHalfExtent on both axes.
        const float left = float(cx * kLightGridCellSize - kLightGridHalfExtent);
        const float top = float(cy * kLightGridCellSize - kLightGridHalfExtent);
        // Clamping gives the point of the cell nearest to the light. If a cell ran from 0 to 10 on
        // both axes, a light at (13, 14) would be nearest to (10, 10), at a squared distance of 9
        // + 16 = 25: radius 5 touches, radius 4 does not. A light inside the cell has distance 0.
        // Height plays no part.
        const float nx = std::clamp(light.position[0], left, left + kLightGridCellSize);
        const float ny = std::clamp(light.position[1], top, top + kLightGridCellSize);
        const float dx = light.position[0] - nx, dy = light.position[1] - ny;
        return dx * dx + dy * dy <= light.radius * light.radius;
    }

    // Gives each cell that a light reaches a list of its own, and leaves the pointers of the other
    // cells unset. A large light appears in the lists of several cells.
    uint32_t BuildLightGrid(const UnitLightingDesc& desc) {
        const uint32_t grid = m_b.Reserve(sizeof(UnitLightGrid), 4);
        for (int32_t cy = 0; cy < kLightGridCells; ++cy) {
            for (int32_t cx = 0; cx < kLightGridCells; ++cx) {
                std::vector<uint16_t> entries;
                for (size_t i = 0; i < desc.lights.size(); ++i) {
                    const uint16_t bits = i < desc.gridBits.size() ? desc.gridBits[i] : 0;
                    // The entry is the light's index with its extra bits laid over it: light 3
                    // with bits 0x4000 gives 0x4003. The bits therefore must not overlap any index
                    // in use. A light without bits of its own gets 0.
                    if (Touches(desc.lights[i], cx, cy)) entries.push_back(uint16_t(i | bits));
                }
                // Tested before the end mark is added, since afterwards no list would count as
                // empty.
                if (entries.empty()) continue;
                entries.push_back(kLightGridEnd);
                const uint32_t list = m_b.Reserve(uint32_t(2 * entries.size()), 2);
                for (size_t e = 0; e < entries.size(); ++e) m_b.PutHalf(list + uint32_t(2 * e), entries[e]);
                // The cells lie row by row, with cx running fastest, so cell (2, 1) is slot
                // kLightGridCells + 2.
                m_b.Point(grid + 4 * uint32_t(cy * kLightGridCells + cx), list);
            }
        }
        return grid;
    }

    uint32_t BuildLighting(uint32_t level) {
        // Without lighting the function returns 0, and the level record's pointer is not written.
        if (!m_desc.lighting) return 0;
        const UnitLightingDesc& desc = *m_desc.lighting;
        const uint32_t lighting = m_b.Reserve(sizeof(UnitLighting), 4);
        m_b.Point(level + offsetof(StreamUnitData, lighting), lighting);
        memcpy(m_b.At(lighting + offsetof(UnitLighting, ambient)), desc.ambient, sizeof desc.ambient);
        memcpy(m_b.At(lighting + offsetof(UnitLighting, colourScale)), desc.colourScale, sizeof desc.colourScale);
        const uint32_t lights =
            CountedArray(lighting + offsetof(UnitLighting, lightCount), lighting + offsetof(UnitLighting, lights),
                         uint32_t(desc.lights.size()), sizeof(UnitSceneLight), 4);
        // The array offset is 0 for an empty list, and there is nothing to copy then.
        if (lights) memcpy(m_b.At(lights), desc.lights.data(), desc.lights.size() * sizeof(UnitSceneLight));
        // The grid names lights by their position in the description, which is also their order in
        // the array copied above. Sorting one without the other would break the lists.
        if (desc.grid) m_b.Point(lighting + offsetof(UnitLighting, grid), BuildLightGrid(desc));
        // The light set is a record of its own, with two values and a counted list of lights. It
        // is there when asked for, even if its list is empty.
        if (desc.hasLightSet) {
            const uint32_t set = m_b.Reserve(sizeof(GlobalLightSet), 4);
            m_b.PutFloat(set + offsetof(GlobalLightSet, values), desc.lightSetValues[0]);
            m_b.PutFloat(set + offsetof(GlobalLightSet, values) + 4, desc.lightSetValues[1]);
            const uint32_t setLights =
                CountedArray(set + offsetof(GlobalLightSet, count), set + offsetof(GlobalLightSet, lights),
                             uint32_t(desc.lightSet.size()), sizeof(GlobalLight), 4);
            if (setLights) memcpy(m_b.At(setLights), desc.lightSet.data(), desc.lightSet.size() * sizeof(GlobalLight));
            m_b.Point(lighting + offsetof(UnitLighting, lightSet), set);
        }
        return lighting;
    }

    uint32_t BuildSettings(uint32_t level) {
        // Any one of the three inputs calls for the record. Once it exists, the fields below are
        // filled from the description whichever input asked for it.
        if (!m_desc.settings && m_desc.difficultyDefaults.empty() && m_desc.cineBlocks.empty()) return 0;
        const uint32_t settings = m_b.Reserve(sizeof(UnitRenderSettings), 4);
        if (!m_desc.difficultyDefaults.empty()) {
            const uint32_t count = uint32_t(m_desc.difficultyDefaults.size());
            // The count and the pointer of this list are placed by constants and not by named
            // fields of the record.
            const uint32_t list = CountedArray(settings + kSettingsDifficultyCount, settings + kSettingsDifficultyList,
                                               count, sizeof(UnitDifficultyDefault), 4);
            memcpy(m_b.At(list), m_desc.difficultyDefaults.data(), count * sizeof(UnitDifficultyDefault));
        }
        m_b.Point(level + offsetof(StreamUnitData, settings), settings);
        m_b.PutWord(settings + offsetof(UnitRenderSettings, cameraSettingsId), m_desc.cameraSettingsId);
        m_b.PutWord(settings + offsetof(UnitRenderSettings, cameraSettingsValue), m_desc.cameraSettingsValue);
        m_b.PutWord(settings + offsetof(UnitRenderSettings, cameraSecondId), m_desc.cameraSecondId);
        m_b.PutWord(settings + offsetof(UnitRenderSettings, cameraThirdId), m_desc.cameraThirdId);
        const uint32_t count = uint32_t(m_desc.effects.size());
        const uint32_t effects =
            CountedArray(settings + offsetof(UnitRenderSettings, effectCount),
                         settings + offsetof(UnitRenderSettings, effects), count, sizeof(UnitScreenEffect), 4);
        for (uint32_t i = 0; i < count; ++i) {
            // An effect is the id at byte 0, the weight at byte 4 and the enabled byte at 8.
            m_b.PutWord(effects + i * sizeof(UnitScreenEffect), m_desc.effects[i].effectId);
            m_b.PutFloat(effects + i * sizeof(UnitScreenEffect) + 4, m_desc.effects[i].weight);
            m_b.PutByte(effects + i * sizeof(UnitScreenEffect) + 8, m_desc.effects[i].enabled ? 1 : 0);
        }
        // The waves lie in a fixed array inside the record, so a longer list is cut at
        // kWaveEntryCount. A shorter one leaves the remaining entries as reserved.
        const size_t waves = std::min<size_t>(m_desc.renderWaves.size(), kWaveEntryCount);
        if (waves)
            memcpy(m_b.At(settings + offsetof(UnitRenderSettings, waves)), m_desc.renderWaves.data(),
                   waves * sizeof(UnitWaveEntry));
        m_b.PutFloat(settings + offsetof(UnitRenderSettings, ambientGrey), m_desc.ambientGrey);
        m_b.PutFloat(settings + offsetof(UnitRenderSettings, ambientScale), m_desc.ambientScale);
        m_b.PutByte(settings + offsetof(UnitRenderSettings, fogOverride), m_desc.fogOverride ? 1 : 0);
        // The ambient colour and the fog override colour are three single bytes each.
        for (uint32_t c = 0; c < 3; ++c) {
            m_b.PutByte(settings + offsetof(UnitRenderSettings, ambientColour) + c, m_desc.ambientColour[c]);
            m_b.PutByte(settings + offsetof(UnitRenderSettings, overrideFogColour) + c, m_desc.overrideFogColour[c]);
        }
        m_b.PutFloat(settings + offsetof(UnitRenderSettings, overrideFogNear), m_desc.overrideFogNear);
        m_b.PutFloat(settings + offsetof(UnitRenderSettings, overrideFogFar), m_desc.overrideFogFar);
        m_b.PutByte(settings + offsetof(UnitRenderSettings, projectorAllowed), m_desc.projectorAllowed);
        m_b.PutByte(settings + offsetof(UnitRenderSettings, projectorValue), m_desc.projectorValue);
        BuildCineBlocks(settings);
        return settings;
    }

    // The cinematic blocks, each on a 4-byte boundary, and the list of their
    // addresses the settings record points at.
    void BuildCineBlocks(uint32_t settings) {
        const uint32_t count = uint32_t(m_desc.cineBlocks.size());
        if (!count) return;
        // The list has one pointer a block and is reserved with its full length before the blocks
        // themselves.
        const uint32_t list = CountedArray(settings + offsetof(UnitRenderSettings, cineBlockCount),
                                           settings + offsetof(UnitRenderSettings, cineBlocks), count, 4, 4);
        // An empty block keeps its slot, so the blocks behind it do not change their number: with
        // the second of three empty, slots 0 and 2 are set and slot 1 is not.
        for (uint32_t i = 0; i < count; ++i) {
            const std::vector<uint8_t>& bytes = m_desc.cineBlocks[i];
            if (bytes.empty()) continue;  // a null entry
            const uint32_t block = m_b.Reserve(uint32_t(bytes.size()), 4);
            memcpy(m_b.At(block), bytes.data(), bytes.size());
            m_b.Point(list + 4 * i, block);
        }
    }

    // A table's head and padded ids at offset 228, 224 or 200 of the level
    // record; answers its offset, with the body reserved right behind.
    uint32_t TableHead(uint32_t pointerAt, const std::vector<uint16_t>& ids, uint32_t bodySize) {
        // The padding belongs to the layout only: the count word below holds the true number of
        // ids. BodyOf repeats this sum, so the two have to change together.
        const uint32_t padded = MARKER_PaddedIdCount(uint32_t(ids.size()));
        // Count word, padded ids and body are one block. The body is not filled here; the caller
        // writes it through BodyOf.
        const uint32_t table = m_b.Reserve(4 + 2 * padded + bodySize, 4);
        m_b.PutWord(table, uint32_t(ids.size()));
        for (size_t i = 0; i < ids.size(); ++i) m_b.PutHalf(table + 4 + uint32_t(2 * i), ids[i]);
        m_b.Point(pointerAt, table);
        return table;
    }

    // Skips the count word and the padded ids, and needs the same id count that TableHead was
    // given. If three ids are padded to four, the body starts 4 + 8 = 12 bytes behind the table.
    static uint32_t BodyOf(uint32_t table, size_t count) {
        return table + 4 + 2 * MARKER_PaddedIdCount(uint32_t(count));
    }

    uint32_t BuildMarkers(uint32_t level) {
        const std::vector<UnitMarkerDesc>& markers = m_desc.markers;
        if (markers.empty()) return 0;
        // The ids stand together in the table's head and the records in its body, in the same
        // order, so id i belongs to record i.
        std::vector<uint16_t> ids;
        for (const UnitMarkerDesc& m : markers) ids.push_back(m.id);
        const uint32_t table =
            TableHead(level + offsetof(StreamUnitData, markers), ids, uint32_t(markers.size() * sizeof(UnitMarker)));
        for (size_t i = 0; i < markers.size(); ++i) {
            const UnitMarkerDesc& d = markers[i];
            // Filled as a zeroed local record and copied whole, so a field that is not set here is
            // written as zero.
            UnitMarker m{};
            m.position[0] = d.position.x, m.position[1] = d.position.y, m.position[2] = d.position.z;
            m.rotation[0] = d.rotation.x, m.rotation[1] = d.rotation.y, m.rotation[2] = d.rotation.z;
            for (int c = 0; c < 3; ++c) m.boxMin[c] = d.boxMin[c], m.boxMax[c] = d.boxMax[c];
            m.flags = d.flags;
            m.minDistance = d.minDistance;
            m.maxDistance = d.maxDistance;
            m.kindIndex = d.kindIndex;
            memcpy(m_b.At(BodyOf(table, markers.size()) + uint32_t(i * sizeof(UnitMarker))), &m, sizeof m);
        }
        return table;
    }

    uint32_t BuildVirtualMarkers(uint32_t level) {
        const std::vector<UnitVirtualMarkerDesc>& markers = m_desc.virtualMarkers;
        if (markers.empty()) return 0;
        std::vector<uint16_t> ids;
        for (const UnitVirtualMarkerDesc& m : markers) ids.push_back(m.id);
        const uint32_t count = uint32_t(markers.size());
        // The body holds two parts: this many words of disabled bits, then the marker records.
        const uint32_t words = VMARKER_WordCount(count);
        const uint32_t table = TableHead(level + offsetof(StreamUnitData, virtualMarkers), ids,
                                         4 * words + count * uint32_t(sizeof(VirtualMarker)));
        const uint32_t bits = BodyOf(table, markers.size());
        for (uint32_t i = 0; i < count; ++i) {
            // Bits are set for disabled markers only, one bit a marker: marker 37 is bit 5 of word
            // 1.
            if (markers[i].disabled) {
                const uint32_t at = bits + 4 * (i / 32);
                uint32_t word;
                // The word is read back first, because up to 32 markers share it and the bits set
                // by earlier ones have to stay.
                memcpy(&word, m_b.At(at), 4);
                m_b.PutWord(at, word | 1u << (i & 31));
            }
            // The records start behind the bit words, not at the start of the body.
            const uint32_t record = bits + 4 * words + i * uint32_t(sizeof(VirtualMarker));
            m_b.PutHalf(record + offsetof(VirtualMarker, flags), markers[i].flags);
            m_b.PutFloat(record + offsetof(VirtualMarker, position) + 0, markers[i].position.x);
            m_b.PutFloat(record + offsetof(VirtualMarker, position) + 4, markers[i].position.y);
            m_b.PutFloat(record + offsetof(VirtualMarker, position) + 8, markers[i].position.z);
            m_b.PutWord(record + offsetof(VirtualMarker, navRegion), uint32_t(markers[i].navRegion));
            *m_b.At(record + offsetof(VirtualMarker, pointFlags)) = markers[i].pointFlags;
            m_b.PutWord(record + offsetof(VirtualMarker, coverMasks) + 0, markers[i].coverMasks[0]);
            m_b.PutWord(record + offsetof(VirtualMarker, coverMasks) + 4, markers[i].coverMasks[1]);
        }
        return table;
    }

    // Writes the wave table, a live record and a definition for each wave, and the links between
    // them. The offsets of both kinds of record go to file, in the order of the description.
    uint32_t BuildWaves(uint32_t level, UnitFile* file) {
        const std::vector<UnitWaveDesc>& waves = m_desc.waves;
        if (waves.empty()) return 0;
        std::vector<uint16_t> ids;
        for (const UnitWaveDesc& w : waves) ids.push_back(w.id);
        const uint32_t n = uint32_t(waves.size());
        // The 8 bytes a wave are two pointers, kept in two runs: with 3 waves, words 0 to 2 lead
        // to the live records and words 3 to 5 to the definitions.
        const uint32_t table = TableHead(level + offsetof(StreamUnitData, attackWaves), ids, 8 * n);
        const uint32_t live = BodyOf(table, waves.size());
        // The live records are all reserved before the first is filled, because a wave may name
        // one further down the list as its child, blocked wave or dependent.
        for (const UnitWaveDesc& d : waves) {
            const uint32_t related = uint32_t(d.children.size() + d.blocked.size() + d.dependents.size());
            // Each record is followed by a pointer for every related wave and then by the member
            // slots, so its size differs from wave to wave.
            file->waveRecords.push_back(
                m_b.Reserve(uint32_t(sizeof(AttackWave)) + 4 * related + d.slots * uint32_t(sizeof(WaveMember)), 4));
        }
        for (uint32_t i = 0; i < n; ++i) {
            const UnitWaveDesc& d = waves[i];
            const uint32_t at = file->waveRecords[i];
            m_b.Point(live + 4 * i, at);
            AttackWave w{};
            w.timer = d.timer;
            // Negative flags stand for a wave that has not been changed, which takes its start
            // flags. In the same way, a negative remaining number below takes the total: a total
            // of 6 and -1 remaining gives 6.
            w.flags = uint8_t(d.flags < 0 ? d.startFlags : d.flags);
            w.state = d.state;
            w.remaining = uint8_t(d.remaining < 0 ? d.total : d.remaining);
            w.cursor = d.cursor;
            w.releaseThreshold = d.releaseThreshold;
            w.slotCount = d.slots;
            // The three list lengths are stored as bytes, so none of the lists may hold more than
            // 255 waves.
            w.childCount = uint8_t(d.children.size());
            w.blockedCount = uint8_t(d.blocked.size());
            w.dependentCount = uint8_t(d.dependents.size());
            w.cursorModulus = d.cursorModulus;
            w.musicThreshold = d.musicThreshold;
            w.timed = d.timed;
            memcpy(m_b.At(at), &w, sizeof w);
            // Runs over the space behind the record, first through the pointers and then, in the
            // loop below, as the start of the member slots.
            uint32_t r = at + uint32_t(sizeof(AttackWave));
            // The three lists follow each other without a mark between them, so a reader needs the
            // counts above to split them. With 2 children, no blocked wave and 1 dependent, the
            // member slots begin 12 bytes behind the record.
            for (const std::vector<int32_t>* list : {&d.children, &d.blocked, &d.dependents})
                for (int32_t other : *list) {
                    m_b.Point(r, file->waveRecords[size_t(other)]);
                    r += 4;
                }
            // The first word of each member slot is set to all ones; the rest of the slot is not
            // written here.
            for (uint32_t s = 0; s < d.slots; ++s) m_b.PutWord(r + s * uint32_t(sizeof(WaveMember)), 0xFFFFFFFFu);
            const uint32_t definition = BuildWaveDefinition(d, file);
            file->waveDefinitions.push_back(definition);
            // The second run begins n pointers behind the first.
            m_b.Point(live + 4 * n + 4 * i, definition);
        }
        return table;
    }

    // Writes the fixed part of a wave with its spawn types, their markers and its filters. It
    // reads the signal offset from file, so the signals have to be built by then.
    uint32_t BuildWaveDefinition(const UnitWaveDesc& d, const UnitFile* file) {
        // The pointer table has firstType entries ahead of the wave's own types: a firstType of 2
        // and three types give 5 entries, with the types at 2 to 4.
        const uint32_t pointers = d.firstType + uint32_t(d.types.size());
        const uint32_t definition =
            m_b.Reserve(uint32_t(sizeof(WaveDefinition)) + 4 * pointers + 2 * uint32_t(d.filters.size()), 4);
        m_b.PutByte(definition, d.startFlags);
        m_b.PutByte(definition + 1, d.total);
        m_b.PutByte(definition + offsetof(WaveDefinition, firstSpawnCount), d.firstSpawns);
        m_b.PutByte(definition + offsetof(WaveDefinition, firstType), d.firstType);
        m_b.PutByte(definition + offsetof(WaveDefinition, typeCount), uint8_t(d.types.size()));
        m_b.PutByte(definition + offsetof(WaveDefinition, filterCount), uint8_t(d.filters.size()));
        // Each of the three signals is an index into the unit's signal array, and a negative one
        // leaves its pointer unset.
        for (int c = 0; c < 3; ++c)
            if (d.signals[c] >= 0)
                m_b.Point(definition + offsetof(WaveDefinition, signals) + 4 * c,
                          file->signals + uint32_t(d.signals[c]) * uint32_t(sizeof(StreamSignal)));
        const uint32_t table = definition + uint32_t(sizeof(WaveDefinition));
        for (size_t t = 0; t < d.types.size(); ++t) {
            const UnitSpawnTypeDesc& type = d.types[t];
            // The marker ids lie directly behind the spawn type, two bytes each, and their number
            // is stored as a byte.
            const uint32_t at = m_b.Reserve(uint32_t(sizeof(WaveSpawnType) + 2 * type.markers.size()), 4);
            m_b.PutHalf(at, uint16_t(type.objectId));
            m_b.PutHalf(at + 2, type.laterDelay);
            m_b.PutHalf(at + offsetof(WaveSpawnType, firstDelay), type.firstDelay);
            m_b.PutByte(at + offsetof(WaveSpawnType, parameter), uint8_t(type.parameter));
            m_b.PutByte(at + offsetof(WaveSpawnType, markerCount), uint8_t(type.markers.size()));
            for (size_t k = 0; k < type.markers.size(); ++k)
                m_b.PutHalf(at + uint32_t(sizeof(WaveSpawnType) + 2 * k), type.markers[k]);
            // The wave's own types come after the leading entries, so type t lands at firstType +
            // t.
            m_b.Point(table + 4 * (d.firstType + uint32_t(t)), at);
            // The entries before the wave's own types point at its first.
            if (t == 0)
                for (uint32_t e = 0; e < d.firstType; ++e) m_b.Point(table + 4 * e, at);
        }
        // The filters begin behind the whole pointer table, leading entries included; with 5
        // pointers the first filter lies 20 bytes into it.
        for (size_t f = 0; f < d.filters.size(); ++f)
            m_b.PutHalf(table + 4 * pointers + uint32_t(2 * f), uint16_t(d.filters[f]));
        return definition;
    }

    const UnitDesc& m_desc;
    SectionBuilder m_b;
    // Filled by Moved in the order of its calls and handed out as file.moved.
    std::vector<UnitMovedField> m_file;
    // One entry an intro, with a default place for an intro without a spline set.
    std::vector<KitSplineSetPlace> m_introSets;
    std::vector<KitSplineSetPlace> m_objectSets;
    // The number of the next filler point, shared by placed records, markup and sound markers.
    uint32_t m_filler = 0;
    // How many cell records have been asked for; it may pass the number of described cells.
    size_t m_cells = 0;
};

}  // namespace

// Each call makes a new builder, so the counters start at 0 and the filler points begin again from
// the first one.
UnitFile UNIT_Build(const UnitDesc& desc) {
    return UnitBuilder(desc).Build();
}

// Makes a separate section with the given id. The count is passed apart from the entries and
// written as given, so it does not have to equal their number.
ResourceSection UNIT_MarkupLinkDataSection(uint32_t id, int32_t count, const std::vector<MarkupCameraEntry>& entries) {
    ResourceSection section;
    section.type = SECTIONTYPE_DTPDATA;
    section.id = id;
    // An 8-byte head, then the entries. The first word stays at the zero filled in here, and the
    // count goes to byte 4.
    section.data.assign(8 + sizeof(MarkupCameraEntry) * entries.size(), 0);
    memcpy(section.data.data() + 4, &count, sizeof count);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!entries.empty()) memcpy(section.data.data() + 8, entries.data(), sizeof(MarkupCameraEntry) * entries.size());
    return section;
}
