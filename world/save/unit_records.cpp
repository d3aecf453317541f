#include "world/save/unit_records.h"

// Saved memory keeps no unit or instance records yet.
void SAVE_BufferUnitRecords(StreamUnit*) {}

void SAVE_ApplyUnitState(StreamUnit*) {}

void SAVE_WriteUnitRecord(StreamUnit*) {}

void SAVE_WriteInstanceRecord(Instance*) {}

void SAVE_RemoveInstanceRecord(Instance*) {}

void SAVE_SetLevelFromUnitName(const char*) {}
