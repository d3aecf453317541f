/*
 * Keeps one record per id in a global table and counts its uses. Begin adds a use to a record
 * already there, or allocates one marked as loading; Receive then copies bytes in behind the head,
 * and Finished clears the mark so that SECTION_GetDTPData will hand the data out. Release and
 * Abandon both drop a use, and the last one frees the record.
 */
#include "core/resources/dtp_data.h"

#include <cstring>

#include "core/memory/heap.h"
#include "platform/pc/fatal_error.h"

namespace {

DTPDataHead* g_records[kDTPDataIdLimit];

DTPDataHead* RecordOf(uint32_t id) {
    return id < kDTPDataIdLimit ? g_records[id] : nullptr;
}

uint8_t* DataOf(DTPDataHead* record) {
    return reinterpret_cast<uint8_t*>(record + 1);
}

void DropUse(uint32_t id) {
    DTPDataHead* record = RecordOf(id);
    if (!record) return;
    if (--record->useCount > 0) return;
    // Emptying the slot makes later lookups answer null and lets the next Begin load the id
    // afresh.
    g_records[id] = nullptr;
    SECTION_GetHeap()->Free(record);
}

}  // namespace

DTPDataResolver::DTPDataResolver() {
    memset(g_records, 0, sizeof g_records);
}

uint32_t DTPDataResolver::Begin(uint32_t id, uint16_t tag, uint32_t size, bool* alreadyLoaded) {
    if (id == 0 || id >= kDTPDataIdLimit) PC_FatalError("Out of range DTPData ID!");
    if (DTPDataHead* record = g_records[id]) {
        // The record may still be loading here; sharing it leaves its mark, tag and size as they
        // are.
        ++record->useCount;
        *alreadyLoaded = true;
        return id;
    }
    DTPDataHead* record = static_cast<DTPDataHead*>(SECTION_GetHeap()->Allocate(size + sizeof(DTPDataHead), 0));
    // Clears the head alone; the data bytes are undefined until Receive fills them.
    memset(record, 0, sizeof *record);
    record->useCount = 1;
    record->tag = tag;
    record->loading = 1;
    record->size = size;
    g_records[id] = record;
    *alreadyLoaded = false;
    return id;
}

void DTPDataResolver::Release(uint32_t handle) {
    DropUse(handle);
}

uint32_t DTPDataResolver::Receive(uint32_t handle, const void* data, uint32_t length, uint32_t offset) {
    memcpy(DataOf(g_records[handle]) + offset, data, length);
    return length;
}

void DTPDataResolver::Abandon(uint32_t handle) {
    DropUse(handle);
}

void DTPDataResolver::Finished(uint32_t handle, const SectionHeader&) {
    if (DTPDataHead* record = RecordOf(handle)) record->loading = 0;
}

// Answers during loading too, unlike SECTION_GetDTPData.
void* DTPDataResolver::GetData(uint32_t handle) {
    DTPDataHead* record = RecordOf(handle);
    return record ? DataOf(record) : nullptr;
}

// Measures the heap block, which includes the head; SECTION_GetDTPDataSize gives the section's own
// size.
uint32_t DTPDataResolver::GetSize(uint32_t handle) {
    DTPDataHead* record = RecordOf(handle);
    return record ? SECTION_GetHeap()->GetAllocationSize(record) : 0;
}

uint32_t DTPDataResolver::GetUseCount(uint32_t handle) {
    DTPDataHead* record = RecordOf(handle);
    return record ? record->useCount : 0;
}

void* SECTION_GetDTPData(uint32_t id) {
    DTPDataHead* record = RecordOf(id);
    return record && !record->loading ? DataOf(record) : nullptr;
}

uint32_t SECTION_GetDTPDataSize(uint32_t id) {
    const DTPDataHead* record = RecordOf(id);
    return record && !record->loading ? record->size : 0;
}

const DTPDataHead* SECTION_GetDTPDataHead(uint32_t id) {
    return RecordOf(id);
}
