#pragma once
// Writes into a data block at its byte offsets, for tests that build a
// family's block field by field.
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace physobtest {

struct Write {
    uint32_t offset;
    std::function<void(uint8_t*)> put;
};
template <class T>
Write At(uint32_t offset, T value) {
    return {offset, [value](uint8_t* p) { memcpy(p, &value, sizeof value); }};
}
inline void Apply(std::vector<uint8_t>* block, const std::vector<Write>& writes) {
    for (const Write& w : writes) w.put(block->data() + w.offset);
}

}  // namespace physobtest
