#include "tools/objects/physob_kit.h"

#include <cstring>

#include "tools/units/section_builder.h"

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

}  // namespace

std::vector<uint8_t> PHYSOBKIT_DataBlock(const KitPhysObData& data) {
    std::vector<uint8_t> out(8, 0);
    Put16(out, 2, uint16_t(data.family));
    Put16(out, 4, data.magic);
    Put16(out, 6, data.interactionFlags);
    out.insert(out.end(), data.familyBytes.begin(), data.familyBytes.end());
    while (out.size() % 4) out.push_back(0);
    return out;
}

std::vector<uint8_t> PHYSOBKIT_DataBlock(int16_t family) {
    KitPhysObData data;
    data.family = family;
    return PHYSOBKIT_DataBlock(data);
}

uint32_t PHYSOBKIT_PutDataBlock(SectionBuilder& b, const std::vector<uint8_t>& block) {
    const uint32_t at = b.Reserve(uint32_t(block.size()), 4);
    memcpy(b.At(at), block.data(), block.size());
    return at;
}

std::vector<uint8_t> PHYSOBKIT_EventEntry(const KitEvent& event) {
    const size_t words = 2 + (event.payload.size() + 3) / 4;
    std::vector<uint8_t> out(4 * words, 0);
    const uint16_t head = uint16_t((event.kind & 3) | (event.disabled ? 4 : 0) | (event.subCode & 0x1F) << 4 |
                                   (event.variant & 3) << 9 | (event.layer & 1) << 11 | words << 12);
    Put16(out, 0, head);
    Put16(out, 2, uint16_t(event.delay));
    out[4] = event.id;
    if (!event.payload.empty()) memcpy(out.data() + 8, event.payload.data(), event.payload.size());
    return out;
}

std::vector<uint8_t> PHYSOBKIT_EventTable(const std::vector<KitEvent>& events) {
    std::vector<uint8_t> out;
    for (const KitEvent& e : events) {
        const std::vector<uint8_t> entry = PHYSOBKIT_EventEntry(e);
        out.insert(out.end(), entry.begin(), entry.end());
    }
    out.push_back(0xFF);
    out.push_back(0xFF);
    out.push_back(0);
    out.push_back(0);
    return out;
}
