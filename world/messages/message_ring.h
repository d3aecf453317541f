#pragma once
#include <cstdint>

// The message ring: one static area from which every message payload and
// every query answer larger than a word is cut. Nothing is ever freed; the
// cursor wraps and later payloads overwrite the oldest. A payload stays
// intact until the cursor has moved the ring's size past it (bytes skipped
// at a wrap included), so receivers copy what they keep.
constexpr uint32_t kMessageRingSize = 32768;
// Pieces start on 16-byte boundaries and are whole granules long.
constexpr uint32_t kMessageGranule = 16;

// Cuts n bytes (raised to whole granules) and returns the piece. A request
// that does not fit behind the cursor is served at the ring's start.
void* MSG_Alloc(uint32_t n);

// The ring's first byte (level code reads the payloads it is handed).
void* MSG_RingBase();
// Whether an address lies inside the ring.
bool MSG_RingHolds(const void* address);
// The cursor's offset from the ring's start (0 to the ring's size).
uint32_t MSG_RingCursor();

// The position of an address of the ring in the ring's whole history: the
// count of bytes the cursor had moved when it last passed the address.
// Kept with a queued payload, it tells later whether the ring has wrapped
// over the payload since.
uint64_t MSG_RingPosition(const void* address);
// False once the cursor has moved the ring's size past that position.
bool MSG_RingIntact(uint64_t position);

// The 32-bit word a payload travels as: message payloads and query answers
// are 32-bit words that often hold addresses.
uint32_t MSG_Word(const void* address);

// Returns x unchanged; callers use it to take the payload pointer out of a
// query's answer.
uint32_t UTIL_ReturnArgument(uint32_t x);
