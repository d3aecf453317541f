#pragma once
#include <cstdint>
#include "world/messages/message_records.h"

struct Instance;

// The query handler of the plain physical object and the fallback of every
// family's own query: the object's validity and flags, its pose, its saved
// flags word, its named points and its body's motion. Codes it does not
// know go to the plain instance's handler. Codes 215, 288 and 290 read the
// query data word.
uint64_t PHYSOB_DefaultQuery(Instance* instance, uint32_t code);

// Query 92 asks the player (message 0x80004d, {instance, where to write})
// which of her reach slots hold the instance.

// The point an instance is struck or warned at (query 343: the answerer
// writes it into the record the query is asked with): true with *out set,
// false when the instance names none.
bool PHYSOB_HookPoint(Instance* instance, Vector* out);
