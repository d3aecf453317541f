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

// Message 0x80004d, posted to the player by query 92: {instance, answer},
// the player's handler fills the second word.
constexpr uint32_t kMessageAskPlayer = 0x80004d;
