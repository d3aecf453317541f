/*
 * Finds the camera entries inside a record's link data and checks that they fit. Both public
 * functions go through one parser: one hands out the entries, the other reports only whether the
 * data was malformed.
 */
#include "world/markup/markup_camera.h"

#include <cstring>

#include "core/resources/dtp_data.h"
#include "world/markup/markup.h"
#include "world/markup/markup_format.h"

namespace {

constexpr uint32_t kCameraCountAt = 4, kCameraEntriesAt = 8;

// The entries and their count when the record holds them whole.
const MarkupCameraEntry* CameraEntries(const MarkupRecord* record, int32_t* count, bool* bad) {
    *count = 0;
    *bad = false;
    const auto* data = static_cast<const uint8_t*>(MARKUP_GetLinkData(record));
    // Absent link data gives null and count 0 but is not bad.
    if (!data) return nullptr;
    const uint32_t size = SECTION_GetDTPDataSize(record->linkDataId);
    int32_t n = 0;
    if (size >= kCameraEntriesAt) memcpy(&n, data + kCameraCountAt, sizeof n);
    // The size test comes first so the unsigned subtraction cannot wrap, and dividing avoids
    // overflow from a huge count. With 32 bytes, 24 remain, room for two entries; a count of 3 is
    // bad.
    if (size < kCameraEntriesAt || n < 0 || uint64_t(n) > (size - kCameraEntriesAt) / sizeof(MarkupCameraEntry)) {
        *bad = true;
        return nullptr;
    }
    *count = n;
    return reinterpret_cast<const MarkupCameraEntry*>(data + kCameraEntriesAt);
}

}  // namespace

const MarkupCameraEntry* MARKUP_GetCameraEntries(const MarkupRecord* record, int32_t* count) {
    bool bad;
    return CameraEntries(record, count, &bad);
}

bool MARKUP_HasBadCameraEntries(const MarkupRecord* record) {
    int32_t count;
    bool bad;
    CameraEntries(record, &count, &bad);
    return bad;
}
