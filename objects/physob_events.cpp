#include "objects/physob_events.h"

void PHYSOB_PackEventInfo(uint32_t* out, uint16_t word, uint8_t flag, uint8_t value) {
    *out = uint32_t(word) | uint32_t(flag) << 16 | uint32_t(value) << 24;
}
