#pragma once
#include <cstdint>

struct MarkupRecord;

// A link data record's camera entries: a 32-bit count at byte 4, entries of
// 12 bytes from byte 8. Null (count 0) without link data, and when the
// record is too short for its count or the count is negative.
struct MarkupCameraEntry {
    int32_t value;  // 0: the entry is skipped
    int16_t firstSegment;
    int16_t lastSegment;      // -1: open
    int8_t firstHundredth;
    int8_t lastHundredth;     // negative: 100
    uint8_t condition;
    uint8_t reserved;
};
static_assert(sizeof(MarkupCameraEntry) == 12);
const MarkupCameraEntry* MARKUP_GetCameraEntries(const MarkupRecord* record, int32_t* count);
// True when the record's link data is there and does not hold the camera
// entries its count promises (the loader's check).
bool MARKUP_HasBadCameraEntries(const MarkupRecord* record);
