#include "world/messages/message_ring.h"

#include "core/memory/ptr32.h"

namespace {

alignas(16) uint8_t s_ring[kMessageRingSize];
uint32_t s_cursor;
// Bytes the cursor has moved since the start, wraps and skips included.
uint64_t s_moved;

}  // namespace

void* MSG_Alloc(uint32_t n) {
    n = (n + kMessageGranule - 1) & ~(kMessageGranule - 1);
    if (s_cursor + n > kMessageRingSize) {
        s_moved += kMessageRingSize - s_cursor + n;
        s_cursor = n;
        return s_ring;
    }
    void* piece = s_ring + s_cursor;
    s_cursor += n;
    s_moved += n;
    return piece;
}

void* MSG_RingBase() {
    return s_ring;
}

bool MSG_RingHolds(const void* address) {
    const uint8_t* p = static_cast<const uint8_t*>(address);
    return p >= s_ring && p < s_ring + kMessageRingSize;
}

uint32_t MSG_RingCursor() {
    return s_cursor;
}

uint64_t MSG_RingPosition(const void* address) {
    const uint32_t offset = uint32_t(static_cast<const uint8_t*>(address) - s_ring);
    // Behind the cursor in this lap, or ahead of it from the last one: the
    // cursor then ran to the end (cut or skipped) and on from the start.
    const uint64_t back = offset < s_cursor ? s_cursor - offset : kMessageRingSize - offset + s_cursor;
    return s_moved - back;
}

bool MSG_RingIntact(uint64_t position) {
    return s_moved - position < kMessageRingSize;
}

uint32_t MSG_Word(const void* address) {
    return PTR32_Address(address);
}

uint32_t UTIL_ReturnArgument(uint32_t x) {
    return x;
}
