#pragma once
#include <cstdint>
#include <vector>

class SectionBuilder;

// Writers of physical objects' data: the data block every family reads
// first, and the entries of an object's event table (an ObjectDesc's
// filledRecords).

// The data block: family id, the 0xB00B mark (or another, to test a bad
// one), the interaction flag word, then the family's own bytes.
struct KitPhysObData {
    int16_t family = 4;
    uint16_t magic = 0xB00B;
    uint16_t interactionFlags = 0;
    std::vector<uint8_t> familyBytes;
};
std::vector<uint8_t> PHYSOBKIT_DataBlock(const KitPhysObData& data);
std::vector<uint8_t> PHYSOBKIT_DataBlock(int16_t family);
// Lays the block into an object's section; answers its offset (for
// ObjectDesc::dataBlock).
uint32_t PHYSOBKIT_PutDataBlock(SectionBuilder& b, const std::vector<uint8_t>& block);

// One event entry: id, kind (0 sound, 1 effect command, 2 typed record),
// sub-code, variant bits, target layer, disabled, delay in frames and the
// payload that follows the 8-byte head (padded to whole words).
struct KitEvent {
    uint8_t id = 0;
    uint8_t kind = 2;
    uint8_t subCode = 0;
    uint8_t variant = 0;
    uint8_t layer = 0;
    bool disabled = false;
    int16_t delay = 0;
    std::vector<uint8_t> payload;
};
std::vector<uint8_t> PHYSOBKIT_EventEntry(const KitEvent& event);
// Every entry in order, ended by the table's end word.
std::vector<uint8_t> PHYSOBKIT_EventTable(const std::vector<KitEvent>& events);
