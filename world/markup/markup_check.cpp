/*
 * Walks loaded markup records and checks the record array, each polyline and its points, and the
 * camera entries against the data that holds them.
 */
#include "world/markup/markup_check.h"

#include "core/resources/section_bounds.h"
#include "world/markup/markup_camera.h"
#include "world/markup/markup_format.h"

MarkupRecord* MARKUP_CheckRecords(const SectionBounds& b, MarkupRecord* records, int64_t count, int32_t segmentCount) {
    b.Array(records, count, "markup records");
    for (int64_t i = 0; i < count; ++i) {
        // A negative segmentCount turns this test off; a record's own negative segment means none
        // and passes.
        if (segmentCount >= 0 && records[i].segment >= segmentCount)
            b.Fail("markup record", "names a segment the model does not have");
        MarkupPolyline* line = b.Record(records[i].polyline.Get(), "markup polyline", true);
        if (line && line->count > 0x7FFFFFFFu) b.Fail("markup polyline", "has a negative count");
        // The point count is read from the polyline header, so the header is checked before the
        // points it measures.
        if (line) b.Array(MARKUP_PolylinePoints(line), line->count, "markup polyline points");
        if (MARKUP_HasBadCameraEntries(&records[i]))
            b.Fail("markup link data", "holds fewer camera entries than its count");
    }
    return records;
}
