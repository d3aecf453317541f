/*
 * Proves that a freshly loaded unit can be followed before the game uses it: arrays and records
 * must lie in the file, links between them must name things of the same unit, and chosen floats
 * must be finite or in range. STREAM_CheckUnitData runs the checks in order, since some results
 * feed later ones, such as the signal count used by the signal mesh and the attack waves. One
 * SectionBounds carries the file and a ledger of checked ranges through all of them, and the last
 * step looks for overlaps. Results of required checks are used at once, so the code relies on a
 * failed check not returning.
 */
#include "world/units/unit_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/stations.h"
#include "ai/nav/nav_piece.h"
#include "anim/key_track_check.h"
#include "audio/effects/sound_data_check.h"
#include "core/resources/section_bounds.h"
#include "physics/collision_mesh.h"
#include "platform/pc/fatal_error.h"
#include "render/light_description.h"
#include "render/port/terrain_draw.h"
#include "world/markers/marker_format.h"
#include "world/markup/markup_check.h"
#include "world/scene/unit_cells.h"
#include "world/units/light_format.h"
#include "world/units/unit_format.h"

namespace {

// Every curve an entry selects must lie in the file; level code may select
// others later, which the selection refuses when they do not.
void CheckLevelCurves(const SectionBounds& b, UnitGeometry* g) {
    LevelCurveEntry* entries = b.Array(g->curveEntries.Get(), g->curveEntryCount, "level-curve entries");
    // The array's length comes from the highest selection, in 64 bits: entries selecting 0, 4 and
    // 2 need 5 curves. With no entries the need is 0, and a missing array is accepted.
    int64_t needed = 0;
    for (int32_t i = 0; i < g->curveEntryCount; ++i)
        needed = std::max<int64_t>(needed, int64_t(entries[i].selectedCurve) + 1);
    if (needed && !g->curves) b.Fail("level curves", "are missing");
    b.Array(g->curves.Get(), needed, "level curves");
}

// An intro's data block: its type word, and the settings of the types whose
// settings the birth reads.
void CheckIntroBlock(const SectionBounds& b, void* block) {
    // Passing true lets a null pointer through as null, so an intro without data is fine; with
    // false, null fails. The type word is checked alone first because it decides how many bytes
    // must follow.
    const uint32_t* type = b.Record(static_cast<uint32_t*>(block), "intro data", true);
    if (!type) return;
    for (uint32_t modelType : kIntroBlockModelSettings)
        if (*type == modelType)
            b.Array(reinterpret_cast<const uint8_t*>(type + 1), kIntroModelSettingsSize, "intro data");
    if (*type == kIntroBlockSound)
        b.Array(reinterpret_cast<const uint8_t*>(type + 1), kIntroSoundSize, "intro data");
    if (*type == kIntroBlockNumbers || *type == kIntroBlockRopeAlt)
        b.Array(reinterpret_cast<const uint8_t*>(type + 1), kIntroRopeSize, "intro data");
    if (*type == kIntroBlockWater) {
        const uint8_t* water = b.Array(reinterpret_cast<const uint8_t*>(type + 1), kIntroWaterSize, "intro data");
        float values[4];
        // The payload is plain bytes, so the floats are copied out. The second copy takes two
        // neighbours at once, filling values[1] from byte 32 and values[2] from byte 36.
        memcpy(&values[0], water + 24, 4);
        memcpy(&values[1], water + 32, 8);
        memcpy(&values[3], water + 44, 4);
        for (float v : values)
            if (!std::isfinite(v)) b.Fail("water placement", "holds a level, current or wave length that is not finite");
    }
    if (*type == kIntroBlockKey)
        b.Array(reinterpret_cast<const uint8_t*>(type + 1), kIntroKeySize, "intro data");
    if (*type == kIntroBlockTurretPlacement)
        b.Array(reinterpret_cast<const uint8_t*>(type + 1), kIntroTurretPlacementSize, "intro data");
    if (*type == kIntroBlockAnimatedSwitch)
        b.Array(reinterpret_cast<const uint8_t*>(type + 1), kIntroAnimatedSwitchSize, "intro data");
    // A lever's placement and an animated prop's: the model settings, then
    // at +24 a word (the lever: on when set) or the part mask the prop shows.
    if (*type == kIntroBlockSwitch)
        b.Array(reinterpret_cast<const uint8_t*>(type + 1), kIntroPartMaskSize, "intro data");
    // An enemy's placement: its station data and the marker ids it lists.
    if (*type == kIntroBlockEnemy) {
        // The whole block is bounded before its pointers are read. Each of those may be null, but
        // one that is set must lead into the file.
        const auto* payload =
            b.Array(reinterpret_cast<const uint8_t*>(type + 1), sizeof(EnemyIntroBlock), "enemy intro data");
        const auto* enemy = reinterpret_cast<const EnemyIntroBlock*>(payload);
        // The marker count sits in the station record itself, so it can be used only once that
        // record has passed.
        if (const StationIntroData* stations = b.Record(enemy->stations.Get(), "enemy station data", true))
            b.Array(STATION_IntroMarkers(stations), stations->markerCount, "enemy station markers");
        b.Record(enemy->partMask.Get(), "enemy part mask", true);
        b.Record(enemy->leaderIntroId.Get(), "enemy leader id", true);
        b.Record(enemy->triggers.Get(), "enemy trigger record", true);
    }
    if (*type == kIntroBlockPartMask) {
        const auto* payload = b.Array(reinterpret_cast<const uint8_t*>(type + 1), kIntroPartMaskSize, "intro data");
        // The payload holds a pointer to the mask, not the mask, so the block and the word it
        // leads to are checked separately.
        const Ptr32<uint32_t>* mask = reinterpret_cast<const Ptr32<uint32_t>*>(payload + kIntroPartMaskOffset);
        b.Record(mask->Get(), "intro part mask", true);
    }
}

// A collision mesh's arrays lie in the file and its contents may be
// followed; on a signal mesh every face names a signal of the unit or none.
void CheckCollisionMesh(const SectionBounds& b, const CollisionMesh* mesh, const char* field,
                        int64_t signalCount = -1) {
    if (!b.Record(mesh, field, true)) return;
    // The format decides the size of a vertex, and so how many bytes the same count covers.
    if (mesh->vertexFormat)
        b.Array(reinterpret_cast<Vector*>(mesh->vertices.Get()), mesh->vertexCount, field);
    else
        b.Array(reinterpret_cast<ShortVector*>(mesh->vertices.Get()), mesh->vertexCount, field);
    const CollisionFace* faces = b.Array(mesh->faces.Get(), mesh->faceCount, field);
    b.Array(mesh->root.Get(), mesh->nodeCount, field);
    b.Array(mesh->faceMaterials.Get(), mesh->faceMaterialCount, field);
    if (mesh->owner) b.Record(mesh->owner.Get(), field, false);
    // This check follows the mesh's contents, so it must come after the arrays have been bounded.
    if (const char* problem = COLL_CheckMesh(mesh)) b.Fail(field, problem);
    // The default of -1 marks a mesh that is not a signal mesh, whose faces may hold anything in
    // extra. With 3 signals, a signal mesh's faces may hold 0, 1, 2 or kSignalFaceNone.
    if (signalCount < 0) return;
    for (uint32_t i = 0; i < mesh->faceCount; ++i)
        if (faces[i].extra != kSignalFaceNone && faces[i].extra >= signalCount)
            b.Fail(field, "has a face naming a signal the unit does not have");
}

void CheckGeometry(const SectionBounds& b, UnitGeometry* g) {
    UnitPlacedRecord* placed = b.Array(g->placed.Get(), g->placedCount, "placed records");
    // The placed records are born as intros.
    for (int32_t i = 0; i < g->placedCount; ++i) CheckIntroBlock(b, reinterpret_cast<Intro*>(&placed[i])->data.Get());
    StreamPortal* portals = b.Array(g->portals.Get(), g->portalCount, "portals");
    // A portal's destination is the run time's: none until the unit behind
    // it is linked (the current unit's portals are never linked).
    for (int32_t i = 0; i < g->portalCount; ++i) portals[i].destSlot = nullptr;
    // The groups must be bounded before the loop reads their mesh and texture pointers. The same
    // order, array first and then what its elements point to, holds for the objects, lights and
    // meshes below.
    GeometryGroup* groups = b.Array(g->groups.Get(), g->groupCount, "geometry groups");
    for (int32_t i = 0; i < g->groupCount; ++i) {
        CheckCollisionMesh(b, groups[i].physicsLink, "group collision mesh");
        TEXWORDS_CheckGroupList(b, groups[i].textureList, "group texture list");
    }
    TEXWORDS_CheckGrouped(b, g->textureGroups, "unit texture words");
    TEXWORDS_CheckTerrainRecords(b, g->textureRecords, g->textureRecordCount, "unit texture records");
    if (UnitOrigin* origin = b.Record(g->origin.Get(), "origin record", true))
        CheckCollisionMesh(b, origin->physicsLink, "origin collision mesh");
    TerrainObject* objects = b.Array(g->objects.Get(), g->objectCount, "terrain objects");
    for (int32_t i = 0; i < g->objectCount; ++i) {
        const TerrainObject& object = objects[i];
        b.Record(object.source.Get(), "terrain-object source", true);
        // The matrices place and cull the record every frame.
        if (!object.base.IsFinite() || !object.world.IsFinite() ||
            !std::all_of(std::begin(object.sphere), std::end(object.sphere), [](float f) { return std::isfinite(f); }))
            b.Fail("terrain object", "has a matrix or sphere that is not all numbers");
    }
    CheckLevelCurves(b, g);
    UnitLight* lights = b.Array(g->lights.Get(), g->lightCount, "unit lights");
    // A light must have its description, just as a scene mesh must have its model; a terrain
    // object's source, by contrast, may be null.
    for (int32_t i = 0; i < g->lightCount; ++i) b.Record(lights[i].description.Get(), "light description", false);
    UnitMesh* meshes = b.Array(g->meshes.Get(), g->meshCount, "scene meshes");
    for (int32_t i = 0; i < g->meshCount; ++i) b.Record(meshes[i].model.Get(), "scene mesh model", false);
    b.Array(g->extraCells.Get(), g->extraCellCount, "extra cells");
    UNIT_CheckCellRecords(b, g);
    TERRAIN_CheckUnit(b, g);
}

void CheckHeightTiles(const SectionBounds& b, UnitHeightTiles* table) {
    if (!b.Record(table, "height tiles", true)) return;
    // Single tiles may be missing from a table that is there.
    for (const Ptr32<UnitHeightTile>& tile : table->tiles) b.Record(tile.Get(), "height tile", true);
}

uint32_t CheckSignals(const SectionBounds& b, StreamUnitData* data) {
    // The signals carry no count of their own here: the length of the terminated id list serves
    // for both, so the file must hold one signal for each id.
    const uint32_t count = b.Terminated(data->signalIds.Get(), "signal id list");
    StreamSignal* signals = b.Array(data->signals.Get(), count, "signals");
    for (uint32_t i = 0; i < count; ++i) {
        for (const Ptr32<SignalCameraRecord>& record : signals[i].cameraRecords)
            b.Record(record.Get(), "signal camera record", true);
        // The leave action finds a linked signal's id by its place in the array.
        const StreamSignal* linked = signals[i].linkedSignal;
        // The subtraction is unsigned, so a pointer before the array wraps to a huge offset and
        // fails the range test, while the remainder catches one into the middle of a signal. An
        // offset of exactly one signal's size is index 1.
        const uintptr_t offset = reinterpret_cast<uintptr_t>(linked) - reinterpret_cast<uintptr_t>(signals);
        if (linked && (offset % sizeof(StreamSignal) != 0 || offset / sizeof(StreamSignal) >= count))
            b.Fail("linked signal", "is not one of the unit's signals");
    }
    for (const Ptr32<StreamSignal>& signal : data->playerSignals) b.Record(signal.Get(), "player signal", true);
    return count;
}

// A table's head and its padded ids; null for an absent table.
const MarkerTableHead* CheckTableHead(const SectionBounds& b, const MarkerTableHead* table, const char* field) {
    // The head is proved first because the count that sizes the ids is read from it.
    if (!b.Record(table, field, true)) return nullptr;
    b.Array(MARKER_TableIds(table), MARKER_PaddedIdCount(table->count), field);
    return table;
}

bool IsOneOf(const void* p, const Ptr32<AttackWave>* waves, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (waves[i].Get() == p) return true;
    return false;
}

void CheckWave(const SectionBounds& b, const AttackWave* wave, const MarkerTableHead* table) {
    b.Record(wave, "attack wave", false);
    // The other counts are compared as unsigned, where one with its top bit set is already over
    // the limit. routeCount is compared without a cast and needs its own test below 0.
    if (wave->circleCount > uint32_t(kWaveCircleLimit) || wave->boxCount > uint32_t(kWaveBoxLimit) ||
        wave->planeCount > uint32_t(kWavePlaneLimit) || wave->postCount > uint32_t(kWavePostLimit) ||
        wave->routeCount < 0 || wave->routeCount > kWaveRouteLimit || wave->messageCount > uint32_t(kWaveMessageLimit))
        b.Fail("attack wave", "has more zones, posts, routes or messages than it holds");
    // Children, blocked waves and dependents share one run of pointers, so the sum bounds them
    // together: 2, 1 and 3 make 6 entries.
    const uint32_t related = uint32_t(wave->childCount) + wave->blockedCount + wave->dependentCount;
    b.Array(WAVE_Related(wave), related, "attack-wave relations");
    b.Array(WAVE_Members(wave), wave->slotCount, "attack-wave members");
    // Lying inside the file is not enough for a relation: it must be one of the records in the
    // live table, or waves could be tied to data that is no wave.
    for (uint32_t r = 0; r < related; ++r)
        if (!IsOneOf(WAVE_Related(wave)[r].Get(), WAVE_TableLive(table), table->count))
            b.Fail("attack-wave relation", "is not one of the unit's waves");
}

void CheckWaveDefinition(const SectionBounds& b, const WaveDefinition* d, const StreamSignal* signals,
                         uint32_t signalCount) {
    b.Record(d, "attack-wave definition", false);
    b.Array(WAVE_PointerTable(d), WAVE_PointerCount(d), "attack-wave spawn types");
    b.Array(WAVE_FilterValues(d), d->filterCount, "attack-wave filter values");
    for (uint32_t c = 0; c < d->typeCount; ++c) {
        // The spawn type is reached through the pointer table bounded above, and its marker count
        // is read only after the record itself has passed.
        const WaveSpawnType* type = b.Record(WAVE_SpawnType(d, c), "attack-wave spawn type", false);
        b.Array(WAVE_SpawnMarkers(type), type->markerCount, "attack-wave spawn markers");
    }
    // A null signal is allowed. One that is set must fall exactly on an element of the unit's
    // signal array, by the same offset test as a linked signal.
    for (const Ptr32<StreamSignal>& signal : d->signals) {
        const uintptr_t offset = reinterpret_cast<uintptr_t>(signal.Get()) - reinterpret_cast<uintptr_t>(signals);
        if (signal && (offset % sizeof(StreamSignal) != 0 || offset / sizeof(StreamSignal) >= signalCount))
            b.Fail("attack-wave signal", "is not one of the unit's signals");
    }
}

void CheckMarkerTables(const SectionBounds& b, StreamUnitData* data, uint32_t signalCount) {
    if (const MarkerTableHead* t = CheckTableHead(b, data->markers, "marker table"))
        b.Array(MARKER_TableRecords(t), t->count, "markers");
    if (const MarkerTableHead* t = CheckTableHead(b, data->virtualMarkers, "virtual-marker table")) {
        b.Array(VMARKER_TableBits(t), VMARKER_WordCount(t->count), "virtual-marker bits");
        b.Array(VMARKER_TableRecords(t), t->count, "virtual markers");
    }
    const MarkerTableHead* t = CheckTableHead(b, data->attackWaves, "attack-wave table");
    // Everything after this concerns attack waves, so a unit without the table is done.
    if (!t) return;
    // Both pointer arrays are bounded before any wave is checked, because IsOneOf scans the live
    // table for every relation.
    b.Array(WAVE_TableLive(t), t->count, "attack waves");
    b.Array(WAVE_TableDefinitions(t), t->count, "attack-wave definitions");
    for (uint32_t i = 0; i < t->count; ++i) CheckWave(b, WAVE_TableLive(t)[i], t);
    // Linking puts each record at the head of its signals' chains: a record
    // named twice would be chained to itself and a signal's run never end.
    std::vector<const AttackWave*> live(WAVE_TableLive(t), WAVE_TableLive(t) + t->count);
    // Sorting brings equal pointers side by side, which is all adjacent_find can see. It works on
    // a copy so that the table keeps its order.
    std::sort(live.begin(), live.end());
    if (std::adjacent_find(live.begin(), live.end()) != live.end())
        b.Fail("attack wave", "is named twice in the wave table");
    // The definitions need the signal array and its count, so CheckSignals must have run before
    // the marker tables are checked.
    for (uint32_t i = 0; i < t->count; ++i)
        CheckWaveDefinition(b, WAVE_TableDefinitions(t)[i], data->signals, signalCount);
}

// A light set's lights; the sets of units and of the general bank alike.
void CheckLightSet(const SectionBounds& b, const GlobalLightSet* set) {
    if (!b.Record(set, "light set", true)) return;
    b.Array(set->lights.Get(), set->count, "light-set lights");
}

// Every grid list ends inside its section and names only the unit's lights.
void CheckLighting(const SectionBounds& b, const SectionFile* file, const UnitLighting* lighting) {
    if (!b.Record(lighting, "lighting record", true)) return;
    // The light count read here is also the limit for every index in the grid lists below.
    b.Array(lighting->lights.Get(), lighting->lightCount, "scene lights");
    CheckLightSet(b, lighting->lightSet);
    const UnitLightGrid* grid = b.Record(lighting->grid.Get(), "light grid", true);
    if (!grid) return;
    for (const Ptr32<uint16_t>& cell : grid->cells) {
        const uint16_t* list = cell.Get();
        // A grid cell without a list is allowed.
        if (!list) continue;
        b.Array(list, 1, "light-grid list");
        // A list has no count, only an end mark, so the search is limited to the 16-bit entries
        // left in the section.
        const uint32_t room = SECTION_BytesFrom(list, file) / sizeof(uint16_t);
        uint32_t i = 0;
        // The room is tested before the entry is read. The mask strips the bits that are not part
        // of the light index, so only the index is compared with the count.
        for (; i < room && list[i] != kLightGridEnd; ++i)
            if ((list[i] & kLightGridIndexMask) >= uint32_t(lighting->lightCount))
                b.Fail("light-grid list", "names a light the unit does not have");
        // Reaching the limit means that no end mark was found: with room for 10 entries, i = 10
        // fails, while a mark in the last entry stops the loop at 9 and passes.
        if (i == room) b.Fail("light-grid list", "runs past the end of its section");
    }
}

// Fog distances become the renderer's 32-bit fog range every frame.
bool IsFogDistance(float d) {
    // NaN fails both comparisons and infinity the second, so no separate finite test is needed.
    // 2^31 itself is left out because a signed 32-bit integer cannot hold it.
    return d >= 0.0f && d < 2147483648.0f;
}

void CheckFogDistances(const SectionBounds& b, const StreamUnitData* data) {
    const float distances[] = {data->farDistance,      data->fogFarDistance,      data->fogNearDistance,
                               data->waterFarDistance, data->waterFogFarDistance, data->waterFogNearDistance};
    if (!std::all_of(std::begin(distances), std::end(distances), IsFogDistance))
        b.Fail("fog distances", "are not all numbers from 0 to below 2^31");
}

// The navigation block is read in place and written at its polygons' run-time
// words: all of it lies in one section and holds together before a piece is
// made of it.
void CheckNavMesh(const SectionBounds& b, const SectionFile* file, NavMeshData* block) {
    if (!block) return;
    // The header must be readable before the block's own size can be used. This range stays out of
    // the ledger because the full block, recorded below, covers it again and would count as an
    // overlap.
    b.Unrecorded().Bytes(block, sizeof(NavMeshData), 4, "navigation mesh");
    // The block is judged against the bytes left in its section, before its stated size is used to
    // record it.
    if (const char* problem = NAV_CheckBlock(block, SECTION_BytesFrom(block, file))) b.Fail("navigation mesh", problem);
    b.Bytes(block, block->size, 4, "navigation mesh");
}

}  // namespace

void STREAM_CheckUnitData(StreamUnitData* data, const SectionFile* file, const char* unitName) {
    std::vector<SectionRange> ledger;
    const SectionBounds b(file, "unit", unitName, &ledger);
    b.Record(data, "level record", false);
    // The version is tested before any other field is used, since another version's record need
    // not have the same layout.
    if (data->version != kUnitVersion)
        PC_FatalError("Wrong version number (%X) for unit %s, code is at version %x", data->version, unitName,
                      kUnitVersion);
    CheckFogDistances(b, data);
    if (UnitGeometry* geometry = b.Record(data->geometry.Get(), "geometry", true)) CheckGeometry(b, geometry);
    MARKUP_CheckRecords(b, data->markup.Get(), data->markupCount, -1);
    b.Array(data->boxRecords.Get(), data->boxRecordCount, "box records");
    Intro* intros = b.Array(data->intros.Get(), data->introCount, "intros");
    for (int32_t i = 0; i < data->introCount; ++i) CheckIntroBlock(b, intros[i].data.Get());
    b.Terminated(data->objectIds.Get(), "object id list");
    b.Terminated(data->name.Get(), "name");
    // The count goes to both the signal mesh and the marker tables, so the signals have to be
    // checked before either.
    const uint32_t signalCount = CheckSignals(b, data);
    CheckCollisionMesh(b, data->signalMesh, "signal mesh", signalCount);
    CheckMarkerTables(b, data, signalCount);
    SOUND_CheckMarkers(b, data->soundMarkers.Get(), data->soundMarkerCount);
    CheckHeightTiles(b, data->heightTiles);
    CheckNavMesh(b, file, data->navMesh);
    CheckLighting(b, file, data->lighting);
    b.Record(data->waterPlane.Get(), "water plane", true);
    b.Record(data->screenWarp.Get(), "screen distortion settings", true);
    SPLINE_CheckUnitSets(b, file, data, unitName);
    if (UnitRenderSettings* settings = b.Record(data->settings.Get(), "render settings", true)) {
        // The override distances matter only when the override is on, so a unit that leaves it off
        // may hold any values there.
        if (settings->fogOverride &&
            !(IsFogDistance(settings->overrideFogNear) && IsFogDistance(settings->overrideFogFar)))
            b.Fail("render settings", "have fog distances that are not numbers from 0 to below 2^31");
        // The limit is the largest signed 32-bit number; a count of 0xFFFFFFFF, which is -1 when
        // signed, is refused before it sizes the array.
        if (settings->effectCount > 0x7FFFFFFFu) b.Fail("screen effects", "have a negative count");
        b.Array(settings->effects.Get(), settings->effectCount, "screen effects");
        // The cinematic blocks' addresses; each block is read only up to the
        // end of the section that holds it.
        if (settings->cineBlockCount > 0x7FFFFFFFu) b.Fail("cinematic blocks", "have a negative count");
        b.Array(settings->cineBlocks.Get(), settings->cineBlockCount, "cinematic blocks");
    }
    // This has to stay last, because the ledger is complete only when every other check has added
    // its ranges.
    b.CheckDisjoint();
}
