#pragma once
#include <cstddef>
#include <cstdint>

#include "core/resources/section_resolver.h"

// Tuning records found by DTPData id (section type 7). Ids run from 1 to
// kDTPDataIdLimit - 1; a record is loaded once and shared by every file that
// carries its id.
constexpr uint32_t kDTPDataIdLimit = 0x8000;

// In front of every record's data, on the section heap.
struct DTPDataHead {  // 16 bytes
    uint16_t useCount;
    uint16_t tag;     // the section's tag
    uint8_t loading;  // 1 until the file that brought the record is complete
    uint8_t reserved[3];
    uint32_t size;  // of the record's data, as its section gave it
    uint8_t reserved12[4];
};
static_assert(sizeof(DTPDataHead) == 16);
static_assert(offsetof(DTPDataHead, tag) == 2);
static_assert(offsetof(DTPDataHead, loading) == 4);
static_assert(offsetof(DTPDataHead, size) == 8);

// The handle is the id.
class DTPDataResolver final : public SectionResolver {
public:
    // Empties the table.
    DTPDataResolver();
    // An id outside 1 to kDTPDataIdLimit - 1 is fatal.
    uint32_t Begin(uint32_t id, uint16_t tag, uint32_t size, bool* alreadyLoaded) override;
    void Release(uint32_t handle) override;
    uint32_t Receive(uint32_t handle, const void* data, uint32_t length, uint32_t offset) override;
    void Abandon(uint32_t handle) override;
    void Finished(uint32_t handle, const SectionHeader& header) override;
    // Null, 0 and 0 for an id without a record.
    void* GetData(uint32_t handle) override;
    uint32_t GetSize(uint32_t handle) override;
    uint32_t GetUseCount(uint32_t handle) override;
    uint32_t Lookup(uint32_t id) override { return id; }
};

// The record's data; null when there is none, its file is still loading, or
// the id lies outside the table.
void* SECTION_GetDTPData(uint32_t id);
// The bytes of the record's data, 0 when there is none: readers check
// their records against it.
uint32_t SECTION_GetDTPDataSize(uint32_t id);
// The record's head, loading or not; null when there is none.
const DTPDataHead* SECTION_GetDTPDataHead(uint32_t id);
