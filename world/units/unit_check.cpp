#include "world/units/unit_check.h"

#include "core/resources/section_bounds.h"
#include "platform/pc/fatal_error.h"
#include "world/units/unit_format.h"

namespace {

void CheckBoundsOwner(const SectionBounds& b, UnitBoundsOwner* owner) {
    if (!b.Record(owner, "bounding-list owner", true)) return;
    BoundingList* list = b.Record(owner->bounds.Get(), "bounding list", true);
    if (!list) return;
    b.Array(reinterpret_cast<BoundingListEntry*>(list + 1), list->count, "bounding-list entries");
}

void CheckGeometry(const SectionBounds& b, UnitGeometry* g) {
    UnitPlacedRecord* placed = b.Array(g->placed.Get(), g->placedCount, "placed records");
    for (int32_t i = 0; i < g->placedCount; ++i) CheckBoundsOwner(b, placed[i].owner);
    b.Array(g->portals.Get(), g->portalCount, "portals");
    GeometryGroup* groups = b.Array(g->groups.Get(), g->groupCount, "geometry groups");
    for (int32_t i = 0; i < g->groupCount; ++i) b.Record(groups[i].physicsLink.Get(), "group physics link", true);
    if (UnitOrigin* origin = b.Record(g->origin.Get(), "origin record", true))
        b.Record(origin->physicsLink.Get(), "origin physics link", true);
    UnitPiece* pieces = b.Array(g->pieces.Get(), g->pieceCount, "unit pieces");
    for (int32_t i = 0; i < g->pieceCount; ++i) CheckBoundsOwner(b, pieces[i].owner);
    b.Array(g->points.Get(), g->pointCount, "point records");
}

void CheckSignals(const SectionBounds& b, StreamUnitData* data) {
    const uint32_t count = b.Terminated(data->signalIds.Get(), "signal id list");
    StreamSignal* signals = b.Array(data->signals.Get(), count, "signals");
    for (uint32_t i = 0; i < count; ++i) {
        for (const Ptr32<SignalCameraRecord>& record : signals[i].cameraRecords)
            b.Record(record.Get(), "signal camera record", true);
        // The leave action finds a linked signal's id by its place in the array.
        const StreamSignal* linked = signals[i].linkedSignal;
        const uintptr_t offset = reinterpret_cast<uintptr_t>(linked) - reinterpret_cast<uintptr_t>(signals);
        if (linked && (offset % sizeof(StreamSignal) != 0 || offset / sizeof(StreamSignal) >= count))
            b.Fail("linked signal", "is not one of the unit's signals");
    }
    for (const Ptr32<StreamSignal>& signal : data->playerSignals) b.Record(signal.Get(), "player signal", true);
}

}  // namespace

void STREAM_CheckUnitData(StreamUnitData* data, const SectionFile* file, const char* unitName) {
    const SectionBounds b(file, "unit", unitName);
    b.Record(data, "level record", false);
    if (data->version != kUnitVersion)
        PC_FatalError("Wrong version number (%X) for unit %s, code is at version %x", data->version, unitName,
                      kUnitVersion);
    if (UnitGeometry* geometry = b.Record(data->geometry.Get(), "geometry", true)) CheckGeometry(b, geometry);
    UnitMarkupRecord* markup = b.Array(data->markup.Get(), data->markupCount, "markup records");
    for (int32_t i = 0; i < data->markupCount; ++i) {
        MarkupPolyline* line = b.Record(markup[i].polyline.Get(), "markup polyline", true);
        if (line && line->count > 0x7FFFFFFFu) b.Fail("markup polyline", "has a negative count");
        if (line) b.Array(reinterpret_cast<Vector*>(line + 1), line->count, "markup polyline points");
    }
    b.Array(data->boxRecords.Get(), data->boxRecordCount, "box records");
    b.Array(data->intros.Get(), data->introCount, "intros");
    b.Terminated(data->objectIds.Get(), "object id list");
    b.Terminated(data->name.Get(), "name");
    CheckSignals(b, data);
    b.Array(data->soundMarkers.Get(), data->soundMarkerCount, "sound markers");
    if (UnitRenderSettings* settings = b.Record(data->settings.Get(), "render settings", true)) {
        if (settings->effectCount > 0x7FFFFFFFu) b.Fail("screen effects", "have a negative count");
        b.Array(settings->effects.Get(), settings->effectCount, "screen effects");
    }
}
