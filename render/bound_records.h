#pragma once
#include <cstdint>

struct EffectRecord;

// Effect records bound to an object model (the effects manager's bound list,
// from its first record), each drawn as its model at the record's placement.
// Until models drawn by the effects have their own draw, each record is noted
// for the tests ("GFX_DrawBoundRecords <slot>").
void GFX_DrawBoundRecords(const EffectRecord* first);
