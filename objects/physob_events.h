#pragma once
#include <cstdint>

// Frame events of animations as physical objects read them, packed into the
// 4-byte information word handed to event callbacks with code 6: the kind
// (the event head's bits 0-1), the sub-code (its bits 4-8: for sound events
// the variant, 0 any), the value and an extra byte.
void PHYSOB_PackEventInfo(uint32_t* out, uint16_t head, uint8_t value, uint8_t extra);
// The parts of an information word.
inline uint8_t PHYSOB_EventKind(uint32_t info) {
    return uint8_t(info);
}
inline uint8_t PHYSOB_EventSubCode(uint32_t info) {
    return uint8_t(info >> 8);
}
inline uint8_t PHYSOB_EventValue(uint32_t info) {
    return uint8_t(info >> 16);
}
inline uint8_t PHYSOB_EventExtra(uint32_t info) {
    return uint8_t(info >> 24);
}

struct Instance;
struct Vector;

// Fires object event `event` at the instance (value events wait in its
// pending list, the others go to its animation controller). The physical
// objects come later: until then the call is only noted.
void PHYSOB_TriggerEvent(Instance* instance, uint32_t event, uint32_t value, uint32_t zero, const Vector* position);
