#pragma once
#include <cstdint>

// Frame events of animations as physical objects read them: the event word,
// a flag (0xFF for events of kind 1, else 0) and the value byte packed into
// the 4-byte information word handed to event callbacks with code 6.
void PHYSOB_PackEventInfo(uint32_t* out, uint16_t word, uint8_t flag, uint8_t value);
// The parts of an information word.
inline uint16_t PHYSOB_EventWord(uint32_t info) {
    return uint16_t(info);
}
inline uint8_t PHYSOB_EventFlag(uint32_t info) {
    return uint8_t(info >> 16);
}
inline uint8_t PHYSOB_EventValue(uint32_t info) {
    return uint8_t(info >> 24);
}
