#pragma once
#include <cstdint>

#include "platform/guest/guest_cpu.h"

// Decodes the instruction at eip from its bytes (available: bytes readable
// before the end of the code region). ends is set for instructions after
// which a block stops (unconditional jumps, returns, unknown bytes). An
// instruction the interpreter does not know decodes to OP_UNKNOWN with its
// first bytes in imm (sub: their count) and answers false.
bool GUEST_Decode(uint32_t eip, const uint8_t* bytes, uint32_t available, Insn& insn, bool& ends);

// Improves a decoded block in place: a compare or test followed by a
// conditional jump (other than on parity) becomes one fused instruction,
// and instructions whose flags nothing reads before they are all set again
// take forms that leave the flags alone. What the code computes does not
// change; the flags are taken to be read wherever control leaves the block.
void GUEST_ImproveBlock(Insn* insns, uint32_t count);
