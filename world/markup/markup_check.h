#pragma once
#include <cstdint>

class SectionBounds;
struct MarkupRecord;

// Checks markup records of loaded data before the markup follows them: the
// records and their polylines lie inside the file; with a segment count, a
// record names no segment beyond it.
MarkupRecord* MARKUP_CheckRecords(const SectionBounds& bounds, MarkupRecord* records, int64_t count,
                                  int32_t segmentCount);
