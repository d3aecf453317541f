#pragma once
#include <cstdint>

#include "platform/guest/guest_cpu.h"

// Decodes the instruction at eip from its bytes (available: bytes readable
// before the end of the code region). ends is set for instructions after
// which a block stops (unconditional jumps, returns, unknown bytes). An
// instruction the interpreter does not know decodes to OP_UNKNOWN with its
// first bytes in imm (sub: their count) and answers false.
bool GUEST_Decode(uint32_t eip, const uint8_t* bytes, uint32_t available, Insn& insn, bool& ends);
