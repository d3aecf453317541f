/*
 * Fatal exit for Ptr32 and PTR32_Address, taken for addresses above 0xFFFFFFFF.
 */
#include "core/memory/ptr32.h"

#include "platform/pc/fatal_error.h"

void PTR32_Overflow(const void* address) {
    PC_FatalError("ERROR: Address %p does not fit a 32-bit slot\n", address);
}
