#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct UnitMarkupRecord;

// The markup system takes a unit's markup records, drops them and shifts its
// contents when the world origin moves.
void MARKUP_AddRecords(int32_t count, UnitMarkupRecord* records, int32_t unitId);
void MARKUP_RemoveRecords(int32_t count, UnitMarkupRecord* records);
void MARKUP_ShiftWorld(const Vector& offset);

struct Instance;

// Creates the markup manager (level engine start).
void MARKUP_Create(int32_t a, int32_t b);
// The markup of an instance's drawn model: registered after its birth,
// removed with it.
void MARKUP_AddInstance(Instance* instance);
void MARKUP_RemoveInstance(Instance* instance);

struct MarkupManager;
// The one markup manager (null until created).
extern MarkupManager* g_markupManager;
// Moves the boxes of every link bound to the instance with its new matrices.
void MARKUP_RefreshInstance(MarkupManager* manager, Instance* instance);
