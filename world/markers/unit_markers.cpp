#include "world/markers/unit_markers.h"

// Units bring no live waves until the markers and attack waves exist.
void ATTACKWAVE_LinkUnit(StreamUnit*) {}

void ATTACKWAVE_MoveUnit(StreamUnit*, const Vector&) {}

void ATTACKWAVE_Release(void*) {}

void ATTACKWAVE_Hold(void*) {}

void ATTACKWAVE_Recall(void*) {}

void* ATTACKWAVE_NextInChain(void*) {
    return nullptr;
}
