/*
 * Keeps up to 128 16-bit codes in a ring, first in, first out, refusing new ones when full.
 */
#include "platform/pc/char_queue.h"

namespace {

constexpr uint32_t kCapacity = 128;

uint16_t s_ring[kCapacity];
uint32_t s_head;
uint32_t s_count;

}  // namespace

uint8_t PC_PushChar(uint16_t codeUnit) {
    if (s_count == kCapacity) return 0;
    // With head 126 and 3 waiting, the code goes to slot 1.
    s_ring[(s_head + s_count) % kCapacity] = codeUnit;
    ++s_count;
    return 1;
}

uint16_t PC_PopChar() {
    if (s_count == 0) return 0;
    const uint16_t codeUnit = s_ring[s_head];
    s_head = (s_head + 1) % kCapacity;
    --s_count;
    return codeUnit;
}

void PC_ClearChars() {
    s_count = 0;
}
